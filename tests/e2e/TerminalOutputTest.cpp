// Names from models, databases and the command line reach the terminal escaped: no control
// character or escape sequence of theirs is written raw, and ordinary UTF-8 stays readable.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "RunCli.h"
#include "cli/TerminalText.h"

namespace fs = std::filesystem;
using bfcli::TerminalLines;
using bfcli::TerminalText;
using bftest::Q;
using bftest::RunCli;

namespace {

TEST(TerminalText, EscapesWhatATerminalActsOn) {
  // Some literals are split after a hex escape because the escape takes in every hex digit that
  // follows: unsplit, \x9B2J would read 9B2 as one value.
  struct Case {
    // A std::string with an explicit length can hold the NUL case, where a plain literal would end
    // at the zero byte.
    std::string in;
    std::string out;
  } const cases[] = {
      {"T-101 plain", "T-101 plain"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"bell\x07", "bell\\x07"},
      {"back\x08space", "back\\x08space"},
      {"cr\rover", "cr\\rover"},
      {"tab\there", "tab\\there"},
      {"two\nlines", "two\\nlines"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},                                      // é kept
      {"\xE2\x86\x92 \xF0\x9F\x94\xA5", "\xE2\x86\x92 \xF0\x9F\x94\xA5"},  // → and a 4-byte one
      {"csi\xC2\x9B"
       "2J",
       "csi\\u009b2J"},  // C1 control as UTF-8
      {"\xC2\x85next", "\\u0085next"},
      {"ab\xE2\x80\xAE"
       "cd",
       "ab\\u202ecd"},                                   // right-to-left override
      {"\xE2\x81\xA6x\xE2\x81\xA9", "\\u2066x\\u2069"},  // isolates
      {"ls\xE2\x80\xA8", "ls\\u2028"},                   // line separator
      {"raw\x9B"
       "2J",
       "raw\\x9b2J"},  // 8-bit CSI, not UTF-8
      {"cut \xC3", "cut \\xc3"},
      {"\xC0\xAF", "\\xc0\\xaf"},                    // overlong '/'
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},           // surrogate
      {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"", ""},
  };
  for (const auto& c : cases) {
    // The label is escaped too, so that a failing case does not send its control bytes to the
    // terminal running the tests.
    SCOPED_TRACE(TerminalText(c.in));
    EXPECT_EQ(TerminalText(c.in), c.out);
  }
  // TerminalLines keeps line breaks as they are and escapes the rest, including a carriage return
  // just before a line break.
  EXPECT_EQ(TerminalLines("one\n\x1b[2Jtwo\r\n"), "one\n\\x1b[2Jtwo\\r\n");
}

// Where raw terminal control shows up in program output: a control byte other than the line
// break, DEL, a C1 control or a reordering mark; "" when there is none.
std::string RawControl(const std::string& output) {
  // The scan looks at raw bytes itself and uses TerminalLines only to word its report, so a gap in
  // the escaping still shows up here.
  for (std::size_t i = 0; i < output.size(); ++i) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for values
    // below 0x20; the cast prevents that.
    const auto c = static_cast<unsigned char>(output[i]);
    // Past the end the following bytes count as 0, which lies in none of the ranges below, so a
    // sequence cut short is not taken for a control.
    const auto next = i + 1 < output.size() ? static_cast<unsigned char>(output[i + 1]) : 0;
    const auto third = i + 2 < output.size() ? static_cast<unsigned char>(output[i + 2]) : 0;
    const bool control = (c < 0x20 && c != '\n') || c == 0x7f;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F; from C2 A0 on the characters are printable.
    const bool c1 = c == 0xC2 && next >= 0x80 && next <= 0x9F;
    // E2 80 A8 to AE covers U+2028 to U+202E and E2 81 A6 to A9 covers U+2066 to U+2069. An arrow
    // such as E2 86 92 matches neither and stays allowed.
    const bool mark = c == 0xE2 && ((next == 0x80 && third >= 0xA8 && third <= 0xAE) ||
                                    (next == 0x81 && third >= 0xA6 && third <= 0xA9));
    if (control || c1 || mark)
      return "byte " + std::to_string(c) + " at " + std::to_string(i) + " in:\n" +
             TerminalLines(output);
  }
  return "";
}

// A model whose names carry escape sequences, controls, a C1 control, a reordering mark, a
// newline and ordinary UTF-8.
const char* const kHostileModel = R"({ "blockflow": "odb", "version": 1, "objects": {
  "_parent_object_": { "slots": { "AREA": null } },
  "AREA": { "slots": { "__CLASS_ID__": 205, "B\u001b[31mRED": null, "EMPTY\u009b2J": null,
                       "M-1": null, "M-2": null } },
  "B\u001b[31mRED": { "slots": { "__CLASS_ID__": 405, "ITEM MODEL": "HEAT EXCHANGER",
     "Display Name": "caf\u00e9 \u001b[5mblink",
     "TUBE INLET STREAM": "FEED\u0007BELL", "TUBE EXIT STREAM": "HOT\rOVER" } },
  "EMPTY\u009b2J": { "slots": { "__CLASS_ID__": 405, "ITEM MODEL": "PUMP" } },
  "M-1": { "slots": { "__CLASS_ID__": 405, "ITEM MODEL": "MIXER",
                      "Feed 1": "DUP\u001b]0;x\u0007", "EXIT STREAM": "OUT 1" } },
  "M-2": { "slots": { "__CLASS_ID__": 405, "ITEM MODEL": "MIXER",
                      "Feed 1": "DUP\u001b]0;x\u0007", "EXIT STREAM": "OUT 2" } },
  "stream_list": { "slots": { "FEED\u0007BELL": null, "HOT\rOVER": null,
     "DUP\u001b]0;x\u0007": null, "OUT 1": null, "OUT 2": null,
     "ORPHAN\u202eevil": null, "caf\u00e9 NL\nFAKE: line": null } },
  "FEED\u0007BELL": { "slots": { "__CLASS_ID__": 705 } },
  "HOT\rOVER": { "slots": { "__CLASS_ID__": 705 } },
  "DUP\u001b]0;x\u0007": { "slots": { "__CLASS_ID__": 705 } },
  "OUT 1": { "slots": { "__CLASS_ID__": 705 } },
  "OUT 2": { "slots": { "__CLASS_ID__": 705 } },
  "ORPHAN\u202eevil": { "slots": { "__CLASS_ID__": 705 } },
  "caf\u00e9 NL\nFAKE: line": { "slots": { "__CLASS_ID__": 705 } }
} })";

class TerminalOutput : public ::testing::Test {
 protected:
  void SetUp() override { bftest::WriteFile(dir_ / "model.json", kHostileModel); }
  // One folder per test: CTest runs the tests at the same time.
  bftest::ScratchDir dir_{std::string("terminal-") +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(TerminalOutput, ValidateShowsNamesEscapedOneFindingALine) {
  const auto r = RunCli("validate " + Q(dir_ / "model.json"));
  // Findings alone do not make validate fail: it reports several here and still exits with 0.
  ASSERT_EQ(r.code, 0) << TerminalLines(r.output);
  // Empty output would pass this too, so the loop below also requires the names to appear in
  // escaped form.
  EXPECT_EQ(RawControl(r.output), "");
  for (const char* shown :
       {"block \"EMPTY\\u009b2J\": names no stream",
        "stream \"DUP\\x1b]0;x\\x07\": is claimed twice", "\"DUP\\x1b]0;x\\x07  <<dup #1>>\"",
        "stream \"ORPHAN\\u202eevil\": is listed",
        "stream \"caf\xC3\xA9 NL\\nFAKE: line\": is listed"})
    EXPECT_NE(r.output.find(shown), std::string::npos) << shown << "\n" << TerminalLines(r.output);
  // A newline inside a name does not start a line of its own.
  std::size_t lines = 0;
  for (std::size_t at = 0; at < r.output.size();) {
    const auto end = r.output.find('\n', at);
    const std::string line = r.output.substr(at, end - at);
    if (!line.empty()) {
      ++lines;
      // Searching backwards from position 0 can only match at the start, so this is a prefix test.
      // A name whose newline got through would leave a line beginning with FAKE: and fail it.
      EXPECT_EQ(line.rfind((dir_ / "model.json").string() + ": ", 0), 0u) << TerminalText(line);
    }
    // Without this stop, end + 1 would wrap from npos to 0 and the loop would start over for ever.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  EXPECT_EQ(lines, 5u) << TerminalLines(r.output);
}

TEST_F(TerminalOutput, DrawAndItsDiagnosticsShowNamesEscaped) {
  // The model's own file name carries an escape sequence too.
  const fs::path model = dir_ / "m\x1b[1m.json";
  fs::rename(dir_ / "model.json", model);
  const auto r = RunCli("draw " + Q(model) + " -v -o " + Q(dir_ / "out.db"));
  ASSERT_EQ(r.code, 0) << TerminalLines(r.output);
  EXPECT_EQ(RawControl(r.output), "");
  // The scratch path varies with the environment, so the expected text is computed with
  // TerminalText, whose results the table test above pins down.
  EXPECT_NE(r.output.find("drew " + TerminalText(model.string()) + ": "), std::string::npos)
      << TerminalLines(r.output);
  EXPECT_NE(r.output.find("\"DUP\\x1b]0;x\\x07\""), std::string::npos) << TerminalLines(r.output);
}

TEST_F(TerminalOutput, MessagesAndUsageErrorsShowTheirTextEscaped) {
  // A slot value of true is refused, which makes the reader quote the object's name, escape
  // sequence included, in its message.
  bftest::WriteFile(dir_ / "bad.json",
                    R"({"blockflow": "odb", "version": 1, "objects": {
                         "T\u001b[2J": {"slots": {"Feed 1": true}}}})");
  // Exit code 1 stands for input or output that failed, 2 for a command line that was not
  // understood. The convert case fails because its target folder was never created. The last two
  // cases are quoted by hand, as their odd text is a command or option and not a path.
  struct Case {
    std::string args;
    int code;
    std::string shown;
  } const cases[] = {
      {"validate " + Q(dir_ / "bad.json"), 1, "object \"T\\x1b[2J\", slot \"Feed 1\""},
      {"draw " + Q(dir_ / "bad.json"), 1, "object \"T\\x1b[2J\", slot \"Feed 1\""},
      {"check " + Q(dir_ / "no\x1b[8mne.db"), 1, "no\\x1b[8mne.db: no such file"},
      {"convert " + Q(dir_ / "model.json") + " " + Q(dir_ / "gone\x07/x.db"), 1, "gone\\x07/x.db"},
      {"'x\x1b[2J'", 2, "unknown command 'x\\x1b[2J'"},
      {"draw " + Q(dir_ / "model.json") + " '--\x1b[31m'", 2, "--\\x1b[31m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(TerminalText(c.args));
    const auto r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << TerminalLines(r.output);
    EXPECT_EQ(RawControl(r.output), "");
    EXPECT_NE(r.output.find(c.shown), std::string::npos) << TerminalLines(r.output);
  }
}

TEST(ShortenedText, KeepsBeginningAndEndWithinTheLimit) {
  EXPECT_EQ(bfcli::ShortenedText("short", 10), "short");
  const std::string exact(10, 'x');
  EXPECT_EQ(bfcli::ShortenedText(exact, 10), exact);
  // The text has 11 + 5000 + 12 = 5023 characters. The result may exceed the limit of 300 by the
  // note about what was left out, hence the looser bound of 400.
  const std::string long_text = "file.json: " + std::string(5000, 'n') + ": the reason";
  const std::string shown = bfcli::ShortenedText(long_text, 300);
  EXPECT_LT(shown.size(), 400u);
  EXPECT_EQ(shown.rfind("file.json: ", 0), 0u);
  // 12 is the length of the closing reason, which must survive because it tells the user what went
  // wrong.
  EXPECT_EQ(shown.substr(shown.size() - 12), ": the reason");
  EXPECT_NE(shown.find("characters left out"), std::string::npos);
  // Cuts never split a UTF-8 character: a text of two-byte characters stays well-formed.
  std::string accents;
  for (int i = 0; i < 1000; ++i) accents += "\xC3\xA9";
  // The odd limit of 301 bytes does not divide evenly into two-byte characters, which invites a
  // cut in the middle of one.
  const std::string cut = bfcli::ShortenedText(accents, 301);
  // TerminalText would turn half a character into an escape such as \xc3, so unchanged text proves
  // that each character is whole.
  EXPECT_EQ(TerminalText(cut), cut);
}

TEST_F(TerminalOutput, AMessageQuotingAHugeNameIsShortened) {
  const std::string name(200000, 'N');
  bftest::WriteFile(dir_ / "huge.json",
                    "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {\"" + name +
                        "\": {\"slots\": {\"Feed 1\": true}}}}");
  const auto r = RunCli("draw " + Q(dir_ / "huge.json"));
  EXPECT_EQ(r.code, 1);
  // The name alone has 200000 characters, so the bound holds only if the message is shortened. The
  // file name at its start and the reason at its end must both remain.
  EXPECT_LT(r.output.size(), 4000u);
  EXPECT_NE(r.output.find("huge.json"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("characters left out"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("not true or false"), std::string::npos) << r.output;
}

TEST_F(TerminalOutput, ConvertAndRenderShowFileNamesEscaped) {
  const fs::path db = dir_ / "d\x1b[7m.json";
  const auto drawn = RunCli("draw " + Q(dir_ / "model.json") + " -o " + Q(db));
  // The commands below read the file drawn here, so there is no point in going on without it.
  ASSERT_EQ(drawn.code, 0) << TerminalLines(drawn.output);
  for (const std::string& args :
       {"render " + Q(db) + " -o " + Q(dir_ / "p\x1b[7m.svg"),
        "convert " + Q(db) + " " + Q(dir_ / "c\x1b[7m.db"), "check " + Q(db)}) {
    SCOPED_TRACE(TerminalText(args));
    const auto r = RunCli(args);
    EXPECT_EQ(RawControl(r.output), "");
    // This makes sure the file name was printed at all; a silent command would otherwise pass the
    // check for raw controls.
    EXPECT_NE(r.output.find("\\x1b[7m"), std::string::npos) << TerminalLines(r.output);
  }
}

}  // namespace
