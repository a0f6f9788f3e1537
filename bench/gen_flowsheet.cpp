// gen_flowsheet: writes a synthetic process database (and optionally the utility database).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/FlowsheetGenerator.h"

namespace {

bool WriteFile(const std::string& path, const std::string& text) {
  // Binary mode keeps each "\n" as one byte on every platform; trunc replaces an existing file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << text;
  // Closing flushes the buffer, so a late failure such as a full disk shows in the stream state
  // only after this call.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Writes a synthetic process database in the JSON database format."};
  bfgen::Options options;
  std::string output;
  std::string utility;
  bool noFaults = false;
  app.add_option("--blocks", options.blocks, "Number of unit operations")
      ->required()
      ->check(CLI::Range(0, 1000000));
  app.add_option("--seed", options.seed, "Seed; the same seed gives the same database");
  app.add_option("--areas", options.areas, "Number of process areas (0: automatic)")
      ->check(CLI::Range(0, 100000));
  app.add_flag("--no-faults", noFaults,
               "Leave out parallel pumps sharing streams and recirculating tanks");
  app.add_option("-o,--output", output, "Process database to write (.json)")->required();
  app.add_option("--utility", utility, "Utility database to write (.json)");
  // On bad arguments or --help this macro prints the message and returns from main, so nothing
  // below runs and no file is touched.
  CLI11_PARSE(app, argc, argv);
  options.anomalies = !noFaults;

  // Generates the flowsheet itself rather than its text, because the summary is printed at the
  // end.
  const bfgen::Flowsheet flowsheet = bfgen::GenerateFlowsheet(options);
  if (!WriteFile(output, flowsheet.database.dump(2) + "\n")) {
    std::cerr << "gen_flowsheet: cannot write " << output << "\n";
    return 1;
  }
  // The utility file is written only when a path was given. The process database is already on
  // disk by now, so exit code 1 here can still leave a complete output file.
  if (!utility.empty() && !WriteFile(utility, bfgen::GenerateUtilityJson())) {
    std::cerr << "gen_flowsheet: cannot write " << utility << "\n";
    return 1;
  }
  const bfgen::Summary& s = flowsheet.summary;
  std::cout << output << ": " << s.blocks << " blocks in " << s.areas << " areas, " << s.streams
            << " streams (" << s.utilityStreams << " utility), " << s.columns << " columns, "
            << s.sideStrippers << " side strippers, " << s.pumparounds << " pumparounds, "
            << s.recycles << " recycles\n";
  return 0;
}
