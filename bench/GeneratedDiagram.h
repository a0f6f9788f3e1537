#pragma once
// A Diagram over in-process databases holding a generated flowsheet, and the stages of
// GetDrawingData that lay it out, for the benchmarks that start from a drawn model.
#include <memory>
#include <string>

class Diagram;

namespace bfbench {

// The seed of the generated flowsheet of `blocks` blocks that every benchmark uses.
unsigned GeneratedSeed(int blocks);

// A Diagram whose process database "mem:<prefix>-<blocks>" holds the generated flowsheet of
// `blocks` blocks (seed GeneratedSeed), writing to "mem:<prefix>-<blocks>-out", with the
// generated utility database under the UTILITY alias. Null when a database cannot be made or
// the Diagram is not usable.
std::unique_ptr<Diagram> GeneratedDiagram(const std::string& prefix, int blocks);

// GetDrawingData's stages from the name extraction up to the layout graph (BuildGBlocks).
void BuildLayoutGraph(Diagram& d);

// GetDrawingData's stages after the arrangement search up to the placed blocks and ports
// (InitialConfig2).
void PlaceBlocks(Diagram& d);

}  // namespace bfbench
