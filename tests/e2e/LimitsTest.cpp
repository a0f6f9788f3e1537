// Models far beyond the sizes a hand-made flowsheet has: names of 10,000 characters, a block
// naming thousands of streams, slot values of a megabyte, 100,000 empty slots, deeply nested
// and very large files. Each is drawn whole or refused with a message that names the file and
// the object; none may crash the program. The models are built here, in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PictureTools.h"
#include "RunCli.h"

namespace fs = std::filesystem;
using bftest::Q;
using bftest::RunCli;
using Json = nlohmann::json;

namespace {

const fs::path kUtility = fs::path(BF_SOURCE_DIR) / "examples" / "UTILITY.json";

// A process model with one area holding the blocks, in order, and "stream_list" naming the
// streams, each of which is an object of class 705.
class Model {
 public:
  explicit Model(std::string area = "AREA") : area_(std::move(area)) {
    objects_["_parent_object_"]["slots"][area_] = nullptr;
    objects_[area_]["slots"]["__CLASS_ID__"] = 205;
    objects_["stream_list"]["slots"] = Json::object();
  }

  // A block of class 405 with the given "ITEM MODEL" and further slots.
  Json& Block(const std::string& name, const std::string& itemModel) {
    objects_[area_]["slots"][name] = nullptr;
    Json& slots = objects_[name]["slots"];
    slots["__CLASS_ID__"] = 405;
    slots["ITEM MODEL"] = itemModel;
    return slots;
  }
  Json& Stream(const std::string& name) {
    objects_["stream_list"]["slots"][name] = nullptr;
    Json& slots = objects_[name]["slots"];
    slots["__CLASS_ID__"] = 705;
    return slots;
  }
  Json& Object(const std::string& name) { return objects_[name]["slots"]; }
  Json& Area() { return objects_[area_]["slots"]; }
  Json& StreamList() { return objects_["stream_list"]["slots"]; }

  void Write(const fs::path& path) const {
    Json file;
    file["blockflow"] = "odb";
    file["version"] = 1;
    file["objects"] = objects_;
    bftest::WriteFile(path, file.dump());
  }

 private:
  std::string area_;
  Json objects_ = Json::object();
};

struct Summary {
  bool ok = false;
  int blocks = 0, streams = 0, unconnectedBlocks = 0, unconnectedStreams = 0;
};

Summary ParseSummary(const std::string& output) {
  static const std::regex line(
      "drew [^\n]*: ([0-9]+) blocks?, ([0-9]+) streams? drawn, [0-9]+ unconnected items? "
      "\\(([0-9]+)"
      " blocks?, ([0-9]+) streams?\\)");
  std::smatch m;
  Summary s;
  if (!std::regex_search(output, m, line)) return s;
  s.ok = true;
  s.blocks = std::stoi(m[1]);
  s.streams = std::stoi(m[2]);
  s.unconnectedBlocks = std::stoi(m[3]);
  s.unconnectedStreams = std::stoi(m[4]);
  return s;
}

// The start of the program's output, enough to see why a run failed.
std::string Head(const std::string& output) {
  return output.size() > 600 ? output.substr(0, 600) + "..." : output;
}

// Draws `model` into `diagram` (with its SVG beside it) and returns the run's output. A
// sanitizer build reports a fault it finds in that output, whatever the exit code.
bftest::CliResult Draw(const fs::path& model, const fs::path& diagram) {
  auto r = RunCli("draw " + Q(model) + " --utility " + Q(kUtility) + " -o " + Q(diagram) +
                  " --svg " + Q(fs::path(diagram).replace_extension(".svg")));
  for (const char* fault : {"Sanitizer", "runtime error"})
    EXPECT_EQ(r.output.find(fault), std::string::npos) << Head(r.output);
  return r;
}

// The records of a block-diagram database, read as JSON (a SQLite one is converted first).
Json Records(const fs::path& diagram) {
  fs::path json = diagram;
  if (diagram.extension() != ".json") {
    json = fs::path(diagram).replace_extension(".records.json");
    const auto r = RunCli("convert " + Q(diagram) + " " + Q(json));
    if (r.code != 0) return Json();
  }
  const Json file = Json::parse(bftest::ReadFile(json), nullptr, false);
  return file.is_object() && file.contains("objects") ? file["objects"] : Json();
}

std::string Slot(const Json& records, const std::string& object, const std::string& slot) {
  if (!records.contains(object) || !records[object]["slots"].contains(slot)) return "<missing>";
  const Json& value = records[object]["slots"][slot];
  return value.is_string() ? value.get<std::string>() : "<not a text>";
}

// What the records say of one stream: "status source>sink".
std::string Joins(const Json& records, const std::string& stream) {
  return Slot(records, stream, "Status") + " " + Slot(records, stream, "Source Block") + ">" +
         Slot(records, stream, "Sink Block");
}

TEST(Limits, NamesOfTenThousandCharactersAreKeptWhole) {
  const std::string tail(10000, 'N');
  const std::string b = "B" + tail, c = "C" + tail, e = "E" + tail;
  const std::string s = "S" + tail, t = "T" + tail, u = "U" + tail;
  Model model("A" + tail);
  Json& flash = model.Block(b, "FLASH");
  flash["Display Name"] = "D" + tail;
  flash["Feed 1"] = s;
  flash["Overhead vapor product"] = t;
  Json& heater = model.Block(c, "HEATER");
  heater["Feed 1"] = t;
  heater["EXIT STREAM"] = u;
  // A second block also claims u as its product: its stream is renamed.
  model.Block(e, "PUMP")["EXIT STREAM"] = u;
  model.Stream(s)["Display Name"] = "F" + tail;
  model.Stream(t);
  model.Stream(u);

  bftest::ScratchDir dir("limits-long-names");
  model.Write(dir / "model.json");
  // The same model from the SQLite store draws the same records.
  auto r = RunCli("convert " + Q(dir / "model.json") + " " + Q(dir / "model.db"));
  ASSERT_EQ(r.code, 0) << Head(r.output);

  const std::string renamed = u + "  <<dup #1>>";
  std::vector<Json> drawn;
  for (const char* input : {"model.json", "model.db"}) {
    for (const char* output : {"diagram.json", "diagram.db"}) {
      SCOPED_TRACE(std::string(input) + " -> " + output);
      const fs::path diagram = dir / (std::string(input) + "-" + output);
      r = Draw(dir / input, diagram);
      ASSERT_EQ(r.code, 0) << Head(r.output);
      const Summary summary = ParseSummary(r.output);
      ASSERT_TRUE(summary.ok) << Head(r.output);
      EXPECT_EQ(summary.blocks, 3);
      EXPECT_EQ(summary.streams, 4);

      const Json records = Records(diagram);
      ASSERT_TRUE(records.is_object());
      EXPECT_EQ(Slot(records, b, "Display Name"), "D" + tail);
      EXPECT_EQ(Slot(records, s, "Display Name"), "F" + tail);
      EXPECT_EQ(Joins(records, s), "From Left **LEFT**>" + b);
      EXPECT_EQ(Joins(records, t), "In Middle " + b + ">" + c);
      EXPECT_EQ(Joins(records, u), "To Right " + c + ">**RIGHT**");
      EXPECT_EQ(Joins(records, renamed), "To Right " + e + ">**RIGHT**");
      // The pump has no feed: its inlet is the pseudo stream, named after the whole block name.
      EXPECT_EQ(Slot(records, e, "Inlets"), "{i}" + e);
      EXPECT_FALSE(records.contains("{i}" + e));
      drawn.push_back(records);

      const fs::path svg = fs::path(diagram).replace_extension(".svg");
      EXPECT_TRUE(bftest::WellFormedXml(svg));
      EXPECT_NE(bftest::ReadFile(svg).find(b), std::string::npos);
    }
  }
  for (std::size_t i = 1; i < drawn.size(); ++i) EXPECT_EQ(drawn[i], drawn[0]) << i;
}

// A block that names thousands of streams, in the forms that keep the routing small, and one
// with more streams on a face than its ports have room for.
struct ManyStreamsCase {
  const char* label;
  const char* itemModel;
  int inlets;
  int outlets;
  bool outletsAreTheInlets;
  Summary expected;
};

void PrintTo(const ManyStreamsCase& c, std::ostream* os) {
  *os << c.label;
}

class ManyStreams : public ::testing::TestWithParam<ManyStreamsCase> {};

TEST_P(ManyStreams, EveryStreamGetsOneRecord) {
  const ManyStreamsCase& c = GetParam();
  Model model;
  std::vector<std::string> inlets, outlets;
  for (int i = 0; i < c.inlets; ++i) inlets.push_back("IN-" + std::to_string(i));
  for (int i = 0; i < c.outlets; ++i) outlets.push_back("OUT-" + std::to_string(i));
  if (c.outletsAreTheInlets) outlets.assign(inlets.rbegin(), inlets.rend());
  Json& hub = model.Block("HUB", c.itemModel);
  hub["Feed 1"] = inlets;
  hub["EXIT STREAM"] = outlets;
  Json& pump = model.Block("P-1", "PUMP");
  pump["Feed 1"] = "A";
  pump["EXIT STREAM"] = "B";
  std::set<std::string> names(inlets.begin(), inlets.end());
  names.insert(outlets.begin(), outlets.end());
  for (const auto& name : names) model.Stream(name);
  model.Stream("A");
  model.Stream("B");

  bftest::ScratchDir dir(std::string("limits-many-") + c.label);
  model.Write(dir / "model.json");
  const auto r = Draw(dir / "model.json", dir / "diagram.json");
  ASSERT_EQ(r.code, 0) << Head(r.output);
  const Summary summary = ParseSummary(r.output);
  ASSERT_TRUE(summary.ok) << Head(r.output);
  EXPECT_EQ(summary.blocks, c.expected.blocks);
  EXPECT_EQ(summary.streams, c.expected.streams);
  EXPECT_EQ(summary.unconnectedBlocks, c.expected.unconnectedBlocks);
  EXPECT_EQ(summary.unconnectedStreams, c.expected.unconnectedStreams);

  const Json records = Records(dir / "diagram.json");
  ASSERT_TRUE(records.is_object());
  const bool hubDrawn = c.expected.unconnectedBlocks == 0;
  // The band's lines stand one below the other, all above "Ymax".
  const std::string ymax = Slot(records, "**MAXIMUMS**", "Ymax");
  ASSERT_TRUE(std::regex_match(ymax, std::regex("[0-9]+"))) << ymax;
  std::set<int> bandYs;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const bool inlet = name.rfind("IN-", 0) == 0;
    if (hubDrawn) {
      EXPECT_EQ(Joins(records, name), inlet ? "From Left **LEFT**>HUB" : "To Right HUB>**RIGHT**");
      continue;
    }
    EXPECT_EQ(Slot(records, name, "Status"), "Unconnected");
    const std::string vertices = Slot(records, name, "Vertices");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(vertices, m, std::regex("2;0,([0-9]+),0;[0-9]+,\\1,0")))
        << vertices;
    const int y = std::stoi(m[1]);
    EXPECT_TRUE(bandYs.insert(y).second) << y;
    EXPECT_LE(y, std::stoi(ymax));
  }
  EXPECT_EQ(Joins(records, "A"), "From Left **LEFT**>P-1");
  EXPECT_EQ(Joins(records, "B"), "To Right P-1>**RIGHT**");
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ManyStreams,
    ::testing::Values(
        // A calculator's streams are never part of the flowsheet.
        ManyStreamsCase{"calculator", "CALCULATOR", 2000, 2000, false, {true, 1, 2, 1, 4000}},
        // Every outlet is also an inlet: the block is shown on its own.
        ManyStreamsCase{"inlets-are-outlets", "MIXER", 2000, 0, true, {true, 1, 2, 1, 2000}},
        // More streams on each face than a block has room to space their ports.
        ManyStreamsCase{"crowded-faces", "MIXER", 100, 100, false, {true, 2, 202, 0, 0}}),
    [](const auto& info) {
      std::string name = info.param.label;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

TEST(Limits, SlotValuesOfAMegabyteAreKeptWhole) {
  const std::string mega(1 << 20, 'x');
  const std::string longStream = "S" + mega;
  Model model;
  Json& first = model.Block("B-1", "PUMP");
  first["Display Name"] = "D" + mega;
  first["Feed 1"] = "S-1";
  first["EXIT STREAM"] = "S-2";
  // An unknown equipment model of a megabyte: a plain block.
  Json& second = model.Block("B-2", "M" + mega);
  second["Feed 1"] = Json::array({"S-2", longStream});
  model.Stream("S-1")["Display Name"] = "E" + mega;
  model.Stream("S-2")["DESCRIPTION"] = "U" + mega;

  bftest::ScratchDir dir("limits-megabyte");
  model.Write(dir / "model.json");
  const auto r = Draw(dir / "model.json", dir / "diagram.json");
  ASSERT_EQ(r.code, 0) << Head(r.output);
  const Summary summary = ParseSummary(r.output);
  ASSERT_TRUE(summary.ok) << Head(r.output);
  EXPECT_EQ(summary.blocks, 2);
  EXPECT_EQ(summary.streams, 3);

  const Json records = Records(dir / "diagram.json");
  ASSERT_TRUE(records.is_object());
  EXPECT_EQ(Slot(records, "B-1", "Display Name"), "D" + mega);
  EXPECT_EQ(Slot(records, "S-1", "Display Name"), "E" + mega);
  EXPECT_EQ(Joins(records, "S-2"), "In Middle B-1>B-2");
  // The stream named only in a list slot, by a megabyte-long name.
  EXPECT_EQ(Joins(records, longStream), "From Left **LEFT**>B-2");
  EXPECT_TRUE(bftest::WellFormedXml(dir / "diagram.svg"));
}

TEST(Limits, HundredThousandEmptySlotsHideNoStream) {
  constexpr int kEmpty = 100000;
  Model model;
  Json& first = model.Block("B-1", "PUMP");
  first["Feed 1"] = "S-1";
  for (int i = 0; i < kEmpty; ++i) first["EMPTY " + std::to_string(i)] = nullptr;
  first["EXIT STREAM"] = "S-2";
  Json& second = model.Block("B-2", "PUMP");
  Json feeds = Json::array();
  for (int i = 0; i < kEmpty; ++i) feeds.push_back("");
  feeds.push_back("S-2");
  second["Feed 1"] = feeds;
  second["Feed 2"] = "";
  second["EXIT STREAM"] = std::string(kEmpty, '\n') + "S-3";
  // Area and stream list entries that name no object.
  for (int i = 0; i < kEmpty; ++i) {
    model.Area()["NOTHING " + std::to_string(i)] = nullptr;
    model.StreamList()["NO STREAM " + std::to_string(i)] = nullptr;
  }
  for (const char* s : {"S-1", "S-2", "S-3"}) model.Stream(s);

  bftest::ScratchDir dir("limits-empty-slots");
  model.Write(dir / "model.json");
  const auto r = Draw(dir / "model.json", dir / "diagram.db");
  ASSERT_EQ(r.code, 0) << Head(r.output);
  const Summary summary = ParseSummary(r.output);
  ASSERT_TRUE(summary.ok) << Head(r.output);
  EXPECT_EQ(summary.blocks, 2);
  EXPECT_EQ(summary.streams, 3);

  const Json records = Records(dir / "diagram.db");
  ASSERT_TRUE(records.is_object());
  EXPECT_EQ(Joins(records, "S-1"), "From Left **LEFT**>B-1");
  EXPECT_EQ(Joins(records, "S-2"), "In Middle B-1>B-2");
  EXPECT_EQ(Joins(records, "S-3"), "To Right B-2>**RIGHT**");
}

// A file the loader refuses: the run ends with exit 1 and a message naming the file and, where
// there is one, the object and the slot, and leaves no output behind.
struct RefusedCase {
  const char* label;
  std::string text;
  std::vector<std::string> named;
};

std::string Nested(const std::string& open, const std::string& inner, const std::string& close,
                   int depth) {
  std::string text;
  text.reserve((open.size() + close.size()) * static_cast<std::size_t>(depth) + inner.size());
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

std::vector<RefusedCase> RefusedCases() {
  constexpr int kDepth = 100000;
  const std::string head = R"({"blockflow": "odb", "version": 1, "objects": )";
  std::string cut = head + R"({"B": {"slots": {"Feed 1": ")" + std::string(4 << 20, 'z');
  return {
      {"nested-lists",
       head + R"({"B": {"slots": {"Feed 1": )" + Nested("[", "", "]", kDepth) + "}}}}",
       {"object \"B\"", "slot \"Feed 1\""}},
      {"nested-numbers",
       head + R"({"B": {"slots": {"Feed 1": )" + Nested(R"({"number": )", "1", "}", kDepth) +
           "}}}}",
       {"object \"B\"", "slot \"Feed 1\""}},
      {"nested-units",
       head + R"({"B": {"slots": {"X": {"number": 1, "units": )" + Nested("[", "", "]", kDepth) +
           "}}}}}",
       {"object \"B\"", "slot \"X\""}},
      {"nested-class",
       head + R"({"B": {"class": )" + Nested(R"({"a": )", "1", "}", kDepth) + "}}}",
       {"object \"B\""}},
      {"nested-object", head + R"({"B": )" + Nested("[", "", "]", kDepth) + "}}", {"object \"B\""}},
      {"nested-top", Nested("[", "", "]", kDepth), {"not a JSON object"}},
      {"cut-short", cut, {"line 1"}},
  };
}

TEST(Limits, DeeplyNestedOrCutShortFilesAreRefusedByName) {
  for (const RefusedCase& c : RefusedCases()) {
    SCOPED_TRACE(c.label);
    bftest::ScratchDir dir(std::string("limits-refused-") + c.label);
    bftest::WriteFile(dir / "model.json", c.text);
    const auto r = Draw(dir / "model.json", dir / "diagram.json");
    EXPECT_EQ(r.code, 1) << Head(r.output);
    EXPECT_EQ(r.output.rfind("blockflow: ", 0), 0u) << Head(r.output);
    EXPECT_NE(r.output.find("model.json"), std::string::npos) << Head(r.output);
    for (const auto& name : c.named) EXPECT_NE(r.output.find(name), std::string::npos) << name;
    EXPECT_EQ(bftest::FolderListing(dir.path()), "model.json\n");
  }
}

TEST(Limits, AModelOfManyMegabytesDrawsAsItsFlowsheet) {
  const fs::path train = fs::path(BF_SOURCE_DIR) / "tests" / "data" / "small-train.json";
  bftest::ScratchDir dir("limits-large-file");
  auto r = Draw(train, dir / "small.json");
  ASSERT_EQ(r.code, 0) << Head(r.output);
  const Json small = Records(dir / "small.json");

  // The same flowsheet after 50,000 objects that are neither areas, blocks nor streams, and a
  // text of 4 MB; the flowsheet's own objects keep their order.
  std::string text = bftest::ReadFile(train);
  const std::string objects = "\"objects\": {";
  const auto at = text.find(objects);
  ASSERT_NE(at, std::string::npos);
  std::string filler;
  for (int i = 0; i < 50000; ++i) {
    filler += "\"FILLER " + std::to_string(i) +
              "\": {\"slots\": {\"__CLASS_ID__\": 1, \"TEXT\": \"filler " + std::to_string(i) +
              "\", \"LIST\": [\"a\", \"b\", \"c\"]}},\n";
  }
  filler += "\"BIG TEXT\": {\"slots\": {\"TEXT\": \"" + std::string(4 << 20, 't') + "\"}},\n";
  text.insert(at + objects.size(), filler);
  // The project and scenario are named after the file: the same names as the small run.
  fs::create_directories(dir / "large");
  bftest::WriteFile(dir / "large" / "small-train.json", text);
  ASSERT_GT(fs::file_size(dir / "large" / "small-train.json"), std::uintmax_t{6} << 20);
  r = Draw(dir / "large" / "small-train.json", dir / "large.json");
  ASSERT_EQ(r.code, 0) << Head(r.output);
  EXPECT_EQ(Records(dir / "large.json"), small);
}

}  // namespace
