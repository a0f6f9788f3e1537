/*
 * Checks which streams a block is connected to, in what order they are listed and which port code
 * goes with each. The helpers Both, Inlets and Outlets make one call on the diagram, copy the
 * returned lists into a Query and free them, so the tests compare plain values. Names come back as
 * one text with a newline after each real stream name, and entry k of the port array belongs to
 * the k-th name. The blocks come from one JSON model that is loaded anew for each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/Codes.h"
#include "support/ProcessDiagram.h"

namespace {

// Marks port entries the call did not write; the codes spelled out as numbers in these tests are
// all negative, so 99 cannot be confused with them.
constexpr int kUntouched = 99;

// Both sides of one GetStreamNames call, with 40-entry port arrays as the stream table pass
// supplies them (on the heap, so AddressSanitizer sees any write past them).
struct Query {
  int result = -1;
  // Kept apart from the names because a null list and an empty list are different answers, and
  // both leave the name text empty.
  bool outNull = false;
  bool inNull = false;
  std::string outNames;
  std::string inNames;
  std::vector<int> outPorts = std::vector<int>(40, kUntouched);
  std::vector<int> inPorts = std::vector<int>(40, kUntouched);
};

Query Both(Diagram& d, const std::string& block) {
  Query q;
  char* out = nullptr;
  // Starts as a non-null value so that the null expected for a refused block must have been stored
  // by the call. It also means the call has to set this pointer on every path, since whatever it
  // holds afterwards is read and freed.
  char* in = reinterpret_cast<char*>(1);
  std::string name = block;
  q.result = d.GetStreamNames(name.data(), &out, q.outPorts.data(), &in, q.inPorts.data());
  q.outNull = out == nullptr;
  q.inNull = in == nullptr;
  if (out) q.outNames = out;
  if (in) q.inNames = in;
  // The lists belong to the caller and are released with free; a null pointer is allowed there, so
  // the refused case needs no branch.
  std::free(out);
  std::free(in);
  return q;
}

Query Inlets(Diagram& d, const std::string& block) {
  Query q;
  char* in = nullptr;
  std::string name = block;
  q.result = d.GetInStreamNames(name.data(), &in, q.inPorts.data());
  q.inNull = in == nullptr;
  if (in) q.inNames = in;
  std::free(in);
  return q;
}

Query Outlets(Diagram& d, const std::string& block) {
  Query q;
  char* out = nullptr;
  std::string name = block;
  q.result = d.GetOutStreamNames(name.data(), &out, q.outPorts.data());
  q.outNull = out == nullptr;
  if (out) q.outNames = out;
  std::free(out);
  return q;
}

// Builds a JSON array of n distinct names: Feeds(3) gives ["F0", "F1", "F2"].
std::string Feeds(int n) {
  std::string list;
  for (int i = 0; i < n; ++i) list += std::string(i ? ", " : "") + "\"F" + std::to_string(i) + "\"";
  return "[" + list + "]";
}

const std::string kLongName(600, 'N');

// The slots of ORDER stand in another sequence than the lists expected from it, so a reader that
// simply followed the database order would fail. FULL and MANY lie on either side of the 40-entry
// limit, with 39 and 45 feeds.
const std::string kModel = R"(
  "LISTFEED": {"slots": {"Feed 1": ["S1", "S2", "S3"], "EXIT STREAM": "P"}},
  "TWICE": {"slots": {"INLET STREAM": "S", "Feed 1": "S", "EXIT STREAM": "P"}},
  "NUMBERS": {"slots": {"Feed 1": 11, "Feed 2": 1, "Feed 3": 12.6, "Feed 4": -2.5,
                        "INLET STREAM": {"number": 12.5, "units": "kg/h"},
                        "EXIT STREAM": 12}},
  "OUTONLY": {"slots": {"Bottoms Product": "B"}},
  "INONLY": {"slots": {"Feed 2": "A"}},
  "NOSLOTS": {"slots": {"ITEM MODEL": "MIXER"}},
  "SAME": {"slots": {"Feed 1": "X", "INLET STREAM": "Y", "EXIT STREAM": "X"}},
  "PREFIX": {"slots": {"Feed 1": ["S10", "S1"], "EXIT STREAM": "S1"}},
  "ORDER": {"slots": {"EXIT STREAM": "E", "SIDE EXCHANGER INLET STREAM": "SXI",
                      "DECANTER INLET STREAM": "DEC", "TUBE EXIT STREAM": "TE",
                      "SHELL EXIT STREAM": "SE", "COLD EXIT STREAM": "CE",
                      "HOT EXIT STREAM": "HE", "Bottoms Product": "BOT",
                      "Overhead vapor product": "OV", "Overhead water product": "OW",
                      "Overhead liquid product": "OL",
                      "INLET STREAM": "IN", "SIDE EXCHANGER EXIT STREAM": "SXE",
                      "TUBE INLET STREAM": "TI", "SHELL INLET STREAM": "SI",
                      "COLD INLET STREAM": "CI", "HOT INLET STREAM": "HI",
                      "Feed 4": "F4", "Feed 3": "F3", "Feed 2": "F2", "Feed 1": "F1"}},
  "EMPTIES": {"slots": {"Feed 1": "", "Feed 2": ["", "S2"], "Feed 3": "S3",
                        "EXIT STREAM": ""}},
  "NULLSLOT": {"slots": {"Feed 1": null, "Feed 2": "S2", "EXIT STREAM": "P"}},
  "MANY": {"slots": {"Feed 1": )" +
                           Feeds(45) + R"(, "EXIT STREAM": "P"}},
  "FULL": {"slots": {"Feed 1": )" +
                           Feeds(39) + R"(, "EXIT STREAM": "P"}},
  "LONG": {"slots": {"Feed 1": ")" +
                           kLongName + R"(", "EXIT STREAM": "P"}}
)";

class StreamConnections : public ::testing::Test {
 protected:
  void SetUp() override {
    diagram_ = bftest::MakeDiagram("connections", kModel);
    ASSERT_EQ(diagram_->valid, 1) << CzoODB::LastDiagnostic();
  }
  std::unique_ptr<Diagram> diagram_;
};

TEST_F(StreamConnections, ListSlotGivesEveryNameWithItsCode) {
  Query q = Both(*diagram_, "LISTFEED");
  EXPECT_EQ(q.result, 1);
  EXPECT_EQ(q.inNames, "S1\nS2\nS3\n");
  EXPECT_EQ(q.inPorts[0], PORT_FEED);
  EXPECT_EQ(q.inPorts[1], PORT_FEED);
  EXPECT_EQ(q.inPorts[2], PORT_FEED);
  EXPECT_EQ(q.outNames, "P\n");
  EXPECT_EQ(q.outPorts[0], PORT_OUTLET);
}

// INLET STREAM comes first in the JSON, yet the code is that of Feed 1: "earlier" means earlier in
// the slot table, where the feeds precede INLET STREAM.
TEST_F(StreamConnections, NameInTwoSlotsListedOnceWithEarlierSlotCode) {
  Query q = Inlets(*diagram_, "TWICE");
  EXPECT_EQ(q.result, 1);
  EXPECT_EQ(q.inNames, "S\n");
  EXPECT_EQ(q.inPorts[0], PORT_FEED);
  // The repeat takes no entry: at most one entry after the listed ones is written.
  EXPECT_EQ(q.inPorts[2], kUntouched);
}

// Feed 3 turns 12.6 into 13 and Feed 4 turns -2.5 into -3. Feed 2's 1 is listed although the digit
// already occurs inside 11, so repeats are recognised by whole name and not by a plain text
// search.
TEST_F(StreamConnections, NumbersNameStreamsRoundedHalfAwayFromZero) {
  Query q = Both(*diagram_, "NUMBERS");
  EXPECT_EQ(q.inNames, "11\n1\n13\n-3\n");  // the 12.5 with units becomes 13, already listed
  for (int k = 0; k < 4; ++k) EXPECT_EQ(q.inPorts[k], PORT_FEED) << k;
  EXPECT_EQ(q.outNames, "12\n");
}

// Sides are seen from the block: SIDE EXCHANGER INLET STREAM and DECANTER INLET STREAM count as
// outlets, and SIDE EXCHANGER EXIT STREAM counts as an inlet. Sorting the slots by the words INLET
// and EXIT would put these three on the wrong side.
TEST_F(StreamConnections, SlotTablesGiveTheirOrderAndCodes) {
  Query q = Both(*diagram_, "ORDER");
  EXPECT_EQ(q.result, 1);
  EXPECT_EQ(q.inNames, "F1\nF2\nF3\nF4\nHI\nCI\nSI\nTI\nSXE\nIN\n");
  // The four feeds share -38 and the other six inlets share -30, so the code alone does not tell
  // which of those slots a stream came from.
  const int inCodes[] = {-38, -38, -38, -38, -30, -30, -30, -30, -30, -30};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(q.inPorts[k], inCodes[k]) << "inlet " << k;
  EXPECT_EQ(q.outNames, "OL\nOW\nOV\nBOT\nHE\nCE\nSE\nTE\nDEC\nSXI\nE\n");
  const int outCodes[] = {-36, -37, -35, -43, -32, -32, -32, -32, -32, -32, -32};
  for (int k = 0; k < 11; ++k) EXPECT_EQ(q.outPorts[k], outCodes[k]) << "outlet " << k;
}

// A pseudo name is the block's name behind a marker, and unlike a real name it has no newline
// after it.
TEST_F(StreamConnections, PseudoInletForABlockWithOutletsOnly) {
  Query q = Both(*diagram_, "OUTONLY");
  EXPECT_EQ(q.result, 1);
  EXPECT_EQ(q.inNames, "{i}OUTONLY");
  EXPECT_EQ(q.inPorts[0], PORT_DUMMY_INLET);
  EXPECT_EQ(q.outNames, "B\n");
  EXPECT_EQ(q.outPorts[0], PORT_BOTTOMS);
}

TEST_F(StreamConnections, PseudoOutletForABlockWithInletsOnly) {
  Query q = Both(*diagram_, "INONLY");
  EXPECT_EQ(q.result, 1);
  EXPECT_EQ(q.outNames, "{o}INONLY");
  EXPECT_EQ(q.outPorts[0], PORT_DUMMY_OUTLET);
  EXPECT_EQ(q.inNames, "A\n");
}

// With no stream on either side no pseudo name is made. Both lists are still allocated, as empty
// texts, so null remains the sign of the identical-name refusal.
TEST_F(StreamConnections, NoStreamsGivesZeroAndTwoEmptyLists) {
  const char* blocks[] = {"NOSLOTS", "missing-object"};
  for (const char* block : blocks) {
    Query q = Both(*diagram_, block);
    EXPECT_EQ(q.result, 0) << block;
    EXPECT_FALSE(q.outNull) << block;
    EXPECT_FALSE(q.inNull) << block;
    EXPECT_EQ(q.outNames, "") << block;
    EXPECT_EQ(q.inNames, "") << block;
    // The one-sided calls keep the same rule of an empty list in place of null.
    Query in = Inlets(*diagram_, block);
    EXPECT_EQ(in.result, 0);
    EXPECT_FALSE(in.inNull);
    Query out = Outlets(*diagram_, block);
    EXPECT_EQ(out.result, 0);
    EXPECT_FALSE(out.outNull);
  }
}

// The result is 1 even though both lists are null, so callers must test the pointers before
// reading them. The second inlet, Y, does not save the block: one shared name, X, is enough.
TEST_F(StreamConnections, InletAndOutletOfOneNameGiveNullListsAndAMessage) {
  bftest::DiagnosticLog log;
  Query q = Both(*diagram_, "SAME");
  EXPECT_EQ(q.result, 1);
  EXPECT_TRUE(q.outNull);
  EXPECT_TRUE(q.inNull);
  ASSERT_EQ(log.texts.size(), 1u);
  EXPECT_EQ(log.texts[0],
            "Block \"SAME\" possesses an input stream and an \noutput stream that have identical "
            "names.\n\nThis item will be shown as a disconnected block.\n");
}

TEST_F(StreamConnections, OnlyTheFirstOccurrenceDecidesTheIdenticalNameTest) {
  // Outlet S1 first occurs inside inlet S10, so the block is not refused.
  Query q = Both(*diagram_, "PREFIX");
  EXPECT_EQ(q.result, 1);
  EXPECT_EQ(q.inNames, "S10\nS1\n");
  EXPECT_EQ(q.outNames, "S1\n");
}

// An empty element does not end its slot: Feed 2 holds "" and then "S2", and S2 is still listed.
// Skipped texts take no port entry either, so entry 0 belongs to S2.
TEST_F(StreamConnections, EmptyTextsNameNoStreamAndHideNothing) {
  Query q = Both(*diagram_, "EMPTIES");
  EXPECT_EQ(q.inNames, "S2\nS3\n");
  EXPECT_EQ(q.inPorts[0], PORT_FEED);
  EXPECT_EQ(q.inPorts[1], PORT_FEED);
  // The empty exit stream is no outlet, so the block gets the pseudo outlet.
  EXPECT_EQ(q.outNames, "{o}EMPTIES");
  // A null slot is passed over in the same way, and the slots after it are still read.
  Query n = Inlets(*diagram_, "NULLSLOT");
  EXPECT_EQ(n.inNames, "S2\n");
}

TEST_F(StreamConnections, LongNamesAreListedWhole) {
  Query q = Inlets(*diagram_, "LONG");
  EXPECT_EQ(q.inNames, kLongName + "\n");
}

// The largest count tried that fits: 39 names use entries 0 to 38 and leave one of the 40 free for
// the entry that may be written after the last name.
TEST_F(StreamConnections, ThirtyNineStreamsFitTheCallersArray) {
  Query q = Both(*diagram_, "FULL");
  EXPECT_EQ(q.result, 1);
  EXPECT_EQ(q.inPorts[38], PORT_FEED);
  EXPECT_EQ(q.inNames.substr(0, 6), "F0\nF1\n");
}

// With 45 feeds nothing is listed in part. The one-sided call leaves the port array as it was, and
// the two-sided call returns an empty outlet list too, although the single outlet P would have
// fitted.
TEST_F(StreamConnections, MoreStreamsThanTheArrayHoldsAreRefusedNotOverflowed) {
  bftest::DiagnosticLog log;
  Query in = Inlets(*diagram_, "MANY");
  EXPECT_EQ(in.result, 0);
  EXPECT_EQ(in.inNames, "");
  EXPECT_EQ(in.inPorts[0], kUntouched);
  Query q = Both(*diagram_, "MANY");
  EXPECT_EQ(q.result, 0);
  EXPECT_EQ(q.inNames, "");
  EXPECT_EQ(q.outNames, "");
  // Two refused calls share this log, so the number of messages is left open and only the first is
  // examined.
  ASSERT_FALSE(log.texts.empty());
  EXPECT_NE(log.texts[0].find("MANY"), std::string::npos);
}

}  // namespace
