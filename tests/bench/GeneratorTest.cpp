/*
 * Checks the flowsheet generator by parsing the JSON it produces and comparing what is found there
 * with the generator's own summary and with fixed limits. Read turns a database text into a DbView
 * of areas, blocks, listed streams and the blocks at either end of a stream; Generate keeps view
 * and summary together in a cache that most structure and topology tests draw on. Links, OnCycle
 * and Survey work on that view to judge topology. The determinism, area and loading tests generate
 * their own texts instead. The loading tests put a text into an in-memory database and read it
 * back through CzoODB, which leaves the cache untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bench/FlowsheetGenerator.h"
#include "hostapi/CzoODB.h"

namespace {

using nlohmann::json;

// The slots in which a block names its inlet and its outlet streams.
const std::set<std::string> kInletSlots = {"Feed 1",
                                           "Feed 2",
                                           "Feed 3",
                                           "Feed 4",
                                           "HOT INLET STREAM",
                                           "COLD INLET STREAM",
                                           "SHELL INLET STREAM",
                                           "TUBE INLET STREAM",
                                           "SIDE EXCHANGER EXIT STREAM",
                                           "INLET STREAM"};
// Direction is seen from the block that holds the slot, not from the words in the slot's name:
// "DECANTER INLET STREAM" and "SIDE EXCHANGER INLET STREAM" are outlets here, and "SIDE EXCHANGER
// EXIT STREAM" is an inlet. The two sets must stay disjoint, because Read files a slot found in
// both as an inlet.
const std::set<std::string> kOutletSlots = {"Overhead liquid product",
                                            "Overhead water product",
                                            "Overhead vapor product",
                                            "Bottoms Product",
                                            "HOT EXIT STREAM",
                                            "COLD EXIT STREAM",
                                            "SHELL EXIT STREAM",
                                            "TUBE EXIT STREAM",
                                            "DECANTER INLET STREAM",
                                            "SIDE EXCHANGER INLET STREAM",
                                            "EXIT STREAM"};
const std::set<std::string> kColumnModels = {"COLUMN UNITS", "COLUMN", "KX_TOWER", "TRAYCOL",
                                             "CASCADEX"};
const std::set<std::string> kCalculatorModels = {"CALCULATOR", "STREAM CALCULATOR"};

// One stream named in one slot. A slot holding a list gives one Side per name, all with the same
// slot.
struct Side {
  std::string slot;
  std::string stream;
};

// What Read found in one block. The model stays empty when "ITEM MODEL" is missing or is not a
// text.
struct BlockView {
  std::string model;
  std::vector<Side> inlets;
  std::vector<Side> outlets;
  bool calculator() const { return kCalculatorModels.count(model) > 0; }
};

// Gives -1 for a name with no object and for an object without a numeric class, so callers can
// test any slot key, even one that names no object. An object that does exist must have "slots",
// because a const lookup of a missing key is undefined.
int ClassId(const json& objects, const std::string& name) {
  const auto object = objects.find(name);
  if (object == objects.end()) return -1;
  const json& slots = (*object)["slots"];
  const auto id = slots.find("__CLASS_ID__");
  if (id == slots.end() || !id->is_number()) return -1;
  return static_cast<int>(id->get<double>());
}

// The stream names a slot value stands for: a text, each text of a list, or a number written
// as a whole number.
std::vector<std::string> StreamNames(const json& value) {
  if (value.is_string()) return {value.get<std::string>()};
  // A stream named by the number 12.0 becomes "12", the form in which it is compared with listed
  // names. Null and object values fall through and give no names.
  if (value.is_number()) return {std::to_string(std::llround(value.get<double>()))};
  std::vector<std::string> names;
  if (value.is_array()) {
    for (const json& item : value) names.push_back(item.get<std::string>());
  }
  return names;
}

// The database as the diagram reads it: areas, their blocks, the listed streams, and each
// block's inlets and outlets.
struct DbView {
  json db;
  std::vector<std::string> areas;
  std::vector<std::string> blockNames;
  std::vector<std::string> streamList;
  std::map<std::string, BlockView> blocks;
  // Non-calculator blocks naming each stream as an inlet (sinks) and as an outlet (sources).
  std::map<std::string, std::vector<std::string>> sinks;
  // Calculators are left out of both maps but keep their inlets and outlets in `blocks`, so a test
  // that must see their streams has to walk `blocks`. A name has an entry only if a block was
  // added to it, so no list here is empty.
  std::map<std::string, std::vector<std::string>> sources;

  const json& objects() const { return db["objects"]; }
  const json& slots(const std::string& object) const { return objects()[object]["slots"]; }
};

// Works in a fixed order: areas first, then the blocks listed in them, then the streams of each
// block. The JSON type used here sorts its keys, so the names of one object come out in key order,
// not in the order of the text.
DbView Read(const std::string& text) {
  DbView v;
  v.db = json::parse(text);
  const json& objects = v.objects();
  std::vector<std::string> candidates;
  for (const auto& slot : objects["_parent_object_"]["slots"].items()) {
    candidates.push_back(slot.key());
  }
  // This object is looked up by itself and added last, which is why it is the last entry of
  // `areas` whenever it has the area class.
  if (objects.contains("_other_object_")) candidates.push_back("_other_object_");
  for (const std::string& area : candidates) {
    if (ClassId(objects, area) != 205) continue;
    v.areas.push_back(area);
    for (const auto& slot : objects[area]["slots"].items()) {
      // A block listed in two areas is added twice here, while `blocks` holds it once. The
      // structure test looks for such repeats in this list.
      if (ClassId(objects, slot.key()) == 405) v.blockNames.push_back(slot.key());
    }
  }
  for (const auto& slot : objects["stream_list"]["slots"].items()) {
    if (ClassId(objects, slot.key()) == 705) v.streamList.push_back(slot.key());
  }
  for (const std::string& name : v.blockNames) {
    BlockView b;
    const json& slots = objects[name]["slots"];
    if (slots.contains("ITEM MODEL") && slots["ITEM MODEL"].is_string()) {
      b.model = slots["ITEM MODEL"].get<std::string>();
    }
    for (const auto& slot : slots.items()) {
      const bool in = kInletSlots.count(slot.key()) > 0;
      const bool out = kOutletSlots.count(slot.key()) > 0;
      if (!in && !out) continue;
      for (const std::string& stream : StreamNames(slot.value())) {
        (in ? b.inlets : b.outlets).push_back({slot.key(), stream});
        // A block that names one stream in two inlet slots is added twice to that stream's sinks,
        // so the sizes of these lists count namings, not distinct blocks.
        if (!b.calculator()) (in ? v.sinks : v.sources)[stream].push_back(name);
      }
    }
    v.blocks[name] = b;
  }
  return v;
}

// View and summary come from the same generated flowsheet, so they can be compared directly.
struct Case {
  DbView view;
  bfgen::Summary summary;
};

// Generated flowsheets, made once per options and shared by the tests.
const Case& Generate(int blocks, unsigned seed, bool anomalies) {
  // References handed out stay valid for the rest of the run: a std::map does not move its entries
  // when others are added, and nothing is erased. A test may therefore hold the views of two sizes
  // at once.
  static std::map<std::tuple<int, unsigned, bool>, Case> cache;
  const auto key = std::make_tuple(blocks, seed, anomalies);
  auto found = cache.find(key);
  if (found == cache.end()) {
    bfgen::Options options;
    options.blocks = blocks;
    options.seed = seed;
    options.anomalies = anomalies;
    const bfgen::Flowsheet flowsheet = bfgen::GenerateFlowsheet(options);
    // The flowsheet is written out as text and parsed again, so the tests see what a reader of the
    // text would see and not the generator's own objects.
    found = cache.emplace(key, Case{Read(flowsheet.database.dump()), flowsheet.summary}).first;
  }
  return found->second;
}

const DbView& Generated(int blocks, unsigned seed, bool anomalies = true) {
  return Generate(blocks, seed, anomalies).view;
}

const bfgen::Summary& SummaryOf(int blocks, unsigned seed, bool anomalies = true) {
  return Generate(blocks, seed, anomalies).summary;
}

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// First line of a description, after the trailing blanks of the whole text are removed.
std::string FirstLine(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // Only blanks at the very end of the text are gone by now: "AB \nCD  " gives "AB " with its
  // blank. Without a line break `find` returns npos and the whole text is the first line.
  return text.substr(0, text.find('\n'));
}

// Compares the first line of the description with the known utility descriptions as a whole and
// without regard to case; a description that merely contains one does not count. The stream must
// have an object of its own, since its slots are read without a check.
bool IsUtilityStream(const DbView& v, const std::string& stream) {
  const json& slots = v.slots(stream);
  if (!slots.contains("DESCRIPTION") || !slots["DESCRIPTION"].is_string()) return false;
  const std::string line = Lower(FirstLine(slots["DESCRIPTION"].get<std::string>()));
  if (line.empty()) return false;
  for (const std::string& d : bfgen::UtilityDescriptions()) {
    if (Lower(d) == line) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Determinism and size

TEST(GeneratorDeterminism, SameSeedGivesIdenticalText) {
  for (int blocks : {0, 1, 10, 100, 1000}) {
    for (unsigned seed : {0u, 1u, 4242u}) {
      bfgen::Options options;
      options.blocks = blocks;
      options.seed = seed;
      // Calls the generator twice on purpose. Going through the cache of Generate would compare a
      // text with itself.
      EXPECT_EQ(bfgen::GenerateFlowsheetJson(options), bfgen::GenerateFlowsheetJson(options))
          << blocks << " blocks, seed " << seed;
    }
  }
}

TEST(GeneratorDeterminism, DifferentSeedsGiveDifferentFlowsheets) {
  for (int blocks : {10, 100, 1000}) {
    std::set<std::string> texts;
    for (unsigned seed = 1; seed <= 5; ++seed) {
      bfgen::Options options;
      options.blocks = blocks;
      options.seed = seed;
      texts.insert(bfgen::GenerateFlowsheetJson(options));
    }
    // The set keeps equal texts once, so a size of 5 means that no two of the five seeds gave the
    // same text.
    EXPECT_EQ(texts.size(), 5u) << blocks << " blocks";
  }
}

TEST(GeneratorSize, BlockCountIsCloseToTheRequestedSize) {
  for (int blocks : {10, 100, 1000, 3000}) {
    for (unsigned seed : {1u, 2u}) {
      const DbView& v = Generated(blocks, seed);
      const double count = static_cast<double>(v.blockNames.size());
      // The limits are 5 percent either way: 95 to 105 blocks for 100, and 2850 to 3150 for 3000.
      // For 10 blocks they are 9.5 and 10.5, so the count must be exactly 10.
      EXPECT_GE(count, 0.95 * blocks) << blocks << " blocks, seed " << seed;
      EXPECT_LE(count, 1.05 * blocks) << blocks << " blocks, seed " << seed;
      EXPECT_EQ(static_cast<int>(v.blockNames.size()), SummaryOf(blocks, seed).blocks);
    }
  }
}

TEST(GeneratorSize, AreaCountFollowsTheOptionOrTheSize) {
  bfgen::Options options;
  options.blocks = 200;
  options.seed = 3;
  options.areas = 3;
  DbView v = Read(bfgen::GenerateFlowsheetJson(options));
  // Three process areas plus "_other_object_".
  EXPECT_EQ(v.areas.size(), 4u);
  EXPECT_EQ(v.areas.back(), "_other_object_");
  EXPECT_NEAR(static_cast<double>(v.blockNames.size()), 200.0, 10.0);

  options.areas = 0;
  v = Read(bfgen::GenerateFlowsheetJson(options));
  // With `areas` at 0 the number is only held to a range. Read counts "_other_object_" among the
  // areas when it is present, so the 4 to 8 include it.
  EXPECT_GE(v.areas.size(), 4u);
  EXPECT_LE(v.areas.size(), 8u);
}

TEST(GeneratorSize, TinyAndEmptyFlowsheets) {
  const DbView& none = Generated(0, 1);
  EXPECT_TRUE(none.blockNames.empty());
  EXPECT_TRUE(none.streamList.empty());
  // At 0 and at 1 block the extra area must be missing altogether, not just empty.
  EXPECT_FALSE(none.objects().contains("_other_object_"));

  const DbView& one = Generated(1, 1);
  // Has to be an ASSERT, because the next line takes the first name and would read past the end of
  // an empty list.
  ASSERT_EQ(one.blockNames.size(), 1u);
  const BlockView& b = one.blocks.at(one.blockNames[0]);
  EXPECT_FALSE(b.inlets.empty());
  EXPECT_FALSE(b.outlets.empty());
  EXPECT_FALSE(one.objects().contains("_other_object_"));
}

// ---------------------------------------------------------------------------------------------
// Structure of the database

class GeneratorStructure : public ::testing::TestWithParam<std::tuple<int, unsigned>> {
 protected:
  // This and `summary` use the same size and seed, with anomalies on by default, so both come from
  // one cache entry and describe the same flowsheet.
  const DbView& view() const { return Generated(std::get<0>(GetParam()), std::get<1>(GetParam())); }
  const bfgen::Summary& summary() const {
    return SummaryOf(std::get<0>(GetParam()), std::get<1>(GetParam()));
  }
};

TEST_P(GeneratorStructure, HeaderAndObjectShapes) {
  const DbView& v = view();
  EXPECT_EQ(v.db["blockflow"], "odb");
  EXPECT_EQ(v.db["version"], 1);
  for (const auto& object : v.objects().items()) {
    SCOPED_TRACE(object.key());
    ASSERT_TRUE(object.value().is_object());
    ASSERT_TRUE(object.value().contains("slots"));
    EXPECT_TRUE(object.value()["slots"].is_object());
    for (const auto& slot : object.value()["slots"].items()) {
      const json& value = slot.value();
      // A slot value takes one of three forms: a list of texts, a quantity with "number" and
      // "units", or a plain text, number or null. A boolean, or a list with a number in it, fails.
      if (value.is_array()) {
        for (const json& item : value) EXPECT_TRUE(item.is_string());
      } else if (value.is_object()) {
        EXPECT_TRUE(value.contains("number") && value["number"].is_number());
        EXPECT_TRUE(value.contains("units") && value["units"].is_string());
      } else {
        EXPECT_TRUE(value.is_string() || value.is_number() || value.is_null());
      }
    }
  }
}

TEST_P(GeneratorStructure, EveryAreaBlockIsAUnitOperationWithAModel) {
  const DbView& v = view();
  std::set<std::string> seen;
  for (const std::string& name : v.blockNames) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(seen.insert(name).second) << "listed in two areas";
    // A block without its own model text would end the stream pass early.
    EXPECT_FALSE(v.blocks.at(name).model.empty());
    EXPECT_LT(v.blocks.at(name).model.size(), 80u);
    EXPECT_LT(name.size(), 512u);
  }
  // Every member of an area is a block; "stream_list" is the only other top-level entry.
  for (const std::string& area : v.areas) {
    for (const auto& slot : v.slots(area).items()) {
      // The class of the area itself sits among its members and names no block, so it is passed
      // over.
      if (slot.key() != "__CLASS_ID__") {
        EXPECT_EQ(ClassId(v.objects(), slot.key()), 405) << slot.key();
      }
    }
  }
  for (const auto& slot : v.slots("_parent_object_").items()) {
    // Here "__CLASS_ID__" is not passed over as it is for areas. A slot of that name in
    // "_parent_object_" would fail, since ClassId gives -1 for a name without an object.
    if (slot.key() != "stream_list") {
      EXPECT_EQ(ClassId(v.objects(), slot.key()), 205) << slot.key();
    }
  }
}

TEST_P(GeneratorStructure, ClassesExistAndFormNoCycle) {
  const DbView& v = view();
  int inheriting = 0;
  for (const auto& object : v.objects().items()) {
    // Holds the names already met on the way up, starting with the object itself, so an object
    // that is its own class is also caught.
    std::set<std::string> chain = {object.key()};
    const json* current = &object.value();
    while (current->contains("class")) {
      const std::string parent = (*current)["class"].get<std::string>();
      ASSERT_TRUE(v.objects().contains(parent)) << object.key() << " inherits from " << parent;
      // Ends the test at the first repeated name. With an EXPECT the walk would go round the cycle
      // for ever.
      ASSERT_TRUE(chain.insert(parent).second) << "class cycle at " << object.key();
      current = &v.objects()[parent];
    }
    if (chain.size() > 1 && ClassId(v.objects(), object.key()) == 405) ++inheriting;
  }
  // Display names that only a class supplies: the first non-empty value up the chain.
  int inheritedNames = 0;
  // This second walk has no cycle check of its own. It relies on the loop above, which ends the
  // test on a missing parent or a cycle.
  for (const std::string& name : v.blockNames) {
    if (v.slots(name).contains("Display Name")) continue;
    const json* at = &v.objects()[name];
    while (at->contains("class")) {
      at = &v.objects()[(*at)["class"].get<std::string>()];
      const json& slots = (*at)["slots"];
      // A null display name does not end the search. If the nearest class has null and the next
      // one up has a text, the text is the one counted, and the break keeps it to one count per
      // block.
      if (slots.contains("Display Name") && !slots["Display Name"].is_null()) {
        EXPECT_TRUE(slots["Display Name"].is_string());
        ++inheritedNames;
        break;
      }
    }
  }
  // Flowsheets of 1, 10 or 60 blocks may have no inheritance at all, so its presence is only
  // required from 100 up.
  if (std::get<0>(GetParam()) >= 100) {
    EXPECT_GT(inheriting, 0);
    EXPECT_GT(inheritedNames, 0);
  }
}

TEST_P(GeneratorStructure, NamedStreamsAreListed) {
  const DbView& v = view();
  const std::set<std::string> listed(v.streamList.begin(), v.streamList.end());
  EXPECT_EQ(listed.size(), v.streamList.size()) << "a stream is listed twice";
  EXPECT_EQ(static_cast<int>(v.streamList.size()), summary().streams);
  // Walks the sides of the blocks and not `sinks` and `sources`, so streams named by calculators
  // have to be listed as well.
  for (const auto& entry : v.blocks) {
    for (const auto* side : {&entry.second.inlets, &entry.second.outlets}) {
      for (const Side& s : *side) {
        EXPECT_TRUE(listed.count(s.stream)) << entry.first << " " << s.slot << " " << s.stream;
      }
    }
  }
  for (const std::string& stream : v.streamList) {
    // Room for the suffix that a second claimant's copy gets.
    EXPECT_LT(stream.size(), 68u) << stream;
    EXPECT_FALSE(stream.empty());
  }
}

TEST_P(GeneratorStructure, StreamsAreNamedOnlyInStreamSlots) {
  const DbView& v = view();
  const std::set<std::string> listed(v.streamList.begin(), v.streamList.end());
  for (const std::string& name : v.blockNames) {
    for (const auto& slot : v.slots(name).items()) {
      if (kInletSlots.count(slot.key()) || kOutletSlots.count(slot.key())) continue;
      // A stream in any other slot is one the diagram never sees.
      for (const std::string& text : StreamNames(slot.value())) {
        // StreamNames also turns numbers into text, so an ordinary quantity of 12 would look like
        // a stream named "12". Numbers are therefore left out of the check.
        if (slot.value().is_string() || slot.value().is_array()) {
          EXPECT_FALSE(listed.count(text)) << name << " " << slot.key() << " " << text;
        }
      }
    }
  }
}

TEST_P(GeneratorStructure, StreamsFromOutsideAreFeedsOrUtilities) {
  const DbView& v = view();
  // A pumparound's inlet has no block that names it as an outlet, although it does not come from
  // outside. These streams are collected first so that the loop below can pass them over.
  std::set<std::string> draws;
  for (const auto& entry : v.blocks) {
    if (entry.second.model != "PUMPAROUND") continue;
    for (const Side& s : entry.second.inlets) draws.insert(s.stream);
  }
  for (const auto& e : v.sinks) {
    // Calculators are not in `sources`, so a stream that only a calculator names as an outlet
    // still needs a description.
    if (v.sources.count(e.first) || draws.count(e.first)) continue;
    EXPECT_TRUE(v.slots(e.first).contains("DESCRIPTION")) << e.first << " enters " << e.second[0];
  }
}

TEST_P(GeneratorStructure, EachStreamHasOneSourceAndOneSinkExceptTheDeliberateCases) {
  const DbView& v = view();
  const bfgen::Summary& s = summary();
  std::set<std::string> sharedIn;
  std::set<std::string> sharedOut;
  for (const auto& e : v.sinks) {
    if (e.second.size() > 1) sharedIn.insert(e.first);
    EXPECT_LE(e.second.size(), 2u) << e.first;
  }
  for (const auto& e : v.sources) {
    if (e.second.size() > 1) sharedOut.insert(e.first);
    EXPECT_LE(e.second.size(), 2u) << e.first;
  }
  // Comparing whole sets catches both kinds of error: a shared stream that the summary does not
  // report, and a reported one that is not shared in the database.
  EXPECT_EQ(sharedIn, std::set<std::string>(s.sharedInlets.begin(), s.sharedInlets.end()));
  EXPECT_EQ(sharedOut, std::set<std::string>(s.sharedOutlets.begin(), s.sharedOutlets.end()));

  std::set<std::string> loops;
  // A loop block names the same stream as inlet and outlet. Such a stream can have one source and
  // one sink like any other, so the counts above would not show it.
  for (const auto& entry : v.blocks) {
    std::set<std::string> in;
    for (const Side& side : entry.second.inlets) in.insert(side.stream);
    for (const Side& side : entry.second.outlets) {
      if (in.count(side.stream)) loops.insert(entry.first);
    }
  }
  EXPECT_EQ(loops, std::set<std::string>(s.loopBlocks.begin(), s.loopBlocks.end()));
}

TEST_P(GeneratorStructure, PumparoundsBelongToColumnsThatDoNotNameTheirStreams) {
  const DbView& v = view();
  int count = 0;
  for (const auto& entry : v.blocks) {
    if (entry.second.model != "PUMPAROUND") continue;
    ++count;
    SCOPED_TRACE(entry.first);
    const json& slots = v.slots(entry.first);
    ASSERT_TRUE(slots.contains("BASE BLOCK") && slots["BASE BLOCK"].is_string());
    const std::string base = slots["BASE BLOCK"].get<std::string>();
    ASSERT_TRUE(v.blocks.count(base)) << base;
    EXPECT_TRUE(kColumnModels.count(v.blocks.at(base).model)) << v.blocks.at(base).model;
    ASSERT_FALSE(entry.second.inlets.empty());
    ASSERT_FALSE(entry.second.outlets.empty());
    // The draw and the return are tied to the column by the pumparound alone.
    for (const auto* side : {&entry.second.inlets, &entry.second.outlets}) {
      for (const Side& s : *side) {
        const auto in = v.sinks.find(s.stream);
        const auto out = v.sources.find(s.stream);
        // Counts all namings of the stream on both sides. For a draw that is one sink, the
        // pumparound itself, and no source; if the column named the stream too, the sum would be
        // 2.
        const std::size_t namers = (in == v.sinks.end() ? 0 : in->second.size()) +
                                   (out == v.sources.end() ? 0 : out->second.size());
        EXPECT_EQ(namers, 1u) << s.stream;
      }
    }
  }
  EXPECT_EQ(count, summary().pumparounds);
}

TEST_P(GeneratorStructure, ColumnsNameAStageObjectAndStrippersAreFedByColumns) {
  const DbView& v = view();
  int columns = 0;
  int strippers = 0;
  for (const auto& entry : v.blocks) {
    SCOPED_TRACE(entry.first);
    // A column does not hold its stages. "STAGE PRESSURE" names another object whose slots are the
    // stages, so the name must lead to an existing object before its slots are read.
    if (kColumnModels.count(entry.second.model)) {
      ++columns;
      const json& slots = v.slots(entry.first);
      ASSERT_TRUE(slots.contains("STAGE PRESSURE") && slots["STAGE PRESSURE"].is_string());
      const std::string stages = slots["STAGE PRESSURE"].get<std::string>();
      EXPECT_LT(stages.size(), 128u);
      ASSERT_TRUE(v.objects().contains(stages)) << stages;
      const json& stageSlots = v.slots(stages);
      EXPECT_GE(stageSlots.size(), 2u);
      // Every slot is a stage, so the slot count is the stage count.
      for (const auto& stage : stageSlots.items()) {
        EXPECT_NE(stage.key(), "__CLASS_ID__");
        EXPECT_TRUE(stage.value().is_object() && stage.value()["number"].is_number());
      }
      EXPECT_FALSE(entry.second.outlets.empty());
    }
    if (entry.second.model == "SIDESTRIPPER") {
      ++strippers;
      ASSERT_FALSE(entry.second.inlets.empty());
      // One inlet from a column is enough; the other inlets of the stripper may come from
      // anywhere. Only the first source of a stream is looked at.
      bool fromColumn = false;
      for (const Side& s : entry.second.inlets) {
        const auto src = v.sources.find(s.stream);
        if (src != v.sources.end() && kColumnModels.count(v.blocks.at(src->second[0]).model)) {
          fromColumn = true;
        }
      }
      EXPECT_TRUE(fromColumn);
    }
  }
  EXPECT_EQ(columns, summary().columns);
  EXPECT_EQ(strippers, summary().sideStrippers);
}

TEST_P(GeneratorStructure, UtilityStreamsAreBoundaryStreamsWithAUtilityDescription) {
  const DbView& v = view();
  int utilities = 0;
  for (const std::string& stream : v.streamList) {
    const json& slots = v.slots(stream);
    if (slots.contains("DESCRIPTION")) {
      EXPECT_LT(slots["DESCRIPTION"].get<std::string>().size(), 256u) << stream;
    }
    if (!IsUtilityStream(v, stream)) continue;
    ++utilities;
    // A utility enters from outside or leaves to outside, never both.
    const bool hasSink = v.sinks.count(stream) > 0;
    const bool hasSource = v.sources.count(stream) > 0;
    // Comparing the two flags for inequality works as an exclusive or, so a utility stream that no
    // block names at all fails as well as one with both ends.
    EXPECT_NE(hasSink, hasSource) << stream;
  }
  EXPECT_EQ(utilities, summary().utilityStreams);
}

TEST_P(GeneratorStructure, UnconnectedBlocksAndStreams) {
  const DbView& v = view();
  int looseBlocks = 0;
  for (const auto& entry : v.blocks) {
    // Here the block's own sides are used, so a calculator that names any stream is not loose.
    if (entry.second.inlets.empty() && entry.second.outlets.empty()) ++looseBlocks;
  }
  int looseStreams = 0;
  for (const std::string& stream : v.streamList) {
    if (!v.sinks.count(stream) && !v.sources.count(stream)) {
      // A stream read only by a calculator has no entry in `sinks` and would look loose. The walk
      // over all inlets finds it. Outlets are not searched, so a stream named only as a
      // calculator's outlet would be counted as loose.
      bool calculated = false;
      for (const auto& entry : v.blocks) {
        for (const Side& s : entry.second.inlets) calculated |= s.stream == stream;
      }
      if (!calculated) ++looseStreams;
    }
  }
  const bfgen::Summary& s = summary();
  EXPECT_EQ(looseBlocks, s.unconnectedBlocks);
  EXPECT_EQ(looseStreams, s.unconnectedStreams);
  // A flowsheet of one block need not have any loose items, but its counts must still agree with
  // the summary.
  if (std::get<0>(GetParam()) >= 10) {
    EXPECT_GT(looseBlocks, 0);
    EXPECT_GT(looseStreams, 0);
  }
}

// Five sizes by three seeds give 15 runs of each structure test. The cache builds each of these
// flowsheets once, however many tests use it.
INSTANTIATE_TEST_SUITE_P(Sizes, GeneratorStructure,
                         ::testing::Combine(::testing::Values(1, 10, 60, 100, 1000),
                                            ::testing::Values(1u, 7u, 99u)));

// ---------------------------------------------------------------------------------------------
// Topology

// Directed links from each block to the blocks its outlets feed, pumparounds tied to their
// column in both directions.
std::map<std::string, std::set<std::string>> Links(const DbView& v) {
  std::map<std::string, std::set<std::string>> links;
  for (const auto& e : v.sources) {
    const auto to = v.sinks.find(e.first);
    // Utility streams make no link, and neither do streams without a sink. A stream with source A
    // and sinks B and C gives A the links B and C. Calculators take no part, since `sources` and
    // `sinks` leave them out.
    if (to == v.sinks.end() || IsUtilityStream(v, e.first)) continue;
    for (const std::string& a : e.second) {
      for (const std::string& b : to->second) links[a].insert(b);
    }
  }
  for (const auto& entry : v.blocks) {
    if (entry.second.model != "PUMPAROUND") continue;
    // The tie has to be added by hand because the column does not name the pumparound's streams.
    // It puts column and pumparound on a cycle of their own, which does no harm as Survey asks
    // only about mixers and reactors.
    const std::string base = v.slots(entry.first)["BASE BLOCK"].get<std::string>();
    links[base].insert(entry.first);
    links[entry.first].insert(base);
  }
  return links;
}

// Searches breadth first for a way back to `from`. With A to B and B to A, the queue starts with
// B, B adds A, and meeting A gives true.
bool OnCycle(const std::map<std::string, std::set<std::string>>& links, const std::string& from) {
  std::set<std::string> seen;
  std::deque<std::string> queue;
  const auto start = links.find(from);
  if (start == links.end()) return false;
  // Starts from the successors and not from `from` itself, which would match at once. A block
  // linked directly to itself still counts as being on a cycle.
  for (const std::string& next : start->second) queue.push_back(next);
  while (!queue.empty()) {
    const std::string at = queue.front();
    queue.pop_front();
    if (at == from) return true;
    // Each block is expanded once, which ends the search when the links hold a cycle that does not
    // pass through `from`.
    if (!seen.insert(at).second) continue;
    const auto out = links.find(at);
    if (out == links.end()) continue;
    for (const std::string& next : out->second) queue.push_back(next);
  }
  return false;
}

// Counts taken from the database alone, without the generator's summary. `lists`, `numbers` and
// `emptySlots` count stream slots by the form of their value, and `recycleMixers` covers reactors
// as well as mixers.
struct Features {
  int valves = 0, flashes = 0, hotCold = 0, shellTube = 0, lists = 0, numbers = 0;
  int displayNames = 0, emptySlots = 0, feeds = 0, products = 0, recycleMixers = 0;
};

Features Survey(const DbView& v) {
  Features f;
  const auto links = Links(v);
  for (const auto& entry : v.blocks) {
    const BlockView& b = entry.second;
    const json& slots = v.slots(entry.first);
    if (b.model == "VALVE") ++f.valves;
    if (b.model == "FLASH" || b.model == "DRUM2") ++f.flashes;
    if (slots.contains("HOT INLET STREAM") && slots.contains("COLD INLET STREAM")) ++f.hotCold;
    if (slots.contains("SHELL INLET STREAM") && slots.contains("TUBE INLET STREAM")) ++f.shellTube;
    if (slots.contains("Display Name")) ++f.displayNames;
    for (const auto& slot : slots.items()) {
      const bool stream = kInletSlots.count(slot.key()) || kOutletSlots.count(slot.key());
      if (!stream) continue;
      // A list with a single name is not counted, since it says no more than a plain text would.
      if (slot.value().is_array() && slot.value().size() > 1) ++f.lists;
      if (slot.value().is_number()) ++f.numbers;
      if (slot.value().is_null()) ++f.emptySlots;
    }
    if ((b.model == "MIXER" || b.model == "REACTOR" || b.model == "CSTR" || b.model == "PFR") &&
        OnCycle(links, entry.first)) {
      ++f.recycleMixers;
    }
  }
  for (const std::string& stream : v.streamList) {
    if (IsUtilityStream(v, stream)) continue;
    const bool in = v.sinks.count(stream) > 0;
    const bool out = v.sources.count(stream) > 0;
    // Having a sink and no source makes a feed, the reverse a product. A pumparound's draw
    // therefore counts as a feed and its return as a product, because no other block names them.
    if (in && !out) ++f.feeds;
    if (out && !in) ++f.products;
  }
  return f;
}

TEST(GeneratorTopology, MediumFlowsheetsHaveEveryKindOfPiece) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    const DbView& v = Generated(150, seed);
    const bfgen::Summary& s = SummaryOf(150, seed);
    const Features f = Survey(v);
    EXPECT_GT(s.columns, 0);
    EXPECT_GT(s.sideStrippers, 0);
    EXPECT_GT(s.pumparounds, 0);
    EXPECT_GT(s.calculators, 0);
    EXPECT_GT(f.valves, 0);
    EXPECT_GT(f.flashes, 0);
    EXPECT_GT(f.hotCold, 0);
    EXPECT_GT(f.shellTube, 0);
    EXPECT_GT(f.lists, 0);
    EXPECT_GT(f.numbers, 0);
    EXPECT_GT(f.displayNames, 0);
    EXPECT_GT(f.feeds, 0);
    EXPECT_GT(f.products, 0);
    EXPECT_GT(s.utilityStreams, 0);
    // The deliberate cases are held to an exact number: one shared inlet and one loop block per
    // flowsheet, where the kinds above only have to occur.
    EXPECT_EQ(s.sharedInlets.size(), 1u);
    EXPECT_EQ(s.loopBlocks.size(), 1u);
    EXPECT_TRUE(v.objects().contains("_other_object_"));
  }
}

TEST(GeneratorTopology, LargeFlowsheetsRecycleIntoMixersAndReactors) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    // A block on a cycle is looked for in the links themselves, and the summary's own recycle
    // count is checked separately below.
    const Features f = Survey(Generated(1000, seed));
    EXPECT_GT(f.recycleMixers, 0);
    EXPECT_GT(f.emptySlots, 0);
    EXPECT_GT(SummaryOf(1000, seed).recycles, 0);
  }
}

TEST(GeneratorTopology, WithoutFaultsNoStreamIsClaimedTwice) {
  for (int blocks : {100, 1000}) {
    // The third argument turns the anomalies off. It is part of the cache key, so this is a
    // flowsheet of its own even where size and seed match another test's.
    const DbView& v = Generated(blocks, 5, false);
    const bfgen::Summary& s = SummaryOf(blocks, 5, false);
    EXPECT_TRUE(s.sharedInlets.empty());
    EXPECT_TRUE(s.sharedOutlets.empty());
    EXPECT_TRUE(s.loopBlocks.empty());
    // Checked on the database as well as in the summary, so a double claim that the generator did
    // not record would still fail.
    for (const auto& e : v.sinks) EXPECT_EQ(e.second.size(), 1u) << e.first;
    for (const auto& e : v.sources) EXPECT_EQ(e.second.size(), 1u) << e.first;
    EXPECT_GE(static_cast<double>(v.blockNames.size()), 0.95 * blocks);
    EXPECT_LE(static_cast<double>(v.blockNames.size()), 1.05 * blocks);
  }
}

// ---------------------------------------------------------------------------------------------
// Utility database

TEST(GeneratorUtility, ListsEachDescriptionOnceAsText) {
  // The ordered JSON type keeps the slots in the order of the text. The plain one would sort them
  // by key, and the comparison with the list of descriptions at the end also compares order.
  const nlohmann::ordered_json db = nlohmann::ordered_json::parse(bfgen::GenerateUtilityJson());
  EXPECT_EQ(db["blockflow"], "odb");
  const nlohmann::ordered_json& slots = db["objects"]["Process Utilities Description"]["slots"];
  std::vector<std::string> values;
  std::set<std::string> folded;
  for (const auto& slot : slots.items()) {
    ASSERT_TRUE(slot.value().is_string()) << slot.key();
    values.push_back(slot.value().get<std::string>());
    // Repeats are looked for in lower case because IsUtilityStream ignores case: two entries that
    // differ only in case would stand for the same utility.
    EXPECT_TRUE(folded.insert(Lower(values.back())).second) << values.back();
  }
  EXPECT_EQ(values, bfgen::UtilityDescriptions());
}

// ---------------------------------------------------------------------------------------------
// Loading through the object database

class GeneratorLoad : public ::testing::Test {
 protected:
  // GoogleTest runs this after each test, including one that an ASSERT ended early, so the cleanup
  // does not depend on a test reaching its last line.
  void TearDown() override { CzoODB::DropMemoryDatabases(); }
};

TEST_F(GeneratorLoad, FlowsheetOpensAndReadsBackAsWritten) {
  for (int blocks : {10, 1000}) {
    SCOPED_TRACE(blocks);
    bfgen::Options options;
    options.blocks = blocks;
    options.seed = 11;
    const std::string text = bfgen::GenerateFlowsheetJson(options);
    ASSERT_NE(CzoODB::CreateMemoryDatabase("mem:gen", text.c_str()), 0) << CzoODB::LastDiagnostic();
    const DbView v = Read(text);
    {
      // Lives in an inner scope so that it is destroyed before the next size creates "mem:gen"
      // again.
      CzoODB db(0, "mem:gen", 0);
      ASSERT_TRUE(db.IsValid()) << db.Diagnostic();
      ASSERT_TRUE(db.Open(0));
      std::string areas;
      ASSERT_TRUE(db.GetSlots("_parent_object_", areas));
      // Slot order is the file's order.
      const nlohmann::ordered_json parent =
          nlohmann::ordered_json::parse(text)["objects"]["_parent_object_"]["slots"];
      std::string expected;
      for (const auto& slot : parent.items()) {
        // The line break goes in front of each key but the first, so the text has none at either
        // end and can be compared directly with what GetSlots returned.
        expected += (expected.empty() ? "" : "\n") + slot.key();
      }
      EXPECT_EQ(areas, expected);
      for (const std::string& name : v.blockNames) {
        std::string model;
        ASSERT_TRUE(db.GetValue(name.c_str(), "ITEM MODEL", model)) << name;
        EXPECT_EQ(model, v.blocks.at(name).model);
        if (kColumnModels.count(model)) {
          std::string stages;
          ASSERT_TRUE(db.GetValue(name.c_str(), "STAGE PRESSURE", stages));
          std::string stageSlots;
          ASSERT_TRUE(db.GetSlots(stages.c_str(), stageSlots));
          // The slot names come joined by line breaks, so three stages give two breaks and the
          // count is one more than that. A wrong stage count would show here even if each name
          // were readable.
          EXPECT_EQ(
              static_cast<std::size_t>(std::count(stageSlots.begin(), stageSlots.end(), '\n')) + 1,
              v.slots(stages).size());
        }
        for (const auto& slot : v.slots(name).items()) {
          // Only inlets written as numbers are of interest here. They must come back as numbers
          // with the same value and not as text.
          if (!slot.value().is_number() || !kInletSlots.count(slot.key())) continue;
          CzoSlot value;
          ASSERT_TRUE(db.GetValue(name.c_str(), slot.key().c_str(), value, 0));
          EXPECT_TRUE(value.IsNumber());
          EXPECT_EQ(value.Number(), slot.value().get<double>());
        }
      }
      EXPECT_TRUE(db.Close(0));
    }
  }
}

TEST_F(GeneratorLoad, UtilityDatabaseOpensWithItsDescriptions) {
  ASSERT_NE(CzoODB::CreateMemoryDatabase("mem:genutil", bfgen::GenerateUtilityJson().c_str()), 0)
      << CzoODB::LastDiagnostic();
  CzoODB db(0, "mem:genutil", 0);
  ASSERT_TRUE(db.IsValid()) << db.Diagnostic();
  ASSERT_TRUE(db.Open(0));
  CStrList names;
  CStrList values;
  ASSERT_TRUE(db.LoadAllSlots("Process Utilities Description", names, values, 0, 0));
  const std::vector<std::string>& expected = bfgen::UtilityDescriptions();
  // Has to hold before the loop starts, because the loop takes its length from `expected` and uses
  // it to index `values`.
  ASSERT_EQ(static_cast<std::size_t>(values.GetLength()), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const char* text = values.GetTextAt(static_cast<int>(i));
    // Stops the test on a null text, since building a std::string from a null pointer is
    // undefined.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), expected[i]);
  }
  EXPECT_TRUE(db.Close(0));
}

}  // namespace
