// blockflow check: the geometry checker on the stream lines of a block-diagram database.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "Commands.h"
#include "DatabaseReader.h"
#include "OutputFile.h"
#include "TerminalText.h"
#include "platform/routing/GeomCheck.h"
#include "render/DiagramRecords.h"

namespace bfcli {

namespace {

// The y given to a line end without a port; being negative, it lies outside the drawing's own
// rows, which start at 0.
constexpr int kEdgeY = -61;

// The flowsheet of the records as the router saw it: every flowsheet block a rectangle, every
// routed line with the ends it was routed for (an end on a side edge only fixes that edge).
geomcheck::Scene SceneOf(const bfrender::DiagramRecords& r) {
  geomcheck::Scene scene;
  scene.width = r.width;
  scene.height = r.height;
  for (const auto& b : r.blocks) {
    if (b.unconnected) continue;
    scene.rects.push_back(geomcheck::Rect{b.Left(), b.Right(), b.Top(), b.Bottom()});
  }
  for (const auto& s : r.streams) {
    if (s.unconnected()) continue;
    geomcheck::PathInput path;
    for (const auto& v : s.vertices) path.vertices.push_back(geomcheck::Point{v.x, v.y});
    // A line without vertices has no first or last point to read, so it skips the ends but still
    // enters the scene as a path.
    if (!s.vertices.empty()) {
      path.hasEnds = true;
      path.start = {s.vertices.front().x, s.vertices.front().y};
      path.end = {s.vertices.back().x, s.vertices.back().y};
      // The stored vertex is replaced by the edge position: at width 1000 a portless source
      // becomes (1, -61) and a portless sink (998, -61), whatever row the line was drawn on.
      if (s.sourceFace == "No Port") path.start = {1, kEdgeY};
      if (s.sinkFace == "No Port") path.end = {r.width - 2, kEdgeY};
    }
    path.hasTag = s.hasTag;
    path.tag = {s.tag.x, s.tag.y};
    scene.paths.push_back(std::move(path));
  }
  return scene;
}

struct CheckOptions {
  std::string diagram;
  bool json = false;
};

int Check(const CheckOptions& o) {
  DatabaseReader diagram(AsFilePath(o.diagram), o.diagram);
  bfrender::DiagramRecords records;
  try {
    records = bfrender::ReadDiagramRecords(diagram.odb());
  } catch (const bfrender::RecordError& e) {
    // Rethrown as InputError so that the message names the database.
    throw InputError(o.diagram + ": " + e.what());
  }
  // Must come before SceneOf, which takes the scene size and the x of portless sinks from these
  // bounds.
  if (!records.hasBounds) throw InputError(o.diagram + ": has no \"**MAXIMUMS**\" record");
  const geomcheck::Report report = geomcheck::Check(SceneOf(records));
  if (o.json) {
    std::cout << geomcheck::ReportJson(report) << "\n";
  } else {
    std::cout << TerminalText(o.diagram) << ": " << records.BlockCount(false) << " blocks, "
              << records.StreamCount(false) << " lines, " << records.BlockCount(true)
              << " unconnected blocks, " << records.StreamCount(true) << " unconnected streams\n";
    std::cout << geomcheck::ReportText(report);
  }
  // Only invalid lines change the exit code; other figures are just reported. The report is
  // already printed by now, and this message goes to stderr, so JSON on stdout stays parseable.
  if (report.invalidPaths > 0) {
    std::cerr << "blockflow: " << TerminalText(o.diagram) << ": " << report.invalidPaths
              << " invalid lines\n";
    return kExitBadInput;
  }
  return kExitOk;
}

}  // namespace

Runner AddCheckCommand(CLI::App& app) {
  // Shared because parsing writes into the options after this function has returned; the runner's
  // copy of the pointer keeps them alive.
  auto o = std::make_shared<CheckOptions>();
  CLI::App* cmd = app.add_subcommand(
      "check", "Verify the geometry of a block-diagram database and print its metrics");
  cmd->add_option("DIAGRAM", o->diagram, "Block-diagram database (.json, .db or .sqlite)")
      ->required();
  cmd->add_flag("--json", o->json, "Print the report as JSON");
  return [cmd, o]() {
    // Not an exit code: -1 says that the command line did not select this verb.
    if (!cmd->parsed()) return -1;
    return Check(*o);
  };
}

}  // namespace bfcli
