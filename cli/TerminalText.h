#pragma once
// Text from models, databases and the command line, made safe to show on a terminal.
#include <string>

namespace bfcli {

// `text` with every character a terminal could act on written out visibly: control characters
// as \n, \r, \t or \xNN, DEL as \x7f, C1 controls and the invisible bidirectional and line
// separator marks as \uNNNN, and bytes that are not well-formed UTF-8 as \xNN. Printable
// ASCII and well-formed UTF-8 are kept as they are.
std::string TerminalText(const std::string& text);

// The same, but newlines are kept as line breaks: for texts made of several lines.
std::string TerminalLines(const std::string& text);

}  // namespace bfcli
