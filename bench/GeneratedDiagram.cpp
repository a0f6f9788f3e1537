/*
 * Puts a generated flowsheet and its utility data into memory databases, opens a Diagram on them
 * and runs its layout in two stages. GeneratedDiagram comes first, then BuildLayoutGraph, then
 * PlaceBlocks, which works on the lists that BuildLayoutGraph filled. The seed depends on the size
 * alone, so equal sizes give equal flowsheets.
 */
#include "bench/GeneratedDiagram.h"

#include "bench/FlowsheetGenerator.h"
#include "diagram/Diagram.h"
#include "hostapi/odb.h"
#include "layout/BlockGList.h"
#include "model/BlockList.h"
#include "model/Codes.h"
#include "model/Port.h"
#include "model/StreamList.h"

namespace bfbench {

unsigned GeneratedSeed(int blocks) {
  return 7u + static_cast<unsigned>(blocks);
}

std::unique_ptr<Diagram> GeneratedDiagram(const std::string& prefix, int blocks) {
  // Runs once per process. A failure is kept too, so later calls return null without another try.
  static const bool utility = [] {
    if (!CzoODB::CreateMemoryDatabase("mem:bench-utility", bfgen::GenerateUtilityJson().c_str()))
      return false;
    CzoODB::SetAlias("UTILITY", "mem:bench-utility");
    return true;
  }();
  if (!utility) return nullptr;
  bfgen::Options options;
  options.blocks = blocks;
  options.seed = GeneratedSeed(blocks);
  std::string proc = "mem:" + prefix + "-" + std::to_string(blocks);
  std::string out = proc + "-out";
  if (!CzoODB::CreateMemoryDatabase(proc.c_str(), bfgen::GenerateFlowsheetJson(options).c_str()))
    return nullptr;
  CzoQorLib::SetCurrentProjectScenario("BENCH", "BASE");
  // The Diagram constructor takes no arguments, so both names must be set before it runs.
  Diagram::SetProcFileName(proc.data());
  Diagram::SetBlkDigFileName(out.data());
  auto d = std::make_unique<Diagram>();
  if (!d->valid) return nullptr;
  return d;
}

void BuildLayoutGraph(Diagram& d) {
  d.ExtractObjectNames();
  Port::MakeID(ID_RESET);
  d.OrganizePass1();
  d.blockList->initlist();
  d.blockList->BuildBlocks(d.streamList);
  d.blockGList->BuildGBlocks(d.blockList, d.streamList);
}

void PlaceBlocks(Diagram& d) {
  d.blockList->InsertStreamsIntoBlocks(d.streamList);
  d.streamList->InsertBlocksIntoStreams(d.blockList);
  d.blockList->InitialConfig2(d.blockGList);
}

}  // namespace bfbench
