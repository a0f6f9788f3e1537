// Fuzz target: the whole drawing pipeline (Diagram::GetDrawingData) on process databases built
// from the input bytes.
//
// The bytes choose a model: areas, blocks and streams (plain names, or empty, very long, with
// newlines, braces, quotes and other punctuation, or the names the system gives a meaning to),
// the blocks' "ITEM MODEL" and class, their inlet and outlet slots with every kind of value
// (a stream name, a list of names, a number, an empty text, null, several names on lines),
// pumparound base blocks, column stage objects, stream descriptions that may name a utility,
// self-loops and cycles, and now and then a block that names up to fifty streams. Sizes are
// capped so that one model draws well within a second under the sanitizers.
//
// After the drawing the block-diagram database is read back: the bounds object must be there;
// every "Vertices" text must be well formed and every line orthogonal; a stream record's status
// and faces must be the format's words and agree with each other, and a line from the left
// edge must start on it (x = 1), one to the right edge end on it (x = Xloc - 2).
//
// BF_FUZZ_PRINT_MODEL=1 prints each model's JSON text to stderr (to turn a reproducer into a
// test model).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "diagram/Diagnostics.h"
#include "diagram/Diagram.h"
#include "hostapi/CStrList.h"
#include "hostapi/CzoODB.h"
#include "hostapi/CzoProject.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int kMaxBlocks = 24;
constexpr int kMaxStreams = 48;
constexpr int kMaxAreas = 3;
// Streams of the block that names many: the drawing time grows steeply with them (the router's
// cost on one crowded face; docs/fuzzing.md, "Open findings"), so the default keeps one input
// well under a second. BF_FUZZ_BIG_LIST=N raises the cap.
int MaxBigList() {
  static const int cap = [] {
    const char* v = std::getenv("BF_FUZZ_BIG_LIST");
    const int n = v ? std::atoi(v) : 0;
    return n >= 40 ? n : 50;
  }();
  return cap;
}

const char* const kItemModels[] = {
    "COLUMN",         "COLUMN UNITS", "KX_TOWER",     "TRAYCOL", "CASCADEX",   "SIDESTRIPPER",
    "PUMPAROUND",     "VALVE",        "FLASH",        "DRUM2",   "CALCULATOR", "STREAM CALCULATOR",
    "HEAT EXCHANGER", "PUMP",         "FIRED HEATER", "column",  "",           "COLUMN ",
};

const char* const kInletSlots[] = {
    "Feed 1",
    "Feed 2",
    "Feed 3",
    "Feed 4",
    "HOT INLET STREAM",
    "COLD INLET STREAM",
    "SHELL INLET STREAM",
    "TUBE INLET STREAM",
    "SIDE EXCHANGER EXIT STREAM",
    "INLET STREAM",
};

const char* const kOutletSlots[] = {
    "Overhead liquid product",
    "Overhead water product",
    "Overhead vapor product",
    "Bottoms Product",
    "HOT EXIT STREAM",
    "COLD EXIT STREAM",
    "SHELL EXIT STREAM",
    "TUBE EXIT STREAM",
    "DECANTER INLET STREAM",
    "SIDE EXCHANGER INLET STREAM",
    "EXIT STREAM",
};

// Names the system or the stores give a meaning to.
const char* const kReservedNames[] = {
    "**LEFT**",     "**RIGHT**",      "**HIGH**", "**LOW**", "**MAXIMUMS**", "_parent_object_",
    "stream_list",  "_other_object_", "UTILITY",  "{i}",     "{o}",          "  <<dup #1>>",
    "__CLASS_ID__", "ITEM MODEL",     "Feed 1",
};

// Pieces that break naive text handling: separators of the record texts, format directives,
// markup, quotes, escapes, a multi-byte character.
const char* const kAwkward[] = {
    "\n",           "{", "}",  "\"",       "\\",   "%s%n%d", ";",    ",",     "{i}", "{o}",
    "  <<dup #1>>", " ", "\t", "\xC3\xA9", "<&>'", "\r\n",   "\n\n", "0,0,0",
};

const char* const kDescriptions[] = {
    "Cooling water",
    "COOLING WATER",
    "cooling water   ",
    "Cooling water\nsecond line",
    "Fuel gas",
    "Medium pressure steam",
    "Crude oil",
    "",
    "  ",
    "Fuel gas\n",
};

template <typename T, std::size_t N>
const T& Pick(FuzzedDataProvider& in, const T (&items)[N]) {
  return items[in.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
}

// Printable ASCII plus newline from raw bytes, so that the JSON text stays UTF-8.
std::string Printable(const std::string& raw) {
  std::string out;
  for (unsigned char c : raw)
    out += (c >= 0x20 && c < 0x7F) || c == '\n' ? static_cast<char>(c) : '_';
  return out;
}

std::string Repeat(const std::string& piece, std::size_t length) {
  std::string out;
  if (piece.empty()) return std::string(length, 'x');
  while (out.size() < length) out += piece;
  out.resize(length);
  return out;
}

class ModelBuilder {
 public:
  explicit ModelBuilder(FuzzedDataProvider& in) : in_(in) {}

  std::string Build();
  bool WithUtility() const { return withUtility_; }

 private:
  std::string Name(const std::string& base, int index);
  std::string StreamRef();
  Json StreamValue(bool big);
  void AddBlock(int index);

  FuzzedDataProvider& in_;
  Json objects_ = Json::object();
  std::vector<std::string> blocks_;
  std::vector<std::string> streams_;
  std::vector<std::string> areas_;
  bool withUtility_ = true;
  int bigBlock_ = -1;
};

std::string ModelBuilder::Name(const std::string& base, int index) {
  const std::string plain = base + std::to_string(index);
  switch (in_.ConsumeIntegralInRange<int>(0, 19)) {
    case 0:
      return "";
    case 1: {
      // Around the lengths fixed buffers would have held: 67 to 80, 255, 511, 512, and more.
      static const std::size_t kLengths[] = {67, 72, 79, 80, 255, 511, 512, 700};
      return Repeat(plain, Pick(in_, kLengths));
    }
    case 2:
    case 3: {
      std::string name = plain;
      const std::size_t at = in_.ConsumeIntegralInRange<std::size_t>(0, name.size());
      name.insert(at, Pick(in_, kAwkward));
      return name;
    }
    case 4:
      return Pick(in_, kReservedNames);
    case 5:
      return Printable(in_.ConsumeRandomLengthString(24));
    case 6:
      // A name another object also has: a stream named like a block, two blocks alike.
      if (!blocks_.empty() && in_.ConsumeBool()) return blocks_[blocks_.size() - 1];
      if (!streams_.empty()) return streams_[streams_.size() - 1];
      return plain;
    case 7:
      return std::to_string(index);  // what a number in a stream slot names
    default:
      return plain;
  }
}

std::string ModelBuilder::StreamRef() {
  if (streams_.empty() || in_.ConsumeIntegralInRange<int>(0, 15) == 0)
    return in_.ConsumeBool() ? "" : "NOT-A-STREAM";
  return streams_[in_.ConsumeIntegralInRange<std::size_t>(0, streams_.size() - 1)];
}

Json ModelBuilder::StreamValue(bool big) {
  if (big) {
    Json list = Json::array();
    const int n = in_.ConsumeIntegralInRange<int>(40, MaxBigList());
    for (int i = 0; i < n; ++i) list.push_back("BIG-" + std::to_string(i));
    return list;
  }
  switch (in_.ConsumeIntegralInRange<int>(0, 11)) {
    case 0: {
      Json list = Json::array();
      const int n = in_.ConsumeIntegralInRange<int>(0, 8);
      for (int i = 0; i < n; ++i) list.push_back(StreamRef());
      return list;
    }
    case 1:
      // A number names the stream written as that whole number.
      return static_cast<double>(in_.ConsumeIntegralInRange<int>(-3, kMaxStreams)) +
             in_.ConsumeProbability<double>();
    case 2:
      return "";
    case 3:
      return nullptr;
    case 4:
      return StreamRef() + "\n" + StreamRef();
    default:
      return StreamRef();
  }
}

void ModelBuilder::AddBlock(int index) {
  const std::string& name = blocks_[static_cast<std::size_t>(index)];
  if (name.empty()) return;
  Json object = Json::object();
  Json slots = Json::object();
  switch (in_.ConsumeIntegralInRange<int>(0, 15)) {
    case 0:
      slots["__CLASS_ID__"] = 405.7;
      break;
    case 1:
      slots["__CLASS_ID__"] = "405";
      break;
    case 2:
      break;
    default:
      slots["__CLASS_ID__"] = 405;
  }
  const int model = in_.ConsumeIntegralInRange<int>(0, 40);
  std::string itemModel;
  if (model == 0) {
    // No readable model: the stream table stops at this block.
  } else if (model == 1) {
    slots["ITEM MODEL"] = 7;
  } else {
    itemModel = Pick(in_, kItemModels);
    slots["ITEM MODEL"] = itemModel;
  }
  if (in_.ConsumeIntegralInRange<int>(0, 3) == 0) {
    // Inherited values through a class, possibly a chain that comes back on itself.
    const std::string cls = "DEFAULTS-" + std::to_string(in_.ConsumeIntegralInRange<int>(0, 2));
    object["class"] = cls;
    if (!objects_.contains(cls)) {
      const std::string next = "DEFAULTS-" + std::to_string(in_.ConsumeIntegralInRange<int>(0, 2));
      objects_[cls] =
          Json{{"class", next}, {"slots", Json{{"Display Name", Name("Defaults ", index)}}}};
    }
  }
  const int inlets = in_.ConsumeIntegralInRange<int>(0, 4);
  for (int i = 0; i < inlets; ++i) slots[Pick(in_, kInletSlots)] = StreamValue(false);
  const int outlets = in_.ConsumeIntegralInRange<int>(0, 4);
  for (int i = 0; i < outlets; ++i)
    slots[Pick(in_, kOutletSlots)] = StreamValue(index == bigBlock_ && i == 0);
  if (itemModel == "PUMPAROUND" || in_.ConsumeIntegralInRange<int>(0, 7) == 0) {
    switch (in_.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
        break;
      case 1:
        slots["BASE BLOCK"] = "";
        break;
      case 2:
        slots["BASE BLOCK"] = name;
        break;
      case 3:
        slots["BASE BLOCK"] = "NO-SUCH-BLOCK";
        break;
      default:
        slots["BASE BLOCK"] =
            blocks_[in_.ConsumeIntegralInRange<std::size_t>(0, blocks_.size() - 1)];
    }
  }
  if (itemModel.compare(0, 6, "COLUMN") == 0 || in_.ConsumeIntegralInRange<int>(0, 7) == 0) {
    const std::string stages = name + " STAGES";
    slots["STAGE PRESSURE"] = in_.ConsumeBool() ? stages : "NO-SUCH-STAGES";
    Json stageSlots = Json::object();
    const int n = in_.ConsumeIntegralInRange<int>(0, 60);
    for (int i = 0; i < n; ++i) stageSlots["STAGE " + std::to_string(i + 1)] = 1.0 + i;
    objects_[stages] = Json{{"slots", stageSlots}};
  }
  switch (in_.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      slots["Display Name"] = nullptr;
      break;
    case 1:
      slots["Display Name"] = Name("Display ", index);
      break;
    case 2:
      slots["Display Name"] = 12.5;
      break;
    default:
      break;
  }
  object["slots"] = slots;
  objects_[name] = object;
}

std::string ModelBuilder::Build() {
  withUtility_ = in_.ConsumeIntegralInRange<int>(0, 7) != 0;
  const int areas = in_.ConsumeIntegralInRange<int>(1, kMaxAreas);
  const int blocks = in_.ConsumeIntegralInRange<int>(0, kMaxBlocks);
  const int streams = in_.ConsumeIntegralInRange<int>(0, kMaxStreams);
  if (blocks > 0 && in_.ConsumeIntegralInRange<int>(0, 15) == 0)
    bigBlock_ = in_.ConsumeIntegralInRange<int>(0, blocks - 1);

  for (int i = 0; i < streams; ++i) streams_.push_back(Name("S", i));
  for (int i = 0; i < blocks; ++i) blocks_.push_back(Name("B", i));
  for (int i = 0; i < areas; ++i) areas_.push_back("AREA-" + std::to_string(i));

  Json parent = Json::object();
  for (const std::string& a : areas_) parent[a] = nullptr;
  if (in_.ConsumeIntegralInRange<int>(0, 7) == 0) parent["NOT-AN-AREA"] = nullptr;
  objects_["_parent_object_"] = Json{{"slots", parent}};

  std::vector<Json> areaSlots(areas_.size() + 1, Json::object());
  for (Json& slots : areaSlots) slots["__CLASS_ID__"] = 205;
  if (in_.ConsumeIntegralInRange<int>(0, 15) == 0) areaSlots[0]["__CLASS_ID__"] = 206;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    if (blocks_[b].empty()) continue;
    // Mostly one area; sometimes two (listed twice), the extra area, or none.
    const int where = in_.ConsumeIntegralInRange<int>(0, 15);
    const std::size_t home = b % areas_.size();
    if (where == 0) continue;
    if (where == 1) {
      areaSlots[areas_.size()][blocks_[b]] = nullptr;
      continue;
    }
    areaSlots[home][blocks_[b]] = nullptr;
    if (where == 2) areaSlots[(home + 1) % areas_.size()][blocks_[b]] = nullptr;
    if (where == 3) areaSlots[home]["NO-SUCH-OBJECT-" + std::to_string(b)] = nullptr;
  }
  for (std::size_t a = 0; a < areas_.size(); ++a)
    objects_[areas_[a]] = Json{{"slots", areaSlots[a]}};
  if (in_.ConsumeIntegralInRange<int>(0, 3) == 0)
    objects_["_other_object_"] = Json{{"slots", areaSlots[areas_.size()]}};

  for (int b = 0; b < blocks; ++b) AddBlock(b);

  Json list = Json::object();
  for (const std::string& s : streams_) {
    if (s.empty()) continue;
    if (in_.ConsumeIntegralInRange<int>(0, 15) != 0) list[s] = nullptr;
    Json slots = Json::object();
    if (in_.ConsumeIntegralInRange<int>(0, 15) != 0) slots["__CLASS_ID__"] = 705;
    if (in_.ConsumeIntegralInRange<int>(0, 3) == 0) slots["DESCRIPTION"] = Pick(in_, kDescriptions);
    if (in_.ConsumeIntegralInRange<int>(0, 5) == 0) slots["Display Name"] = Name("Label ", 0);
    // An object of that name may exist already (a block named like the stream): keep it.
    if (!objects_.contains(s)) objects_[s] = Json{{"slots", slots}};
  }
  if (bigBlock_ >= 0) {
    for (int i = 0; i < MaxBigList(); ++i) {
      const std::string s = "BIG-" + std::to_string(i);
      list[s] = nullptr;
      objects_[s] = Json{{"slots", Json{{"__CLASS_ID__", 705}}}};
    }
  }
  list["NO-SUCH-STREAM"] = nullptr;
  objects_["stream_list"] = Json{{"slots", list}};

  const Json db = Json{{"blockflow", "odb"}, {"version", 1}, {"objects", objects_}};
  return db.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void IgnoreDiagnostic(const char* text, void* count) {
  *static_cast<std::size_t*>(count) += std::strlen(text);
}

// Parses "N;x,y,z;x,y,z..." into points; false when the text is not of that form.
bool ParseVertices(const std::string& text, std::vector<std::pair<long, long>>& points) {
  const char* p = text.c_str();
  char* end = nullptr;
  const long n = std::strtol(p, &end, 10);
  if (end == p || n < 0) return false;
  p = end;
  for (long i = 0; i < n; ++i) {
    long v[3];
    if (*p != ';') return false;
    ++p;
    for (int k = 0; k < 3; ++k) {
      if (k > 0) {
        if (*p != ',') return false;
        ++p;
      }
      v[k] = std::strtol(p, &end, 10);
      if (end == p) return false;
      p = end;
    }
    if (v[2] != 0) return false;
    points.emplace_back(v[0], v[1]);
  }
  return *p == '\0';
}

void CheckRecords(const char* name) {
  CzoODB out(0, name, 0);
  FUZZ_CHECK(out.IsValid() && out.Open(0), "block-diagram database: %s", out.Diagnostic());
  FUZZ_CHECK(out.ObjectExists("**MAXIMUMS**"), "no bounds object");
  double xloc = 0, yloc = 0;
  FUZZ_CHECK(out.GetValue("**MAXIMUMS**", "Xloc", xloc, nullptr, 0) && xloc >= 1000, "Xloc");
  FUZZ_CHECK(out.GetValue("**MAXIMUMS**", "Yloc", yloc, nullptr, 0) && yloc >= 1000, "Yloc");
  CStrList objects;
  out.GetObjectNames(objects);
  for (int i = 0; i < objects.GetLength(); ++i) {
    const char* object = objects.GetTextAt(i);
    std::string vertices;
    if (!out.GetValue(object, "Vertices", vertices, 0)) continue;
    std::vector<std::pair<long, long>> points;
    FUZZ_CHECK(ParseVertices(vertices, points), "record \"%s\": Vertices \"%s\"", object,
               vertices.c_str());
    for (std::size_t k = 1; k < points.size(); ++k)
      FUZZ_CHECK(points[k].first == points[k - 1].first || points[k].second == points[k - 1].second,
                 "record \"%s\": a diagonal segment in \"%s\"", object, vertices.c_str());

    // The status and faces are the format's words, and an edge end lies on its edge.
    std::string status, sourceFace, sinkFace;
    out.GetValue(object, "Status", status, 0);
    out.GetValue(object, "Source Face", sourceFace, 0);
    out.GetValue(object, "Sink Face", sinkFace, 0);
    FUZZ_CHECK(status == "In Middle" || status == "From Left" || status == "To Right" ||
                   status == "Unconnected",
               "record \"%s\": status \"%s\"", object, status.c_str());
    for (const std::string* face : {&sourceFace, &sinkFace})
      FUZZ_CHECK(*face == "Left" || *face == "Top" || *face == "Right" || *face == "Bottom" ||
                     *face == "No Port",
                 "record \"%s\": face \"%s\"", object, face->c_str());
    FUZZ_CHECK((sourceFace == "No Port") == (status == "From Left" || status == "Unconnected"),
               "record \"%s\": status \"%s\", source face \"%s\"", object, status.c_str(),
               sourceFace.c_str());
    FUZZ_CHECK((sinkFace == "No Port") == (status == "To Right" || status == "Unconnected"),
               "record \"%s\": status \"%s\", sink face \"%s\"", object, status.c_str(),
               sinkFace.c_str());
    FUZZ_CHECK(!points.empty(), "record \"%s\": no vertices", object);
    if (status == "From Left" || status == "Unconnected")
      FUZZ_CHECK(points.front().first == (status == "Unconnected" ? 0 : 1),
                 "record \"%s\": %s line starts at x = %ld", object, status.c_str(),
                 points.front().first);
    if (status == "To Right")
      FUZZ_CHECK(points.back().first == static_cast<long>(xloc) - 2,
                 "record \"%s\": line to the right ends at x = %ld, Xloc %g", object,
                 points.back().first, xloc);
  }
  out.Close(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  ModelBuilder builder(in);
  const std::string model = builder.Build();
  static const bool print = [] {
    const char* v = std::getenv("BF_FUZZ_PRINT_MODEL");
    return v && *v == '1';
  }();
  if (print) std::fprintf(stderr, "%s\n", model.c_str());

  static const char kUtility[] =
      "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {\"Process Utilities "
      "Description\": {\"slots\": {\"CW\": \"Cooling water\", \"MPS\": \"Medium pressure "
      "steam\", \"FG\": \"fuel GAS  \", \"E\": \"\", \"N\": 3}}}}";
  FUZZ_CHECK(CzoODB::CreateMemoryDatabase("mem:fuzz-utility", kUtility), "utility database");
  CzoODB::SetAlias("UTILITY", builder.WithUtility() ? "mem:fuzz-utility" : "mem:fuzz-none");
  FUZZ_CHECK(CzoODB::CreateMemoryDatabase("mem:fuzz-model", model.c_str()), "model: %s\n%s",
             CzoODB::LastDiagnostic(), model.c_str());
  FUZZ_CHECK(CzoODB::CreateMemoryDatabase(
                 "mem:fuzz-diagram", "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {}}"),
             "diagram database");

  CzoQorLib::SetCurrentProjectScenario("PLANT", "BASE");
  Diagram::SetUserInstance(1);
  Diagram::SetProcFileName(const_cast<char*>("mem:fuzz-model"));
  Diagram::SetBlkDigFileName(const_cast<char*>("mem:fuzz-diagram"));
  std::size_t reported = 0;
  blockflow::SetDiagnosticSink(&IgnoreDiagnostic, &reported);
  {
    Diagram diagram;
    FUZZ_CHECK(diagram.valid, "the Diagram is not usable: %s", CzoODB::LastDiagnostic());
    diagram.GetDrawingData();
  }
  blockflow::SetDiagnosticSink(nullptr, nullptr);
  CheckRecords("mem:fuzz-diagram");
  CzoODB::DropMemoryDatabases();
  return 0;
}
