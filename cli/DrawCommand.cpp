// blockflow draw: a process model to a block-diagram database and its SVG picture.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "DatabaseCopy.h"
#include "DatabaseReader.h"
#include "OutputFile.h"
#include "Picture.h"
#include "TerminalText.h"
#include "UtilityDatabase.h"
#include "blockflow.h"

namespace bfcli {

namespace fs = std::filesystem;

namespace {

// Command-line values of one draw run. An empty string means the option was not given, and Draw or
// FindUtilityDatabase then picks the default.
struct DrawOptions {
  std::string model;
  std::string diagram;
  std::string svg;
  std::string utility;
  std::string project;
  std::string scenario;
  bool verbose = false;
};

// Sink callback: `context` is the collector's vector. A null text is stored as an empty string, so
// it still counts as a diagnostic.
void Collect(const char* text, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(text ? text : "");
}

// Collects the system's diagnostics for the length of a run.
class DiagnosticCollector {
 public:
  // Registers the address of texts_, which is why the collector cannot be copied. The destructor
  // unregisters it before texts_ goes away.
  DiagnosticCollector() { blockflow::SetDiagnosticSink(&Collect, &texts_); }
  ~DiagnosticCollector() { blockflow::SetDiagnosticSink(nullptr, nullptr); }
  DiagnosticCollector(const DiagnosticCollector&) = delete;
  DiagnosticCollector& operator=(const DiagnosticCollector&) = delete;
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  std::vector<std::string> texts_;
};

// Two existing paths are compared as files, so links to the same file match. When either is
// missing, the normalised absolute paths are compared instead: "x/../a.db" equals "a.db".
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  return fs::absolute(a).lexically_normal() == fs::absolute(b).lexically_normal();
}

std::string Count(int n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// A diagnostic as one or more indented lines, without its final newlines.
std::string Indented(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // The first line gets two spaces and later ones four: "a\nb\n" becomes "  a\n    b".
  std::string out = "  ";
  for (char c : text) {
    out += c;
    if (c == '\n') out += "    ";
  }
  return out;
}

// Runs one drawing from start to finish: settle and check the names, open the model and utility
// database, let Diagram write the block-diagram temporary, read that file back to make the
// picture, then move both outputs into place. Failures before the first Commit leave existing
// outputs untouched, because both are still temporaries.
int Draw(const DrawOptions& o) {
  const auto started = std::chrono::steady_clock::now();
  const fs::path modelPath = fs::absolute(o.model);
  const std::string stem = fs::path(o.model).stem().string();
  // For the model "plant/a.json" the stem is "a", so the defaults are "a-diagram.db" and
  // "a-diagram.svg" in the current folder, not in "plant". With "-o out/x.json" the picture
  // becomes "out/x.svg".
  const std::string diagramName = o.diagram.empty() ? stem + "-diagram.db" : o.diagram;
  if (!IsDatabaseFileName(diagramName))
    throw InputError(diagramName + ": not a database file name (use .json, .db or .sqlite)");
  std::string svgName = o.svg;
  if (svgName.empty()) svgName = fs::path(diagramName).replace_extension(".svg").string();
  // These checks come before the first file is opened, since a Commit would otherwise replace the
  // model, or one output would replace the other.
  if (SameFile(diagramName, o.model)) throw InputError(diagramName + ": is the model itself");
  if (SameFile(svgName, o.model)) throw InputError(svgName + ": is the model itself");
  if (SameFile(svgName, diagramName))
    throw InputError(svgName + ": is the diagram database itself");

  // The model stays open for the whole run: the system's handle shares it.
  DatabaseReader model(modelPath.string(), o.model);
  // Making both outputs now tests their folders before the drawing work starts. On a later throw
  // their destructors remove the temporaries.
  OutputFile diagramOut(diagramName);
  OutputFile svgOut(svgName);

  CzoODB::SetDatabaseDirectory(modelPath.parent_path().string().c_str());
  const UtilityChoice utility = FindUtilityDatabase(o.model, o.utility);
  // Declared before the Diagram, so the utility database stays open until the Diagram has been
  // destroyed.
  UtilitySession utilitySession(utility);

  const std::string project = o.project.empty() ? stem : o.project;
  const std::string scenario = o.scenario.empty() ? stem : o.scenario;
  CzoQorLib::SetCurrentProjectScenario(project.c_str(), scenario.c_str());

  // diagramTemp and procName are named variables of Draw because Diagram is given bare pointers
  // into them; both outlive it.
  const std::string diagramTemp = fs::absolute(diagramOut.TempPath()).string();
  std::string procName = modelPath.string();
  CheckLibraryPath(procName, o.model);
  CheckLibraryPath(diagramTemp, diagramName);
  // Diagram's constructor takes no arguments, so its settings go through these static calls and
  // must be made before the object exists.
  Diagram::SetUserInstance(1);
  Diagram::SetProcFileName(procName.data());
  Diagram::SetBlkDigFileName(const_cast<char*>(diagramTemp.c_str()));

  // Lives longer than the Diagram below, so diagnostics composed while that is being destroyed are
  // collected too.
  DiagnosticCollector diagnostics;
  int blockNames = 0;
  {
    Diagram diagram;
    // The specific causes are tested before the general `valid` flag, so the message names the
    // project, model or output at fault. There is no handle to ask here, hence the null argument
    // that selects the process-wide diagnostic.
    if (!diagram.project)
      throw InputError(o.model + ": the project name \"" + project + "\" is refused");
    if (!diagram.procODB)
      throw InputError(o.model + ": cannot be read: " + DatabaseDiagnostic(nullptr));
    if (!diagram.blkDigODB)
      throw InputError(diagramName + ": cannot be created: " + DatabaseDiagnostic(nullptr));
    if (!diagram.valid) throw InputError(o.model + ": the drawing could not be set up");
    diagram.GetDrawingData();
    // The count is taken now because blockNames goes away with the Diagram at the closing brace.
    blockNames = diagram.blockNames.GetLength();
  }
  // The Diagram closed the block-diagram database: its records are on disk now.
  if (blockNames == 0)
    throw InputError(o.model +
                     ": no blocks found (no area listed in \"_parent_object_\" names an object "
                     "of \"__CLASS_ID__\" 405); nothing to draw");

  // The Diagram's destructor returns no result, so a missing temporary is how a failed write shows
  // up here.
  if (!fs::exists(diagramTemp)) {
    const std::string why = DatabaseDiagnostic(nullptr);
    throw InputError(diagramName + ": could not be written" + (why.empty() ? "" : ": " + why));
  }
  Picture picture;
  {
    // The picture is drawn from the records as stored, read back from the temporary. Messages use
    // diagramName, and the reader closes before the file is renamed.
    DatabaseReader written(diagramTemp, diagramName);
    picture = DrawPicture(written.odb(), diagramName, &model.odb(), stem);
  }
  // Both temporaries are complete before the first rename. The renames are separate steps: if the
  // second fails, the new database is already in place.
  svgOut.Write(picture.svg);
  diagramOut.Commit();
  svgOut.Commit();

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto& r = picture.records;
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  // BlockCount and StreamCount take true for unconnected items and false for drawn ones. With one
  // of each unconnected, the line reads "2 unconnected items (1 block, 1 stream)".
  std::cout << "drew " << TerminalText(o.model) << ": " << Count(r.BlockCount(false), "block")
            << ", " << Count(r.StreamCount(false), "stream") << " drawn, "
            << Count(r.BlockCount(true) + r.StreamCount(true), "unconnected item") << " ("
            << Count(r.BlockCount(true), "block") << ", " << Count(r.StreamCount(true), "stream")
            << ") in " << time << " -> " << TerminalText(diagramName) << ", "
            << TerminalText(svgName) << "\n";
  if (o.verbose) {
    std::cout << "utility database: "
              << (utility.location.empty()
                      ? std::string("none found (every stream is a process stream)")
                      : TerminalText(utility.location) + " (" + utility.origin + ")")
              << "\n";
    std::cout << diagnostics.texts().size() << " diagnostics\n";
    for (const auto& text : diagnostics.texts()) std::cout << TerminalLines(Indented(text)) << "\n";
  }
  return kExitOk;
}

}  // namespace

Runner AddDrawCommand(CLI::App& app) {
  auto o = std::make_shared<DrawOptions>();
  CLI::App* cmd = app.add_subcommand(
      "draw", "Draw a process model into a block-diagram database and an SVG picture");
  cmd->add_option("MODEL", o->model, "Process model (.json, .db or .sqlite)")->required();
  cmd->add_option("-o,--output", o->diagram,
                  "Block-diagram database to write (default MODEL-NAME-diagram.db); .json "
                  "writes JSON, .db or .sqlite SQLite");
  cmd->add_option("--svg", o->svg, "SVG picture to write (default: the diagram's name with .svg)");
  cmd->add_option("--utility", o->utility,
                  "UTILITY database (default: UTILITY.db or UTILITY.json in the model's folder, "
                  "else the bundled one)");
  cmd->add_option("--project", o->project, "Project name (default: the model file's name)");
  cmd->add_option("--scenario", o->scenario, "Scenario name (default: the model file's name)");
  cmd->add_flag("-v,--verbose", o->verbose, "Print every diagnostic the system composed");
  // Holding `o` keeps the options alive for the parser, which fills them after this function
  // returns. The result -1 means that this subcommand was not given.
  return [cmd, o]() {
    if (!cmd->parsed()) return -1;
    return Draw(*o);
  };
}

}  // namespace bfcli
