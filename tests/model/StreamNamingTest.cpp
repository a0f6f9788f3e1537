/*
 * Checks how StreamList names streams, records their two ends and searches newline-separated name
 * lists. Recording a source or sink claims that end of a stream, and the renaming calls then look
 * at those claims to decide whether a name needs a suffix. Most tests therefore fill a fresh list
 * first and query it afterwards. The list-search tests need no recorded streams and pin down what
 * counts as a whole entry, including against a simple reference search. Diagnostics go through one
 * global sink, which a test borrows for the life of a local object.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "diagram/Diagnostics.h"
#include "model/Codes.h"
#include "model/Port.h"
#include "model/Stream.h"
#include "model/StreamList.h"

namespace {

// Collects the diagnostics reported while it lives.
class DiagnosticLog {
 public:
  // The sink gets this object's address as its context, so the object must not move or be copied
  // while registered; hence the deleted copy operations.
  DiagnosticLog() { blockflow::SetDiagnosticSink(&DiagnosticLog::Collect, this); }
  // Unregisters before the vector goes away, so a later report cannot write into a dead object. It
  // passes null rather than restoring an earlier sink, so two logs should not be nested.
  ~DiagnosticLog() { blockflow::SetDiagnosticSink(nullptr, nullptr); }
  DiagnosticLog(const DiagnosticLog&) = delete;
  DiagnosticLog& operator=(const DiagnosticLog&) = delete;
  std::vector<std::string> texts;

 private:
  static void Collect(const char* text, void* self) {
    static_cast<DiagnosticLog*>(self)->texts.push_back(text);
  }
};

// The two leading spaces belong to the suffix, which is 12 characters long; the buffer sizes below
// count on that.
const std::string kDup1 = "  <<dup #1>>";
const std::string kDup2 = "  <<dup #2>>";

// Each query looks at one end only. "S" has just a source, so it is a duplicate as output and free
// as input; "T" is the mirror case. Unknown and empty names count as not taken.
TEST(DuplicateTests, InputLooksAtSinkOutputAtSource) {
  StreamList list;
  list.UpdateStreamSrcInfo("S", "A", PORT_OUTLET);
  EXPECT_EQ(list.DuplicateInputStream("S"), 0);
  EXPECT_EQ(list.DuplicateOutputStream("S"), 1);
  list.UpdateStreamSnkInfo("T", "B", PORT_FEED);
  EXPECT_EQ(list.DuplicateInputStream("T"), 1);
  EXPECT_EQ(list.DuplicateOutputStream("T"), 0);
  EXPECT_EQ(list.DuplicateInputStream("missing"), 0);
  EXPECT_EQ(list.DuplicateInputStream(""), 0);
  EXPECT_EQ(list.DuplicateOutputStream(""), 0);
}

TEST(Renaming, TakenSinkGetsFirstFreeSuffix) {
  StreamList list;
  list.UpdateStreamSnkInfo("S", "B1", PORT_FEED);
  // The one-argument call writes the longer name back in place, so the array needs room for it: 1
  // + 12 + 1 = 14 bytes here.
  char buffer[80] = "S";
  list.AvoidDuplicateInputStr(buffer);
  EXPECT_EQ(std::string(buffer), "S" + kDup1);

  // With both "S" and the #1 name taken as sinks, the search has to move on to #2. The buffer is
  // set back to "S" first because the previous call left the renamed text in it.
  list.UpdateStreamSnkInfo(("S" + kDup1).c_str(), "B2", PORT_FEED);
  std::strcpy(buffer, "S");
  list.AvoidDuplicateInputStr(buffer);
  // Each candidate is the original name with one suffix, never a suffix on a suffix.
  EXPECT_EQ(std::string(buffer), "S" + kDup2);
}

// The stream has a source but no sink, so the same name passes unchanged as an input and gets a
// suffix as an output. A name not in the list stays as it is.
TEST(Renaming, OnlyTheTakenEndRenames) {
  StreamList list;
  list.UpdateStreamSrcInfo("S", "A", PORT_OUTLET);
  char input[80] = "S";
  char output[80] = "S";
  list.AvoidDuplicateInputStr(input);
  list.AvoidDuplicateOutputStr(output);
  EXPECT_STREQ(input, "S");
  EXPECT_EQ(std::string(output), "S" + kDup1);
  char fresh[80] = "NEW";
  list.AvoidDuplicateOutputStr(fresh);
  EXPECT_STREQ(fresh, "NEW");
}

TEST(Renaming, ReportsTheChangeInTwoLines) {
  StreamList list;
  list.UpdateStreamSnkInfo("S", "B", PORT_FEED);
  list.UpdateStreamSrcInfo("S", "A", PORT_OUTLET);
  // Created after both ends are recorded, so it holds only what the renaming calls report. The
  // third call changes nothing and adds no text, which is why two entries are expected from three
  // calls.
  DiagnosticLog log;
  std::string in = "S";
  list.AvoidDuplicateInputStr(in);
  std::string out = "S";
  list.AvoidDuplicateOutputStr(out);
  std::string unchanged = "OTHER";
  list.AvoidDuplicateOutputStr(unchanged);
  ASSERT_EQ(log.texts.size(), 2u);
  EXPECT_EQ(log.texts[0],
            "Stream name, \"S\", is used as input to another block.\n\n\"S  <<dup #1>>\"  will "
            "be used instead.\n");
  EXPECT_EQ(log.texts[1],
            "Stream name, \"S\", is used as output to another block.\n\n\"S  <<dup #1>>\"  will "
            "be used instead.\n");
}

TEST(Renaming, LongNamesAreRenamedWhole) {
  // Far beyond the 256-byte working copy of the fixed-buffer form.
  const std::string longName(300, 'L');
  StreamList list;
  list.UpdateStreamSnkInfo(longName.c_str(), "B1", PORT_FEED);
  std::string name = longName;
  list.AvoidDuplicateInputStr(name);
  EXPECT_EQ(name, longName + kDup1);
  // Feeds the 312-character result back as a new stream. Finding it with sink "B2" shows that
  // neither storing nor lookup cuts the name; a cut to a shared prefix would have met the "B1"
  // stream.
  list.UpdateStreamSnkInfo(name.c_str(), "B2", PORT_FEED);
  ASSERT_NE(list.FindStream((longName + kDup1).c_str()), nullptr);
  EXPECT_STREQ(list.FindStream((longName + kDup1).c_str())->sinkName, "B2");
}

TEST(Renaming, SizedFormRefusesANameThatDoesNotFit) {
  StreamList list;
  list.UpdateStreamSnkInfo("ABCDEFGH", "B1", PORT_FEED);
  // 8 characters, the 12 of the suffix and the terminator make 21 bytes. The first buffer has 20
  // and must be refused with its text untouched; the second has exactly 21 and must succeed.
  const std::size_t needed = std::strlen("ABCDEFGH") + kDup1.size() + 1;
  std::vector<char> small(needed - 1, '#');
  std::strcpy(small.data(), "ABCDEFGH");
  EXPECT_EQ(list.AvoidDuplicateInputStr(small.data(), small.size()), 0);
  EXPECT_STREQ(small.data(), "ABCDEFGH");
  std::vector<char> exact(needed, '#');
  std::strcpy(exact.data(), "ABCDEFGH");
  EXPECT_EQ(list.AvoidDuplicateInputStr(exact.data(), exact.size()), 1);
  EXPECT_EQ(std::string(exact.data()), "ABCDEFGH" + kDup1);
  // A free name needs no suffix, so the same 20 bytes are enough. The result 1 means the buffer
  // holds a usable name, not that it was changed.
  std::vector<char> free(needed - 1, '#');
  std::strcpy(free.data(), "FREE");
  EXPECT_EQ(list.AvoidDuplicateOutputStr(free.data(), free.size()), 1);
  EXPECT_STREQ(free.data(), "FREE");
}

TEST(RecordingEnds, FirstClaimKeepsTheEndAndOnePortIsMade) {
  StreamList list;
  EXPECT_EQ(list.UpdateStreamSrcInfo("S", "A", PORT_OVHD_VAPOR), 1);
  // The second claim still returns 1, although the source stays "A" with its first port code.
  // Callers cannot tell from the result whether their block was recorded.
  EXPECT_EQ(list.UpdateStreamSrcInfo("S", "B", PORT_OUTLET), 1);
  ASSERT_EQ(list.numlinks(), 1);
  Stream* s = list.getfirst();
  EXPECT_STREQ(s->name, "S");
  EXPECT_STREQ(s->sourceName, "A");
  ASSERT_NE(s->sourcePort, nullptr);
  EXPECT_EQ(s->sourcePort->portCode, PORT_OVHD_VAPOR);
  EXPECT_EQ(list.numports(), 1);
  EXPECT_EQ(list.PendingPortCount(), 1);
  EXPECT_EQ(s->sinkName, nullptr);
}

TEST(RecordingEnds, NewPortIsNumberedAndUnplaced) {
  StreamList list;
  // The id counter is shared by all ports, so without this reset the numbers would depend on the
  // tests run earlier. The sink is recorded first and gets 1, the source 2.
  Port::MakeID(ID_RESET);
  list.UpdateStreamSnkInfo("S", "B", PORT_FEED);
  list.UpdateStreamSrcInfo("S", "A", PORT_BOTTOMS);
  Stream* s = list.getfirst();
  EXPECT_EQ(s->sinkPort->id, 1);
  EXPECT_EQ(s->sourcePort->id, 2);
  EXPECT_EQ(s->sourcePort->dx, PORT_UNSET);
  EXPECT_EQ(s->sourcePort->dy, PORT_UNSET);
  EXPECT_EQ(s->sourcePort->face, 0);
  EXPECT_EQ(s->sourcePort->status, PORT_UNSET);
  EXPECT_EQ(s->sourcePort->next, nullptr);
}

TEST(RecordingEnds, NamesAreCopies) {
  StreamList list;
  char name[] = "S";
  char block[] = "B";
  list.UpdateStreamSnkInfo(name, block, PORT_FEED);
  // Overwriting the caller's arrays after the call would show through if the list had kept their
  // pointers.
  name[0] = 'X';
  block[0] = 'Y';
  Stream* s = list.getfirst();
  EXPECT_STREQ(s->name, "S");
  EXPECT_STREQ(s->sinkName, "B");
  EXPECT_NE(s->sinkName, block);
}

TEST(RecordingEnds, EmptyNameIsRefusedNullBlockRecordsNoEnd) {
  StreamList list;
  EXPECT_EQ(list.UpdateStreamSnkInfo("", "B", PORT_FEED), 0);
  EXPECT_EQ(list.UpdateStreamSrcInfo("", "B", PORT_OUTLET), 0);
  EXPECT_EQ(list.numlinks(), 0);
  // A null block still creates the stream, but leaves its end without name or port. The later
  // source call with the same name finds that stream, so the count stays at 1.
  EXPECT_EQ(list.UpdateStreamSnkInfo("S", nullptr, PORT_FEED), 1);
  ASSERT_EQ(list.numlinks(), 1);
  EXPECT_EQ(list.getfirst()->sinkName, nullptr);
  EXPECT_EQ(list.getfirst()->sinkPort, nullptr);
  EXPECT_EQ(list.UpdateStreamSrcInfo("S", nullptr, PORT_OUTLET), 1);
  EXPECT_EQ(list.numlinks(), 1);
}

// The stream is matched by name, so the order of the two ends does not matter: the source is added
// to the existing link.
TEST(RecordingEnds, SinkFirstThenSource) {
  StreamList list;
  list.UpdateStreamSnkInfo("S", "B", PORT_FEED);
  EXPECT_EQ(list.getfirst()->sourceName, nullptr);
  list.UpdateStreamSrcInfo("S", "A", PORT_OUTLET);
  EXPECT_EQ(list.numlinks(), 1);
  EXPECT_STREQ(list.getfirst()->sourceName, "A");
  EXPECT_EQ(list.getfirst()->sourcePort->portCode, PORT_OUTLET);
  EXPECT_EQ(list.getfirst()->sinkPort->portCode, PORT_FEED);
}

// Shared by both tables below. In the second one `token` holds a whole newline-separated list, not
// a single name.
struct TokenCase {
  const char* token;
  const char* list;
  int expected;
};

// The result is 1 when no whole entry equals the token. Partial hits do not stop the search: in
// "ABAB\nAB" the first two hits are inside a longer entry, yet the last entry still gives 0.
TEST(IsUniqueToken, WholeEntryTable) {
  const TokenCase cases[] = {
      {"AB", "AB\nCD", 0},     {"AB", "ABX\nXAB", 1}, {"AB", "XAB\nAB", 0},  {"AB", "AB", 0},
      {"AB", "CD\nAB\n", 0},   {"AB", "", 1},         {"AB", "ABAB\nAB", 0}, {"AB", "XAB", 1},
      {"CD", "AB\nCD\nEF", 0}, {"", "AB\n\nCD", 1},  // an empty token is never an entry, and the
                                                     // search ends
  };
  StreamList list;
  for (const TokenCase& t : cases) {
    EXPECT_EQ(list.IsUniqueToken(t.token, t.list), t.expected)
        << "token '" << t.token << "' in '" << t.list << "'";
  }
}

// Unlike IsUniqueToken, an entry gets one chance: its first occurrence in the second list must be
// bounded by newlines or the ends of the text. For "B\nS1" against "S1\nXS1", B is not found, then
// S1 matches at position 0 and is followed by a newline, giving 1.
TEST(IdenticalEntries, OnlyTheFirstOccurrenceIsJudgedTable) {
  const TokenCase cases[] = {
      {"S1", "S10\nS1", 0},  // the first S1 is inside S10
      {"S2", "S1\nS2", 1},   // last entry without newline
      {"S2", "S1\nS2X", 0},
      {"S1\n", "S1\n", 1},
      {"A\nB\n", "X\nB\n", 1},  // a later entry of
                                // the first list
      {"A\n\nB\n", "B\n", 0},   // the empty entry ends the walk
      {"S1\n", "XS1\nS1\n", 0},
      {"", "S1", 0},
      {"S1", "", 0},
      {"{i}B", "{o}B", 0},
      {"S1", "AS1B\nS1", 0},  // inside an earlier, longer entry
      {"S1", "S1\nS1", 1},
      {"B\nS1", "S1\nXS1", 1},  // judged at its first, whole, occurrence
  };
  for (const TokenCase& t : cases) {
    EXPECT_EQ(StreamList::DoListsContainAnIdenticalStr(t.token, t.list), t.expected)
        << "'" << t.token << "' vs '" << t.list << "'";
    StreamList list;
    // The member form must give the same answer as the static one, even on a list without streams.
    EXPECT_EQ(list.IdenticalInputAndOutputStr(t.token, t.list), t.expected);
  }
  EXPECT_EQ(StreamList::DoListsContainAnIdenticalStr(nullptr, "S1"), 0);
  EXPECT_EQ(StreamList::DoListsContainAnIdenticalStr("S1", nullptr), 0);
}

// The test as a search for each entry's first occurrence, on random short lists of a few
// letters, where entries often stand inside one another.
TEST(IdenticalEntries, AgreesWithASearchForTheFirstOccurrence) {
  // For entry "S1" in "S10\nS1" the find stops at 0, `after` is 2 and the character there is '0',
  // so the entry is not whole. There is no second find, and the result is 0.
  auto reference = [](const std::string& first, const std::string& second) {
    if (first.empty() || second.empty()) return 0;
    std::size_t start = 0;
    while (start < first.size()) {
      const std::size_t end = first.find('\n', start);
      const std::string entry =
          first.substr(start, end == std::string::npos ? std::string::npos : end - start);
      // An empty entry ends the whole comparison, not just this step: in "a\n\nb" the "b" is never
      // looked at.
      if (entry.empty()) return 0;
      const std::size_t at = second.find(entry);
      if (at != std::string::npos) {
        const bool starts = at == 0 || second[at - 1] == '\n';
        const std::size_t after = at + entry.size();
        const bool ends = after == second.size() || second[after] == '\n';
        if (starts && ends) return 1;
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return 0;
  };
  // The fixed seed gives the same pairs on every run, so a failure can be repeated.
  std::mt19937 random(7u);
  // Builds zero to four entries of zero to two letters from 'a' and 'b'. The last entry gets its
  // newline only half the time, so both endings occur, as do empty texts and empty entries.
  auto list = [&random]() {
    std::string text;
    const int entries = static_cast<int>(random() % 5);
    for (int i = 0; i < entries; ++i) {
      const int letters = static_cast<int>(random() % 3);
      for (int k = 0; k < letters; ++k) text += static_cast<char>('a' + random() % 2);
      if (i + 1 < entries || random() % 2) text += '\n';
    }
    return text;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string first = list();
    const std::string second = list();
    ASSERT_EQ(StreamList::DoListsContainAnIdenticalStr(first.c_str(), second.c_str()),
              reference(first, second))
        << "'" << first << "' vs '" << second << "'";
  }
}

TEST(IdenticalEntries, LongListsAndEntriesAreJudgedWhole) {
  // Beyond the 512-character list and 80/512-character entry buffers of the fixed forms.
  std::string first;
  // These entries alone take 990 characters, so the long entry starts well past the 512 mark.
  for (int i = 0; i < 100; ++i) first += "STREAM-" + std::to_string(i) + "\n";
  const std::string longEntry(600, 'Q');
  first += longEntry + "\n";
  EXPECT_EQ(StreamList::DoListsContainAnIdenticalStr(first.c_str(), ("X\n" + longEntry).c_str()),
            1);
  // One 'Q' fewer leaves 599, in which the 600-character entry cannot be found. A comparison of
  // cut-off entries would wrongly accept it.
  EXPECT_EQ(StreamList::DoListsContainAnIdenticalStr(first.c_str(),
                                                     ("X\n" + longEntry.substr(1)).c_str()),
            0);
}

}  // namespace
