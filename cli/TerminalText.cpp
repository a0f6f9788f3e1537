#include "TerminalText.h"

#include <cstdint>
#include <cstdio>

namespace bfcli {

namespace {

// Length of the well-formed UTF-8 sequence at text[i] (2 to 4) and its code point, or 0.
std::size_t Utf8Sequence(const std::string& text, std::size_t i, std::uint32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  std::size_t n = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07u;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return n;
}

// Code points a terminal acts on or that change how the rest of the line reads: the C1
// controls (CSI, OSC, ... in their 8-bit form), line and paragraph separators, and the marks
// that reorder text.
bool Invisible(std::uint32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

void AppendHex(std::string& out, const char* form, unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, form, value);
  out += buffer;
}

std::string Escape(const std::string& text, bool keepNewlines) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      if (c == '\n')
        out += keepNewlines ? "\n" : "\\n";
      else if (c == '\r')
        out += "\\r";
      else if (c == '\t')
        out += "\\t";
      else
        AppendHex(out, "\\x%02x", c);
      ++i;
      continue;
    }
    std::uint32_t cp = 0;
    const std::size_t n = Utf8Sequence(text, i, cp);
    if (n == 0) {
      AppendHex(out, "\\x%02x", c);
      ++i;
    } else if (Invisible(cp)) {
      AppendHex(out, "\\u%04x", cp);
      i += n;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace

std::string TerminalText(const std::string& text) {
  return Escape(text, false);
}

std::string TerminalLines(const std::string& text) {
  return Escape(text, true);
}

std::string ShortenedText(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // Moves a cut back (or forward) off the continuation bytes of a UTF-8 character.
  auto continuation = [&](std::size_t i) {
    return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  std::size_t head = limit * 2 / 3;
  while (head > 0 && continuation(head)) --head;
  std::size_t tail = text.size() - limit / 3;
  while (continuation(tail)) ++tail;
  return text.substr(0, head) + " [... " + std::to_string(tail - head) +
         " characters left out ...] " + text.substr(tail);
}

}  // namespace bfcli
