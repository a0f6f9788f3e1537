// blockflow: draws the process flowsheet of a process model as a block-flow diagram.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "TerminalText.h"

#ifndef BLOCKFLOW_VERSION
// Used when the build defines no version; a definition must be a quoted string, as it is appended
// to one.
#define BLOCKFLOW_VERSION "0"
#endif

namespace {
bool HasSubcommand(CLI::App& app, const std::string& name) {
  // The empty filter makes CLI11 return all registered subcommands, not just parsed ones, so this
  // works before parsing.
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_name() == name) return true;
  }
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"blockflow: draws a process model as a block-flow diagram", "blockflow"};
  app.set_version_flag("--version", std::string("blockflow ") + BLOCKFLOW_VERSION);
  app.require_subcommand(1);

  // All commands must be registered before the verb check and the parse, which both look them up
  // in app.
  std::vector<bfcli::Runner> runners;
  runners.push_back(bfcli::AddDrawCommand(app));
  runners.push_back(bfcli::AddRenderCommand(app));
  runners.push_back(bfcli::AddConvertCommand(app));
  runners.push_back(bfcli::AddCheckCommand(app));
  runners.push_back(bfcli::AddValidateCommand(app));

  if (argc < 2) {
    std::cerr << app.help();
    return bfcli::kExitUsage;
  }
  const std::string verb = argv[1];
  // Checked ahead of the parser to give a mistyped command its own message. Words starting with
  // '-', such as --help, go on to the parser; the empty test comes first because verb[0] is read
  // next.
  if (verb.empty() || (verb[0] != '-' && !HasSubcommand(app, verb))) {
    std::cerr << "blockflow: unknown command '" << bfcli::TerminalText(verb)
              << "'; run with --help for the commands\n";
    return bfcli::kExitUsage;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version exit 0; every other parse error is bad usage. The parser's messages
    // quote the arguments, which are shown escaped.
    std::ostringstream out, err;
    const int code = app.exit(e, out, err);
    std::cout << bfcli::TerminalLines(out.str());
    std::cerr << bfcli::TerminalLines(err.str());
    return code == 0 ? bfcli::kExitOk : bfcli::kExitUsage;
  }

  try {
    // Runners of commands not chosen return -1; the first result of 0 or more is the exit code.
    for (const auto& run : runners) {
      const int code = run();
      if (code >= 0) return code;
    }
  } catch (const bfcli::InputError& e) {
    std::cerr << "blockflow: " << bfcli::TerminalText(bfcli::ShortenedText(e.what())) << "\n";
    return bfcli::kExitBadInput;
  } catch (const std::exception& e) {
    // Other exceptions, such as filesystem errors, also end as bad input.
    std::cerr << "blockflow: " << bfcli::TerminalText(bfcli::ShortenedText(e.what())) << "\n";
    return bfcli::kExitBadInput;
  }
  return bfcli::kExitUsage;
}
