#pragma once
// Text from models, databases and the command line, made safe to show on a terminal.
#include <cstddef>
#include <string>

namespace bfcli {

// `text` with every character a terminal could act on written out visibly: control characters
// as \n, \r, \t or \xNN, DEL as \x7f, C1 controls and the invisible bidirectional and line
// separator marks as \uNNNN, and bytes that are not well-formed UTF-8 as \xNN. Printable
// ASCII and well-formed UTF-8 are kept as they are.
std::string TerminalText(const std::string& text);

// The same, but newlines are kept as line breaks: for texts made of several lines.
std::string TerminalLines(const std::string& text);

// `text` cut to about `limit` bytes for a one-line message: its beginning (the file, the object)
// and its end (the reason) are kept, the middle is replaced by a note of how much was left out.
// A message can quote a name or a value of megabytes. The cuts fall between UTF-8 characters.
std::string ShortenedText(const std::string& text, std::size_t limit = 2000);

}  // namespace bfcli
