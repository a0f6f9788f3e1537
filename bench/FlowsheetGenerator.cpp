/*
 * Builds a synthetic process flowsheet as an ordered JSON database of areas, blocks, classes and
 * streams, together with a summary of what was built. Run splits the requested block count into
 * area budgets, then BuildArea walks one main line through each area, and Step picks the unit that
 * takes the current stream and leaves a new one. Blocks and streams gather in members shared by
 * these methods, and Assemble turns them into JSON once the connections are complete. Every choice
 * is drawn from a single seeded generator, so adding, removing or reordering one draw changes what
 * follows it. The free functions at the end wrap a run and also write the utility description
 * database from the table the generator uses.
 */
#include "bench/FlowsheetGenerator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bfgen {
namespace detail {
namespace {

// splitmix64: the same sequence on every platform and standard library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}

  // The state moves by a fixed odd step before it is mixed, so a state of zero is as good a start
  // as another. The sums and products rely on unsigned wraparound.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // Uniform in [0, n) for n > 0; the top values that would bias the modulo are drawn again.
  std::uint64_t Below(std::uint64_t n) {
    // The limit is a multiple of n, so each remainder is equally likely below it. For n = 100,
    // UINT64_MAX ends in 15, so the limit ends in 00 and only the topmost 16 values are drawn
    // again. An n of 0 would divide by zero.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    for (;;) {
      const std::uint64_t v = Next();
      if (v < limit) return v % n;
    }
  }

  // Both ends are included: Range(2, 3) asks Below for one of two values. It needs lo <= hi, since
  // hi = lo - 1 would pass 0 to Below.
  int Range(int lo, int hi) {
    return lo + static_cast<int>(Below(static_cast<std::uint64_t>(hi - lo) + 1));
  }
  // Below(100) gives 0 to 99, so 0 percent is never true and 100 percent is always true. The
  // number is drawn even then, so a percentage of 0 still moves the sequence on.
  bool Percent(int p) { return static_cast<int>(Below(100)) < p; }

  // The list must not be empty, because its size becomes the modulus. An item that is repeated in
  // the list is proportionally more likely. The result refers into the list and must not outlive
  // it.
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(Below(items.size()))];
  }

 private:
  std::uint64_t state_;
};

// The content of one slot. The kind decides which of the other fields count, and the factories set
// the kind together with its fields, so a default Value is an empty slot.
struct Value {
  enum Kind { kEmpty, kText, kNumber, kList };
  Kind kind = kEmpty;
  std::string text;
  double number = 0.0;
  // Makes ToJson write the number as a JSON integer, but only when there are no units.
  bool whole = false;
  std::string units;
  std::vector<std::string> list;

  static Value Text(std::string t) {
    Value v;
    v.kind = kText;
    v.text = std::move(t);
    return v;
  }
  static Value Number(double n, std::string u = std::string()) {
    Value v;
    v.kind = kNumber;
    v.number = n;
    v.units = std::move(u);
    return v;
  }
  // The integer is kept as a double and cast back on output, which is exact up to 2^53, far above
  // the identifiers and counters stored here.
  static Value Whole(long long n) {
    Value v = Number(static_cast<double>(n));
    v.whole = true;
    return v;
  }
  static Value List(std::vector<std::string> items) {
    Value v;
    v.kind = kList;
    v.list = std::move(items);
    return v;
  }

  // Units are tested before whole, so a number with units becomes an object of number and units,
  // and a bare one becomes a plain JSON number. An empty value becomes null, so its slot is still
  // listed in the output.
  nlohmann::ordered_json ToJson() const {
    switch (kind) {
      case kText:
        return text;
      case kList:
        return list;
      case kNumber:
        if (!units.empty()) return {{"number", number}, {"units", units}};
        if (whole) return static_cast<long long>(number);
        return number;
      case kEmpty:
        break;
    }
    return nullptr;
  }
};

// A named entry of the database. The slots are a vector of pairs rather than a map so that they
// are written in the order in which they were first set.
struct Object {
  std::string name;
  std::string className;
  std::vector<std::pair<std::string, Value>> slots;

  // Returns null if the slot is missing. The pointer goes into the slots vector, so a Set that
  // appends a new slot can invalidate it.
  Value* Find(const std::string& slot) {
    for (auto& entry : slots) {
      if (entry.first == slot) return &entry.second;
    }
    return nullptr;
  }
  // Replacing a value keeps the slot at its first position; only a new name goes to the end. This
  // keeps slot names unique within an object.
  void Set(const std::string& slot, Value value) {
    if (Value* v = Find(slot)) {
      *v = std::move(value);
    } else {
      slots.emplace_back(slot, std::move(value));
    }
  }
  nlohmann::ordered_json ToJson() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // An object without a class gets no "class" key at all, rather than an empty one.
    if (!className.empty()) object["class"] = className;
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (const auto& entry : slots) values[entry.first] = entry.second.ToJson();
    object["slots"] = std::move(values);
    return object;
  }
};

// Slots through which a stream enters the block that names it; Connect treats every other slot as
// an outlet. The side exchanger entry is seen from the column: its "SIDE EXCHANGER EXIT STREAM"
// comes back into the column, while "SIDE EXCHANGER INLET STREAM" and "DECANTER INLET STREAM"
// leave it and so are missing here. A new inlet slot has to be added, or its streams are counted
// as sources.
constexpr const char* kInletSlots[] = {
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

bool IsInletSlot(const std::string& slot) {
  for (const char* s : kInletSlots) {
    if (slot == s) return true;
  }
  return false;
}

struct Named {
  const char* stem;
  const char* description;
};

struct Utility {
  const char* slot;
  const char* description;
};

// The utility database, in its slot order.
constexpr Utility kUtilities[] = {
    {"CWS", "Cooling Water Supply"},
    {"CWR", "Cooling Water Return"},
    {"LPS", "Low Pressure Steam"},
    {"MPS", "Medium Pressure Steam"},
    {"HPS", "High Pressure Steam"},
    {"COND", "Steam Condensate"},
    {"FG", "Fuel Gas"},
    {"CHWS", "Chilled Water Supply"},
    {"CHWR", "Chilled Water Return"},
    {"HOS", "Hot Oil Supply"},
    {"HOR", "Hot Oil Return"},
    {"N2", "Nitrogen"},
    {"IA", "Instrument Air"},
    {"BFW", "Boiler Feed Water"},
};

// The values index kUtilityKinds, so both must keep the same order and length. Nitrogen,
// instrument air and boiler feed water are in the utility table but have no kind, so no stream is
// made for them.
enum UtilityKind {
  kCwSupply,
  kCwReturn,
  kLpSteam,
  kMpSteam,
  kHpSteam,
  kCondensate,
  kFuelGas,
  kChwSupply,
  kChwReturn,
  kHotOilSupply,
  kHotOilReturn,
};

// Stream name stem of each utility kind above, and the utility slot holding its description.
struct UtilityStream {
  const char* stem;
  const char* slot;
};
constexpr UtilityStream kUtilityKinds[] = {
    {"CW SUPPLY", "CWS"},      {"CW RETURN", "CWR"},      {"LP STEAM", "LPS"},
    {"MP STEAM", "MPS"},       {"HP STEAM", "HPS"},       {"CONDENSATE", "COND"},
    {"FUEL GAS", "FG"},        {"CHW SUPPLY", "CHWS"},    {"CHW RETURN", "CHWR"},
    {"HOT OIL SUPPLY", "HOS"}, {"HOT OIL RETURN", "HOR"},
};

// Feeds that can start the main line of an area. The stem becomes the start of the stream name,
// the description goes into the stream object.
const std::vector<Named> kMainFeeds = {
    {"CRUDE", "Crude oil feed"},           {"NATURAL GAS", "Natural gas feed"},
    {"RAW FEED", "Raw feed from storage"}, {"NAPHTHA FEED", "Naphtha from tankage"},
    {"METHANOL", "Methanol from tankage"}, {"LPG", "LPG feed"},
};
// Side feeds drawn by mixers and reactors, never used to start a main line.
const std::vector<Named> kMakeups = {
    {"H2 MAKEUP", "Hydrogen make-up"},
    {"MAKEUP WATER", "Make-up water"},
    {"SOLVENT MAKEUP", "Solvent make-up"},
    {"CAUSTIC", "Caustic solution"},
};
// Given by StreamObject to some of the streams that leave a block and enter none.
const std::vector<std::string> kProductDescriptions = {
    "Naphtha product",  "Kerosene product", "Diesel product", "Residue to storage",
    "Off-gas to flare", "Sour water",       "LPG product",    "Fuel gas to header",
};

// Class objects that blocks and streams inherit from: name, parent, and slots.
struct ClassDef {
  const char* name;
  // An empty string marks a class without a parent. Otherwise the parent must be in this table
  // too, or Assemble would name a class that it never writes.
  const char* parent;
};
constexpr ClassDef kClasses[] = {
    {"EQUIPMENT-DEFAULTS", ""},
    {"PUMP-DEFAULTS", "EQUIPMENT-DEFAULTS"},
    {"EXCHANGER-DEFAULTS", "EQUIPMENT-DEFAULTS"},
    {"CW-COOLER", "EXCHANGER-DEFAULTS"},
    {"COLUMN-DEFAULTS", "EQUIPMENT-DEFAULTS"},
    {"STREAM-DEFAULTS", ""},
};

// Fills in the slots by class name. A name in kClasses without a branch here would give a class
// with no slots.
Object MakeClass(const ClassDef& def) {
  Object o;
  o.name = def.name;
  o.className = def.parent;
  const std::string name = def.name;
  if (name == "EQUIPMENT-DEFAULTS") {
    o.Set("DESIGN MARGIN", Value::Number(1.1));
  } else if (name == "PUMP-DEFAULTS") {
    o.Set("EFFICIENCY", Value::Number(0.72));
    o.Set("Display Name", Value::Text("Pump"));
  } else if (name == "EXCHANGER-DEFAULTS") {
    o.Set("Display Name", Value::Text("Exchanger"));
    o.Set("FOULING FACTOR", Value::Number(0.0002, "m2K/W"));
  } else if (name == "CW-COOLER") {
    // Empty here, so the name comes from the parent class.
    o.Set("Display Name", Value());
    o.Set("COOLANT", Value::Text("CW"));
  } else if (name == "COLUMN-DEFAULTS") {
    o.Set("TOP PRESSURE", Value::Number(1.2, "bar"));
    o.Set("TRAY EFFICIENCY", Value::Number(0.7));
  } else if (name == "STREAM-DEFAULTS") {
    o.Set("PHASE", Value::Text("LIQUID"));
  }
  return o;
}

// Bookkeeping for one stream, kept apart from its JSON object, which StreamObject builds only when
// the connections are final.
struct StreamRec {
  std::string name;
  bool numeric = false;
  // Meaningful only when numeric is set; name then holds the same number as text.
  long long number = 0;
  bool utility = false;
  std::string description;
  // The counts of sources and sinks cover each counted connection, so a stream shared by twin
  // pumps reaches 2 on that side.
  int sources = 0;
  int sinks = 0;
  // Index of the first block connected on that side, or -1 while there is none. Later connections
  // leave it alone, and Run compares both indices to find recycles.
  long long sourceBlock = -1;
  long long sinkBlock = -1;
};

// Holds the state of a single run. Run must be called once per object, because the blocks, names,
// counters and summary are never reset.
class Generator {
 public:
  explicit Generator(const Options& options)
      : options_(options), rng_(0x5EEDF10ULL ^ (static_cast<std::uint64_t>(options.seed) << 17)) {}

  Flowsheet Run();

 private:
  // An inlet slot of an earlier block that can take further streams. A splitter built later in the
  // same area may send a branch back to it.
  struct Target {
    std::size_t block;
    std::string slot;
  };
  // An interchanger whose cold side is connected and whose hot side is still open. shellTube
  // remembers which pair of slot names the cold side used, so that the hot side gets the matching
  // pair.
  struct Pending {
    std::size_t block;
    bool shellTube;
  };
  // Working state of one area while BuildArea runs. Only carry_ passes a stream on to the next
  // area, so open streams, targets and pending exchangers stay within their area.
  struct AreaState {
    // Zero-based index into areaMembers_, while number is the same area counted from 1, as it
    // appears in names.
    int area = 0;
    int number = 0;
    int budget = 0;
    // Blocks still to be built on the line. Flash, Splitter, Mixer, FeedEffluent, Column and
    // TwinPumps lower it themselves; for the other units Step does it.
    int remaining = 0;
    std::string current;
    // Branches without a consumer yet. A mixer may take them in or BuildArea may swap one with the
    // current stream; whatever is left at the end is a product.
    std::vector<std::string> open;
    std::vector<Target> targets;
    std::vector<Pending> pending;
    int columns = 0;
    int twins = 0;
    // The value of remaining at or below which the next twin pumps are placed, or -1 while no
    // place has been drawn.
    int twinAt = -1;
  };

  // Names.
  std::string Claim(const std::string& wanted);
  std::string NextBlockName(int areaNumber, const std::string& prefix);

  // Streams.
  std::string AddStream(const std::string& name, bool numeric, long long number);
  std::string NewProcessStream();
  std::string NewFeed(const std::vector<Named>& kinds, int areaNumber);
  std::string NewUtility(UtilityKind kind, const std::string& block);
  // The reference goes into a vector, so it must not be kept across AddStream. The at() call
  // throws for a name that was never added.
  StreamRec& Rec(const std::string& stream) { return streams_[streamIndex_.at(stream)]; }

  // Blocks.
  std::size_t AddBlock(int area, const std::string& name, const std::string& model);
  std::size_t NewBlock(int area, const std::string& prefix, const std::string& model);
  void Connect(std::size_t block, const std::string& slot, const std::string& stream,
               bool counted = true);
  void MaybeDisplayName(std::size_t block, int percent, const std::vector<std::string>& names);
  void MaybeClass(std::size_t block, int percent, const char* className);
  // Area -1 stands for the blocks outside the areas and gets number 0, so its names start at 1, as
  // in "CALC-1".
  int AreaNumber(int area) const { return area < 0 ? 0 : area + 1; }

  // Flowsheet pieces; each consumes the area's current stream and leaves a new one.
  void BuildArea(AreaState& st, int loops);
  void Step(AreaState& st);
  std::string Pump(AreaState& st, const std::string& in);
  std::string Valve(AreaState& st, const std::string& in);
  std::string Cooler(AreaState& st, const std::string& in);
  std::string Heater(AreaState& st, const std::string& in);
  std::string SimpleUnit(AreaState& st, const std::string& in, const char* prefix,
                         const char* model, const char* inSlot, const char* outSlot);
  std::string Reactor(AreaState& st, const std::string& in);
  void Flash(AreaState& st);
  void Splitter(AreaState& st);
  void Mixer(AreaState& st);
  void FeedEffluent(AreaState& st);
  bool ResolveHotSide(AreaState& st, std::size_t pendingIndex);
  void Column(AreaState& st);
  void TwinPumps(AreaState& st);
  void LoopTank(AreaState& st);
  void Calculator();
  void UnconnectedBlock(int area);
  void UnconnectedStream();

  nlohmann::ordered_json Assemble();
  Object StreamObject(const StreamRec& rec);

  Options options_;
  Rng rng_;
  // Names taken by blocks, streams and stage objects alike. They share one set because all of them
  // become keys of the same JSON object.
  std::set<std::string> names_;
  // A deque keeps references to its elements valid when blocks are appended. Cooler, Heater and
  // others hold a reference to a block's name while they go on building, and a vector could move
  // the blocks under it.
  std::deque<Object> blocks_;
  std::vector<std::vector<std::size_t>> areaMembers_;
  std::vector<std::size_t> otherMembers_;
  bool hasOther_ = false;
  std::map<std::size_t, Object> stageObjects_;  // by the index of their column
  std::vector<StreamRec> streams_;
  std::map<std::string, std::size_t> streamIndex_;
  // Order in which the streams are listed and written, as indices into streams_. Loose streams are
  // moved only here, so the indices in streamIndex_ stay right.
  std::vector<std::size_t> streamOrder_;
  // Last number used for each area and prefix, so pumps and exchangers in one area are numbered
  // independently.
  std::map<std::pair<int, std::string>, long long> counters_;
  std::set<std::string> classesUsed_;
  // Distance between the number ranges of two areas. Run enlarges it before the first block is
  // named, and it must not change afterwards.
  long long numberBase_ = 100;
  long long streamCounter_ = 100;
  long long numericCounter_ = 1000;
  // The last stream of an area when it goes on as the feed of the next one; empty otherwise.
  std::string carry_;
  Summary summary_;
};

// Reserves the wanted name, or the first free one with a suffix counted from 2: a second
// "CAUSTIC-3" becomes "CAUSTIC-3-2".
std::string Generator::Claim(const std::string& wanted) {
  std::string name = wanted;
  for (int k = 2; names_.count(name); ++k) name = wanted + "-" + std::to_string(k);
  names_.insert(name);
  return name;
}

// With a base of 100, the first pump of area 3 is "P-301" and the next one "P-302". A number whose
// name is already taken is skipped.
std::string Generator::NextBlockName(int areaNumber, const std::string& prefix) {
  for (;;) {
    const long long n = ++counters_[{areaNumber, prefix}];
    const std::string name = prefix + "-" + std::to_string(areaNumber * numberBase_ + n);
    if (!names_.count(name)) {
      names_.insert(name);
      return name;
    }
  }
}

// The caller must have reserved the name in names_ before. Adding one name twice would redirect
// its index entry to the new record and leave the old one without a lookup.
std::string Generator::AddStream(const std::string& name, bool numeric, long long number) {
  StreamRec rec;
  rec.name = name;
  rec.numeric = numeric;
  rec.number = number;
  streamIndex_[name] = streams_.size();
  streamOrder_.push_back(streams_.size());
  streams_.push_back(std::move(rec));
  return name;
}

// About one stream in twenty has a pure number as its name, starting at 1001; the others run from
// "S101". The numeric flag lets Connect write the first kind as a JSON integer instead of text.
std::string Generator::NewProcessStream() {
  if (rng_.Percent(5)) {
    for (;;) {
      const long long number = ++numericCounter_;
      const std::string name = std::to_string(number);
      if (names_.insert(name).second) return AddStream(name, true, number);
    }
  }
  for (;;) {
    const std::string name = "S" + std::to_string(++streamCounter_);
    if (names_.insert(name).second) return AddStream(name, false, 0);
  }
}

std::string Generator::NewFeed(const std::vector<Named>& kinds, int areaNumber) {
  const Named& kind = rng_.Pick(kinds);
  const std::string name =
      AddStream(Claim(std::string(kind.stem) + "-" + std::to_string(areaNumber)), false, 0);
  // Looked up only after AddStream, which may have moved the records.
  StreamRec& rec = Rec(name);
  rec.description = kind.description;
  return name;
}

// The block name makes the stream name specific, as in "CW SUPPLY E-101", and Claim settles any
// clash. The record is marked as a utility, which keeps it out of calculators and spares it
// temperature, pressure and class.
std::string Generator::NewUtility(UtilityKind kind, const std::string& block) {
  const std::string name =
      AddStream(Claim(std::string(kUtilityKinds[kind].stem) + " " + block), false, 0);
  std::string description;
  for (const Utility& u : kUtilities) {
    // Both sides are C strings, so one is wrapped in std::string to compare the text and not the
    // pointers.
    if (std::string(u.slot) == kUtilityKinds[kind].slot) description = u.description;
  }
  // The utility test ignores letter case, trailing blanks and every line after the first.
  const int variant = rng_.Range(0, 99);
  // Of 100 equally likely values, 0 to 14 give upper case, 15 to 24 trailing blanks, 25 to 34 a
  // second line, and the other 65 leave the description as it is in the table.
  if (variant < 15) {
    std::transform(description.begin(), description.end(), description.begin(), [](char c) {
      return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    });
  } else if (variant < 25) {
    description += "   ";
  } else if (variant < 35) {
    description += "\nfrom utility header UH-" + std::to_string(rng_.Range(1, 9));
  }
  StreamRec& rec = Rec(name);
  rec.utility = true;
  rec.description = description;
  ++summary_.utilityStreams;
  return name;
}

// The name must be reserved already. The returned index is permanent, since blocks are only
// appended, and it also serves as the block's age when recycles are counted.
std::size_t Generator::AddBlock(int area, const std::string& name, const std::string& model) {
  Object o;
  o.name = name;
  o.Set("__CLASS_ID__", Value::Whole(405));
  o.Set("ITEM MODEL", Value::Text(model));
  const std::size_t index = blocks_.size();
  blocks_.push_back(std::move(o));
  if (area < 0) {
    otherMembers_.push_back(index);
  } else {
    areaMembers_[static_cast<std::size_t>(area)].push_back(index);
  }
  return index;
}

std::size_t Generator::NewBlock(int area, const std::string& prefix, const std::string& model) {
  return AddBlock(area, NextBlockName(AreaNumber(area), prefix), model);
}

// Puts a stream into a slot and, if counted, notes the block as its source or sink. Several calls
// for the same slot collect the streams in a list, so callers don't need to know whether the slot
// is in use. With counted false the stream's record stays untouched.
void Generator::Connect(std::size_t block, const std::string& slot, const std::string& stream,
                        bool counted) {
  StreamRec& rec = Rec(stream);
  if (counted) {
    const long long b = static_cast<long long>(block);
    if (IsInletSlot(slot)) {
      ++rec.sinks;
      if (rec.sinkBlock < 0) rec.sinkBlock = b;
    } else {
      ++rec.sources;
      if (rec.sourceBlock < 0) rec.sourceBlock = b;
    }
  }
  Object& o = blocks_[block];
  Value* v = o.Find(slot);
  // An empty slot counts as free and is overwritten. A single stream is mostly plain text, but 8
  // percent are written as a list of one, so a reader meets both forms. Numeric names skip that
  // draw and become integers.
  if (!v || v->kind == Value::kEmpty) {
    if (rec.numeric) {
      o.Set(slot, Value::Whole(rec.number));
    } else if (rng_.Percent(8)) {
      o.Set(slot, Value::List({stream}));
    } else {
      o.Set(slot, Value::Text(stream));
    }
    return;
  }
  // A second stream turns the single value into a list of texts. A slot holding the integer 1001
  // that receives "S105" becomes ["1001", "S105"], so numeric names turn into text here.
  if (v->kind != Value::kList) {
    const std::string first =
        v->kind == Value::kText ? v->text : std::to_string(static_cast<long long>(v->number));
    *v = Value::List({first});
  }
  v->list.push_back(stream);
}

void Generator::MaybeDisplayName(std::size_t block, int percent,
                                 const std::vector<std::string>& names) {
  if (rng_.Percent(percent)) blocks_[block].Set("Display Name", Value::Text(rng_.Pick(names)));
}

void Generator::MaybeClass(std::size_t block, int percent, const char* className) {
  if (!rng_.Percent(percent)) return;
  // Noting the class here is what gets its object written: Assemble emits only classes in
  // classesUsed_ and their ancestors.
  blocks_[block].className = className;
  classesUsed_.insert(className);
}

// Like Valve, Cooler, Heater, SimpleUnit and Reactor, it adds one block, connects the given stream
// and returns the new outlet. The caller must store that in st.current and lower st.remaining.
std::string Generator::Pump(AreaState& st, const std::string& in) {
  const std::size_t p = NewBlock(st.area, "P", "PUMP");
  MaybeClass(p, 30, "PUMP-DEFAULTS");
  Connect(p, "INLET STREAM", in);
  const std::string out = NewProcessStream();
  Connect(p, "EXIT STREAM", out);
  if (rng_.Percent(30)) blocks_[p].Set("EFFICIENCY", Value::Number(rng_.Range(60, 82) / 100.0));
  MaybeDisplayName(p, 15, {"Feed pump", "Charge pump", "Product pump", "Booster pump"});
  return out;
}

std::string Generator::Valve(AreaState& st, const std::string& in) {
  static const std::vector<std::string> kPrefixes = {"FV", "PV", "LV"};
  const std::size_t v = NewBlock(st.area, rng_.Pick(kPrefixes), "VALVE");
  Connect(v, "INLET STREAM", in);
  const std::string out = NewProcessStream();
  Connect(v, "EXIT STREAM", out);
  // Drawn in hundredths and then divided, which gives 0.20 to 8.00 bar with two decimals at most.
  blocks_[v].Set("PRESSURE DROP", Value::Number(rng_.Range(20, 800) / 100.0, "bar"));
  MaybeDisplayName(v, 10, {"Letdown valve", "Control valve"});
  return out;
}

// The process stream takes the hot or shell side and the cooling water or chilled water the other
// one. Both utility streams carry the block's name, so each cooler has its own pair.
std::string Generator::Cooler(AreaState& st, const std::string& in) {
  static const std::vector<std::string> kModels = {"HEAT EXCHANGER", "HEATX", "COOLER"};
  const std::size_t e = NewBlock(st.area, "E", rng_.Pick(kModels));
  const bool chilled = rng_.Percent(15);
  const bool shellTube = rng_.Percent(30);
  // CW-COOLER sets the coolant to "CW", so a chilled cooler must not inherit it; a chance of 0
  // rules that out.
  MaybeClass(e, chilled ? 0 : 35, "CW-COOLER");
  const std::string out = NewProcessStream();
  const std::string& name = blocks_[e].name;
  const std::string supply = NewUtility(chilled ? kChwSupply : kCwSupply, name);
  const std::string ret = NewUtility(chilled ? kChwReturn : kCwReturn, name);
  if (shellTube) {
    Connect(e, "SHELL INLET STREAM", in);
    Connect(e, "TUBE INLET STREAM", supply);
    Connect(e, "SHELL EXIT STREAM", out);
    Connect(e, "TUBE EXIT STREAM", ret);
  } else {
    Connect(e, "HOT INLET STREAM", in);
    Connect(e, "COLD INLET STREAM", supply);
    Connect(e, "HOT EXIT STREAM", out);
    Connect(e, "COLD EXIT STREAM", ret);
  }
  blocks_[e].Set("DUTY", Value::Number(rng_.Range(5, 900) / 100.0, "MW"));
  MaybeDisplayName(e, 15, {"Product cooler", "Trim cooler", "Rundown cooler", "Condenser"});
  return out;
}

// Mirror image of Cooler: the process stream is on the tube or cold side, while steam enters the
// other side and leaves it as condensate.
std::string Generator::Heater(AreaState& st, const std::string& in) {
  static const std::vector<UtilityKind> kSteams = {kLpSteam, kMpSteam, kHpSteam};
  const std::size_t e = NewBlock(st.area, "E", rng_.Percent(70) ? "HEAT EXCHANGER" : "HEATX");
  MaybeClass(e, 20, "EXCHANGER-DEFAULTS");
  const std::string out = NewProcessStream();
  const std::string& name = blocks_[e].name;
  const std::string steam = NewUtility(rng_.Pick(kSteams), name);
  const std::string condensate = NewUtility(kCondensate, name);
  if (rng_.Percent(60)) {
    Connect(e, "TUBE INLET STREAM", in);
    Connect(e, "SHELL INLET STREAM", steam);
    Connect(e, "TUBE EXIT STREAM", out);
    Connect(e, "SHELL EXIT STREAM", condensate);
  } else {
    Connect(e, "COLD INLET STREAM", in);
    Connect(e, "HOT INLET STREAM", steam);
    Connect(e, "COLD EXIT STREAM", out);
    Connect(e, "HOT EXIT STREAM", condensate);
  }
  MaybeDisplayName(e, 15, {"Feed preheater", "Steam heater", "Reboiler"});
  return out;
}

std::string Generator::SimpleUnit(AreaState& st, const std::string& in, const char* prefix,
                                  const char* model, const char* inSlot, const char* outSlot) {
  const std::size_t b = NewBlock(st.area, prefix, model);
  Connect(b, inSlot, in);
  const std::string out = NewProcessStream();
  Connect(b, outSlot, out);
  return out;
}

std::string Generator::Reactor(AreaState& st, const std::string& in) {
  static const std::vector<std::string> kModels = {"REACTOR", "CSTR", "PFR"};
  const std::size_t r = NewBlock(st.area, "R", rng_.Pick(kModels));
  Connect(r, "Feed 1", in);
  // The make-up goes to "Feed 3" because "Feed 2" is kept for branches that a later splitter sends
  // back.
  if (rng_.Percent(30)) Connect(r, "Feed 3", NewFeed(kMakeups, st.number));
  const std::string out = NewProcessStream();
  Connect(r, "EXIT STREAM", out);
  MaybeDisplayName(r, 20, {"Reactor", "Hydrotreater", "Converter"});
  st.targets.push_back({r, "Feed 2"});
  return out;
}

void Generator::Flash(AreaState& st) {
  // A letdown valve in front of the drum costs a block of its own, so it needs room for two.
  // Without this test the area could exceed its budget.
  if (st.remaining >= 2 && rng_.Percent(50)) {
    st.current = Valve(st, st.current);
    --st.remaining;
  }
  const bool threePhase = rng_.Percent(30);
  const std::size_t v = NewBlock(st.area, "V", threePhase ? "DRUM2" : "FLASH");
  Connect(v, rng_.Percent(60) ? "INLET STREAM" : "Feed 1", st.current);
  const std::string vapor = NewProcessStream();
  const std::string liquid = NewProcessStream();
  Connect(v, "Overhead vapor product", vapor);
  if (threePhase && rng_.Percent(50)) Connect(v, "Overhead water product", NewProcessStream());
  Connect(v, "Bottoms Product", liquid);
  MaybeDisplayName(v, 15, {"Flash drum", "HP separator", "LP separator", "Knock-out drum"});
  const bool liquidOn = rng_.Percent(60);
  // One phase carries on as the main line and the other waits as an open stream, so neither is
  // lost. A water product is connected to nothing else and stays a product.
  st.current = liquidOn ? liquid : vapor;
  st.open.push_back(liquidOn ? vapor : liquid);
  --st.remaining;
}

// The first branch carries on the main line. Each other one has a 45 percent chance of going back
// to an earlier mixer or reactor, if there is one, and otherwise becomes an open stream.
void Generator::Splitter(AreaState& st) {
  const std::size_t x = NewBlock(st.area, "X", rng_.Percent(80) ? "SPLITTER" : "TEE");
  Connect(x, "INLET STREAM", st.current);
  const int n = rng_.Range(2, 3);
  for (int i = 0; i < n; ++i) {
    const std::string out = NewProcessStream();
    Connect(x, "EXIT STREAM", out);
    if (i == 0) {
      st.current = out;
    } else if (!st.targets.empty() && rng_.Percent(45)) {
      const Target& t = rng_.Pick(st.targets);
      // The target was built before this splitter, so its block index is lower. Run recognises
      // exactly this as a recycle.
      Connect(t.block, t.slot, out);
    } else {
      st.open.push_back(out);
    }
  }
  --st.remaining;
}

void Generator::Mixer(AreaState& st) {
  const std::size_t m = NewBlock(st.area, "M", "MIXER");
  const std::string slot = rng_.Percent(70) ? "Feed 1" : "INLET STREAM";
  Connect(m, slot, st.current);
  const int extra = rng_.Percent(25) ? 2 : 1;
  for (int i = 0; i < extra; ++i) {
    if (!st.open.empty() && rng_.Percent(70)) {
      // The stream is removed from the open list once it is connected, so no second mixer can take
      // it and it can't become the main line again.
      const std::size_t k = static_cast<std::size_t>(rng_.Below(st.open.size()));
      Connect(m, slot, st.open[k]);
      st.open.erase(st.open.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      Connect(m, slot, NewFeed(kMakeups, st.number));
    }
  }
  st.current = NewProcessStream();
  Connect(m, "EXIT STREAM", st.current);
  MaybeDisplayName(m, 10, {"Mixing tee", "Recycle mixer"});
  // Registered after its own feeds are in. A branch returned later joins the same slot's list,
  // which already holds at least two streams.
  st.targets.push_back({m, slot});
  --st.remaining;
}

// Connects only the cold side and counts the block at once. The hot side comes later from
// ResolveHotSide or, at the end of the area, from hot oil.
void Generator::FeedEffluent(AreaState& st) {
  const std::size_t e = NewBlock(st.area, "E", rng_.Percent(60) ? "HEAT EXCHANGER" : "HEATX");
  const bool shellTube = rng_.Percent(50);
  Connect(e, shellTube ? "TUBE INLET STREAM" : "COLD INLET STREAM", st.current);
  st.current = NewProcessStream();
  Connect(e, shellTube ? "TUBE EXIT STREAM" : "COLD EXIT STREAM", st.current);
  MaybeDisplayName(e, 30, {"Feed/effluent exchanger", "Interchanger"});
  st.pending.push_back({e, shellTube});
  --st.remaining;
}

// Sends the current stream through the hot side of an interchanger made earlier; refused when
// that exchanger produced the current stream itself.
bool Generator::ResolveHotSide(AreaState& st, std::size_t pendingIndex) {
  // Copied, because the entry is erased below while its fields are still in use up to that point.
  const Pending p = st.pending[pendingIndex];
  // Without this test the cold outlet could run straight into the hot inlet of the same exchanger.
  // A refusal changes nothing, so the exchanger stays pending and can be tried again. Success uses
  // no budget, as the block was already counted.
  if (Rec(st.current).sourceBlock == static_cast<long long>(p.block)) return false;
  Connect(p.block, p.shellTube ? "SHELL INLET STREAM" : "HOT INLET STREAM", st.current);
  st.current = NewProcessStream();
  Connect(p.block, p.shellTube ? "SHELL EXIT STREAM" : "HOT EXIT STREAM", st.current);
  st.pending.erase(st.pending.begin() + static_cast<std::ptrdiff_t>(pendingIndex));
  return true;
}

// Builds a column with its side equipment as one step: side strippers, pumparounds, an overhead
// decanter and a side exchanger, each of them a block of its own. The bottoms become the main line
// and the side products become open streams.
void Generator::Column(AreaState& st) {
  static const std::vector<std::string> kModels = {
      "COLUMN", "COLUMN", "COLUMN", "COLUMN", "TRAYCOL", "COLUMN UNITS", "KX_TOWER", "CASCADEX"};
  int strippers = rng_.Range(0, 3);
  int pumparounds = rng_.Range(0, 3);
  int decanter = rng_.Percent(25) ? 1 : 0;
  int sideExchanger = rng_.Percent(30) ? 1 : 0;
  auto cost = [&] { return 1 + strippers + pumparounds + decanter + sideExchanger; };
  // Drops equipment until the group fits, pumparounds first and the decanter last. With 2
  // strippers, 3 pumparounds, a decanter and 4 blocks left, the cost is 7; removing all three
  // pumparounds brings it to 4. At least one block must be left, or the decanter count would go
  // below zero.
  while (cost() > st.remaining) {
    if (pumparounds > 0) {
      --pumparounds;
    } else if (strippers > 0) {
      --strippers;
    } else if (sideExchanger > 0) {
      --sideExchanger;
    } else {
      --decanter;
    }
  }
  st.remaining -= cost();
  ++st.columns;
  ++summary_.columns;

  const std::size_t col = NewBlock(st.area, "T", rng_.Pick(kModels));
  const std::string colName = blocks_[col].name;
  MaybeClass(col, 40, "COLUMN-DEFAULTS");
  MaybeDisplayName(col, 30, {"Crude column", "Stabilizer", "Splitter", "Stripper", "Debutanizer"});
  Connect(col, "Feed 1", st.current);

  // The stage object holds only stage slots: its slot count is the number of stages.
  Object stages;
  stages.name = Claim(colName + " STAGES");
  const int count = rng_.Range(8, 60);
  const int top = rng_.Range(100, 400);
  const int drop = rng_.Range(1, 3);
  for (int i = 1; i <= count; ++i) {
    // Stage 1 is the top and the pressure rises downwards. With top 150 and drop 2, stage 3 has
    // (150 + 4) / 100 = 1.54 bar. Adding in whole hundredths avoids accumulating rounding errors.
    stages.Set(std::to_string(i), Value::Number((top + drop * (i - 1)) / 100.0, "bar"));
  }
  blocks_[col].Set("STAGE PRESSURE", Value::Text(stages.name));
  // Filed under the column's index, so Assemble can write the stages right after their column.
  stageObjects_[col] = std::move(stages);
  // A column without a class has nothing to inherit a top pressure from, so it must get its own.
  // One with COLUMN-DEFAULTS gets its own only half of the time.
  if (blocks_[col].className.empty() || rng_.Percent(50)) {
    blocks_[col].Set("TOP PRESSURE", Value::Number(top / 100.0, "bar"));
  }

  if (rng_.Percent(80)) {
    const std::string vapor = NewProcessStream();
    Connect(col, "Overhead vapor product", vapor);
    if (rng_.Percent(50)) st.open.push_back(vapor);
  }
  if (rng_.Percent(85)) {
    const std::string distillate = NewProcessStream();
    Connect(col, "Overhead liquid product", distillate);
    st.open.push_back(distillate);
  }
  if (rng_.Percent(20)) Connect(col, "Overhead water product", NewProcessStream());
  const std::string bottoms = NewProcessStream();
  Connect(col, "Bottoms Product", bottoms);
  if (rng_.Percent(30)) {
    Connect(col, "Feed 4", NewUtility(kMpSteam, colName));
  } else if (rng_.Percent(20)) {
    blocks_[col].Set("Feed 4", Value());
  }

  // Each stripper takes a draw from the column's "EXIT STREAM" and returns its vapor to "Feed 2".
  // With several strippers both column slots become lists, in the same order. The stripped liquid
  // joins the open streams.
  for (int i = 0; i < strippers; ++i) {
    const std::string draw = NewProcessStream();
    Connect(col, "EXIT STREAM", draw);
    const std::size_t ss = NewBlock(st.area, "T", "SIDESTRIPPER");
    ++summary_.sideStrippers;
    MaybeDisplayName(ss, 30, {"Kerosene stripper", "Diesel stripper", "Naphtha stripper"});
    Connect(ss, "Feed 1", draw);
    if (rng_.Percent(40)) Connect(ss, "Feed 2", NewUtility(kMpSteam, blocks_[ss].name));
    const std::string back = NewProcessStream();
    Connect(ss, "Overhead vapor product", back);
    Connect(col, "Feed 2", back);
    const std::string side = NewProcessStream();
    Connect(ss, "Bottoms Product", side);
    st.open.push_back(side);
  }

  static const std::vector<std::string> kPaNames = {"Top pumparound", "Middle pumparound",
                                                    "Bottom pumparound"};
  for (int i = 0; i < pumparounds; ++i) {
    // The column names neither stream: the draw leaves it and the return comes back to it.
    const std::size_t pa = NewBlock(st.area, "PA", "PUMPAROUND");
    ++summary_.pumparounds;
    blocks_[pa].Set("BASE BLOCK", Value::Text(colName));
    Connect(pa, rng_.Percent(70) ? "INLET STREAM" : "Feed 1", NewProcessStream());
    Connect(pa, "EXIT STREAM", NewProcessStream());
    blocks_[pa].Set("DUTY", Value::Number(rng_.Range(50, 2000) / 100.0, "MW"));
    MaybeDisplayName(pa, 40, kPaNames);
  }

  if (decanter) {
    const std::size_t dec = NewBlock(st.area, "V", "DRUM2");
    MaybeDisplayName(dec, 40, {"Overhead accumulator", "Reflux drum"});
    const std::string overhead = NewProcessStream();
    // Despite its name this slot is an outlet of the column: the overhead leaves here for the
    // drum, and the reflux returns through "Feed 3".
    Connect(col, "DECANTER INLET STREAM", overhead);
    Connect(dec, "Feed 1", overhead);
    Connect(dec, "Overhead vapor product", NewProcessStream());
    Connect(dec, "Overhead water product", NewProcessStream());
    const std::string reflux = NewProcessStream();
    Connect(dec, "Overhead liquid product", reflux);
    Connect(col, "Feed 3", reflux);
  }

  if (sideExchanger) {
    const std::size_t e = NewBlock(st.area, "E", "HEAT EXCHANGER");
    MaybeDisplayName(e, 40, {"Reboiler", "Side reboiler", "Intercooler"});
    const std::string draw = NewProcessStream();
    // The column names the draw and the return from the exchanger's point of view. The inlet
    // stream leaves the column and the exit stream comes back to it, which is how IsInletSlot
    // sorts them.
    Connect(col, "SIDE EXCHANGER INLET STREAM", draw);
    Connect(e, "TUBE INLET STREAM", draw);
    const std::string back = NewProcessStream();
    Connect(e, "TUBE EXIT STREAM", back);
    Connect(col, "SIDE EXCHANGER EXIT STREAM", back);
    const std::string& name = blocks_[e].name;
    Connect(e, "SHELL INLET STREAM", NewUtility(kLpSteam, name));
    Connect(e, "SHELL EXIT STREAM", NewUtility(kCondensate, name));
  }

  st.current = bottoms;
}

// Two parallel pumps that both name the same suction and discharge stream.
void Generator::TwinPumps(AreaState& st) {
  // Takes one number for the pair: "P-305" gives "P-305A" and "P-305B". The base name stays
  // reserved although no block has it.
  const std::string base = NextBlockName(st.number, "P");
  const std::string out = NewProcessStream();
  const std::string in = st.current;
  for (const char* suffix : {"A", "B"}) {
    const std::size_t p = AddBlock(st.area, Claim(base + suffix), "PUMP");
    Connect(p, "INLET STREAM", in);
    Connect(p, "EXIT STREAM", out);
  }
  // Recorded so that the summary names the streams that have two consumers or two producers by
  // design.
  summary_.sharedInlets.push_back(in);
  summary_.sharedOutlets.push_back(out);
  st.current = out;
  st.remaining -= 2;
}

// A tank on recirculation: its only stream is both its inlet and its outlet.
void Generator::LoopTank(AreaState& st) {
  const std::size_t tk = NewBlock(st.area, "TK", "TANK");
  const std::string loop = NewProcessStream();
  Connect(tk, "INLET STREAM", loop);
  Connect(tk, "EXIT STREAM", loop);
  MaybeDisplayName(tk, 50, {"Slop tank", "Day tank"});
  summary_.loopBlocks.push_back(blocks_[tk].name);
}

// Chooses the next unit by weight and builds it. Every branch uses at least one block of the
// budget, which is what brings the loop in BuildArea to an end.
void Generator::Step(AreaState& st) {
  enum Kind {
    kPump,
    kValve,
    kCooler,
    kHeater,
    kFired,
    kAirCooler,
    kCompressor,
    kReactor,
    kTank,
    kFlash,
    kSplitter,
    kMixer,
    kFeedEffluent,
    kColumn,
  };
  // The weights are relative and need not add up to 100. The mixer's weight grows from 5 to 17
  // with up to three open streams, so branches tend to be merged again.
  std::vector<std::pair<int, Kind>> choices = {
      {12, kPump},
      {8, kValve},
      {10, kCooler},
      {7, kHeater},
      {2, kFired},
      {4, kAirCooler},
      {3, kCompressor},
      {4, kReactor},
      {2, kTank},
      {9, kFlash},
      {6, kSplitter},
      {5 + 4 * static_cast<int>(std::min<std::size_t>(st.open.size(), 3)), kMixer},
  };
  // At most two interchangers wait for a hot side at a time.
  if (st.pending.size() < 2) choices.push_back({3, kFeedEffluent});
  // A column needs room for three blocks, and the area's size limits their number: a budget of 40
  // allows 1 + 40 / 25 = 2 columns.
  if (st.remaining >= 3 && st.columns < 1 + st.budget / 25) choices.push_back({10, kColumn});
  int total = 0;
  for (const auto& c : choices) total += c.first;
  // The draw is reduced by each weight until it falls inside one. A 12 just misses the pump's
  // range of 0 to 11, becomes 0 and selects the valve.
  int pick = rng_.Range(0, total - 1);
  Kind kind = kPump;
  for (const auto& c : choices) {
    if (pick < c.first) {
      kind = c.second;
      break;
    }
    pick -= c.first;
  }

  switch (kind) {
    case kPump:
      st.current = Pump(st, st.current);
      --st.remaining;
      break;
    case kValve:
      st.current = Valve(st, st.current);
      --st.remaining;
      break;
    case kCooler:
      st.current = Cooler(st, st.current);
      --st.remaining;
      break;
    case kHeater:
      st.current = Heater(st, st.current);
      --st.remaining;
      break;
    case kFired: {
      const std::size_t f = NewBlock(st.area, "F", "FIRED HEATER");
      Connect(f, "INLET STREAM", st.current);
      // The fuel gas uses "Feed 1" so that it doesn't mix with the process stream in "INLET
      // STREAM".
      Connect(f, "Feed 1", NewUtility(kFuelGas, blocks_[f].name));
      st.current = NewProcessStream();
      Connect(f, "EXIT STREAM", st.current);
      MaybeDisplayName(f, 40, {"Charge heater", "Reboiler furnace"});
      --st.remaining;
      break;
    }
    case kAirCooler:
      st.current = SimpleUnit(st, st.current, "AC", "AIR COOLER", "INLET STREAM", "EXIT STREAM");
      --st.remaining;
      break;
    case kCompressor:
      st.current = SimpleUnit(st, st.current, "K", "COMPRESSOR", "Feed 1", "EXIT STREAM");
      --st.remaining;
      break;
    case kReactor:
      st.current = Reactor(st, st.current);
      --st.remaining;
      break;
    case kTank:
      st.current = SimpleUnit(st, st.current, "TK", "TANK", "Feed 1", "EXIT STREAM");
      --st.remaining;
      break;
    case kFlash:
      Flash(st);
      break;
    case kSplitter:
      Splitter(st);
      break;
    case kMixer:
      Mixer(st);
      break;
    case kFeedEffluent:
      FeedEffluent(st);
      break;
    case kColumn:
      Column(st);
      break;
  }
}

// Builds one area until its budget is used up, then closes the pending hot sides and adds the loop
// tanks. An area without a budget returns early and leaves carry_ for the next one.
void Generator::BuildArea(AreaState& st, int loops) {
  if (st.budget <= 0) return;
  // If the loop tanks would leave no block for the main line, they are dropped and the whole
  // budget goes to the line.
  if (st.budget - loops < 1) loops = 0;
  st.remaining = st.budget - loops;
  if (!carry_.empty()) {
    st.current = carry_;
    // Cleared once it is used; otherwise the same stream would also feed the following area if
    // this one carries nothing on.
    carry_.clear();
  } else {
    st.current = NewFeed(kMainFeeds, st.number);
  }
  while (st.remaining > 0) {
    if (!st.pending.empty() && rng_.Percent(30)) {
      // The result can be ignored, since a refused exchanger remains pending and is tried again or
      // gets hot oil below.
      ResolveHotSide(st, static_cast<std::size_t>(rng_.Below(st.pending.size())));
    }
    // The chance grows with the number of branches: two open streams give 24 percent, five or more
    // the full 60.
    if (!st.open.empty() && rng_.Percent(std::min(60, 12 * static_cast<int>(st.open.size())))) {
      // Continue on a branch for a while; the main line waits among the open streams.
      const std::size_t k = static_cast<std::size_t>(rng_.Below(st.open.size()));
      std::swap(st.open[k], st.current);
    }
    if (st.twins > 0 && st.twinAt < 0 && st.remaining >= 2) {
      // Drawn once per pair, somewhere in the rest of the line. The pair is placed as soon as
      // remaining has come down to this value.
      st.twinAt = rng_.Range(2, st.remaining);
    }
    // A step can use several blocks and jump past the drawn value, hence <= instead of ==. If it
    // leaves fewer than two blocks, the pair is not built.
    if (st.twinAt >= 0 && st.remaining <= st.twinAt && st.remaining >= 2) {
      TwinPumps(st);
      --st.twins;
      st.twinAt = -1;
      // Goes back to the loop condition, because the pair may have used the last two blocks and
      // Step needs at least one.
      continue;
    }
    Step(st);
  }
  // Interchangers still without a hot side take hot oil.
  for (const Pending& p : st.pending) {
    const std::string& name = blocks_[p.block].name;
    Connect(p.block, p.shellTube ? "SHELL INLET STREAM" : "HOT INLET STREAM",
            NewUtility(kHotOilSupply, name));
    Connect(p.block, p.shellTube ? "SHELL EXIT STREAM" : "HOT EXIT STREAM",
            NewUtility(kHotOilReturn, name));
  }
  st.pending.clear();
  for (int i = 0; i < loops; ++i) LoopTank(st);
  // The main line may go on as the feed of the next area; the open streams are products.
  if (rng_.Percent(50)) carry_ = st.current;
}

// Adds a block outside the areas that only refers to a process stream. It must run after the
// areas, since it chooses among streams that already have a sink.
void Generator::Calculator() {
  const std::size_t c = NewBlock(-1, "CALC", rng_.Percent(50) ? "CALCULATOR" : "STREAM CALCULATOR");
  std::vector<std::string> candidates;
  for (const StreamRec& rec : streams_) {
    if (rec.sinks > 0 && !rec.utility) candidates.push_back(rec.name);
  }
  // Passed as not counted, so the reference doesn't turn up as another sink and doesn't affect the
  // recycle count.
  if (!candidates.empty()) Connect(c, "INLET STREAM", rng_.Pick(candidates), false);
  MaybeDisplayName(c, 50, {"Heat balance", "Blend calculation"});
  ++summary_.calculators;
}

void Generator::UnconnectedBlock(int area) {
  struct Kind {
    const char* prefix;
    const char* model;
    const char* name;
  };
  static const std::vector<Kind> kKinds = {
      {"P", "PUMP", "Spare pump"},
      {"TK", "TANK", "Future tank"},
      {"E", "HEAT EXCHANGER", "Spare exchanger"},
      {"FV", "VALVE", "Bypass valve"},
      {"V", "FLASH", "Spare drum"},
      {"SP", "SPEC", "Product quality check"},
  };
  const Kind& kind = rng_.Pick(kKinds);
  const std::size_t b = NewBlock(area, kind.prefix, kind.model);
  // Added, never set: the slot holds no stream.
  if (rng_.Percent(40)) blocks_[b].Set("INLET STREAM", Value());
  MaybeDisplayName(b, 50, {kind.name});
  // Placed among the other members of its area rather than last.
  std::vector<std::size_t>& members =
      area < 0 ? otherMembers_ : areaMembers_[static_cast<std::size_t>(area)];
  // Relies on NewBlock having just appended b to this list. Only the member list changes; the
  // block's index and its place in blocks_ stay as they are.
  members.pop_back();
  // The + 1 allows the position after the last member and keeps Below from getting 0 for an empty
  // list.
  const std::size_t at = static_cast<std::size_t>(rng_.Below(members.size() + 1));
  members.insert(members.begin() + static_cast<std::ptrdiff_t>(at), b);
  ++summary_.unconnectedBlocks;
}

void Generator::UnconnectedStream() {
  std::string name;
  if (rng_.Percent(50)) {
    name = NewProcessStream();
  } else {
    name = AddStream(Claim("TIE-IN-" + std::to_string(summary_.unconnectedStreams + 1)), false, 0);
    Rec(name).description = "Future tie-in";
  }
  // Listed among the other streams rather than last.
  streamOrder_.pop_back();
  // Works only because the stream just made was the last entry of streamOrder_. The record itself
  // stays at its index in streams_.
  const std::size_t at = static_cast<std::size_t>(rng_.Below(streamOrder_.size() + 1));
  streamOrder_.insert(streamOrder_.begin() + static_cast<std::ptrdiff_t>(at),
                      streamIndex_.at(name));
  ++summary_.unconnectedStreams;
}

// Draws random numbers and may add to classesUsed_, so it must be called exactly once per stream
// and before the classes are written.
Object Generator::StreamObject(const StreamRec& rec) {
  Object o;
  o.name = rec.name;
  o.Set("__CLASS_ID__", Value::Whole(705));
  std::string description = rec.description;
  // Only a stream that leaves a block and enters none can be named as a product; a description
  // given earlier is kept.
  if (description.empty() && rec.sinks == 0 && rec.sources > 0 && rng_.Percent(50)) {
    description = rng_.Pick(kProductDescriptions);
  }
  if (!description.empty()) o.Set("DESCRIPTION", Value::Text(description));
  if (rng_.Percent(5)) o.Set("Display Name", Value::Text("Line " + rec.name));
  if (!rec.utility && rng_.Percent(30)) {
    // Gives -4.00 to 380.00 C.
    o.Set("TEMPERATURE", Value::Number(rng_.Range(-400, 38000) / 100.0, "C"));
  }
  if (!rec.utility && rng_.Percent(20)) {
    o.Set("PRESSURE", Value::Number(rng_.Range(100, 9000) / 100.0, "bar"));
  }
  if (!rec.utility && rng_.Percent(3)) {
    o.className = "STREAM-DEFAULTS";
    classesUsed_.insert(o.className);
  }
  return o;
}

nlohmann::ordered_json Generator::Assemble() {
  // Stream objects first: they decide which stream classes are needed.
  std::vector<Object> streamObjects;
  streamObjects.reserve(streamOrder_.size());
  for (std::size_t index : streamOrder_) streamObjects.push_back(StreamObject(streams_[index]));
  // A used class brings its ancestors.
  for (bool grown = true; grown;) {
    grown = false;
    // Repeated because parents come before their children in the table. For CW-COOLER the first
    // pass adds EXCHANGER-DEFAULTS, the second EQUIPMENT-DEFAULTS, and the third finds nothing new
    // and ends the loop.
    for (const ClassDef& def : kClasses) {
      if (classesUsed_.count(def.name) && *def.parent && !classesUsed_.count(def.parent)) {
        classesUsed_.insert(def.parent);
        grown = true;
      }
    }
  }

  // Keys are unique by construction, so objects go straight into the ordered map's storage
  // instead of through its linear-time lookup.
  nlohmann::ordered_json objects = nlohmann::ordered_json::object();
  auto& storage = objects.get_ref<nlohmann::ordered_json::object_t&>();
  auto add = [&storage](const std::string& name, nlohmann::ordered_json value) {
    // Appends without checking, so a name used twice would appear as two equal keys in the output.
    // The name set shared by blocks, streams and stage objects prevents that.
    storage.emplace_back(name, std::move(value));
  };
  // Builds an object whose slots are just the member names with null values; the members
  // themselves are written as separate top-level entries.
  auto nameSlots = [this](std::vector<std::size_t> const& members, bool area) {
    nlohmann::ordered_json slots = nlohmann::ordered_json::object();
    if (area) slots["__CLASS_ID__"] = 205;
    auto& s = slots.get_ref<nlohmann::ordered_json::object_t&>();
    for (std::size_t m : members) s.emplace_back(blocks_[m].name, nullptr);
    return nlohmann::ordered_json{{"slots", std::move(slots)}};
  };

  nlohmann::ordered_json parentSlots = nlohmann::ordered_json::object();
  for (int a = 0; a < summary_.areas; ++a) {
    parentSlots["AREA-" + std::to_string(a + 1)] = nullptr;
  }
  parentSlots["stream_list"] = nullptr;
  add("_parent_object_", {{"slots", std::move(parentSlots)}});
  for (int a = 0; a < summary_.areas; ++a) {
    add("AREA-" + std::to_string(a + 1),
        nameSlots(areaMembers_[static_cast<std::size_t>(a)], true));
  }
  // Calculators and half of the loose blocks are listed here. Run creates them only for sizes at
  // which hasOther_ is set, so none of them lacks a parent.
  if (hasOther_) add("_other_object_", nameSlots(otherMembers_, true));
  for (const ClassDef& def : kClasses) {
    if (classesUsed_.count(def.name)) add(def.name, MakeClass(def).ToJson());
  }
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    add(blocks_[b].name, blocks_[b].ToJson());
    const auto stage = stageObjects_.find(b);
    if (stage != stageObjects_.end()) add(stage->second.name, stage->second.ToJson());
  }
  nlohmann::ordered_json listSlots = nlohmann::ordered_json::object();
  auto& ls = listSlots.get_ref<nlohmann::ordered_json::object_t&>();
  for (const Object& s : streamObjects) ls.emplace_back(s.name, nullptr);
  add("stream_list", {{"slots", std::move(listSlots)}});
  for (const Object& s : streamObjects) add(s.name, s.ToJson());

  nlohmann::ordered_json db = nlohmann::ordered_json::object();
  db["blockflow"] = "odb";
  db["version"] = 1;
  db["objects"] = std::move(objects);
  return db;
}

// Plans the sizes, builds the areas, adds calculators and loose items, fills the summary and
// assembles the JSON last. Area lists and number base must be ready before the first block, and
// recycles can be counted only after the last connection.
Flowsheet Generator::Run() {
  const int blocks = std::max(0, options_.blocks);
  const int unconnected = blocks >= 10 ? std::max(1, blocks / 100) : 0;
  const int calculators = blocks >= 40 ? std::max(1, blocks / 200) : 0;
  // The blocks left for the areas. A request for 250 gives 2 unconnected blocks, 1 calculator and
  // a chain of 247.
  const int chain = blocks - unconnected - calculators;
  // Without a given number of areas, this rounds to about 40 blocks each: a chain of 59 gives one
  // area and a chain of 60 gives two.
  int areas = options_.areas > 0 ? options_.areas : std::max(1, (chain + 20) / 40);
  if (blocks == 0) areas = 0;
  summary_.areas = areas;
  areaMembers_.resize(static_cast<std::size_t>(areas));
  hasOther_ = blocks >= 10;

  // Area sizes vary by up to a fifth around the mean and add up to the chain's size.
  const std::size_t areaCount = static_cast<std::size_t>(areas);
  std::vector<int> budgets(areaCount, 0);
  if (areaCount > 0) {
    std::vector<long long> weights;
    long long sum = 0;
    for (std::size_t a = 0; a < areaCount; ++a) {
      weights.push_back(80 + rng_.Range(0, 40));
      sum += weights.back();
    }
    int given = 0;
    for (std::size_t a = 0; a < areaCount; ++a) {
      budgets[a] = static_cast<int>(chain * weights[a] / sum);
      given += budgets[a];
    }
    // The divisions above round down, so a few blocks may be left over. They go one by one to the
    // first areas until the budgets add up to the chain exactly.
    for (std::size_t a = 0; given < chain; a = (a + 1) % areaCount, ++given) ++budgets[a];
  }
  // The number base must exceed what one area can use, or its names would run into the next area's
  // range. For 99 blocks in a single area, 97 + 1 + 1 + 1 = 100 is not below the base of 100, so
  // it becomes 1000 and the first pump is "P-1001".
  const int largest = budgets.empty() ? 0 : *std::max_element(budgets.begin(), budgets.end());
  while (numberBase_ <= largest + unconnected + calculators + 1) numberBase_ *= 10;

  const bool faults = options_.anomalies;
  const long long twins = faults && blocks >= 100 ? std::max(1, blocks / 500) : 0;
  const long long loops = faults && blocks >= 60 ? 1 + blocks / 1500 : 0;
  const long long n = areas;
  std::vector<int> areaTwins(areaCount, 0);
  std::vector<int> areaLoops(areaCount, 0);
  // Spreads the pairs evenly: two pairs over five areas go to indices 0 and 5 / 2 = 2.
  for (long long j = 0; n > 0 && j < twins; ++j)
    ++areaTwins[static_cast<std::size_t>(j * n / twins)];
  for (long long j = 0; n > 0 && j < loops; ++j) {
    // The same spacing shifted by half the areas, so that loop tanks and twin pumps tend to land
    // in different places. Two loops over five areas go to indices 2 and 4.
    ++areaLoops[static_cast<std::size_t>((j * n / loops + n / 2) % n)];
  }

  for (std::size_t a = 0; a < areaCount; ++a) {
    AreaState st;
    st.area = static_cast<int>(a);
    st.number = st.area + 1;
    st.budget = budgets[a];
    // Areas with fewer than four blocks get no twin pumps, because a pair would take up most of
    // the line.
    st.twins = st.budget >= 4 ? areaTwins[a] : 0;
    BuildArea(st, areaLoops[a]);
  }
  for (int i = 0; i < calculators; ++i) Calculator();
  // Every second unconnected block goes to "_other_object_", the rest to random areas.
  for (int i = 0; i < unconnected; ++i) {
    // Drawn even when the block goes to "_other_object_", so the number of draws per round doesn't
    // depend on where the block ends up.
    const int area = static_cast<int>(rng_.Below(static_cast<std::uint64_t>(std::max(1, areas))));
    UnconnectedBlock(hasOther_ && i % 2 == 1 ? -1 : area);
  }
  const int looseStreams = blocks >= 10 ? std::max(1, blocks / 150) : 0;
  for (int i = 0; i < looseStreams; ++i) UnconnectedStream();

  for (const StreamRec& rec : streams_) {
    // A stream counts as a recycle if its first consumer was built before its first producer. This
    // covers returned branches, but also stripper vapor, reflux and late hot sides. A loop tank
    // has equal indices and is not counted.
    if (rec.sourceBlock >= 0 && rec.sinkBlock >= 0 && rec.sinkBlock < rec.sourceBlock) {
      ++summary_.recycles;
    }
  }
  summary_.blocks = static_cast<int>(blocks_.size());
  summary_.streams = static_cast<int>(streamOrder_.size());

  Flowsheet result;
  result.database = Assemble();
  result.summary = summary_;
  return result;
}

}  // namespace
}  // namespace detail

Flowsheet GenerateFlowsheet(const Options& options) {
  return detail::Generator(options).Run();
}

// Indented by two spaces and ended with a newline, so the text can be written to a file as it is.
std::string GenerateFlowsheetJson(const Options& options) {
  return GenerateFlowsheet(options).database.dump(2) + "\n";
}

// Needs no options and draws nothing, so the result is the same on each call. The slots follow the
// order of the table.
nlohmann::ordered_json GenerateUtility() {
  nlohmann::ordered_json slots = nlohmann::ordered_json::object();
  for (const detail::Utility& u : detail::kUtilities) slots[u.slot] = u.description;
  nlohmann::ordered_json db = nlohmann::ordered_json::object();
  db["blockflow"] = "odb";
  db["version"] = 1;
  db["objects"] = {{"Process Utilities Description", {{"slots", std::move(slots)}}}};
  return db;
}

std::string GenerateUtilityJson() {
  return GenerateUtility().dump(2) + "\n";
}

// The list is built on the first call and then shared, so the returned reference stays valid for
// the rest of the program. It has the order of the utility table and the plain descriptions,
// without the variations NewUtility adds.
const std::vector<std::string>& UtilityDescriptions() {
  static const std::vector<std::string> descriptions = [] {
    std::vector<std::string> d;
    for (const detail::Utility& u : detail::kUtilities) d.push_back(u.description);
    return d;
  }();
  return descriptions;
}

}  // namespace bfgen
