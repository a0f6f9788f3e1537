/*
 * Checks helpers that treat a char buffer as newline-separated lines, and the string list that
 * holds paired names and values or joins its texts into such a buffer. Taking a line and trimming
 * blanks both edit the caller's text in place, so the tests copy literals into writable arrays and
 * check the return value, the output and what is left in the buffer. Outputs start with marker
 * text, so a call that forgets to write one is caught. No state is shared between tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostapi/CStrList.h"

namespace {

// The result separates an empty line from an exhausted text: "\nx" gives 1 with an empty line,
// while "" gives 0.
struct PopCase {
  const char* text;
  int result;
  const char* line;
  const char* rest;
};

TEST(ListPopFirst, UnsizedAndStringFormsTakeTheFirstLine) {
  const std::vector<PopCase> cases = {
      {"a\nb\n", 1, "a", "b\n"}, {"abc", 1, "abc", ""}, {"", 0, "", ""},
      {"\nx", 1, "", "x"},       {"\n", 1, "", ""},     {"one\n\nthree", 1, "one", "\nthree"},
  };
  for (const PopCase& c : cases) {
    SCOPED_TRACE(c.text);
    char text[64];
    std::strcpy(text, c.text);
    char out[64] = "junk";
    EXPECT_EQ(list_pop_first(text, out), c.result);
    EXPECT_STREQ(out, c.line);
    EXPECT_STREQ(text, c.rest);

    // The first call consumed its line, so the buffer is filled again before the std::string form
    // runs.
    std::strcpy(text, c.text);
    std::string s = "junk";
    EXPECT_EQ(list_pop_first(text, s), c.result);
    EXPECT_EQ(s, c.line);
    EXPECT_STREQ(text, c.rest);
  }
}

TEST(ListPopFirst, SizedFormTakesNothingWhenTheLineDoesNotFit) {
  char text[32];
  char out[8];
  std::strcpy(text, "abcdefg\nrest");  // 7 characters and the NUL fill 8 bytes exactly
  EXPECT_EQ(list_pop_first(text, out, sizeof out), 1);
  EXPECT_STREQ(out, "abcdefg");
  EXPECT_STREQ(text, "rest");

  std::strcpy(text, "abcdefgh\nrest");
  // The call is told 8 bytes while the array has 12, so a write past the stated size would change
  // one of the last four '#' marks. The line needs 9 bytes with its NUL.
  char guarded[12];
  std::memset(guarded, '#', sizeof guarded);
  EXPECT_EQ(list_pop_first(text, guarded, 8), 0);
  EXPECT_STREQ(guarded, "");
  for (std::size_t i = 8; i < sizeof guarded; ++i) EXPECT_EQ(guarded[i], '#') << i;
  EXPECT_STREQ(text, "abcdefgh\nrest") << "nothing taken";

  EXPECT_EQ(list_pop_first(nullptr, out, sizeof out), 0);
  EXPECT_STREQ(out, "");
}

TEST(ListPopFirst, StringFormTakesALongLineWhole) {
  std::string big(5000, 'x');
  std::vector<char> text(big.begin(), big.end());
  const std::string tail = "\nnext";
  text.insert(text.end(), tail.begin(), tail.end());
  // The buffer is edited in place as a C string, so it needs its own terminator.
  text.push_back('\0');
  std::string line;
  EXPECT_EQ(list_pop_first(text.data(), line), 1);
  EXPECT_EQ(line, big);
  EXPECT_STREQ(text.data(), "next");
}

TEST(ListLength, CountsPiecesWithAFinalNewlineAddingOne) {
  // The count is the newlines plus one for a non-empty text, so it can exceed the number of lines
  // popping yields: "\n" counts 2, yet one pop empties it.
  const std::vector<std::pair<const char*, int>> cases = {
      {nullptr, 0}, {"", 0}, {"a", 1}, {"a\nb", 2}, {"a\nb\n", 3}, {"\n", 2}, {"\n\n", 3}};
  for (const auto& c : cases)
    EXPECT_EQ(list_length(c.first), c.second) << (c.first ? c.first : "null");
}

TEST(List2GetSlotValue, GivesThePairedTextOrNull) {
  CStrList names, values;
  names.Append("A", 0);
  values.Append("alpha", 0);
  names.Append("NUM", 0);
  values.Append(nullptr, 0);
  // A repeated name: the lookup of "A" must stop at index 0 and give "alpha", not "second".
  names.Append("A", 0);
  values.Append("second", 0);

  const char* out = "unset";
  EXPECT_STREQ(list2_get_slot_value(names, values, "A", &out), "alpha");
  EXPECT_STREQ(out, "alpha");
  // A name paired with a null value returns null just as a missing name does, so the return value
  // alone can't tell them apart.
  EXPECT_EQ(list2_get_slot_value(names, values, "NUM", &out), nullptr);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(list2_get_slot_value(names, values, "missing"), nullptr);
  EXPECT_EQ(list2_get_slot_value(names, values, nullptr), nullptr);
  // A values list shorter than the names list gives null, never a stray read.
  CStrList shortValues;
  EXPECT_EQ(list2_get_slot_value(names, shortValues, "A"), nullptr);
}

TEST(TextRemoveTrailingBlanks, RemovesOnlyTrailingSpaces) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"abc  ", "abc"},
      {"   ", ""},
      {"", ""},
      {"a b", "a b"},
      {"  lead", "  lead"},
      {"tab\t ", "tab\t"},
      {"two\nlines  ", "two\nlines"},
      {"first  \nsecond", "first  \nsecond"}};
  for (const auto& c : cases) {
    char buf[32];
    std::strcpy(buf, c.first);
    // The same pointer comes back, since the text is shortened where it stands.
    EXPECT_EQ(text_remove_trailing_blanks(buf), buf);
    EXPECT_STREQ(buf, c.second) << "from \"" << c.first << "\"";
  }
  EXPECT_EQ(text_remove_trailing_blanks(nullptr), nullptr);
}

TEST(CStrList, CopiesTextsAndKeepsNullEntries) {
  char source[8] = "first";
  CStrList list;
  EXPECT_EQ(list.Append(source, 0), 1);
  // Overwriting the source shows that the list holds its own copy; "changed" with its NUL fills
  // the 8 bytes exactly.
  std::strcpy(source, "changed");
  list.Append(nullptr, 0);
  list.Append("", 0);
  ASSERT_EQ(list.GetLength(), 3);
  EXPECT_STREQ(list.GetTextAt(0), "first");
  EXPECT_EQ(list.GetTextAt(1), nullptr);
  EXPECT_STREQ(list.GetTextAt(2), "");
  EXPECT_EQ(list.GetTextAt(3), nullptr);
  EXPECT_EQ(list.GetTextAt(-1), nullptr);

  CStrList copy(list);
  copy.Append("more", 0);
  EXPECT_EQ(list.GetLength(), 3);
  CStrList assigned;
  assigned = copy;
  EXPECT_EQ(assigned.GetLength(), 4);
  EXPECT_STREQ(assigned.GetTextAt(3), "more");

  // Four entries plus three make seven, and the null at index 1 of the source lands at 4 + 1 = 5.
  EXPECT_EQ(assigned.AppendList(list, 0), 1);
  EXPECT_EQ(assigned.GetLength(), 7);
  EXPECT_EQ(assigned.GetTextAt(5), nullptr);
  // Appending a list to itself must add only the 7 entries it had at the start, or the growing end
  // would never be reached.
  assigned.AppendList(assigned, 0);
  EXPECT_EQ(assigned.GetLength(), 14);
}

TEST(CStrList, GetTextListJoinsWithoutAFinalNewline) {
  CStrList list;
  CzoString joined("stale");
  list.GetTextList(joined);
  EXPECT_STREQ(joined.Text(), "");
  list.Append("S1", 0);
  list.Append("S2", 0);
  list.Append("S3", 0);
  EXPECT_EQ(list.GetTextList(joined), 1);
  EXPECT_STREQ(joined.Text(), "S1\nS2\nS3");
}

}  // namespace
