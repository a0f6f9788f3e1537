/*
 * Registers the "convert" subcommand and returns the runner that carries it out. Parsing fills the
 * two shared path strings, then the runner passes them to ConvertDatabase and prints the object
 * count.
 */
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "Commands.h"
#include "DatabaseCopy.h"
#include "OutputFile.h"
#include "TerminalText.h"

namespace bfcli {

Runner AddConvertCommand(CLI::App& app) {
  auto in = std::make_shared<std::string>();
  auto out = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand("convert", "Convert a database between JSON and SQLite");
  cmd->add_option("IN", *in, "Database to read (.json, .db or .sqlite)")->required();
  cmd->add_option("OUT", *out, "Database to write; its extension chooses the format")
      ->required();
  // The lambda shares ownership of both strings, because parsing writes into them after this
  // function returns.
  return [cmd, in, out]() {
    if (!cmd->parsed()) return -1;
    const std::size_t objects = ConvertDatabase(*in, *out);
    std::cout << "converted " << TerminalText(*in) << " to " << TerminalText(*out) << ": "
              << objects << " objects\n";
    return kExitOk;
  };
}

}  // namespace bfcli
