/*
 * Checks three text helpers against small tables of input and expected output. The escaping cases
 * cover markup characters, control characters and broken UTF-8, while the number and length cases
 * fix how coordinates are printed and how characters are counted.
 */
#include <gtest/gtest.h>

#include <string>

#include "render/detail/SvgText.h"

namespace {

using bfrender::detail::CharCount;
using bfrender::detail::Num;
using bfrender::detail::XmlEscape;

TEST(XmlEscape, MarkupCharactersAndBadBytes) {
  const std::string fffd = "\xEF\xBF\xBD";
  // Bad input is replaced byte by byte, so a three-byte surrogate gives three U+FFFD and a cut
  // sequence gives one.
  struct Case {
    std::string in;
    std::string out;
  } const cases[] = {
      {"<b>&\"x\"", "&lt;b&gt;&amp;&quot;x&quot;"},
      {"O'Brien", "O&apos;Brien"},
      {"plain T-101", "plain T-101"},
      {"two\nlines", "two lines"},
      {std::string("bell\x07", 5), "bell" + fffd},
      {"caf\xC3\xA9", "caf\xC3\xA9"},            // é kept
      {"\xE2\x86\x92 out", "\xE2\x86\x92 out"},  // → kept
      {"bad \xC3", "bad " + fffd},               // cut sequence
      {"\xC0\xAF", fffd + fffd},                 // overlong form
      {"\xED\xA0\x80", fffd + fffd + fffd},      // surrogate
      {"\xEF\xBF\xBE", fffd + fffd + fffd},      // U+FFFE
      {"\xF0\x9F\x94\xA5", "\xF0\x9F\x94\xA5"},  // four bytes kept
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(XmlEscape(c.in), c.out);
  }
}

TEST(Num, OneDecimalAtMostWithoutTrailingZeros) {
  struct Case {
    double in;
    const char* out;
  } const cases[] = {{0, "0"},     {12, "12"},  {12.5, "12.5"}, {12.54, "12.5"},  {-0.5, "-0.5"},
                     {-0.04, "0"}, {2.96, "3"}, {-61, "-61"},   {1e6, "1000000"}, {0.1, "0.1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Num(c.in), c.out);
  }
}

TEST(CharCount, CountsCodePoints) {
  EXPECT_EQ(CharCount(""), 0u);
  EXPECT_EQ(CharCount("T-101"), 5u);
  // Five bytes, but the last two form one character.
  EXPECT_EQ(CharCount("caf\xC3\xA9"), 4u);
}

}  // namespace
