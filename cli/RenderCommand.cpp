// blockflow render: a block-diagram database to an SVG picture.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "Commands.h"
#include "DatabaseReader.h"
#include "OutputFile.h"
#include "Picture.h"
#include "TerminalText.h"

namespace bfcli {

namespace fs = std::filesystem;

namespace {

// Command-line values of one render run; everything but `diagram` may be empty, and Render then
// works out a default or does without.
struct RenderOptions {
  std::string diagram;
  std::string svg;
  std::string model;
  std::string title;
};

// Opens the inputs before creating the output, so a bad database is reported before the target's
// folder is touched. The picture is built in memory and written only once it is known to hold
// something.
int Render(const RenderOptions& o) {
  // "a.db" gives "a.svg" in the same folder as the diagram.
  const std::string svgName =
      o.svg.empty() ? fs::path(o.diagram).replace_extension(".svg").string() : o.svg;
  if (fs::absolute(svgName).lexically_normal() == fs::absolute(o.diagram).lexically_normal())
    throw InputError(svgName + ": is the diagram database itself");
  DatabaseReader diagram(AsFilePath(o.diagram), o.diagram);
  // Stays null without --model, and DrawPicture then receives a null model.
  std::unique_ptr<DatabaseReader> model;
  if (!o.model.empty()) model = std::make_unique<DatabaseReader>(AsFilePath(o.model), o.model);
  OutputFile out(svgName);
  // The title falls back from --title to the model's file name, then to the diagram's, without
  // folder or extension.
  const Picture picture = DrawPicture(
      diagram.odb(), o.diagram, model ? &model->odb() : nullptr,
      o.title.empty() ? fs::path(o.model.empty() ? o.diagram : o.model).stem().string() : o.title);
  // Throwing before Write and Commit keeps an existing picture from being replaced by an empty
  // one.
  if (picture.records.blocks.empty() && picture.records.streams.empty())
    throw InputError(o.diagram + ": holds no block or stream records");
  out.Write(picture.svg);
  out.Commit();
  // These are all the records read, connected or not.
  std::cout << "rendered " << TerminalText(o.diagram) << ": " << picture.records.blocks.size()
            << " blocks, " << picture.records.streams.size() << " streams -> "
            << TerminalText(svgName) << "\n";
  return kExitOk;
}

}  // namespace

Runner AddRenderCommand(CLI::App& app) {
  auto o = std::make_shared<RenderOptions>();
  CLI::App* cmd = app.add_subcommand("render", "Draw a block-diagram database as SVG");
  cmd->add_option("DIAGRAM", o->diagram, "Block-diagram database (.json, .db or .sqlite)")
      ->required();
  cmd->add_option("-o,--output", o->svg, "SVG file to write (default: DIAGRAM with .svg)");
  cmd->add_option("--model", o->model,
                  "Process model the diagram was drawn from: its \"ITEM MODEL\" texts choose the "
                  "icons (without it every block is a box)");
  cmd->add_option("--title", o->title, "Title above the picture (default: the file's name)");
  return [cmd, o]() {
    if (!cmd->parsed()) return -1;
    return Render(*o);
  };
}

}  // namespace bfcli
