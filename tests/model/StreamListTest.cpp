#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "model/Codes.h"
#include "model/Port.h"
#include "model/Stream.h"
#include "model/StreamList.h"

namespace {

std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("BF_TEST_TMP");
  std::string base = dir ? dir : "/tmp";
  std::string mkdir = "mkdir -p '" + base + "'";
  if (std::system(mkdir.c_str()) != 0) return "/tmp/" + name;
  return base + "/" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Appends a stream named `name` (kept by the list) and returns it.
Stream* Add(StreamList& list, const char* name) {
  auto* s = new Stream();
  if (name) s->SetName(list.CopyName(name));
  list.additem(s);
  return s;
}

TEST(StreamTest, IdentifiersRiseAcrossListsWithoutRestart) {
  StreamList first;
  Stream* a = Add(first, "A");
  int last = a->id;
  {
    StreamList second;
    Stream* b = Add(second, "B");
    EXPECT_EQ(b->id, last + 1);
    last = b->id;
  }
  Port::MakeID(ID_RESET);  // the port counter is independent
  Stream c;
  EXPECT_EQ(c.id, last + 1);
}

TEST(StreamTest, ThreeArgumentConstructorKeepsPointersAndDropsTheInt) {
  char source[] = "A";
  char sink[] = "B";
  Stream before;
  Stream s(7, source, sink);
  EXPECT_EQ(s.id, before.id + 1);
  EXPECT_EQ(s.name, nullptr);
  EXPECT_EQ(s.sourceName, source);
  EXPECT_EQ(s.sinkName, sink);
  EXPECT_EQ(s.utility, 0);
  EXPECT_EQ(s.sourcePort, nullptr);
}

TEST(StreamTest, SettersStoreThePointerAndGetStreamDataDeliversThem) {
  char name[] = "S1";
  char source[] = "B1";
  char sink[] = "B2";
  Stream s;
  s.SetName(name);
  s.SetSource(source);
  s.SetSink(sink);
  int id = 0;
  char* n = nullptr;
  char* so = nullptr;
  char* si = nullptr;
  s.GetStreamData(id, &n, &so, &si);
  EXPECT_EQ(id, s.id);
  EXPECT_EQ(n, name);
  EXPECT_EQ(so, source);
  EXPECT_EQ(si, sink);
  EXPECT_EQ(s.IsUtilityStream(), 0);
  s.SetUtilityStream(1);
  EXPECT_EQ(s.IsUtilityStream(), 1);
}

TEST(StreamListTest, EmptyList) {
  StreamList list;
  EXPECT_EQ(list.getfirst(), nullptr);
  EXPECT_EQ(list.numlinks(), 0);
  EXPECT_EQ(list.numports(), 0);
  EXPECT_EQ(list.FindStream("A"), nullptr);
}

TEST(StreamListTest, AppendKeepsOrderAndTail) {
  StreamList list;
  Stream* a = Add(list, "A");
  Stream* b = Add(list, "B");
  EXPECT_EQ(list.head, a);
  EXPECT_EQ(list.tail, b);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(list.numlinks(), 2);
}

TEST(StreamListTest, FindStreamIsExactAndFirstWins) {
  StreamList list;
  Add(list, nullptr);  // no name: passed over
  Stream* first = Add(list, "S1");
  Add(list, "S1");
  Stream* other = Add(list, "s2");
  EXPECT_EQ(list.FindStream("S1"), first);
  EXPECT_EQ(list.FindStream("s2"), other);
  const char* misses[] = {"s1", "S1 ", "S", "S2", ""};
  for (const char* name : misses) EXPECT_EQ(list.FindStream(name), nullptr) << name;
}

TEST(StreamListTest, NumportsCountsEveryPortPointer) {
  StreamList list;
  Stream* both = Add(list, "A");
  both->sourcePort = list.MakePort(PORT_OUTLET);
  both->sinkPort = list.MakePort(PORT_FEED);
  Stream* sinkOnly = Add(list, "B");
  sinkOnly->sinkPort = list.MakePort(PORT_INLET);
  Add(list, "C");
  EXPECT_EQ(list.numports(), 3);
}

TEST(StreamListTest, DestructorStopsAfterCount) {
  Stream outside;
  {
    StreamList list;
    Add(list, "A")->next = &outside;
  }
  EXPECT_EQ(outside.next, nullptr);
}

TEST(StreamListTest, CopiesShareChainAndRecords) {
  auto* original = new StreamList();
  original->UpdateStreamSrcInfo("S1", "B1", PORT_OUTLET);
  StreamList copy(*original);
  StreamList assigned;
  assigned.UpdateStreamSnkInfo("OLD", "B9", PORT_FEED);  // released by the assignment
  assigned = *original;
  delete original;
  // The streams, their name copies and ports are still alive through the copies.
  ASSERT_NE(copy.FindStream("S1"), nullptr);
  EXPECT_STREQ(copy.FindStream("S1")->sourceName, "B1");
  EXPECT_EQ(assigned.FindStream("S1")->sourcePort->portCode, PORT_OUTLET);
  EXPECT_EQ(assigned.FindStream("OLD"), nullptr);
}

TEST(StreamListDisplay, EmptyListWritesOnlyTheHeader) {
  const std::string path = TempPath("streams-empty.txt");
  StreamList list;
  list.display(path.c_str());
  char header[128];
  std::snprintf(header, sizeof header, "%10s%20s%20s%20s\n", "Stream Id", "Stream Nm", "Source Nm",
                "Sink Nm");
  EXPECT_EQ(ReadFile(path), header);
}

TEST(StreamListDisplay, OneLinePerStreamRightAligned) {
  const std::string path = TempPath("streams-two.txt");
  StreamList list;
  list.UpdateStreamSrcInfo("FEED", "MIXER", PORT_OUTLET);
  list.UpdateStreamSnkInfo("A-STREAM-NAME-LONGER-THAN-TWENTY", "TOWER", PORT_FEED);
  Add(list, nullptr);
  list.display(path.c_str());
  const std::string text = ReadFile(path);
  std::istringstream lines(text);
  std::string header, first, second, third;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, third);
  char expected[256];
  std::snprintf(expected, sizeof expected, "%10d%20s%20s%20s", list.head->id, "FEED", "MIXER", "");
  EXPECT_EQ(first, expected);
  // A long name widens its field and shifts the rest of the line.
  std::snprintf(expected, sizeof expected, "%10d%s%20s%20s", list.head->next->id,
                "A-STREAM-NAME-LONGER-THAN-TWENTY", "", "TOWER");
  EXPECT_EQ(second, expected);
  std::snprintf(expected, sizeof expected, "%10d%20s%20s%20s", list.tail->id, "", "", "");
  EXPECT_EQ(third, expected);
}

}  // namespace
