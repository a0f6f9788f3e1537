#pragma once
// The arrangement search in two forms: the reference form, which runs every trial through the
// list's own placement and scoring operations, and the fast form behind
// BlockGList::ArrangeGBlocks. Both leave the same outlet orders, positions, states, reference
// counts and evaluation parameters.
#include <cstdint>

#include "BlockflowExport.h"

class BlockGList;

namespace layout::detail {

struct SearchStats {
  int64_t trials = 0;               // swaps tried, as the search defines them
  int64_t layouts = 0;              // whole-graph placements actually computed
  int64_t partialLayouts = 0;       // trials settled by replaying part of one node's loop
  int64_t wholeLoopReplays = 0;     // of those, trials that replayed the node's whole loop
  int64_t shiftedReplays = 0;       // of those, trials whose replay moved all later nodes
  int64_t fastShiftedRests = 0;     // of those, trials whose later nodes were scored by the index
  int64_t exchanges = 0;            // trials scored as an exchange of two blocks
  int64_t placedPairs = 0;          // swaps of two links to placed nodes, kept unevaluated
  int64_t edgeShifts = 0;           // trials scored as a one-row shift of the rest of the pass
  int64_t boundedTrials = 0;        // one-row shifts rejected from a lower bound on their score
  int64_t nestedMoves = 0;          // trials scored as moving a block out of its sibling's block
  int64_t backLinkMoves = 0;        // trials scored as moving part of a block into its sibling's
  int64_t pastedMoves = 0;          // of those, trials moving several parts
  int64_t indexedMismatches = 0;    // checking search only: trials scored from the kept pass's
                                    // index (the three above) whose score a pass contradicts
  int64_t lowNodeTrials = 0;        // index-scored trials with nodes lower than the moved ones
  int64_t nearLimitTrials = 0;      // index-scored trials whose overflow was summed near the limit
  int64_t summedBaseRuns = 0;       // base runs of two outlets summed from per-node scores
  int64_t summedMismatches = 0;     // checking search only: summed runs their replay contradicts
  int64_t blockSizeMismatches = 0;  // checking search only: kept block sizes or positions wrong
  int64_t linkCountMismatches = 0;  // checking search only: kept scored-link counts wrong
  int64_t keptReplays = 0;    // replays kept as the new base pass in place (run again to record)
  int64_t steppedStarts = 0;  // trials whose start in the loop followed on from an earlier one
  int64_t rebases = 0;        // whole placements recorded as the base of later trials
  int64_t fallbacks = 0;      // trials that needed a whole placement
  int64_t cyclesRun = 0;      // cycles computed trial by trial
  int64_t cyclePeriod = 0;    // period of the repeating cycle states, 0 when none was found
  int64_t idleNodes = 0;      // nodes with outlets to order that no pass places
  int64_t settled = 0;        // 1 when the last cycles were followed node by node
};

// Trial by trial, through ResetAll, AssignPositions2, SwapOutOrders and the 64-bit score.
BLOCKFLOW_API void ArrangeReference(BlockGList& list, SearchStats* stats);

// Same result; skips the work whose outcome is already known.
BLOCKFLOW_API void ArrangeFast(BlockGList& list, SearchStats* stats);

// ArrangeFast that also replays every run of two outlets it reads from the kept pass's event
// scores and counts in summedMismatches the ones whose ticks, rows or score differ, and counts
// in blockSizeMismatches the kept block sizes and slot positions that a search of the placement
// order contradicts, in linkCountMismatches the kept counts of scored links out of a node that a
// count contradicts, and in indexedMismatches the trials scored from the index of the kept pass
// (exchanges, edge shifts, blocks moved out of their sibling's) whose score a whole pass
// contradicts. For tests.
BLOCKFLOW_API void ArrangeFastChecked(BlockGList& list, SearchStats* stats);

}  // namespace layout::detail
