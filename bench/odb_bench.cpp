// Object-database speed on a 10,000-object database in both file stores: loading at Open,
// reads of random objects, and the durable write at Close.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "hostapi/odb.h"

namespace {

namespace fs = std::filesystem;

constexpr int kObjects = 10000;
// Objects 0 to 19 serve as classes; a later object i belongs to object i % 20, so BLOCK-45 has
// class BLOCK-5.
constexpr int kClasses = 20;

std::string ObjectName(int i) {
  return "BLOCK-" + std::to_string(i);
}

// The generated databases, made once in a temporary folder that is removed at exit.
class Fixture {
 public:
  static Fixture& Get() {
    // Built on the first call and destroyed at normal exit, so every benchmark shares one pair of
    // databases.
    static Fixture f;
    return f;
  }
  std::string json, sqlite;
  std::vector<std::string> names;  // random order of object names

 private:
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "odb-bench-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy
    // of the pattern.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) std::abort();
    dir_ = buf.data();
    json = dir_ + "/model.json";
    sqlite = dir_ + "/model.db";
    for (const std::string& path : {json, sqlite}) Generate(path);
    std::mt19937 rng(42);
    // Both bounds are inclusive: 20 to 9999 leaves out the classes, so every picked object has a
    // class to inherit from. The fixed seed repeats the same picks in each run.
    std::uniform_int_distribution<int> pick(kClasses, kObjects - 1);
    // The count must stay 4096, a power of two, because the read loops wrap their index with &
    // 4095.
    for (int i = 0; i < 4096; ++i) names.push_back(ObjectName(pick(rng)));
  }
  ~Fixture() {
    std::error_code ec;
    // The error_code overload reports a failure without throwing, which matters inside a
    // destructor.
    fs::remove_all(dir_, ec);
  }
  // Classes first, then objects with six slots of mixed kinds.
  static void Generate(const std::string& path) {
    CzoODB db(0, path.c_str(), 1);
    if (!db.Open(0)) std::abort();
    CStrList feeds;
    feeds.Append("S-A", 0);
    feeds.Append("S-B", 0);
    // One list slot with both feeds is filled before the loop and written to every object.
    CzoSlot list(nullptr, 0);
    list.SetList(feeds);
    for (int i = 0; i < kObjects; ++i) {
      const std::string name = ObjectName(i);
      // The first 20 objects get no class. Since they come first, each class exists before an
      // object names it.
      const std::string cls = i < kClasses ? "" : ObjectName(i % kClasses);
      db.CreateObject(name.c_str(), cls.empty() ? nullptr : cls.c_str());
      db.SetValue(name.c_str(), "__CLASS_ID__", 405.0, nullptr, 0, 0);
      db.SetValue(name.c_str(), "ITEM MODEL", i < kClasses ? "COLUMN" : "FLASH", 0, 0);
      db.SetValue(name.c_str(), "Feed 1", ("S-" + std::to_string(i)).c_str(), 0, 0);
      db.SetValue(name.c_str(), "Bottoms Product", list);
      // Gives each object its own pressure, from 1.0 bar for BLOCK-0 to 10.999 bar for BLOCK-9999.
      db.SetValue(name.c_str(), "PRESSURE", 1.0 + i * 0.001, "bar", 0, 0);
      db.AddSlots(name.c_str(), "EMPTY SLOT");
    }
    if (!db.Close(0)) std::abort();
  }
  std::string dir_;
};

const std::string& PathOf(int store) {
  // The benchmark arguments 0 and 1 select the store here. The first call also generates both
  // databases, so callers must make it before their timed loop.
  return store == 0 ? Fixture::Get().json : Fixture::Get().sqlite;
}

void Label(benchmark::State& state, int store) {
  state.SetLabel(store == 0 ? "json" : "sqlite");
}

void BM_Open(benchmark::State& state) {
  const int store = static_cast<int>(state.range(0));
  const std::string& path = PathOf(store);
  for (auto _ : state) {
    CzoODB db(0, path.c_str(), 0);
    if (!db.Open(0)) state.SkipWithError(db.Diagnostic());
    // Close is inside the loop, so the reported time covers opening and closing together.
    db.Close(0);
  }
  Label(state, store);
}
BENCHMARK(BM_Open)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GetValueText(benchmark::State& state) {
  const int store = static_cast<int>(state.range(0));
  CzoODB db(0, PathOf(store).c_str(), 0);
  // Opened once before the loop, so loading the database is not part of the read time.
  db.Open(0);
  const auto& names = Fixture::Get().names;
  char buf[512];
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask walks the 4096 names in a circle: i = 4095 reads the last one and i = 4096 the
    // first again. DoNotOptimize keeps the compiler from dropping the unused result.
    benchmark::DoNotOptimize(db.GetValue(names[i++ & 4095].c_str(), "Feed 1", buf, sizeof buf, 0));
  }
  db.Close(0);
  Label(state, store);
}
BENCHMARK(BM_GetValueText)->Arg(0)->Arg(1);

void BM_GetValueNumber(benchmark::State& state) {
  const int store = static_cast<int>(state.range(0));
  CzoODB db(0, PathOf(store).c_str(), 0);
  db.Open(0);
  const auto& names = Fixture::Get().names;
  char units[128];
  double value = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.GetValue(names[i++ & 4095].c_str(), "PRESSURE", value, units, 0));
  }
  db.Close(0);
  Label(state, store);
}
BENCHMARK(BM_GetValueNumber)->Arg(0)->Arg(1);

void BM_GetValueWithInheritance(benchmark::State& state) {
  const int store = static_cast<int>(state.range(0));
  CzoODB db(0, PathOf(store).c_str(), 0);
  db.Open(0);
  const auto& names = Fixture::Get().names;
  std::string out;
  std::size_t i = 0;
  for (auto _ : state) {
    // "ITEM MODEL" is the object's own; "Display Name" is missing all the way up.
    benchmark::DoNotOptimize(
        db.GetValueWithInheritance(names[i & 4095].c_str(), "ITEM MODEL", out));
    // Only this second lookup advances i, so both lookups use the same object and one iteration
    // times the pair.
    benchmark::DoNotOptimize(
        db.GetValueWithInheritance(names[i++ & 4095].c_str(), "Display Name", out));
  }
  db.Close(0);
  Label(state, store);
}
BENCHMARK(BM_GetValueWithInheritance)->Arg(0)->Arg(1);

// Open in mode 1, change one value, Close: the whole database is written durably.
void BM_WriteAtClose(benchmark::State& state) {
  const int store = static_cast<int>(state.range(0));
  const std::string& path = PathOf(store);
  int n = 0;
  for (auto _ : state) {
    CzoODB db(0, path.c_str(), 1);
    if (!db.Open(0)) state.SkipWithError(db.Diagnostic());
    // The growing n gives each iteration of a run a new value, so there is a change to write. The
    // change stays in the shared file: BLOCK-100 no longer holds its generated 1.1 bar afterwards.
    db.SetValue("BLOCK-100", "PRESSURE", ++n, "bar", 0, 0);
    if (!db.Close(0)) state.SkipWithError(db.Diagnostic());
  }
  Label(state, store);
}
BENCHMARK(BM_WriteAtClose)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
