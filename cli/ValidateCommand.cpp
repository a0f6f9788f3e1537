// blockflow validate: explains, object by object, what in a process model will not be drawn as
// connected, and why.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Commands.h"
#include "DatabaseReader.h"
#include "TerminalText.h"
#include "UtilityDatabase.h"
#include "blockflow.h"

namespace bfcli {

namespace fs = std::filesystem;

namespace {

// Stands between the original stream name and the rest in the table's name for a second claim;
// Validate cuts the name here to get the original back.
constexpr const char* kDupMarker = "  <<dup #";

// Names and texts of the model, escaped for the terminal: a newline or an escape sequence in a
// name cannot start a line of its own or act on the terminal.
std::string Quoted(const std::string& text) {
  return "\"" + TerminalText(text) + "\"";
}

// Names A, B and C come out as "A", "B" and "C": the separator goes before each name but the
// first, and is " and " only before the last. An empty list gives an empty string.
std::string JoinQuoted(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += i + 1 == names.size() ? " and " : ", ";
    out += Quoted(names[i]);
  }
  return out;
}

// The names of a "\n"-separated list from the C allocator, which is released.
std::vector<std::string> TakeNames(char* list) {
  // A null list gives no names, and empty lines are dropped. The list is freed here, so the caller
  // must not use its pointer again.
  std::vector<std::string> names;
  if (!list) return names;
  std::string line;
  for (const char* p = list; *p; ++p) {
    if (*p == '\n') {
      if (!line.empty()) names.push_back(line);
      line.clear();
    } else {
      line += *p;
    }
  }
  // The last name need not end in a newline, so what is left in the line still counts.
  if (!line.empty()) names.push_back(line);
  std::free(list);
  return names;
}

// Why a block's "ITEM MODEL" cannot be read as a text.
std::string ModelProblem(CzoODB& odb, const char* block) {
  // Meant for a slot whose read as a text has just failed: it is read again as a typed slot to
  // learn why. The last return takes whatever is not missing, empty, a number or a list.
  CzoSlot value(nullptr, 0);
  if (!odb.GetValue(block, "ITEM MODEL", value, 0)) return "has no \"ITEM MODEL\" slot";
  if (value.IsEmpty()) return "has an empty \"ITEM MODEL\"";
  if (value.IsNumber()) return "has a number, not a text, in \"ITEM MODEL\"";
  if (value.IsList()) return "has a list, not a text, in \"ITEM MODEL\"";
  return "has an unreadable \"ITEM MODEL\"";
}

bool IsCalculator(const std::string& model) {
  return model == "STREAM CALCULATOR" || model == "CALCULATOR";
}

// Collects the findings so that they are printed together, in the order they were noted. Note
// escapes the object's name but takes the text as it is, so callers must put model names inside it
// through Quoted.
class Validation {
 public:
  explicit Validation(const std::string& shown) : shown_(TerminalText(shown)) {}

  void Note(const std::string& kind, const std::string& name, const std::string& text) {
    lines_.push_back(shown_ + ": " + kind + " " + Quoted(name) + ": " + text);
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::string shown_;
  std::vector<std::string> lines_;
};

struct ValidateOptions {
  std::string model;
  std::string utility;
};

// Notes findings on blocks first, then on streams in the table, then on listed streams that never
// reached the table. Findings do not change the exit code; a model that cannot be read throws
// InputError instead.
int Validate(const ValidateOptions& o) {
  // A bare "plant.json" has an empty parent path, so the path is made absolute before its folder
  // becomes the database directory. Messages keep the path as the user typed it.
  const fs::path modelPath = fs::absolute(o.model);
  DatabaseReader model(modelPath.string(), o.model);
  CzoODB::SetDatabaseDirectory(modelPath.parent_path().string().c_str());
  const UtilityChoice utility = FindUtilityDatabase(o.model, o.utility);
  // Must stay alive until the stream checks below are done, because IsProcessUtilityStream relies
  // on "UTILITY" being open.
  UtilitySession utilitySession(utility);

  const std::string stem = fs::path(o.model).stem().string();
  CzoQorLib::SetCurrentProjectScenario(stem.empty() ? "MODEL" : stem.c_str(),
                                       stem.empty() ? "MODEL" : stem.c_str());
  std::string procName = modelPath.string();
  CheckLibraryPath(procName, o.model);
  Diagram::SetUserInstance(1);
  Diagram::SetProcFileName(procName.data());
  // The stream table is built in memory only; nothing is written anywhere.
  Diagram::SetBlkDigFileName(const_cast<char*>("mem:blockflow-validate"));
  blockflow::SetDiagnosticSink(nullptr, nullptr);

  Diagram d;
  // Tested before procODB is dereferenced on the next line.
  if (!d.valid) throw InputError(o.model + ": cannot be read: " + DatabaseDiagnostic(nullptr));
  CzoODB& odb = *d.procODB;
  d.ExtractObjectNames();

  Validation v(o.model);
  // Own copies of the names, since the Diagram calls below take a writable char*. A block listed
  // in two areas appears twice.
  std::vector<std::string> blocks;
  for (int i = 0; i < d.blockNames.GetLength(); ++i) blocks.push_back(d.blockNames.GetTextAt(i));

  // Who names each stream, over every block of the scenario.
  std::map<std::string, std::vector<std::string>> namedBy;
  std::set<std::string> seen;
  // Index of the first block whose "ITEM MODEL" is not a readable text; blocks.size() means none
  // so far. With five blocks and the third unreadable it becomes 2, and the blocks at 3 and 4 are
  // named in that one finding.
  std::size_t stopAt = blocks.size();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    char* block = blocks[i].data();
    int ports[64];
    char* list = nullptr;
    d.GetInStreamNames(block, &list, ports);
    const auto inlets = TakeNames(list);
    // TakeNames has freed the first list; without the reset, a call that set nothing would have it
    // freed twice.
    list = nullptr;
    d.GetOutStreamNames(block, &list, ports);
    const auto outlets = TakeNames(list);
    const bool first = seen.insert(blocks[i]).second;
    // Filled before any of the skips below, so that calculators and blocks after the stop are
    // recorded too; the last loop needs them to say who names a stream. The search keeps a block
    // from being entered twice when it names a stream on both sides.
    if (first) {
      for (const auto* side : {&inlets, &outlets}) {
        for (const auto& s : *side) {
          auto& by = namedBy[s];
          if (std::find(by.begin(), by.end(), blocks[i]) == by.end()) by.push_back(blocks[i]);
        }
      }
    }

    if (!first) {
      v.Note("block", blocks[i], "is listed in more than one area; it is drawn once");
      continue;
    }
    std::string itemModel;
    // Once a block has stopped the pass, the slot is no longer read: itemModel stays empty for
    // later blocks, which are skipped just below.
    if (stopAt == blocks.size() && !odb.GetValue(block, "ITEM MODEL", itemModel, 0)) {
      stopAt = i;
      std::vector<std::string> rest(blocks.begin() + static_cast<long>(i) + 1, blocks.end());
      std::string text =
          ModelProblem(odb, block) + ": the stream table pass stops at this block, so its streams";
      if (rest.empty())
        text += " are not tied to it";
      else
        text += " and those of the blocks after it (" + JoinQuoted(rest) + ") are not tied to them";
      text += "; they are drawn among the unconnected items";
      v.Note("block", blocks[i], text);
      continue;
    }
    // Already named in the finding of the block that stopped the pass.
    if (stopAt < i) continue;
    if (IsCalculator(itemModel)) {
      v.Note("block", blocks[i],
             "is a calculator (\"ITEM MODEL\" " + Quoted(itemModel) +
                 "): its streams are not tied to it; it is drawn among the unconnected items");
      continue;
    }
    if (inlets.empty() && outlets.empty()) {
      v.Note("block", blocks[i],
             "names no stream in any inlet or outlet slot; it is drawn among the unconnected "
             "items");
      continue;
    }
    std::vector<std::string> shared;
    // Outlets S1 and S2 with inlets S2 and S3 leave S2 as shared.
    for (const auto& s : outlets)
      for (const auto& t : inlets)
        if (s == t) shared.push_back(s);
    if (!shared.empty()) {
      v.Note("block", blocks[i],
             "names " + JoinQuoted(shared) +
                 " both as an inlet and as an outlet: it gets no streams and is drawn among the "
                 "unconnected items");
      continue;
    }
    std::string base;
    // Starts empty, so a pumparound for which no base is written is reported as having none.
    char baseBuffer[512] = "";
    if (d.IsPumparoundBlk(block, baseBuffer)) {
      base = baseBuffer;
      if (base.empty())
        v.Note("block", blocks[i],
               "is a pumparound without a \"BASE BLOCK\": its draw is drawn from the left edge "
               "and its return to the right edge");
      else if (std::find(blocks.begin(), blocks.end(), base) == blocks.end())
        v.Note("block", blocks[i],
               "is a pumparound whose \"BASE BLOCK\" " + Quoted(base) +
                   " is no block of the scenario: its draw and return have no column to join");
    }
  }

  // Has to run before streamList is walked or searched below.
  d.OrganizePass1();
  StreamList& table = *d.streamList;
  for (Stream* s = table.getfirst(); s; s = s->next) {
    const std::string name = s->name ? s->name : "";
    const auto dup = name.find(kDupMarker);
    if (dup != std::string::npos) {
      const std::string original = name.substr(0, dup);
      Stream* first = table.FindStream(original.c_str());
      // A duplicate that ends at a real block was claimed as an inlet, so the two sinks are
      // compared; otherwise the two sources are. If S1 goes to B1 and its duplicate to B2, the
      // finding names B1 and B2.
      const bool inlet = s->sinkName && std::string(s->sinkName) != "**RIGHT**";
      const char* earlier = first ? (inlet ? first->sinkName : first->sourceName) : nullptr;
      const char* later = inlet ? s->sinkName : s->sourceName;
      v.Note("stream", original,
             std::string("is claimed twice as ") + (inlet ? "an inlet" : "an outlet") + ", by " +
                 Quoted(earlier ? earlier : "?") + " and by " + Quoted(later ? later : "?") +
                 "; the second is drawn as a stream of its own, " + Quoted(name));
    }
    // A prefix test: rfind from position 0 matches only at the start.
    if (name.rfind("{i}", 0) == 0 || name.rfind("{o}", 0) == 0) continue;
    const bool fromLeft = s->sourceName && std::string(s->sourceName) == "**LEFT**";
    const bool toRight = s->sinkName && std::string(s->sinkName) == "**RIGHT**";
    // Only a stream with an open end is asked about, so one running between two blocks is not
    // reported here. With both ends open, the left edge is the one named.
    if ((fromLeft || toRight) && IsProcessUtilityStream(d.procODB, 1, name.c_str())) {
      std::string description;
      GetObjectDescription(d.procODB, name.c_str(), description);
      v.Note("stream", name,
             "is a utility stream (its \"DESCRIPTION\" " + Quoted(description) +
                 " is listed in UTILITY): it is left out of the layout and drawn " +
                 (fromLeft ? "from the left edge" : "to the right edge"));
    }
  }

  for (int i = 0; i < d.streamNames.GetLength(); ++i) {
    const std::string name = d.streamNames.GetTextAt(i);
    // Found in the table means tied to a block, so only the listed streams the pass left out go
    // on.
    if (table.FindStream(name.c_str())) continue;
    const auto by = namedBy.find(name);
    if (by == namedBy.end())
      v.Note("stream", name,
             "is listed in \"stream_list\" but no block names it; it is drawn among the "
             "unconnected items");
    else
      v.Note("stream", name,
             "is named only by " + JoinQuoted(by->second) +
                 ", which the stream table pass does not tie streams to; it is drawn among the "
                 "unconnected items");
  }

  for (const auto& line : v.lines()) std::cout << line << "\n";
  // The block count includes repeated listings.
  std::cout << TerminalText(o.model) << ": " << blocks.size() << " blocks, "
            << d.streamNames.GetLength() << " streams listed; "
            << (v.lines().empty() ? std::string("every block and stream is drawn connected")
                                  : std::to_string(v.lines().size()) +
                                        (v.lines().size() == 1 ? " finding" : " findings"))
            << "\n";
  if (utility.location.empty())
    std::cout << "no UTILITY database found: every stream counts as a process stream\n";
  return kExitOk;
}

}  // namespace

Runner AddValidateCommand(CLI::App& app) {
  // CLI11 writes into these fields while parsing, after this function has returned; the returned
  // runner shares ownership and so keeps them alive.
  auto o = std::make_shared<ValidateOptions>();
  CLI::App* cmd = app.add_subcommand(
      "validate", "Explain what in a process model will not be drawn as connected, and why");
  cmd->add_option("MODEL", o->model, "Process model (.json, .db or .sqlite)")->required();
  cmd->add_option("--utility", o->utility, "UTILITY database (default as for draw)");
  // A negative result tells main that another command was chosen.
  return [cmd, o]() {
    if (!cmd->parsed()) return -1;
    return Validate(*o);
  };
}

}  // namespace bfcli
