/*
 * Exercises streams and the list that chains them: identifiers, lookup by name, shared copies,
 * unique naming and the text dump. Streams enter through Add or through the Update calls, which
 * create a stream for a name not yet present. They are found again with FindStream, which must
 * give the first stream in chain order whose current name matches exactly. A stream only borrows
 * its name, so CopyName is used to let the list keep the text alive. The lookup tests alter names
 * and chains between queries, because no earlier answer may outlive such a change.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/Codes.h"
#include "model/Port.h"
#include "model/Stream.h"
#include "model/StreamList.h"

namespace {

// `mkdir -p` also succeeds for a directory that exists already; if the directory cannot be made,
// the file goes straight into /tmp.
std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("BF_TEST_TMP");
  std::string base = dir ? dir : "/tmp";
  std::string mkdir = "mkdir -p '" + base + "'";
  if (std::system(mkdir.c_str()) != 0) return "/tmp/" + name;
  return base + "/" + name;
}

// A file that cannot be opened reads as empty text, so missing output shows up as a mismatch in
// the caller.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Appends a stream named `name` (kept by the list) and returns it.
Stream* Add(StreamList& list, const char* name) {
  // The list owns the stream once additem has run, so callers must not delete the returned
  // pointer. A null name leaves the stream nameless.
  auto* s = new Stream();
  if (name) s->SetName(list.CopyName(name));
  list.additem(s);
  return s;
}

// Each identifier is compared with the previous stream's and not with a constant, since streams
// made by earlier tests in the same process have already moved the counter.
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
  // The stored pointers themselves come back, not copies of the text, which is why the checks
  // below compare addresses.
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

// Each non-null port pointer adds one: two for A, one for B and none for C make 3.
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
    // The link set by hand leaves the count at 1, so the destructor must delete A and stop before
    // the stack object.
    Add(list, "A")->next = &outside;
  }
  EXPECT_EQ(outside.next, nullptr);
}

TEST(StreamListTest, CopiesShareChainAndRecords) {
  auto* original = new StreamList();
  // No "S1" exists yet, so this call creates the stream together with its source name and outlet
  // port.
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

// The first stream of that name found by walking the chain, as a reference for FindStream.
Stream* WalkFor(StreamList& list, const char* name) {
  // Reads the names as they are now and uses no index. Nameless streams are skipped before strcmp,
  // which cannot take null.
  for (Stream* s = list.head; s; s = s->next)
    if (s->name && std::strcmp(s->name, name) == 0) return s;
  return nullptr;
}

TEST(StreamListLookup, FollowsAppendsAndRenames) {
  StreamList list;
  Stream* a = Add(list, "A");
  Stream* b = Add(list, "B");
  EXPECT_EQ(list.FindStream("A"), a);
  Stream* c = Add(list, "C");  // appended after a lookup
  EXPECT_EQ(list.FindStream("C"), c);
  b->SetName(list.CopyName("A"));  // a second "A": the first still wins
  EXPECT_EQ(list.FindStream("A"), a);
  EXPECT_EQ(list.FindStream("B"), nullptr);
  // Both streams are called "A" at this point. Renaming the first must pass the name on to `b`,
  // not turn the lookup into a miss.
  a->SetName(list.CopyName("Z"));
  EXPECT_EQ(list.FindStream("A"), b);
  EXPECT_EQ(list.FindStream("Z"), a);
  c->SetName(nullptr);
  EXPECT_EQ(list.FindStream("C"), nullptr);

  // A stream named after it was appended.
  auto* late = new Stream();
  list.additem(late);
  EXPECT_EQ(list.FindStream("LATE"), nullptr);
  // The lookup just above missed, and that miss must not be remembered once the name is set.
  late->SetName(list.CopyName("LATE"));
  EXPECT_EQ(list.FindStream("LATE"), late);

  // A name whose text changed in place no longer finds its stream.
  char text[] = "D";
  Stream* d = Add(list, nullptr);
  d->SetName(text);
  EXPECT_EQ(list.FindStream("D"), d);
  // No SetName call announces this change, so a lookup has to compare the current text and cannot
  // rely on what it noted when "D" was found.
  text[0] = 'E';
  EXPECT_EQ(list.FindStream("D"), nullptr);
  EXPECT_EQ(list.FindStream("E"), d);
}

TEST(StreamListLookup, CopiesSeeWhatIsAppendedToTheSharedChain) {
  StreamList list;
  Add(list, "A");
  StreamList copy(list);
  // Querying before the append matters: `copy` has now answered once from a chain holding only
  // "A", and must still notice the "B" added through `list`.
  EXPECT_NE(copy.FindStream("A"), nullptr);
  Stream* b = Add(list, "B");
  EXPECT_EQ(copy.FindStream("B"), b);
  StreamList other;
  Stream* x = Add(other, "X");
  EXPECT_EQ(other.FindStream("X"), x);
  // The assignment releases the old chain, so `x` must not be followed after this line.
  other = list;  // now the chain of `list`
  EXPECT_EQ(other.FindStream("X"), nullptr);
  EXPECT_EQ(other.FindStream("B"), b);
}

// Random appends and renames over a few names, with null names and repeats: every lookup
// agrees with a walk over the chain.
TEST(StreamListLookup, AgreesWithAWalkOverTheChain) {
  // The fixed seed lets a failing step be reproduced with the same standard library.
  std::mt19937 random(20261222u);
  const std::vector<std::string> names = {"S1", "S2", "S3", "S1  <<dup #1>>", "s1", "", "T"};
  std::uniform_int_distribution<std::size_t> pick(0, names.size());  // names.size(): no name
  StreamList list;
  std::vector<Stream*> streams;
  for (int step = 0; step < 2000; ++step) {
    const std::size_t n = pick(random);
    const char* name = n < names.size() ? list.CopyName(names[n].c_str()) : nullptr;
    // About two steps in three append and the others rename. The first step has to append, as the
    // remainder by a size of zero is undefined.
    if (streams.empty() || random() % 3 != 0) {
      streams.push_back(Add(list, nullptr));
      if (name) streams.back()->SetName(const_cast<char*>(name));
    } else {
      streams[random() % streams.size()]->SetName(const_cast<char*>(name));
    }
    // Every name is probed after each step, so a change to one name that disturbs another is
    // caught where it happens.
    for (const auto& probe : names)
      ASSERT_EQ(list.FindStream(probe.c_str()), WalkFor(list, probe.c_str()))
          << "step " << step << ", name \"" << probe << "\"";
  }
}

TEST(StreamListLookup, ThousandsOfClaimsOfOneNameEachGetTheirOwnStream) {
  StreamList list;
  constexpr int kClaims = 2000;
  for (int i = 0; i < kClaims; ++i) {
    std::string name = "X";
    // Alters `name` in place when it is taken: claim 0 keeps "X", claim 1 gets "X  <<dup #1>>".
    // The update below must come before the next claim, because it is what makes the name taken.
    list.AvoidDuplicateOutputStr(name);
    const std::string block = "B" + std::to_string(i);
    ASSERT_EQ(list.UpdateStreamSrcInfo(name.c_str(), block.c_str(), PORT_OUTLET), 1);
  }
  ASSERT_EQ(list.numlinks(), kClaims);
  EXPECT_STREQ(list.FindStream("X")->sourceName, "B0");
  // Starts at 1 because claim 0 kept the plain name; from there the suffix number equals the block
  // number.
  for (int i = 1; i < kClaims; ++i) {
    const std::string name = "X  <<dup #" + std::to_string(i) + ">>";
    Stream* s = list.FindStream(name.c_str());
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->sourceName, "B" + std::to_string(i));
  }
}

TEST(StreamListDisplay, EmptyListWritesOnlyTheHeader) {
  const std::string path = TempPath("streams-empty.txt");
  StreamList list;
  list.display(path.c_str());
  char header[128];
  std::snprintf(header, sizeof header, "%10s%20s%20s%20s\n", "Stream Id", "Stream Nm", "Source Nm",
                "Sink Nm");
  // Comparing the whole file also shows that nothing follows the header.
  EXPECT_EQ(ReadFile(path), header);
}

TEST(StreamListDisplay, OneLinePerStreamRightAligned) {
  const std::string path = TempPath("streams-two.txt");
  StreamList list;
  list.UpdateStreamSrcInfo("FEED", "MIXER", PORT_OUTLET);
  list.UpdateStreamSnkInfo("A-STREAM-NAME-LONGER-THAN-TWENTY", "TOWER", PORT_FEED);
  // This stream has no name, source or sink, so its line must hold the identifier and then blanks.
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
  // FEED was given only a source, so its missing sink must print as 20 spaces.
  std::snprintf(expected, sizeof expected, "%10d%20s%20s%20s", list.head->id, "FEED", "MIXER", "");
  EXPECT_EQ(first, expected);
  // A long name widens its field and shifts the rest of the line.
  std::snprintf(expected, sizeof expected, "%10d%s%20s%20s", list.head->next->id,
                "A-STREAM-NAME-LONGER-THAN-TWENTY", "", "TOWER");
  // The name has 32 characters, so this line is 82 long where the others have 70.
  EXPECT_EQ(second, expected);
  std::snprintf(expected, sizeof expected, "%10d%20s%20s%20s", list.tail->id, "", "", "");
  EXPECT_EQ(third, expected);
}

}  // namespace
