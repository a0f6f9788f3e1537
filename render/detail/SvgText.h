#pragma once
// Text pieces of the SVG output: escaped character data and numbers in a fixed form.
#include <string>

namespace bfrender::detail {

// `text` as XML character data or attribute value: &, <, >, " and ' escaped; bytes that are not
// well-formed UTF-8, and control characters XML does not allow, become U+FFFD; a newline
// becomes a space.
std::string XmlEscape(const std::string& text);

// A coordinate with at most one decimal, without trailing zeros ("12", "12.5", "-0.5"): the same
// value always gives the same text, whatever the locale.
std::string Num(double value);

// Number of characters (UTF-8 code points) in `text`.
std::size_t CharCount(const std::string& text);

}  // namespace bfrender::detail
