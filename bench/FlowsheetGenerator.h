#pragma once
// Synthetic process databases for benchmarks and tests: a deterministic flowsheet of a chosen
// size, written in the JSON database format, and the utility database that goes with it.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace bfgen {

struct Options {
  // Unit operations (class 405) to write, unconnected ones and calculators included.
  int blocks = 100;
  unsigned seed = 1;
  // Process areas (class 205) under "_parent_object_"; 0 picks about one per 40 blocks.
  int areas = 0;
  // Deliberate faults of the data: parallel pumps that share their suction and discharge
  // streams, and tanks whose recirculation names one stream as inlet and outlet.
  bool anomalies = true;
};

// What a generated flowsheet holds, as the generator built it.
struct Summary {
  int blocks = 0;  // class 405 objects placed in an area or in "_other_object_"
  int areas = 0;
  int streams = 0;  // entries of "stream_list"
  int columns = 0;
  int sideStrippers = 0;
  int pumparounds = 0;
  int calculators = 0;
  int unconnectedBlocks = 0;   // blocks without stream slots
  int unconnectedStreams = 0;  // listed streams that no block names
  int utilityStreams = 0;
  int recycles = 0;  // streams sent back to a block earlier in the chain
  // Streams that two blocks name as an inlet, and as an outlet (parallel pumps).
  std::vector<std::string> sharedInlets;
  std::vector<std::string> sharedOutlets;
  // Blocks that name the same stream as inlet and outlet.
  std::vector<std::string> loopBlocks;
};

struct Flowsheet {
  nlohmann::ordered_json database;
  Summary summary;
};

// The same options (seed included) give the same database on every platform.
Flowsheet GenerateFlowsheet(const Options& options);
// The database as JSON text, indented, ending with a newline.
std::string GenerateFlowsheetJson(const Options& options);

// The utility database: object "Process Utilities Description" with one text slot per utility.
nlohmann::ordered_json GenerateUtility();
std::string GenerateUtilityJson();
// The descriptions that the utility database lists, in its slot order.
const std::vector<std::string>& UtilityDescriptions();

}  // namespace bfgen
