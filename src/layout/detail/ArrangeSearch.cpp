#include "layout/detail/ArrangeSearch.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <vector>

#include "layout/BlockG.h"
#include "layout/BlockGList.h"
#include "layout/LayoutConstants.h"
#include "layout/detail/EvalMath.h"
#include "layout/detail/RankIndex.h"

namespace layout::detail {

void ArrangeReference(BlockGList& list, SearchStats* stats) {
  SearchStats st;
  list.ResetAll();
  list.AssignPositions2(0, 0, -1);
  ++st.layouts;
  int64_t best = Score64(list);
  for (int cycle = 0; cycle < list.numNodes; ++cycle) {
    for (int j = 0; j < list.numNodes; ++j) {
      const int n = list.nodes[j].numOuts;
      bool improved = true;
      while (improved) {
        improved = false;
        for (int k = 0; k + 1 < n; ++k) {
          list.SwapOutOrders(j, k, k + 1);
          list.ResetAll();
          list.AssignPositions2(0, 0, -1);
          ++st.trials;
          ++st.layouts;
          const int64_t s = Score64(list);
          if (s > best) {
            list.SwapOutOrders(j, k, k + 1);
          } else if (s < best) {
            best = s;
            improved = true;
          }
        }
      }
    }
    ++st.cyclesRun;
  }
  list.ResetAll();
  list.AssignPositions2(0, 0, -1);
  ++st.layouts;
  if (stats != nullptr) *stats = st;
}

namespace {

constexpr unsigned char KIND_TOWER1 = 1;
constexpr unsigned char KIND_TOWER2 = 2;
constexpr unsigned char KIND_PUMPAROUND = 4;

// Stands for an outlet of the passive class in the canonical form of an order.
constexpr int PASSIVE_SLOT = INT_MIN;

// Tick of the base pass's nodes that no pass places, and the limit of a run that may place any
// node the base pass places.
constexpr uint32_t NEVER_PLACED = UINT32_MAX;
constexpr uint32_t ANY_TICK = UINT32_MAX - 1;

// Kept score of a node's loop that is to be computed again; real ones are never negative.
constexpr int64_t STALE_SCORE = -1;

// Lowest column a node lies in: a pumparound as the left edge itself.
constexpr int COLUMN_TERM_SHIFT = 2;

// Bound on the cycle history kept for period detection (in stored entries).
constexpr size_t HISTORY_BUDGET = size_t{1} << 23;

// Positions and parameters of one placement pass. A node counts as placed when its mark
// equals the pass's epoch, so a new pass needs no reset. Ticks count placements and followed
// links to nodes (not to the right edge), and order the events of a pass.
struct Pass {
  std::vector<int> col;
  std::vector<int> row;
  std::vector<int> rowOff;
  std::vector<int> refs;
  std::vector<uint32_t> mark;
  std::vector<uint32_t> placedTick;
  uint32_t epoch = 0;
  int maxColumn = 0;
  int64_t rowsUsed = 0;
  int64_t forward = 0;
  int64_t backward = 0;
  int64_t down = 0;
  int64_t up = 0;
  int64_t columnOverflow = 0;
  int64_t rowOverflow = 0;
  int64_t slack = 0;

  void Resize(int n) {
    col.assign(n, 0);
    row.assign(n, 0);
    rowOff.assign(n, 0);
    refs.assign(n, 0);
    mark.assign(n, 0);
    placedTick.assign(n, 0);
  }
  bool Placed(int v) const { return mark[v] == epoch; }
  void NextEpoch() {
    if (++epoch == 0) {
      std::fill(mark.begin(), mark.end(), 0u);
      epoch = 1;
    }
  }
  int64_t Score() const {
    return WeightedScore(forward, backward, down, up, slack, columnOverflow, rowOverflow, 0, 0);
  }
};

// The search on the layout graph in flat arrays. Every trial it evaluates gives the score the
// whole placement pass would give; it avoids the work whose outcome is already known.
//
// Trials on two slots of one node's loop. A trial swaps outlets k and k + 1 of one node j, so
// the pass is unchanged up to the point where j's loop reaches slot k; the nodes placed by the
// earlier slots end their loops as recorded, so that point is found without replaying them.
// The nodes placed while the two slots run are the same set in either order (all that can be
// reached from the two outlets through nodes not yet placed), so a trial runs only those two
// slots swapped; the difference from what the base pass scored for them is the local change.
// That base score needs no run: the two slots place one range of placement positions, whose
// nodes run their whole loops inside the slots, so it is the score of the two links plus the
// sum of each placed node's own score (the links its loop follows). Own scores are kept per
// node and computed again once a kept change has moved the node or a node it links to, or
// changed its order. After the two slots the pass goes on as before: when they end on the
// same row count, only the links that later reach into the replayed nodes change; otherwise
// every node placed later moves down by the difference, and the links followed after the two
// slots are scored again with those rows. The arrangement kept so far is recorded (the base
// pass); a kept replay of the first kind updates that record in place, other kept trials
// record a new base pass, and a trial the replay cannot settle gets a whole pass.
//
// Trials scored without a replay. Most trials move whole parts of the pass by a number of
// rows and nothing else: swapping two outlets whose blocks (the nodes each one places) have
// no link between them exchanges the two blocks, and swapping a right-edge link with the first
// counted link of a loop moves everything from that slot on by one row. The score of such a
// move follows from an index of the base pass by placement position: the scored links out of
// each node (a parent's row overflow changes with its row), the number of links spanning each
// position (a link's row distance changes by the shift when exactly one end moves), and the
// largest row up to each position (which tells that those distances keep their sign; the few
// nodes lying too low are scored link by link). A kept exchange updates the base pass and the
// index in place; the rows of the rest of the pass after a replay that changed the row count
// come from the same index. Two more kinds move one part of the pass by columns as well: a
// block that the other outlet's block placed moves out of it (TryNested), and a part of the
// first block that the second block links back to moves into the second (TryBackLink, and
// TryPastes when several of its links reach the first block, each moving a part); the nodes
// of a moved part are visited for their own terms, and a kept trial of these kinds is
// replayed to update the base pass. A shift of the rest of the pass below the row limit whose
// added overflow outweighs anything its spanning links could gain is rejected from that bound
// alone; a rejected trial's score is only ever compared with best.
//
// Two neighbouring outlets whose nodes are both placed by the time the first of them is
// followed (by f's earlier outlets, say) each add only a row and their displacement, so
// swapping them leaves the pass as it is: such a swap scores best and is kept unscored.
//
// Passive outlets. An outlet of node f that is already placed when f's loop starts only adds
// a row and its displacement, whatever its position: permuting such outlets among themselves
// leaves the pass exactly as it is. Each outlet slot carries a flag, moved with its value,
// claiming that the outlet is passive in every pass; every pass checks the claims it meets
// and clears the false ones. While the claims hold:
// - a trial that swaps two flagged outlets gives the same pass, so it is kept unevaluated;
// - a cycle is a fixed function of the canonical orders (flagged outlets replaced by a
//   placeholder) and of best: once the canonical orders at the start of a cycle repeat under
//   the same claims and best, the cycles in between repeat, and the remaining ones are
//   replayed as position swaps.
class FastArranger {
 public:
  FastArranger(const BlockGList& list, bool checkBaseRuns)
      : checkBaseRuns_(checkBaseRuns),
        n_(list.numNodes),
        columnLimit_(list.columnLimit),
        rowLimit_(list.rowLimit) {
    begin_.resize(static_cast<size_t>(n_) + 1, 0);
    kind_.resize(n_, 0);
    for (int v = 0; v < n_; ++v) {
      const BlockG& g = list.nodes[v];
      const int count = g.numOuts > 0 && g.outs != nullptr ? g.numOuts : 0;
      begin_[v + 1] = begin_[v] + count;
      if (g.blockType == LAYOUT_TOWER1) kind_[v] = KIND_TOWER1;
      if (g.blockType == LAYOUT_TOWER2) kind_[v] = KIND_TOWER2;
      if (g.blockType == LAYOUT_PUMPAROUND) kind_[v] = KIND_PUMPAROUND;
    }
    rowsOf_.assign(n_, 0);
    columnStep_.assign(n_, 1);
    for (int v = 0; v < n_; ++v) {
      if (kind_[v] == KIND_TOWER1) rowsOf_[v] = std::max(NumOuts(v) / 2, 2);
      if (kind_[v] == KIND_TOWER1) columnStep_[v] = 3;
    }
    info_.resize(n_);
    for (int v = 0; v < n_; ++v) {
      const int h = RowsOf(v);
      info_[v] = NodeInfo{begin_[v],         begin_[v + 1],  h,
                          h > 0 ? h - 1 : 0, columnStep_[v], kind_[v] == KIND_PUMPAROUND ? 1 : 0,
                          kind_[v],          NumOuts(v) == 1, false, 0, 0};
      // A loop over outlets that name no node adds an event for each but the right edges, and
      // a row for the first right edge, in any order.
      bool leaf = NumOuts(v) <= UINT16_MAX;
      int ticks = 0;
      for (int i = 0; i < NumOuts(v) && leaf; ++i) {
        const int c = list.nodes[v].outs[i];
        if (c >= 0 && c < n_) leaf = false;
        if (c == LINK_RIGHT_EDGE) {
          info_[v].leafRows = 1;
        } else {
          ++ticks;
        }
      }
      if (leaf) {
        info_[v].leaf = true;
        info_[v].leafTicks = static_cast<uint16_t>(ticks);
      }
    }
    // A pass places a node at most three columns right of its parent, starting at -1.
    columnTerm_.resize(3 * static_cast<size_t>(n_) + COLUMN_TERM_SHIFT + 2);
    for (size_t i = 0; i < columnTerm_.size(); ++i) {
      columnTerm_[i] = ParentTerm(static_cast<int>(i) - COLUMN_TERM_SHIFT, INT_MIN / 2);
    }
    out_.resize(begin_[n_]);
    passive_.resize(begin_[n_]);
    slotTick_.assign(begin_[n_], 0);
    for (int v = 0; v < n_; ++v) {
      std::copy(list.nodes[v].outs, list.nodes[v].outs + (begin_[v + 1] - begin_[v]),
                out_.begin() + begin_[v]);
    }
    for (size_t i = 0; i < out_.size(); ++i) passive_[i] = out_[i] > 0 && out_[i] < n_;

    // Sources of the links into each node, each source once.
    inBegin_.assign(static_cast<size_t>(n_) + 1, 0);
    std::vector<std::vector<int>> sources(n_);
    for (int u = 0; u < n_; ++u) {
      for (int i = begin_[u]; i < begin_[u + 1]; ++i) {
        const int w = out_[i];
        if (w >= 0 && w < n_ && (sources[w].empty() || sources[w].back() != u)) {
          sources[w].push_back(u);
        }
      }
    }
    for (int w = 0; w < n_; ++w)
      inBegin_[w + 1] = inBegin_[w] + static_cast<int>(sources[w].size());
    inSources_.reserve(inBegin_[n_]);
    for (const auto& list_of : sources)
      inSources_.insert(inSources_.end(), list_of.begin(), list_of.end());

    // The links into each node, one entry per outlet slot naming it; an entry's owner is
    // fixed, its slot follows the outlet as orders change. Entries of one node are sorted by
    // owner.
    const int slots = begin_[n_];
    inSlotBegin_.assign(static_cast<size_t>(n_) + 1, 0);
    for (int s = 0; s < slots; ++s) {
      if (out_[s] >= 0 && out_[s] < n_) ++inSlotBegin_[out_[s] + 1];
    }
    for (int w = 0; w < n_; ++w) inSlotBegin_[w + 1] += inSlotBegin_[w];
    inSlot_.resize(inSlotBegin_[n_]);
    inSlotOwner_.resize(inSlotBegin_[n_]);
    slotEntry_.assign(slots, -1);
    entryCursor_.assign(n_, -1);
    {
      std::vector<int> fill(inSlotBegin_.begin(), inSlotBegin_.end() - 1);
      for (int u = 0; u < n_; ++u) {
        for (int s = begin_[u]; s < begin_[u + 1]; ++s) {
          const int w = out_[s];
          if (w < 0 || w >= n_) continue;
          const int e = fill[w]++;
          inSlot_[e] = s;
          inSlotOwner_[e] = u;
          slotEntry_[s] = e;
        }
      }
    }

    // Every node linked with each node, either way, each once.
    adjBegin_.assign(static_cast<size_t>(n_) + 1, 0);
    {
      std::vector<int> near;
      for (int v = 0; v < n_; ++v) {
        near.assign(inSources_.begin() + inBegin_[v], inSources_.begin() + inBegin_[v + 1]);
        for (int s = begin_[v]; s < begin_[v + 1]; ++s) {
          if (out_[s] >= 0 && out_[s] < n_) near.push_back(out_[s]);
        }
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        adj_.insert(adj_.end(), near.begin(), near.end());
        adjBegin_[v + 1] = static_cast<int>(adj_.size());
      }
    }

    base_.Resize(n_);
    scratch_.Resize(n_);
    loopStart_.assign(n_, 0);
    loopEnd_.assign(n_, 0);
    rowsAtStart_.assign(n_, 0);
    rowsAtEnd_.assign(n_, 0);
    rowAtPlace_.assign(n_, 0);
    tnode_.assign(n_, TrialNode{});
    tloopEnd_.assign(n_, 0);
    trowsAtStart_.assign(n_, 0);
    trowsAtEnd_.assign(n_, 0);
    trowAtPlace_.assign(n_, 0);
    tparent_.assign(n_, 0);
    parent_.assign(n_, 0);
    rank_.assign(n_, 0);
    blockSize_.assign(n_, 0);
    tplacedBefore_.assign(n_, 0);
    tblockSize_.assign(n_, 0);
    tslotTick_.assign(begin_[n_], 0);
    ownScore_.assign(n_, STALE_SCORE);
    // A link finds its node placed only if another link reaches that node too, or the node
    // is its own: KeptPlacedPair looks only at nodes with two such outlets.
    pairNode_.assign(n_, 0);
    for (int v = 0; v < n_; ++v) {
      int shared = 0;
      for (int i = begin_[v]; i < begin_[v + 1]; ++i) {
        const int c = out_[i];
        if (c > 0 && c < n_ && (c == v || SharedIn(c))) ++shared;
      }
      pairNode_[v] = shared >= 2 ? 1 : 0;
    }
    // A node with one link into it, from its parent, that links only to its parent and to
    // nodes with one link into them is linked with its parent and with nodes of its own block
    // only, or with nodes no pass places.
    inner_.assign(n_, 0);
    for (int v = 1; v < n_; ++v) {
      if (SharedIn(v)) continue;
      const int parent = inSlotBegin_[v] < inSlotBegin_[v + 1] ? inSlotOwner_[inSlotBegin_[v]] : -1;
      bool inner = true;
      for (int i = begin_[v]; i < begin_[v + 1] && inner; ++i) {
        const int c = out_[i];
        if (c > 0 && c < n_ && c != parent && SharedIn(c)) inner = false;
      }
      inner_[v] = inner ? 1 : 0;
    }
    stack_.resize(static_cast<size_t>(n_) + 1);
    runStack_.resize(static_cast<size_t>(n_) + 1);
  }

  void Search(SearchStats& st) {
    Rebase(st);
    int64_t best = baseScore_;

    // Which nodes a pass places does not depend on the outlet orders. The orders of the others
    // are never read, so every swap on them scores the same and is kept: one sweep per cycle
    // rotates such a node's outlets left by one.
    std::vector<int> active;
    std::vector<int> idle;
    int64_t idleTrialsPerCycle = 0;
    int64_t activeTrialsPerSweep = 0;
    for (int v = 0; v < n_; ++v) {
      const int n = begin_[v + 1] - begin_[v];
      if (n < 2) continue;
      if (base_.Placed(v)) {
        active.push_back(v);
        activeTrialsPerSweep += n - 1;
      } else {
        idle.push_back(v);
        idleTrialsPerCycle += n - 1;
        ++st.idleNodes;
      }
    }

    History history;
    std::vector<int> snapshot;
    std::vector<int> kept;  // slots (index of the first of the two) of the swaps kept
    bool lastQuiet = false;
    int attemptAt = 0;
    int failedAttempts = 0;
    const int cycles = n_;
    for (int cycle = 0; cycle < cycles; ++cycle) {
      const int remaining = cycles - cycle;
      if (lastQuiet && cycle >= attemptAt) {
        claimFailed_ = false;
        if (SettleEachNode(active, best, remaining, st)) {
          st.trials += activeTrialsPerSweep * remaining;
          st.settled = 1;
          break;
        }
        if (claimFailed_) history.Clear();
        ++failedAttempts;
        attemptAt = cycle + (1 << std::min(failedAttempts, 16));
      }

      Canonical(active, snapshot);
      uint64_t snapshotHash = 0;
      const int seen = history.Find(snapshot, snapshotHash);
      if (seen >= 0) {
        const int period = history.Size() - seen;
        for (int r = 0; r < remaining; ++r) {
          for (int slot : history.Kept(seen + r % period)) SwapSlots(slot);
          st.trials += history.Trials(seen + r % period);
        }
        st.cyclePeriod = period;
        break;
      }
      history.Add(snapshot, snapshotHash);

      const int64_t bestBefore = best;
      claimFailed_ = false;
      bool keptWalked = false;
      kept.clear();
      ClearMemo(active);
      int64_t trials = 0;
      for (int j : active) {
        const int b = begin_[j];
        const int n = begin_[j + 1] - b;
        const bool mayPair = pairNode_[j] != 0;
        bool improved = true;
        while (improved) {
          improved = false;
          // A trial swaps entries k and k + 1 only, so entries [0, k) are final once the
          // sweep reaches k.
          bool countedBefore = false;
          ++sweep_;
          for (int k = 0; k + 1 < n; ++k) {
            if (k > 0) countedBefore = countedBefore || Counted(out_[b + k - 1]);
            ++trials;
            const int slot = b + k;
            const Trial kind = Classify(&out_[b], &passive_[b], k, countedBefore ? 1 : 0);
            if (kind == Trial::kUnchanged) continue;
            if (mayPair && kind == Trial::kWalk && KeptPlacedPair(j, slot, best, kept, st)) {
              keptWalked = true;
              continue;
            }
            SwapSlots(slot);
            if (kind == Trial::kSameWalk) {
              ownScore_[j] = STALE_SCORE;
              kept.push_back(slot);
              continue;
            }
            bool replayed = false;
            int64_t s = Evaluate(j, k, st, &replayed);
            if (scoreIsBound_ && s <= best) {
              // Only a score above best may stand for the trial's; the kept pass scores best.
              allowBound_ = false;
              s = Evaluate(j, k, st, &replayed);
              allowBound_ = true;
            }
            // Only a quiet cycle's scores are read again, and a cycle that kept a swap
            // changing the walk is not quiet.
            if (!keptWalked) Remember(j, s);
            if (s > best) {
              SwapSlots(slot);
            } else {
              kept.push_back(slot);
              keptWalked = true;
              Keep(j, k, s, replayed, st);
              if (s < best) {
                best = s;
                improved = true;
              }
            }
          }
        }
      }
      st.trials += trials;
      ++st.cyclesRun;
      lastQuiet = best == bestBefore && !claimFailed_ && !keptWalked;
      if (best != bestBefore || claimFailed_) {
        history.Clear();
      } else {
        history.Close(kept, trials);
      }
    }

    st.trials += idleTrialsPerCycle * cycles;
    for (int v : idle) {
      const int n = begin_[v + 1] - begin_[v];
      std::rotate(out_.begin() + begin_[v], out_.begin() + begin_[v] + cycles % n,
                  out_.begin() + begin_[v + 1]);
      ReindexOrder(v);
    }
    Rebase(st);
    st.fastShiftedRests = fastRests_;
    st.blockSizeMismatches = blockSizeMismatches_;
    st.linkCountMismatches = linkCountMismatches_;
    st.steppedStarts = steppedStarts_;
    st.lowNodeTrials = lowNodeTrials_;
    st.nearLimitTrials = nearLimitTrials_;
  }

  // Makes the pass of the kept trial that swapped slots k and k + 1 of node j, scoring s, the
  // base pass. Kept out of the search loop, whose trials are mostly undone.
  [[gnu::noinline]] void Keep(int j, int k, int64_t s, bool replayed, SearchStats& st) {
    ownScore_[j] = STALE_SCORE;
    if (exchange_.valid) {
      CommitExchange(s);
    } else if (edgeShift_.valid) {
      CommitEdgeShift(s);
    } else if (nestedValid_) {
      // A kept moved block is run again to record the pass in place.
      nestedValid_ = false;
      int64_t again = 0;
      if (ReplayTwoSlots(j, k, movedAt_, again, st) && replayShift_ == 0) {
        if (checkBaseRuns_ && again != s) ++st.indexedMismatches;
        ++st.keptReplays;
        CommitReplay(j, k, k + 2, s);
      } else {
        Rebase(st);
      }
    } else if (replayed && replayShift_ == 0) {
      ++st.keptReplays;
      CommitReplay(j, replayFrom_, replayTo_, s);
    } else {
      Rebase(st);
    }
  }

  // Writes the outlet orders, the positions of the last pass and its parameters into the list.
  void Store(BlockGList& list) const {
    const Pass& p = base_;
    for (int v = 0; v < n_; ++v) {
      BlockG& g = list.nodes[v];
      std::copy(out_.begin() + begin_[v], out_.begin() + begin_[v + 1], g.outs);
      const bool placed = p.Placed(v);
      g.gridColumn = placed ? p.col[v] : 0;
      g.gridRow = placed ? p.row[v] : 0;
      g.rowOffset = placed ? p.rowOff[v] : 0;
      g.refCount = placed ? p.refs[v] : 0;
      g.state = placed ? NODE_INACTIVE : NODE_ACTIVE;
    }
    list.maxColumn = p.maxColumn;
    list.rowsUsed = ClampToInt(p.rowsUsed);
    list.forwardShift = ClampToInt(p.forward);
    list.downShift = ClampToInt(p.down);
    list.backwardShift = ClampToInt(p.backward);
    list.upShift = ClampToInt(p.up);
    list.columnOverflow = ClampToInt(p.columnOverflow);
    list.rowOverflow = ClampToInt(p.rowOverflow);
    list.columnSlack = ClampToInt(p.slack);
    list.overlaps = 0;
    list.crowding = 0;
  }

 private:
  // Cycles since the last change of best or of the passive claims: the canonical orders at
  // their start, the swaps they kept and the trials they counted.
  class History {
   public:
    int Size() const { return static_cast<int>(hashes_.size()); }

    // Also gives the hash of `state`, for Add.
    int Find(const std::vector<int>& state, uint64_t& hash) const {
      const uint64_t h = Hash(state);
      hash = h;
      for (size_t m = 0; m < hashes_.size(); ++m) {
        if (hashes_[m] == h &&
            std::equal(state.begin(), state.end(), states_.begin() + stateBegin_[m],
                       states_.begin() + stateBegin_[m + 1])) {
          return static_cast<int>(m);
        }
      }
      return -1;
    }

    void Add(const std::vector<int>& state, uint64_t hash) {
      if (states_.size() + keptSlots_.size() + state.size() > HISTORY_BUDGET) Clear();
      pending_ = state;
      pendingHash_ = hash;
    }

    void Close(const std::vector<int>& kept, int64_t trials) {
      hashes_.push_back(pendingHash_);
      states_.insert(states_.end(), pending_.begin(), pending_.end());
      stateBegin_.push_back(states_.size());
      keptSlots_.insert(keptSlots_.end(), kept.begin(), kept.end());
      keptBegin_.push_back(keptSlots_.size());
      trials_.push_back(trials);
    }

    void Clear() {
      hashes_.clear();
      states_.clear();
      stateBegin_.assign(1, 0);
      keptSlots_.clear();
      keptBegin_.assign(1, 0);
      trials_.clear();
    }

    std::vector<int> Kept(int m) const {
      return std::vector<int>(keptSlots_.begin() + keptBegin_[m],
                              keptSlots_.begin() + keptBegin_[m + 1]);
    }
    int64_t Trials(int m) const { return trials_[m]; }

   private:
    // Four interleaved FNV-1a streams, so that the multiplications need not wait on each
    // other.
    static uint64_t Hash(const std::vector<int>& values) {
      constexpr uint64_t kPrime = 1099511628211ull;
      uint64_t h[4] = {1469598103934665603ull, 7809847782465536322ull, 7113472399480571277ull,
                       14695981039346656037ull};
      const size_t n = values.size();
      size_t i = 0;
      for (; i + 4 <= n; i += 4) {
        for (int lane = 0; lane < 4; ++lane) {
          h[lane] = (h[lane] ^ static_cast<uint32_t>(values[i + lane])) * kPrime;
        }
      }
      for (; i < n; ++i) h[0] = (h[0] ^ static_cast<uint32_t>(values[i])) * kPrime;
      uint64_t out = n;
      for (uint64_t lane : h) out = (out ^ lane) * kPrime;
      return out;
    }

    std::vector<uint64_t> hashes_;
    std::vector<int> states_;
    std::vector<size_t> stateBegin_{0};
    std::vector<int> keptSlots_;
    std::vector<size_t> keptBegin_{0};
    std::vector<int64_t> trials_;
    std::vector<int> pending_;
    uint64_t pendingHash_ = 0;
  };

  struct SlotStart {
    uint32_t tick;
    int64_t rows;
    int followed;
    int pos;  // placement positions taken by then (a replay does not read it)
  };

  // Outcome of running part of one loop: the tick and row count at its end, and the score of
  // the links it followed.
  struct RunResult {
    uint32_t tick = 0;
    int64_t rows = 0;
    int64_t score = 0;
    int placed = 0;  // nodes the run placed
  };

  struct Frame {
    int v;
    int next;  // index into out_ of the next outlet
    int end;
    int n;
    int followed;  // links followed so far, as refCount counts them
    int childColumn;
    int h;
    uint32_t loopStart;  // tick at which the loop over the outlets began
  };

  // A loop open in a replay; col and row are where its node lies while the loop's links are
  // scored (only a single-outlet node moves, after its one link), term the part of each
  // link's score that depends on them alone (ParentTerm).
  struct RunFrame {
    int next;
    int end;
    int v;
    int followed;
    int childColumn;
    uint32_t loopStart;
    int col;
    int row;
    int64_t term;
  };

  // What a replay reads of a node, none of which a pass changes.
  struct alignas(16) NodeInfo {
    int begin;
    int end;
    int rows;      // RowsOf
    int rowOff;    // row offset when placed
    int colStep;   // columns from the node's column to the nodes it places
    int colShift;  // columns the node lies left of the column it is placed in
    unsigned char kind;
    bool single;             // one outlet
    bool leaf;               // no outlet names a node, so its loop places and scores nothing
    unsigned char leafRows;  // rows a leaf's loop opens before its own (a right edge opens one)
    uint16_t leafTicks;      // events of a leaf's loop
  };

  enum class Trial { kUnchanged, kSameWalk, kWalk };

  int NumOuts(int v) const { return begin_[v + 1] - begin_[v]; }
  bool Counted(int c) const { return c == LINK_RIGHT_EDGE || (c > 0 && c < n_); }
  int RowsOf(int v) const { return rowsOf_[v]; }
  int ChildColumn(int v, int column) const { return column + columnStep_[v]; }

  // What swapping entries k and k + 1 of one node's order does to the pass. The right edge
  // opens a row only as the first link the loop follows; after any counted link it does
  // nothing, so it may trade places with anything.
  // `countedBefore` is 1 or 0 when the caller knows whether entries [0, k) hold a counted
  // link, -1 when they are to be looked at.
  Trial Classify(const int* values, const unsigned char* passive, int k,
                 int countedBefore = -1) const {
    // Passive pairs first, equal or not: the decisions of a cycle then depend on the
    // canonical orders only.
    if (passive[k] && passive[k + 1]) return Trial::kSameWalk;
    const int a = values[k];
    const int b = values[k + 1];
    if (a == b) return Trial::kUnchanged;
    if (a == LINK_RIGHT_EDGE || b == LINK_RIGHT_EDGE) {
      if (countedBefore >= 0) return countedBefore > 0 ? Trial::kSameWalk : Trial::kWalk;
      for (int i = 0; i < k; ++i) {
        if (Counted(values[i])) return Trial::kSameWalk;
      }
    }
    return Trial::kWalk;
  }

  // The part of one order that the pass depends on: passive outlets as placeholders, right
  // edges after a counted link left out.
  void WalkForm(const int* values, const unsigned char* passive, int n,
                std::vector<int>& into) const {
    into.clear();
    bool counted = false;
    for (int i = 0; i < n; ++i) {
      const int c = values[i];
      if (c == LINK_RIGHT_EDGE && counted) continue;
      into.push_back(passive[i] ? PASSIVE_SLOT : c);
      counted = counted || Counted(c);
    }
  }

  // Scores of the trials of one cycle, by node and walk form of that node's order. While no
  // other node changes its walk form, a node's trial with a known form scores as remembered.
  void ClearMemo(const std::vector<int>& nodes) {
    if (memo_.size() != static_cast<size_t>(n_)) memo_.resize(n_);
    for (int v : nodes) memo_[v].clear();
  }

  void Remember(int v, int64_t score) {
    WalkForm(&out_[begin_[v]], &passive_[begin_[v]], NumOuts(v), form_);
    memo_[v].push_back({form_, score});
  }

  bool Recall(int v, const std::vector<int>& form, int64_t& score) const {
    for (const auto& entry : memo_[v]) {
      if (entry.first == form) {
        score = entry.second;
        return true;
      }
    }
    return false;
  }

  // After a quiet cycle (best unchanged, no claim failed, only swaps that leave the pass as it
  // is kept), every node's walk form stays what it is as long as each node keeps rejecting
  // every trial it has to evaluate. Then each node's order evolves on its own, one sweep per
  // cycle, and can be followed to the last cycle by itself, evaluating only trial forms not
  // yet seen. Returns false, leaving the orders as they were, when some node would keep an
  // evaluated trial or a passive claim fails.
  bool SettleEachNode(const std::vector<int>& active, int64_t best, int remaining,
                      SearchStats& st) {
    // The index describes the base pass; it is built before the orders are tried out in place.
    if (!indexValid_) BuildIndex();
    std::vector<std::pair<int, std::vector<int>>> finals;
    std::vector<int> base;
    std::vector<unsigned char> basePassive;
    std::vector<int> cur;
    std::vector<unsigned char> curPassive;
    std::vector<std::vector<int>> seen;
    for (int j : active) {
      const int b = begin_[j];
      const int n = NumOuts(j);
      base.assign(out_.begin() + b, out_.begin() + b + n);
      basePassive.assign(passive_.begin() + b, passive_.begin() + b + n);
      cur = base;
      curPassive = basePassive;
      seen.clear();
      RunResult original;
      const bool haveOriginal = BaseLoop(j, original);
      for (int t = 0; t < remaining; ++t) {
        int m = 0;
        while (m < static_cast<int>(seen.size()) && seen[m] != cur) ++m;
        if (m < static_cast<int>(seen.size())) {
          cur = seen[m + (remaining - m) % (t - m)];
          break;
        }
        seen.push_back(cur);
        for (int k = 0; k + 1 < n; ++k) {
          const Trial kind = Classify(cur.data(), curPassive.data(), k);
          if (kind == Trial::kUnchanged) continue;
          std::swap(cur[k], cur[k + 1]);
          std::swap(curPassive[k], curPassive[k + 1]);
          if (kind == Trial::kSameWalk) continue;
          WalkForm(cur.data(), curPassive.data(), n, form_);
          int64_t s = 0;
          if (!Recall(j, form_, s)) {
            std::copy(cur.begin(), cur.end(), out_.begin() + b);
            std::copy(curPassive.begin(), curPassive.end(), passive_.begin() + b);
            ReindexOrder(j);
            s = EvaluateWhole(j, haveOriginal ? &original : nullptr, st);
            std::copy(base.begin(), base.end(), out_.begin() + b);
            std::copy(basePassive.begin(), basePassive.end(), passive_.begin() + b);
            ReindexOrder(j);
            if (claimFailed_) return false;
            memo_[j].push_back({form_, s});
          }
          if (s <= best) return false;
          std::swap(cur[k], cur[k + 1]);
          std::swap(curPassive[k], curPassive[k + 1]);
        }
      }
      finals.emplace_back(j, cur);
    }
    // The flags are not read again: only the final pass follows.
    for (const auto& [j, order] : finals) {
      std::copy(order.begin(), order.end(), out_.begin() + begin_[j]);
      ReindexOrder(j);
    }
    return true;
  }

  // Flags travel with their values, and so do ticks, which belong to the events a value
  // causes. Only swaps that leave the pass as it is are kept without a new base pass, so the
  // ticks of the base pass stay exact.
  void SwapSlots(int slot) {
    // Two passive outlets are one event each: the ticks stay with the positions.
    if (!passive_[slot] || !passive_[slot + 1]) std::swap(slotTick_[slot], slotTick_[slot + 1]);
    std::swap(out_[slot], out_[slot + 1]);
    std::swap(passive_[slot], passive_[slot + 1]);
    const int first = slotEntry_[slot];
    const int second = slotEntry_[slot + 1];
    if (first >= 0) inSlot_[first] = slot + 1;
    if (second >= 0) inSlot_[second] = slot;
    slotEntry_[slot] = second;
    slotEntry_[slot + 1] = first;
  }

  // Points the link entries of node j's slots at the slots that hold them after its order
  // was set as a whole.
  void ReindexOrder(int j) {
    for (int s = begin_[j]; s < begin_[j + 1]; ++s) {
      const int w = out_[s];
      if (w < 0 || w >= n_) {
        slotEntry_[s] = -1;
        continue;
      }
      int& next = entryCursor_[w];
      if (next < 0) {
        next = static_cast<int>(std::lower_bound(inSlotOwner_.begin() + inSlotBegin_[w],
                                                 inSlotOwner_.begin() + inSlotBegin_[w + 1], j) -
                                inSlotOwner_.begin());
      }
      inSlot_[next] = s;
      slotEntry_[s] = next++;
    }
    for (int s = begin_[j]; s < begin_[j + 1]; ++s) {
      if (out_[s] >= 0 && out_[s] < n_) entryCursor_[out_[s]] = -1;
    }
  }

  bool SharedIn(int v) const { return inSlotBegin_[v + 1] - inSlotBegin_[v] > 1; }

  // Brings nextShared_ up to date after the nodes at placement positions [lo, hi) changed.
  void RefreshShared(int lo, int hi) {
    int next = nextShared_[hi];
    for (int i = hi - 1; i >= lo; --i) {
      if (SharedIn(order_[i])) next = i;
      nextShared_[i] = next;
    }
    for (int i = lo - 1; i >= 0 && !SharedIn(order_[i]); --i) nextShared_[i] = next;
  }

  // Keeps the swap of slots `slot` and `slot + 1` of node j unevaluated when both links find
  // nodes placed before the first of them is followed in the base pass. Each then adds a row
  // and its displacement, which reads positions fixed by then, so trading them leaves the pass
  // as it is, the two events keeping the ticks of their positions. Out of line: most nodes
  // never have such a pair.
  [[gnu::noinline]] bool KeptPlacedPair(int j, int slot, int64_t best, std::vector<int>& kept,
                                        SearchStats& st) {
    // The base pass's nodes that no pass places have tick NEVER_PLACED, above every slot's.
    const uint32_t t = slotTick_[slot];
    for (int s = slot; s < slot + 2; ++s) {
      const int c = out_[s];
      if (c <= 0 || c >= n_ || base_.placedTick[c] >= t) return false;
    }
    SwapSlots(slot);
    if (!passive_[slot] || !passive_[slot + 1]) std::swap(slotTick_[slot], slotTick_[slot + 1]);
    ownScore_[j] = STALE_SCORE;
    kept.push_back(slot);
    ++st.placedPairs;
    if (checkBaseRuns_ && Walk(scratch_, false) != best) ++st.indexedMismatches;
    return true;
  }

  void Canonical(const std::vector<int>& nodes, std::vector<int>& into) const {
    into.clear();
    for (int v : nodes) {
      for (int i = begin_[v]; i < begin_[v + 1]; ++i) {
        into.push_back(passive_[i] ? PASSIVE_SLOT : out_[i]);
      }
    }
  }

  // Starts a replay with no node marked as replayed.
  void NextTrialEpoch() {
    if (++tepoch_ == 0) {
      for (TrialNode& t : tnode_) t.mark = 0;
      tepoch_ = 1;
    }
  }

  void FailClaim(int slot) {
    ++sweep_;
    passive_[slot] = 0;
    claimFailed_ = true;
  }

  // The score a pass adds for the link p -> c, from the positions the pass sees at that time.
  int64_t LinkScore(int pCol, int pRow, bool pIsLeftEdge, int cCol, int cRow) const {
    int64_t score = WEIGHT_COLUMN_SHIFT * std::llabs(static_cast<int64_t>(cCol) - pCol);
    if (pIsLeftEdge) return score;
    score += WEIGHT_ROW_SHIFT * std::llabs(static_cast<int64_t>(cRow) - pRow);
    return score + ParentTerm(pCol, pRow);
  }

  // The part of LinkScore that depends on the parent's position alone: its column's slack or
  // overflow and its row's overflow.
  int64_t ParentTerm(int pCol, int pRow) const {
    const int64_t e = static_cast<int64_t>(pCol) - columnLimit_;
    int64_t term = e > 0 ? WEIGHT_OVERFLOW * e : WEIGHT_SLACK * -e;
    const int64_t f = static_cast<int64_t>(pRow) - rowLimit_;
    if (f > 0) term += WEIGHT_OVERFLOW * f;
    return term;
  }

  void Displace(Pass& q, int p, int c) const {
    if (c == 0) return;
    const int64_t dc = static_cast<int64_t>(q.col[c]) - q.col[p];
    if (dc >= 0) {
      q.forward += dc;
    } else {
      q.backward -= dc;
    }
    if (p == 0) return;
    const int64_t dr = static_cast<int64_t>(q.row[c]) - q.row[p];
    if (dr >= 0) {
      q.down += dr;
    } else {
      q.up -= dr;
    }
    const int64_t e = static_cast<int64_t>(q.col[p]) - columnLimit_;
    if (e > 0) {
      q.columnOverflow += e;
    } else {
      q.slack -= e;
    }
    const int64_t f = static_cast<int64_t>(q.row[p]) - rowLimit_;
    if (f > 0) q.rowOverflow += f;
  }

  // A whole pass from the left edge; returns its score. The recording pass also keeps, per
  // node, the ticks, row counts and scores at the start and end of its loop, and per slot the
  // tick at which it was followed.
  int64_t Walk(Pass& q, bool record) {
    q.NextEpoch();
    uint32_t tick = 0;
    q.maxColumn = 0;
    q.rowsUsed = 0;
    q.forward = q.backward = q.down = q.up = 0;
    q.columnOverflow = q.rowOverflow = q.slack = 0;
    if (record) order_.clear();
    if (n_ == 0 || kind_[0] == KIND_TOWER2) return 0;

    int sp = 0;
    auto place = [&](int p, int v, int column) {
      const int h = RowsOf(v);
      q.row[v] = static_cast<int>(q.rowsUsed) + (h > 0 ? h - 1 : 0);
      q.rowOff[v] = h > 0 ? h - 1 : 0;
      q.col[v] = kind_[v] == KIND_PUMPAROUND ? column - 1 : column;
      q.mark[v] = q.epoch;
      q.placedTick[v] = ++tick;
      Displace(q, p, v);
      if (column > q.maxColumn) q.maxColumn = column;
      if (record) {
        loopStart_[v] = tick;
        rowsAtStart_[v] = q.rowsUsed;
        rowAtPlace_[v] = q.row[v];
        parent_[v] = p;
        rank_[v] = static_cast<int>(order_.size());
        order_.push_back(v);
      }
      stack_[sp++] =
          Frame{v, begin_[v], begin_[v + 1], NumOuts(v), 0, ChildColumn(v, column), h, tick};
    };

    place(0, 0, -1);
    while (sp > 0) {
      Frame& f = stack_[sp - 1];
      if (f.next == f.end) {
        if (record) {
          loopEnd_[f.v] = tick;
          rowsAtEnd_[f.v] = q.rowsUsed;
          blockSize_[f.v] = static_cast<int>(order_.size()) - rank_[f.v];
        }
        q.rowsUsed += f.h;
        q.refs[f.v] = f.followed;
        const int done = f.v;
        --sp;
        if (sp > 0 && stack_[sp - 1].n == 1) {
          const int offset = q.rowOff[done];
          q.row[stack_[sp - 1].v] += offset;
          q.rowOff[stack_[sp - 1].v] += offset;
        }
        continue;
      }
      const int slot = f.next++;
      const int c = out_[slot];
      if (c == LINK_RIGHT_EDGE) {
        if (++f.followed == 1) ++q.rowsUsed;
        continue;
      }
      ++tick;
      if (record) slotTick_[slot] = tick;
      if (c < 0 || c >= n_) continue;
      if (c != 0) ++f.followed;
      if (q.Placed(c)) {
        if (passive_[slot] && q.placedTick[c] > f.loopStart) FailClaim(slot);
        ++q.rowsUsed;
        Displace(q, f.v, c);
        if (f.n == 1) {
          q.row[f.v] += q.rowOff[c];
          q.rowOff[f.v] += q.rowOff[c];
        }
        continue;
      }
      if (passive_[slot]) FailClaim(slot);
      if (kind_[f.v] != KIND_TOWER1 && kind_[c] == KIND_TOWER2) continue;
      place(f.v, c, f.childColumn);
    }
    return q.Score();
  }

  void Rebase(SearchStats& st) {
    std::fill(ownScore_.begin(), ownScore_.end(), STALE_SCORE);
    ++sweep_;
    indexValid_ = false;
    baseScore_ = Walk(base_, true);
    for (int v = 0; v < n_; ++v) {
      if (!base_.Placed(v)) {
        base_.placedTick[v] = NEVER_PLACED;
        rank_[v] = -1;
      }
    }
    nextShared_.resize(order_.size() + 1);
    nextShared_[order_.size()] = static_cast<int>(order_.size());
    RefreshShared(0, static_cast<int>(order_.size()));
    ++st.layouts;
    ++st.rebases;
  }

  // The score of the pass with node j's current order, every other order as in the base pass.
  // After a replay, CommitReplay can make that pass the base.
  int64_t Evaluate(int j, int k, SearchStats& st, bool* replayed = nullptr) {
    int64_t s = 0;
    exchange_.valid = false;
    edgeShift_.valid = false;
    nestedValid_ = false;
    scoreIsBound_ = false;
    const bool ok = ReplayPair(j, k, s, st);
    return Finish(ok, s, st, replayed);
  }

  // The same for node j's current order as a whole, every other order as in the base pass.
  int64_t EvaluateWhole(int j, const RunResult* original, SearchStats& st) {
    int64_t s = 0;
    const bool ok = original != nullptr && ReplayWholeLoop(j, *original, s);
    if (ok) ++st.wholeLoopReplays;
    return Finish(ok, s, st, nullptr);
  }

  int64_t Finish(bool ok, int64_t s, SearchStats& st, bool* replayed) {
    if (replayed != nullptr) *replayed = ok;
    if (ok) {
      ++st.partialLayouts;
      if (replayShift_ != 0) ++st.shiftedReplays;
      return s;
    }
    ++st.layouts;
    ++st.fallbacks;
    return Walk(scratch_, false);
  }

  // Makes the pass of the last replay (of slots [from, to) of node j's loop, scoring `score`)
  // the base pass: the replayed nodes take their new records. The replay used as many rows and
  // events as the base pass, so nothing after it moves.
  void CommitReplay(int j, int from, int to, int64_t score) {
    RecordReplay();
    // Of j's links only those of the replayed slots can change whether they are scored (the
    // replayed nodes are placed inside those slots before and after) and all their children
    // lie after j, so j's index entries change by what those slots add.
    int64_t spansBefore = 0;
    int64_t linksBefore = 0;
    if (indexValid_) {
      NoteRowKeys(replayed_);
      SlotTerms(j, from, to, spansBefore, linksBefore);
    }
    auto copySlots = [&](int lo, int hi) {
      for (int s = lo; s < hi; ++s) {
        if (out_[s] != LINK_RIGHT_EDGE) slotTick_[s] = tslotTick_[s];
      }
    };
    if (!replayed_.empty()) {
      int at = static_cast<int>(order_.size());
      for (int c : replayed_) at = std::min(at, rank_[c]);
      const int first = at;
      for (int c : replayed_) {
        rank_[c] = at;
        order_[at++] = c;
      }
      RefreshShared(first, at);
    }
    for (int c : replayed_) {
      parent_[c] = tparent_[c];
      base_.col[c] = tnode_[c].col;
      base_.row[c] = tnode_[c].row;
      base_.rowOff[c] = tnode_[c].rowOff;
      base_.placedTick[c] = tnode_[c].placedTick;
      loopStart_[c] = tnode_[c].placedTick;
      loopEnd_[c] = tloopEnd_[c];
      rowsAtStart_[c] = trowsAtStart_[c];
      rowsAtEnd_[c] = trowsAtEnd_[c];
      rowAtPlace_[c] = trowAtPlace_[c];
      blockSize_[c] = tblockSize_[c];
      copySlots(begin_[c], begin_[c + 1]);
    }
    copySlots(begin_[j] + from, begin_[j] + to);
    for (int c : replayed_) StaleWithSources(c);
    ownScore_[j] = STALE_SCORE;
    baseScore_ = score;
    if (indexValid_) {
      ReindexLinksOut(replayed_);
      int64_t spansAfter = 0;
      int64_t linksAfter = 0;
      SlotTerms(j, from, to, spansAfter, linksAfter);
      const int rj = rank_[j];
      if (j != 0) {
        linksOutOf_[j] += linksAfter - linksBefore;
        if (linksAfter != linksBefore) linksByRow_.Add(RowKey(j), linksAfter - linksBefore);
        spanEnds_[rj] += spansAfter - spansBefore;
        linksAt_[rj] = linksOutOf_[j];
        if (checkBaseRuns_) {
          if (LinksOut(j) != linksOutOf_[j] || SpanEnds(rj) != spanEnds_[rj]) {
            ++linkCountMismatches_;
          }
        }
      }
      RefreshSums(rj, rj + 1);
      int lo = static_cast<int>(order_.size());
      for (int c : replayed_) lo = std::min(lo, rank_[c]);
      const int hi = lo + static_cast<int>(replayed_.size());
      IndexRows(lo, hi);
      RefreshPositions(lo, hi);
    }
  }

  // Row and row offset of a node placed before j's loop, as they stand while j's loop runs:
  // a single-outlet node whose loop is still open has not yet followed its outlet down.
  int RowDuring(int v, uint32_t at) const {
    return NumOuts(v) == 1 && loopEnd_[v] > at ? rowAtPlace_[v] : base_.row[v];
  }
  int RowOffDuring(int v, uint32_t at) const {
    if (NumOuts(v) == 1 && loopEnd_[v] > at) return RowsOf(v) > 0 ? RowsOf(v) - 1 : 0;
    return base_.rowOff[v];
  }

  // The change of every score the base pass adds after tick `end` (the end of the replayed
  // slots of j's loop), when the replayed nodes take their new positions and every node placed
  // after `end` moves down by the replay's row shift (everything after the replayed slots then
  // happens as before, only that many rows lower).
  int64_t ShiftedRest(int j, uint32_t end) const {
    const Pass& B = base_;
    const int d = static_cast<int>(replayShift_);
    auto replayed = [&](int v) { return tnode_[v].mark == tepoch_; };
    auto later = [&](int v) { return B.placedTick[v] > end; };
    // Row of v while an event at tick t happens: a single-outlet node whose loop is open has
    // not yet followed its outlet down.
    auto rowAt = [&](int v, uint32_t t, bool shifted) {
      if (replayed(v)) return shifted ? tnode_[v].row : B.row[v];
      const bool open = NumOuts(v) == 1 && B.placedTick[v] < t && loopEnd_[v] >= t;
      const int r = open ? rowAtPlace_[v] : B.row[v];
      return shifted && later(v) ? r + d : r;
    };
    auto colOf = [&](int v, bool shifted) {
      return shifted && replayed(v) ? tnode_[v].col : B.col[v];
    };
    auto change = [&](int p, int c, uint32_t t, bool placing) {
      const int cNew = placing ? rowAtPlace_[c] + d : rowAt(c, t, true);
      const int cOld = placing ? rowAtPlace_[c] : rowAt(c, t, false);
      return LinkScore(colOf(p, true), rowAt(p, t, true), p == 0, colOf(c, true), cNew) -
             LinkScore(colOf(p, false), rowAt(p, t, false), p == 0, colOf(c, false), cOld);
    };
    // Between two nodes that both move down by d only the parent's row overflow changes.
    auto overflowShift = [&](int r) {
      return WEIGHT_OVERFLOW *
             (static_cast<int64_t>(std::max(r + d - rowLimit_, 0)) - std::max(r - rowLimit_, 0));
    };
    auto slotsAfter = [&](int u, int64_t& sum) {
      const bool uLater = later(u);
      for (int s = begin_[u]; s < begin_[u + 1]; ++s) {
        const int c = out_[s];
        if (c <= 0 || c >= n_ || slotTick_[s] <= end) continue;
        if (!B.Placed(c) || B.placedTick[c] >= slotTick_[s]) continue;
        if (uLater && later(c)) {
          sum += overflowShift(rowAt(u, slotTick_[s], false));
        } else {
          sum += change(u, c, slotTick_[s], false);
        }
      }
    };
    int64_t sum = 0;
    // j and the nodes whose loops are open around it follow links after the replayed slots.
    for (int a = j;; a = parent_[a]) {
      slotsAfter(a, sum);
      if (a == 0) break;
    }
    for (size_t i = order_.size(); i-- > 0;) {
      const int v = order_[i];
      if (!later(v)) break;
      const int p = parent_[v];
      if (later(p)) {
        sum += overflowShift(rowAt(p, B.placedTick[v], false));
      } else {
        sum += change(p, v, B.placedTick[v], true);
      }
      slotsAfter(v, sum);
    }
    return sum;
  }

  // Where the base pass stands when j's loop reaches slot k of its order: the tick, the row
  // count and the links followed so far. The nodes placed by earlier slots end their loops as
  // recorded, so those slots are stepped over, not replayed.
  SlotStart StartOfSlot(int j, int k) const {
    SlotStart at{loopStart_[j], rowsAtStart_[j], 0, rank_[j] + 1};
    for (int s = begin_[j]; s < begin_[j] + k; ++s) StepOverSlot(j, s, at);
    return at;
  }

  void StepOverSlot(int j, int s, SlotStart& at) const {
    const Pass& B = base_;
    const int c = out_[s];
    if (c == LINK_RIGHT_EDGE) {
      if (++at.followed == 1) ++at.rows;
      return;
    }
    ++at.tick;
    if (c < 0 || c >= n_) return;
    if (c != 0) ++at.followed;
    if (!B.Placed(c)) return;
    if (B.placedTick[c] < at.tick) {
      ++at.rows;
    } else if (B.placedTick[c] == at.tick + 1 && parent_[c] == j) {
      at.tick = loopEnd_[c];
      at.rows = rowsAtEnd_[c] + RowsOf(c);
      at.pos += blockSize_[c];
    }
  }

  // StartOfSlot during one sweep over node j's order. A trial at slot k changes neither the
  // orders nor the pass before that slot, so the start of an earlier slot of the same sweep
  // stays exact and only the slots since are stepped over. A new base pass or a failed
  // passive claim starts over from the loop's start.
  SlotStart StartInSweep(int j, int k) {
    if (sweepStart_.sweep != sweep_ || sweepStart_.j != j || sweepStart_.k > k) {
      sweepStart_ =
          SweepStart{sweep_, j, 0, SlotStart{loopStart_[j], rowsAtStart_[j], 0, rank_[j] + 1}};
    } else {
      ++steppedStarts_;
    }
    for (; sweepStart_.k < k; ++sweepStart_.k) {
      StepOverSlot(j, begin_[j] + sweepStart_.k, sweepStart_.at);
    }
    return sweepStart_.at;
  }

  // Runs slots [from, to) of node j's loop with the current orders from `at`, against the base
  // pass for everything placed before. The nodes it places are marked in the t arrays. Returns
  // false when it would place a node that the base pass placed after tick `limit` or not at all.
  // Only a recording run keeps what CommitReplay needs.
  template <bool kRecord>
  bool RunRange(int j, int from, int to, const SlotStart& at, uint32_t limit, RunResult& r) {
    const Pass& B = base_;
    NextTrialEpoch();
    const uint32_t epoch = tepoch_;
    const uint32_t start = at.tick;
    uint32_t tick = start;
    int64_t rows = at.rows;
    int64_t acc = 0;
    int placed = 0;
    if (kRecord) replayed_.clear();

    const int n = n_;
    const int* const out = out_.data();
    const unsigned char* const passive = passive_.data();
    const NodeInfo* const info = info_.data();
    const uint32_t* const baseTick = B.placedTick.data();
    TrialNode* const tn = tnode_.data();
    const int64_t* const colTerm = columnTerm_.data() + COLUMN_TERM_SHIFT;
    RunFrame* const stack = runStack_.data();

    RunFrame* top = stack;
    {
      const int jCol = B.col[j];
      const int jRow = RowDuring(j, start);
      const NodeInfo& ji = info[j];
      *top = RunFrame{ji.begin + from,
                      ji.begin + to,
                      j,
                      at.followed,
                      jCol + ji.colShift + ji.colStep,
                      loopStart_[j],
                      jCol,
                      jRow,
                      j == 0 ? 0 : ParentTerm(jCol, jRow)};
    }
    while (true) {
      RunFrame& f = *top;
      if (f.next == f.end) {
        if (top == stack) break;
        const int done = f.v;
        if (kRecord) {
          tloopEnd_[done] = tick;
          trowsAtEnd_[done] = rows;
          tblockSize_[done] = placed - tplacedBefore_[done];
        }
        rows += info[done].rows;
        --top;
        const int up = top->v;
        if (info[up].single) {
          const int offset = tn[done].rowOff;
          tn[up].row += offset;
          tn[up].rowOff += offset;
        }
        continue;
      }
      const int slot = f.next++;
      const int c = out[slot];
      if (c == LINK_RIGHT_EDGE) {
        if (++f.followed == 1) ++rows;
        continue;
      }
      ++tick;
      if (kRecord) tslotTick_[slot] = tick;
      if (static_cast<unsigned>(c) >= static_cast<unsigned>(n)) continue;
      if (c != 0) ++f.followed;
      TrialNode& t = tn[c];
      const bool replayedBefore = t.mark == epoch;
      // Nodes no pass places carry NEVER_PLACED, beyond every start and limit.
      const uint32_t cBaseTick = baseTick[c];
      if (replayedBefore || cBaseTick <= start) {
        const uint32_t placedAt = replayedBefore ? t.placedTick : cBaseTick;
        if (passive[slot] && placedAt > f.loopStart) FailClaim(slot);
        ++rows;
        // A single-outlet node whose loop is still open has not yet followed its outlet down.
        const bool open = !replayedBefore && info[c].single && loopEnd_[c] > start;
        const int cCol = replayedBefore ? t.col : B.col[c];
        const int cRow = replayedBefore ? t.row : open ? rowAtPlace_[c] : B.row[c];
        if (c != 0) {
          acc += WEIGHT_COLUMN_SHIFT * std::llabs(static_cast<int64_t>(cCol) - f.col);
          if (f.v != 0) {
            acc += WEIGHT_ROW_SHIFT * std::llabs(static_cast<int64_t>(cRow) - f.row) + f.term;
          }
        }
        if (info[f.v].single) {
          const int offset = replayedBefore ? t.rowOff : open ? info[c].rowOff : B.rowOff[c];
          tn[f.v].row += offset;
          tn[f.v].rowOff += offset;
        }
        continue;
      }
      if (passive[slot]) FailClaim(slot);
      const NodeInfo& ci = info[c];
      if (ci.kind == KIND_TOWER2 && info[f.v].kind != KIND_TOWER1) continue;
      if (cBaseTick > limit) return false;
      const int column = f.childColumn;
      const int parent = f.v;
      t.row = static_cast<int>(rows) + ci.rowOff;
      t.rowOff = ci.rowOff;
      t.col = column - ci.colShift;
      t.mark = epoch;
      t.placedTick = ++tick;
      ++placed;
      acc += WEIGHT_COLUMN_SHIFT * std::llabs(static_cast<int64_t>(t.col) - f.col);
      if (parent != 0) {
        acc += WEIGHT_ROW_SHIFT * std::llabs(static_cast<int64_t>(t.row) - f.row) + f.term;
      }
      if (kRecord) {
        tplacedBefore_[c] = placed - 1;
        replayed_.push_back(c);
        trowAtPlace_[c] = t.row;
        tparent_[c] = parent;
        trowsAtStart_[c] = rows;
      }
      if (!kRecord && ci.leaf) {
        // The leaf's loop, run at once.
        tick += ci.leafTicks;
        rows += ci.leafRows + ci.rows;
        if (info[parent].single) {
          tn[parent].row += t.rowOff;
          tn[parent].rowOff += t.rowOff;
        }
        continue;
      }
      const int64_t rowTerm = WEIGHT_OVERFLOW * std::max(t.row - rowLimit_, 0);
      *++top = RunFrame{ci.begin,
                        ci.end,
                        c,
                        0,
                        column + ci.colStep,
                        tick,
                        t.col,
                        t.row,
                        colTerm[t.col] + rowTerm};
    }
    r.tick = tick;
    r.rows = rows;
    r.score = acc;
    r.placed = placed;
    return true;
  }

  // Settles the trial whose order differs from the base pass only inside slots [from, to) of
  // node j's loop; `original` is the run of those slots in the base pass, [lo, hi) the
  // placement positions of the nodes it placed when the caller knows them (else lo is -1).
  // Returns false when the result cannot be settled this way.
  bool SettleRange(int j, int from, int to, const SlotStart& at, const RunResult& original,
                   int64_t& score, int lo = -1, int hi = -1) {
    // Most trials are rejected, so the run records only what scoring them needs; the records
    // CommitReplay and the shifted rest read come from running it again (RecordReplay).
    replay_ = ReplaySpec{j, from, to, at, original.tick, false};
    RunResult trial;
    if (!RunRange<false>(j, from, to, at, original.tick, trial)) return false;
    if (trial.tick != original.tick) return false;
    const uint32_t end = original.tick;
    replayShift_ = trial.rows - original.rows;
    const int64_t local = trial.score - original.score;
    // The run placed nodes the base pass placed in (at.tick, end]: when there are as many as
    // the base pass placed there, they are those at that range of placement positions.
    if (lo < 0) {
      lo = PositionAfter(rank_[j] + 1, at.tick);
      hi = PositionAfter(lo, end);
    }
    if (replayShift_ != 0 || trial.placed != hi - lo) {
      RecordReplay();
      return SettleRecorded(j, end, original.rows, local, replayed_.data(),
                            replayed_.data() + replayed_.size(), score);
    }
    return SettleRecorded(j, end, original.rows, local, order_.data() + lo, order_.data() + hi,
                          score);
  }

  // Runs the last replay again, keeping its records.
  void RecordReplay() {
    if (replay_.recorded) return;
    RunResult r;
    RunRange<true>(replay_.j, replay_.from, replay_.to, replay_.at, replay_.limit, r);
    replay_.recorded = true;
  }

  // SettleRange once the replay has run: `local` is the change of the replayed slots' own
  // score, [first, last) the replayed nodes (the records of the run hold for them).
  bool SettleRecorded(int j, uint32_t end, int64_t originalRows, int64_t local, const int* first,
                      const int* last, int64_t& score) {
    const Pass& B = base_;
    if (replayShift_ != 0) {
      // A changed row offset would move single-outlet nodes that reach a replayed node later.
      for (const int* it = first; it != last; ++it) {
        if (tnode_[*it].rowOff != B.rowOff[*it]) return false;
      }
      int64_t rest = 0;
      if (FastShiftedRest(end, originalRows, rest)) {
        ++fastRests_;
      } else {
        rest = ShiftedRest(j, end);
      }
      score = baseScore_ + local + rest;
      return true;
    }

    // Links followed after the replayed slots into the replayed nodes: only their shifts
    // change.
    int64_t delta = local;
    const bool settled = ForLinksIntoReplayed(end, first, last, [&](int u, int, int w) {
      const bool single = NumOuts(u) == 1;
      if (single && tnode_[w].rowOff != B.rowOff[w]) return false;
      const int uRow = single ? rowAtPlace_[u] : B.row[u];
      delta += LinkScore(B.col[u], uRow, u == 0, tnode_[w].col, tnode_[w].row) -
               LinkScore(B.col[u], uRow, u == 0, B.col[w], B.row[w]);
      return true;
    });
    if (!settled) return false;
    score = baseScore_ + delta;
    return true;
  }

  // Calls visit(u, slot, w) once for every link slot of a node u outside the last replay that
  // the base pass follows after tick `end` into a replayed node w, [first, last) being the
  // replayed nodes, in no set order; stops, returning false, when visit does.
  template <typename Visit>
  bool ForLinksIntoReplayed(uint32_t end, const int* first, const int* last, Visit visit) {
    const Pass& B = base_;
    const uint32_t epoch = tepoch_;
    auto linksInto = [&](int w) {
      for (int e = inSlotBegin_[w]; e < inSlotBegin_[w + 1]; ++e) {
        const int s = inSlot_[e];
        // The ticks of a placed node's slots lie inside its loop, so a loop that ended by
        // `end` is passed over here too.
        if (slotTick_[s] <= end) continue;
        const int u = inSlotOwner_[e];
        if (tnode_[u].mark == epoch || !B.Placed(u)) continue;
        if (!visit(u, s, w)) return false;
      }
      return true;
    };
    // The link that placed a replayed node comes from j's replayed slots or from a replayed
    // node, so only the nodes with more than one link into them need a look.
    const int* positions = order_.data();
    const std::less_equal<const int*> notAfter;
    if (notAfter(positions, first) && notAfter(last, positions + order_.size())) {
      const int hi = static_cast<int>(last - positions);
      for (int i = nextShared_[first - positions]; i < hi; i = nextShared_[i + 1]) {
        if (!linksInto(order_[i])) return false;
      }
      return true;
    }
    for (const int* it = first; it != last; ++it) {
      if (SharedIn(*it) && !linksInto(*it)) return false;
    }
    return true;
  }

  // The checking search runs the whole pass of a trial scored from the index: it must give
  // that score and find every passive claim it meets true, as the trial was settled without
  // checking them.
  void CheckIndexed(int64_t score, SearchStats& st) {
    if (!checkBaseRuns_) return;
    const bool failedBefore = claimFailed_;
    claimFailed_ = false;
    if (Walk(scratch_, false) != score || claimFailed_) ++st.indexedMismatches;
    claimFailed_ = claimFailed_ || failedBefore;
  }

  // The trial that swapped slots k and k + 1 of node j's order, against the base pass.
  bool ReplayPair(int j, int k, int64_t& score, SearchStats& st) {
    if (!base_.Placed(j)) return false;
    const SlotStart at = StartInSweep(j, k);
    if (TryExchange(j, k, at, score)) {
      ++st.exchanges;
      replayShift_ = 0;
      CheckIndexed(score, st);
      return true;
    }
    if (TryEdgeShift(j, k, at, score)) {
      if (scoreIsBound_) {
        ++st.boundedTrials;
        if (checkBaseRuns_ && Walk(scratch_, false) < score) ++st.indexedMismatches;
        return true;
      }
      ++st.edgeShifts;
      CheckIndexed(score, st);
      return true;
    }
    if (IsNested(j, k, at) && TryNested(j, k, at, score)) {
      movedAt_ = at;
      ++st.nestedMoves;
      replayShift_ = 0;
      CheckIndexed(score, st);
      return true;
    }
    if (linked_.valid && TryBackLink(j, k, at, score)) {
      movedAt_ = at;
      ++st.backLinkMoves;
      if (pasteCount_ > 0) ++st.pastedMoves;
      replayShift_ = 0;
      CheckIndexed(score, st);
      return true;
    }
    return ReplayTwoSlots(j, k, at, score, st);
  }

  // The trial that swapped slots k and k + 1 of node j, replayed from `at`.
  bool ReplayTwoSlots(int j, int k, const SlotStart& at, int64_t& score, SearchStats& st) {
    const int b = begin_[j];
    // The base pass ran these two slots in the other order. Their events are the two links
    // and the loops of the nodes they placed, which fill one range of placement positions.
    std::swap(out_[b + k], out_[b + k + 1]);
    SlotStart end = at;
    StepOverSlot(j, b + k, end);
    StepOverSlot(j, b + k + 1, end);
    std::swap(out_[b + k], out_[b + k + 1]);
    const int lo = at.pos;
    const int hi = end.pos;
    if (checkBaseRuns_ &&
        (lo != PositionAfter(rank_[j] + 1, at.tick) || hi != PositionAfter(lo, end.tick))) {
      ++blockSizeMismatches_;
    }
    int64_t baseRun = EventScore(j, b + k) + EventScore(j, b + k + 1);
    for (int i = lo; i < hi; ++i) baseRun += OwnScore(order_[i]);
    ++st.summedBaseRuns;
    const RunResult original{end.tick, end.rows, baseRun};
    if (checkBaseRuns_ && !SameAsReplayed(j, k, at, original)) ++st.summedMismatches;
    replayFrom_ = k;
    replayTo_ = k + 2;
    return SettleRange(j, k, k + 2, at, original, score, lo, hi);
  }

  // Whether replaying slots k and k + 1 of node j (swapped in the current order) in the base
  // order from `at` ends where `original` says, with its score.
  bool SameAsReplayed(int j, int k, const SlotStart& at, const RunResult& original) {
    const int b = begin_[j];
    std::swap(out_[b + k], out_[b + k + 1]);
    std::swap(passive_[b + k], passive_[b + k + 1]);
    RunResult first;
    RunResult second;
    bool ok = RunRange<false>(j, k, k + 1, at, ANY_TICK, first);
    if (ok) {
      const SlotStart mid{first.tick, first.rows, at.followed + (Counted(out_[b + k]) ? 1 : 0), -1};
      ok = RunRange<false>(j, k + 1, k + 2, mid, ANY_TICK, second);
    }
    std::swap(out_[b + k], out_[b + k + 1]);
    std::swap(passive_[b + k], passive_[b + k + 1]);
    return ok && second.tick == original.tick && second.rows == original.rows &&
           first.score + second.score == original.score;
  }

  // The score the base pass adds for the event of slot s of the placed node p, from the
  // positions it sees at that time: a single-outlet node has not yet followed its outlet down
  // while its loop is open, and a node placed by this link lies where it was placed.
  int64_t EventScore(int p, int s) const {
    const int pRow = NumOuts(p) == 1 ? rowAtPlace_[p] : base_.row[p];
    return EventScoreFrom(base_.col[p], pRow, p == 0, s);
  }

  // EventScore with the parent's column and row while its links are scored given.
  int64_t EventScoreFrom(int pCol, int pRow, bool pIsLeftEdge, int s) const {
    const Pass& B = base_;
    const int c = out_[s];
    if (c <= 0 || c >= n_) return 0;
    const uint32_t t = slotTick_[s];
    // A node no pass places carries NEVER_PLACED, later than every slot's tick.
    if (B.placedTick[c] > t + 1) return 0;
    const bool early = B.placedTick[c] == t + 1 || (NumOuts(c) == 1 && loopEnd_[c] >= t);
    return LinkScore(pCol, pRow, pIsLeftEdge, B.col[c], early ? rowAtPlace_[c] : B.row[c]);
  }

  // The score of the events of v's loop in the base pass. It is kept until a kept change moves
  // v or one of the nodes its links reach, or changes v's order.
  int64_t OwnScore(int v) {
    if (ownScore_[v] == STALE_SCORE) {
      const int vRow = NumOuts(v) == 1 ? rowAtPlace_[v] : base_.row[v];
      const int vCol = base_.col[v];
      int64_t sum = 0;
      for (int s = begin_[v]; s < begin_[v + 1]; ++s) sum += EventScoreFrom(vCol, vRow, v == 0, s);
      ownScore_[v] = sum;
    }
    return ownScore_[v];
  }

  // Marks the kept scores that read the records of w: its own and those of the nodes linking
  // to it.
  void StaleWithSources(int w) {
    ownScore_[w] = STALE_SCORE;
    for (int i = inBegin_[w]; i < inBegin_[w + 1]; ++i) ownScore_[inSources_[i]] = STALE_SCORE;
  }

  // The trial of a whole order of node j's loop; `original` is the run of the loop in the base
  // pass (BaseLoop).
  bool ReplayWholeLoop(int j, const RunResult& original, int64_t& score) {
    if (!base_.Placed(j)) return false;
    replayFrom_ = 0;
    replayTo_ = NumOuts(j);
    const SlotStart at{loopStart_[j], rowsAtStart_[j], 0, rank_[j] + 1};
    return SettleRange(j, 0, NumOuts(j), at, original, score);
  }

  bool BaseLoop(int j, RunResult& original) {
    if (!base_.Placed(j)) return false;
    const SlotStart at{loopStart_[j], rowsAtStart_[j], 0, rank_[j] + 1};
    return RunRange<false>(j, 0, NumOuts(j), at, ANY_TICK, original);
  }

  // Index of the base pass by placement position, so that a trial which moves every node
  // placed after some point by the same number of rows is scored without visiting those nodes:
  // per node the number of scored links out of it (a shift changes the row overflow of each),
  // every scored link as the span of positions between its two ends (a shift changes the row
  // distance of exactly the links that span the point), and the largest row up to each
  // position (to know that those distances keep their sign).

  // The child of link `slot` of the placed node p when the base pass scores that link, or -1
  // (right edge, left edge, a node not placed by the time the link is followed).
  int ScoredChild(int slot) const {
    const int c = out_[slot];
    if (c <= 0 || c >= n_) return -1;
    // A node no pass places carries NEVER_PLACED, later than every slot's tick.
    if (base_.placedTick[c] > slotTick_[slot] + 1) return -1;
    return c;
  }

  // Adds the scored links out of the placed node p to the index.
  void IndexLinksOut(int p) {
    if (p == 0 || !base_.Placed(p)) return;
    const int64_t count = LinksOut(p);
    linksByRow_.Add(RowKey(p), count);
    linksOutOf_[p] = count;
  }

  // The number of scored links out of p.
  int64_t LinksOut(int p) const {
    int64_t count = 0;
    for (int s = begin_[p]; s < begin_[p + 1]; ++s) {
      if (ScoredChild(s) >= 0) ++count;
    }
    return count;
  }

  // Moves the scored links out of v from one row key to another.
  void MoveLinksByRow(int v, int from, int to) {
    const int64_t count = linksOutOf_[v];
    if (count == 0 || from == to) return;
    linksByRow_.Move(from, to, count);
  }

  // The row at which a node's links are scored: a node's row changes after placement only
  // when it has one outlet, and then after that outlet's link.
  int RowKey(int v) const { return std::clamp(rowAtPlace_[v], 0, std::max(rowKeys_ - 1, 0)); }

  // The spans of the links at one end of which the node at position i lies: +1 for each whose
  // other end comes later, -1 for each whose other end comes earlier. Links out of the left
  // edge have no rows to score and are left out.
  int64_t SpanEnds(int i) const {
    const int v = order_[i];
    int64_t ends = 0;
    if (v != 0) {
      for (int s = begin_[v]; s < begin_[v + 1]; ++s) {
        const int c = ScoredChild(s);
        if (c >= 0 && c != v) ends += rank_[c] > i ? 1 : -1;
      }
    }
    for (int e = inSlotBegin_[v]; e < inSlotBegin_[v + 1]; ++e) {
      const int u = inSlotOwner_[e];
      if (u == 0 || u == v || !base_.Placed(u)) continue;
      if (ScoredChild(inSlot_[e]) == v) ends += rank_[u] > i ? 1 : -1;
    }
    return ends;
  }

  // Recomputes what positions [lo, hi) hold in spanEnds_ and linksAt_, and the running sums
  // from there: up to hi when the sums over the range did not change (the same nodes traded
  // places), else to the end.
  void RefreshPositions(int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
      spanEnds_[i] = SpanEnds(i);
      linksAt_[i] = order_[i] == 0 ? 0 : linksOutOf_[order_[i]];
    }
    RefreshSums(lo, hi);
  }

  // The running sums from position lo, once what positions [lo, hi) hold is up to date.
  void RefreshSums(int lo, int hi) {
    const int m = static_cast<int>(order_.size());
    const int64_t spansAfter = spansBefore_[hi];
    const int64_t linksAfter = linksBefore_[hi];
    for (int i = lo; i < m; ++i) {
      spansBefore_[i + 1] = spansBefore_[i] + spanEnds_[i];
      linksBefore_[i + 1] = linksBefore_[i] + linksAt_[i];
      if (i + 1 >= hi && spansBefore_[i + 1] == spansAfter && linksBefore_[i + 1] == linksAfter) {
        break;
      }
    }
  }

  void BuildIndex() {
    const int m = static_cast<int>(order_.size());
    spanEnds_.assign(m, 0);
    linksAt_.assign(m, 0);
    spansBefore_.assign(static_cast<size_t>(m) + 1, 0);
    linksBefore_.assign(static_cast<size_t>(m) + 1, 0);
    if (rowKeys_ == 0) {
      // No pass uses more rows than it has events and column rows.
      int64_t keys = static_cast<int64_t>(n_) + static_cast<int64_t>(out_.size()) + 2;
      for (int v = 0; v < n_; ++v) keys += RowsOf(v);
      rowKeys_ = static_cast<int>(std::min<int64_t>(keys, INT_MAX / 2));
      linksOutOf_.assign(n_, 0);
    }
    linksByRow_.Reset(rowKeys_);
    rowMax_.Reset(std::max(m, 1));
    for (int i = 0; i < m; ++i) {
      const int p = order_[i];
      IndexLinksOut(p);
      linksAt_[i] = p == 0 ? 0 : linksOutOf_[p];
      if (p == 0) continue;
      for (int s = begin_[p]; s < begin_[p + 1]; ++s) {
        const int c = ScoredChild(s);
        if (c < 0 || c == p) continue;
        spanEnds_[std::min(i, rank_[c])] += 1;
        spanEnds_[std::max(i, rank_[c])] -= 1;
      }
    }
    for (int i = 0; i < m; ++i) {
      spansBefore_[i + 1] = spansBefore_[i] + spanEnds_[i];
      linksBefore_[i + 1] = linksBefore_[i] + linksAt_[i];
    }
    IndexRows(0, m);
    indexValid_ = true;
  }

  // What slots [from, to) of node j's order add to j's span ends (spans) and to its scored
  // links (links).
  void SlotTerms(int j, int from, int to, int64_t& spans, int64_t& links) const {
    for (int s = begin_[j] + from; s < begin_[j] + to; ++s) {
      const int c = ScoredChild(s);
      if (c < 0) continue;
      ++links;
      if (c != j) spans += rank_[c] > rank_[j] ? 1 : -1;
    }
  }

  // Keeps the row keys at which the scored links out of `nodes` are indexed, before their
  // records change (ReindexLinksOut follows).
  void NoteRowKeys(const std::vector<int>& nodes) {
    oldKeys_.clear();
    for (int v : nodes) {
      oldKeys_.push_back(RowKey(v));
      if (checkBaseRuns_ && v != 0 && base_.Placed(v) && LinksOut(v) != linksOutOf_[v]) {
        ++linkCountMismatches_;
      }
    }
  }

  // Moves the scored links out of `nodes` in the row index to their new rows and counts. The
  // placement-position parts follow with RefreshPositions.
  void ReindexLinksOut(const std::vector<int>& nodes) {
    for (size_t i = 0; i < nodes.size(); ++i) {
      const int v = nodes[i];
      if (v == 0 || !base_.Placed(v)) continue;
      const int64_t before = linksOutOf_[v];
      const int64_t after = LinksOut(v);
      const int from = oldKeys_[i];
      const int to = RowKey(v);
      if (from == to) {
        if (after != before) linksByRow_.Add(to, after - before);
      } else if (after == before) {
        if (after != 0) linksByRow_.Move(from, to, after);
      } else {
        linksByRow_.Add(from, -before);
        linksByRow_.Add(to, after);
      }
      linksOutOf_[v] = after;
    }
  }

  // Takes the rows of the nodes at positions [lo, hi) into the index.
  void IndexRows(int lo, int hi) {
    rowMax_.SetRange(lo, hi, [&](int i) { return base_.row[order_[i]]; });
  }

  // The change of every score that comes after the nodes placed up to tick `end` (placement
  // positions [0, from)) when every node placed later moves down by d rows (replayShift_);
  // minRow is the row count at `end`, below which all those nodes lie. Links out of moved
  // nodes: the parent's overflow changes by d rows (or not at all while every row stays
  // within the limit). Links spanning the point: the row distance changes by d, as long as the
  // moved end stays at or below the other. The few unmoved nodes lying lower than that allows
  // (a column whose rows are not all used yet) have their spanning links scored one by one;
  // `unmovedEnd` bounds where they are looked for, and the nodes from there to `from` (the
  // replayed ones) are the caller's to score.
  bool ShiftAfter(int from, int unmovedEnd, int64_t minRow, uint32_t end, int64_t& sum) {
    const Pass& B = base_;
    const int64_t d = replayShift_;
    const int m = static_cast<int>(order_.size());
    const int64_t bound = minRow + std::min<int64_t>(d, 0);
    if (!FindLowNodes(unmovedEnd, bound)) return false;
    if (bound >= rowLimit_) {
      // Every moved parent lies beyond the limit before and after.
      overflowFrom_ = 0;
      sum = WEIGHT_OVERFLOW * d * (linksBefore_[m] - linksBefore_[from]);
    } else if (d == 1 || d == -1) {
      ++nearLimitTrials_;
      // A one-row shift changes a parent's overflow when the parent lies from row
      // overflowFrom_ on. Every unmoved node lies above that, but for the low nodes and the
      // replayed ones.
      overflowFrom_ = rowLimit_ + (d < 0 ? 1 : 0);
      int64_t count =
          linksByRow_.Total() -
          linksByRow_.Prefix(static_cast<int>(std::min<int64_t>(overflowFrom_, rowKeys_)));
      for (int position : offenders_) {
        const int v = order_[position];
        if (RowKey(v) >= overflowFrom_) count -= linksOutOf_[v];
      }
      for (int position = unmovedEnd; position < from; ++position) {
        const int v = order_[position];
        if (RowKey(v) >= overflowFrom_) count -= linksOutOf_[v];
      }
      sum = WEIGHT_OVERFLOW * d * count;
    } else if (from < m && rowMax_.Max(from, m) + std::max<int64_t>(d, 0) > rowLimit_) {
      return false;
    } else {
      // Every moved parent stays within the limit.
      overflowFrom_ = INT_MAX;
      sum = 0;
    }
    sum += WEIGHT_ROW_SHIFT * d * spansBefore_[from];
    for (int position : offenders_) {
      const int a = order_[position];
      for (int s = begin_[a]; s < begin_[a + 1]; ++s) {
        const int c = out_[s];
        if (c <= 0 || slotTick_[s] <= end || ScoredChild(s) != c || B.placedTick[c] <= end)
          continue;
        sum += ShiftedLinkChange(a, c, slotTick_[s], end) - WEIGHT_ROW_SHIFT * d;
      }
      for (int e = inSlotBegin_[a]; e < inSlotBegin_[a + 1]; ++e) {
        const int u = inSlotOwner_[e];
        if (!B.Placed(u) || B.placedTick[u] <= end) continue;
        const int s = inSlot_[e];
        if (ScoredChild(s) != a) continue;
        sum += ShiftedLinkChange(u, a, slotTick_[s], end) - CountedForMoved(u);
      }
    }
    return true;
  }

  // What ShiftedRest computes, from the index: every node placed after tick `end` moves down by
  // the replay's row shift, the replayed nodes (the last placed up to `end`) take their new
  // positions; `rowsEnd` is the row count at `end`. Only the links into replayed nodes and
  // into the few low nodes are visited. Returns false when the index cannot settle it.
  bool FastShiftedRest(uint32_t end, int64_t rowsEnd, int64_t& rest) {
    if (!indexValid_) BuildIndex();
    const Pass& B = base_;
    const int t = PositionAfter(0, end);
    int64_t sum = 0;
    if (!ShiftAfter(t, t - static_cast<int>(replayed_.size()), rowsEnd, end, sum)) {
      return false;
    }
    const int* const first = replayed_.data();
    const int* const last = first + replayed_.size();
    ForLinksIntoReplayed(end, first, last, [&](int u, int s, int w) {
      // A link from a moved node was counted above as if its child had not moved.
      const int64_t already = B.placedTick[u] > end ? CountedForMoved(u) : 0;
      sum += ShiftedLinkChange(u, w, slotTick_[s], end) - already;
      return true;
    });
    rest = sum;
    return true;
  }

  // What ShiftAfter counted for a link out of the moved node u as if its child had moved too.
  int64_t CountedForMoved(int u) const {
    const int64_t overflow = RowKey(u) >= overflowFrom_ ? WEIGHT_OVERFLOW : 0;
    return (overflow + WEIGHT_ROW_SHIFT) * replayShift_;
  }

  // Whether node u, placed before the slots starting at `at` and lying lower than their top
  // (an offender), lies above them for every link of theirs that reaches it: a single-outlet
  // node whose loop is open there has not yet followed its outlet down, and its one link is
  // not theirs. The index then counts those links exactly.
  bool OpenAbove(int u, const SlotStart& at) const {
    return NumOuts(u) == 1 && loopEnd_[u] > at.tick && rowAtPlace_[u] <= at.rows;
  }

  // Collects in offenders_ the nodes at positions [0, end) lying lower than `row`; false when
  // there are too many to score one by one.
  bool FindLowNodes(int end, int64_t row) {
    offenders_.clear();
    if (end <= 0 || rowMax_.PrefixMax(end) <= row) return true;
    ++lowNodeTrials_;
    return rowMax_.AboveBefore(end, row, MAX_LOW_NODES, offenders_);
  }

  // The trial that swapped a right-edge link with the first counted link of node j's loop (no
  // counted link before slot k): the right edge opens a row before the other link's slot, or
  // no longer does, and everything from that slot on moves by one row. Returns false for the
  // other trials.
  bool TryEdgeShift(int j, int k, const SlotStart& at, int64_t& score) {
    const int sy = begin_[j] + k;  // y now first; the base pass followed x first
    const int x = out_[sy + 1];
    const int y = out_[sy];
    if (at.followed != 0) return false;
    int64_t minRow = at.rows;
    if (y == LINK_RIGHT_EDGE && x > 0 && x < n_) {
      replayShift_ = 1;  // [x, edge] became [edge, x]
    } else if (x == LINK_RIGHT_EDGE && y > 0 && y < n_) {
      replayShift_ = -1;  // [edge, y] became [y, edge]
      minRow = at.rows + 1;
    } else {
      return false;
    }
    if (!indexValid_) BuildIndex();
    const int from = at.pos;
    CheckPosition(j, at);
    // Beyond the row limit, a shift down adds a row's overflow for every scored link out of
    // the nodes that move. A link spanning the point changes by its row weight as counted,
    // and its exact change differs from that by at most twice its row weight and twice its
    // parent's overflow. When the overflow outweighs all of that, the trial scores worse than
    // the kept pass, and that is all the search needs to know of it.
    if (replayShift_ == 1 && minRow >= rowLimit_ && allowBound_) {
      const int m = static_cast<int>(order_.size());
      const int64_t least = WEIGHT_OVERFLOW * (linksBefore_[m] - linksBefore_[from]) -
                            (WEIGHT_ROW_SHIFT + 2 * WEIGHT_OVERFLOW) * spansBefore_[from];
      if (least > 0) {
        score = baseScore_ + least;
        scoreIsBound_ = true;
        return true;
      }
    }
    // No replayed nodes.
    NextTrialEpoch();
    int64_t sum = 0;
    if (!ShiftAfter(from, from, minRow, at.tick, sum)) {
      replayShift_ = 0;
      return false;
    }
    score = baseScore_ + sum;
    edgeShift_ = EdgeShift{true, j, from};
    return true;
  }

  // Makes the kept edge shift the base pass: the nodes from its position on move by its rows,
  // and so does the row count at the end of the loops still open there.
  void CommitEdgeShift(int64_t score) {
    Pass& B = base_;
    const int d = static_cast<int>(replayShift_);
    const int m = static_cast<int>(order_.size());
    for (int i = edgeShift_.from; i < m; ++i) {
      const int v = order_[i];
      const int oldKey = RowKey(v);
      B.row[v] += d;
      rowAtPlace_[v] += d;
      rowsAtStart_[v] += d;
      rowsAtEnd_[v] += d;
      MoveLinksByRow(v, oldKey, RowKey(v));
    }
    for (int a = edgeShift_.j;; a = parent_[a]) {
      rowsAtEnd_[a] += d;
      if (a == 0) break;
    }
    B.rowsUsed += d;
    IndexRows(edgeShift_.from, m);
    for (int i = edgeShift_.from; i < m; ++i) StaleWithSources(order_[i]);
    baseScore_ = score;
    edgeShift_.valid = false;
  }

  struct EdgeShift {
    bool valid = false;
    int j = 0;
    int from = 0;  // placement position from which the pass moves
  };
  EdgeShift edgeShift_;

  // Trials that move a block out of its sibling's block. The base pass followed x at slot k + 1
  // (now y first), and x's block reached and placed y, so y's slot only opened a row. Swapped,
  // y places its own block first, at j's child column, and x's block follows without it: the
  // link that placed y now opens a row instead. When y's block has no link into the nodes x's
  // block placed before it, and nothing of x's block follows a link into y's block before y is
  // placed, every event keeps its kind and order within each part: y's block moves by a
  // constant number of columns and rows, x's block before y by the rows of y's block, x's block
  // after y by one row, and the pass after the two slots is unchanged. The nodes of y's block
  // are visited for their own terms and their links to the rest; every other link is scored
  // from the index, as for an exchange.

  // The shift of node v's column and row in the trial last scored by TryNested or
  // TryBackLink: by ranges of placement positions, the nodes outside them staying.
  struct Shift {
    int col;
    int row;
  };
  struct Zone {
    int lo;
    int hi;
    Shift shift;
  };
  Shift NestedShift(int v) const {
    const int r = rank_[v];
    for (int z = 0; z < zoneCount_; ++z) {
      if (r >= zones_[z].lo && r < zones_[z].hi) return zones_[z].shift;
    }
    return Shift{0, 0};
  }
  void SetZones(std::initializer_list<Zone> zones) {
    zoneCount_ = 0;
    for (const Zone& z : zones) zones_[zoneCount_++] = z;
  }

  // Row of v when the base pass scores a link at tick t: a node placed by that link, or a
  // single-outlet node whose loop is open, has not yet followed its outlet down.
  int RowAtTick(int v, uint32_t t) const {
    const Pass& B = base_;
    const bool early =
        B.placedTick[v] == t + 1 || (NumOuts(v) == 1 && B.placedTick[v] < t && loopEnd_[v] >= t);
    return early ? rowAtPlace_[v] : B.row[v];
  }

  // The change of the score of link p -> c, followed at tick t of the base pass, in the trial
  // of nested_; newChildRow, when not INT_MIN, is the child's row in the trial.
  int64_t NestedLinkChange(int p, int c, uint32_t t, int newChildRow = INT_MIN) const {
    return ZonedLinkChange(p, NestedShift(p), c, NestedShift(c), t, newChildRow);
  }
  // The same with the shifts of p and c given.
  int64_t ZonedLinkChange(int p, Shift sp, int c, Shift sc, uint32_t t,
                          int newChildRow = INT_MIN) const {
    const Pass& B = base_;
    const int rp = RowAtTick(p, t);
    const int rc = RowAtTick(c, t);
    const int rcNew = newChildRow == INT_MIN ? rc + sc.row : newChildRow;
    return LinkScore(B.col[p] + sp.col, rp + sp.row, p == 0, B.col[c] + sc.col, rcNew) -
           LinkScore(B.col[p], rp, p == 0, B.col[c], rc);
  }

  // Whether the trial that swapped slots k and k + 1 of node j moves y's block out of x's.
  bool IsNested(int j, int k, const SlotStart& at) const {
    const Pass& B = base_;
    const int sy = begin_[j] + k;  // y now first; the base pass followed x first
    const int x = out_[sy + 1];
    const int y = out_[sy];
    if (static_cast<unsigned>(x - 1) >= static_cast<unsigned>(n_ - 1) ||
        static_cast<unsigned>(y - 1) >= static_cast<unsigned>(n_ - 1) || x == y) {
      return false;
    }
    if (!B.Placed(x) || B.placedTick[x] != at.tick + 2 || parent_[x] != j) return false;
    return B.Placed(y) && B.placedTick[y] > B.placedTick[x] && B.placedTick[y] <= loopEnd_[x];
  }

  // How the row overflow of a moved parent changes: by `weight` per row when every parent of
  // the moved parts lies on one side of the row limit before and after (0 within, the overflow
  // weight beyond), else node by node.
  struct Overflow {
    bool linear = true;
    int64_t weight = 0;
  };
  int64_t ParentOverflow(const Overflow& o, int v, int64_t shift) const {
    return o.linear ? o.weight * shift : OverflowChange(v, shift);
  }
  // The change of parent v's row overflow, for each scored link out of it, when it moves by
  // `shift` rows.
  int64_t OverflowChange(int v, int64_t shift) const {
    const int64_t r = RowKey(v);
    return WEIGHT_OVERFLOW *
           (std::max<int64_t>(r + shift - rowLimit_, 0) - std::max<int64_t>(r - rowLimit_, 0));
  }
  // The overflow change of the scored links out of placement positions [lo, hi) moved by
  // `shift` rows, as the index counts them.
  int64_t ZoneOverflow(const Overflow& o, int lo, int hi, int64_t shift) const {
    if (o.linear) return o.weight * shift * (linksBefore_[hi] - linksBefore_[lo]);
    int64_t sum = 0;
    for (int i = lo; i < hi; ++i) sum += linksAt_[i] * ParentOverflow(o, order_[i], shift);
    return sum;
  }

  // The links of the nodes placed before the two slots but lower than their top (offenders_,
  // which no zone moves) to the nodes of x's block that `shifted` names: the index counted them
  // as if those nodes lay above, so each is scored one by one instead.
  template <typename Shifted>
  void LowNodeLinks(const SlotStart& at, Shifted shifted, const Overflow& o, int64_t& delta) {
    const Pass& B = base_;
    for (int position : offenders_) {
      const int u = order_[position];
      if (u == 0 || OpenAbove(u, at)) continue;
      for (int s = begin_[u]; s < begin_[u + 1]; ++s) {
        const int c = ScoredChild(s);
        if (c < 0 || !shifted(c)) continue;
        const Shift sc = NestedShift(c);
        delta += ZonedLinkChange(u, Shift{0, 0}, c, sc, slotTick_[s]) - WEIGHT_ROW_SHIFT * sc.row;
      }
      for (int q = inSlotBegin_[u]; q < inSlotBegin_[u + 1]; ++q) {
        const int w = inSlotOwner_[q];
        if (!B.Placed(w) || !shifted(w)) continue;
        const int s = inSlot_[q];
        if (ScoredChild(s) != u) continue;
        const Shift sw = NestedShift(w);
        delta += ZonedLinkChange(w, sw, u, Shift{0, 0}, slotTick_[s]) -
                 WEIGHT_ROW_SHIFT * sw.row - ParentOverflow(o, w, sw.row);
      }
    }
  }

  // The links of the low nodes of x's block before the moved part (lowInX_, in the first zone,
  // moved by `rows`) to the nodes placed from position `from` on: counted by the index as if
  // they lay above.
  void LowInXLinks(int from, int64_t rows, const Overflow& o, int64_t& delta) {
    const Pass& B = base_;
    const Shift su{0, static_cast<int>(rows)};
    for (int position : lowInX_) {
      const int u = order_[position];
      for (int s = begin_[u]; s < begin_[u + 1]; ++s) {
        const int c = ScoredChild(s);
        if (c < 0 || rank_[c] < from) continue;
        const Shift sc = NestedShift(c);
        delta += ZonedLinkChange(u, su, c, sc, slotTick_[s]) -
                 WEIGHT_ROW_SHIFT * (sc.row - rows) - ParentOverflow(o, u, rows);
      }
      for (int q = inSlotBegin_[u]; q < inSlotBegin_[u + 1]; ++q) {
        const int w = inSlotOwner_[q];
        if (!B.Placed(w) || rank_[w] < from) continue;
        const int s = inSlot_[q];
        if (ScoredChild(s) != u) continue;
        const Shift sw = NestedShift(w);
        delta += ZonedLinkChange(w, sw, u, su, slotTick_[s]) - WEIGHT_ROW_SHIFT * (sw.row - rows) -
                 ParentOverflow(o, w, sw.row);
      }
    }
  }

  // A part of the placement order [lo, hi) that a trial moves by `col` columns and `row` rows,
  // its first node `mover` placed in the base pass by `moverParent`'s link and in the trial by
  // slot `moverSlot`. The nodes of x's block from `a` on stay where the trial leaves them.
  struct MovedPart {
    int lo;
    int hi;
    int col;
    int row;
    int a;
    int stayHi;  // links followed into the part before its first node was placed, from
                 // [a, stayHi), would be placed by it
    int mover;
    int moverParent;
    int moverSlot;
  };

  // Takes a link between placement positions r and q out of the counts `spans` of the links
  // spanning each of the `count` points `cuts`, as it is scored one by one.
  static void LeaveOutSpans(int r, int q, const int* cuts, int64_t* spans, int count) {
    const int lo = std::min(r, q);
    const int hi = std::max(r, q);
    for (int i = 0; i < count; ++i) {
      if (lo < cuts[i] && cuts[i] <= hi) --spans[i];
    }
  }

  // The change of the part of each scored link's score out of node v that depends on v's
  // position alone (ParentTerm) when v moves by `shift`. beyond: v lies at or below the row
  // limit before and after, so its row overflow changes by the shift.
  int64_t MovedTerm(int v, Shift shift, bool beyond) const {
    const Pass& B = base_;
    const int64_t* const colTerm = columnTerm_.data() + COLUMN_TERM_SHIFT;
    const int vCol = B.col[v];
    const int64_t colChange = colTerm[vCol + shift.col] - colTerm[vCol];
    if (beyond) return colChange + WEIGHT_OVERFLOW * static_cast<int64_t>(shift.row);
    auto rowPart = [&](int row) {
      return WEIGHT_OVERFLOW * static_cast<int64_t>(std::max(row - rowLimit_, 0));
    };
    const int vRow = NumOuts(v) == 1 ? rowAtPlace_[v] : B.row[v];
    return colChange + rowPart(vRow + shift.row) - rowPart(vRow);
  }

  // Whether every node at placement positions [lo, ...) lies at or below the row limit before
  // and after moving by `rows`: none lies above the row count where the first was placed.
  bool BeyondRowLimit(int lo, int64_t rows) const {
    const int64_t top = rowsAtStart_[order_[lo]];
    return top >= rowLimit_ && top + rows >= rowLimit_;
  }

  // Whether every node linked with v lies at placement positions [lo, lo + width).
  bool LinkedWithin(int v, int lo, unsigned width) const {
    for (int n = adjBegin_[v]; n < adjBegin_[v + 1]; ++n) {
      if (static_cast<unsigned>(rank_[adj_[n]] - lo) >= width) return false;
    }
    return true;
  }

  // Adds to delta the change of the links at a moved part, a whole block of the base pass:
  // each node's own term for its scored links, and its links to the rest one by one, which
  // leaveOut takes out of the index's counts. False when the part would place nodes of the
  // block it leaves.
  template <typename LeaveOut>
  bool MovedPartLinks(const MovedPart& m, int64_t& delta, LeaveOut leaveOut) {
    const Pass& B = base_;
    const unsigned width = static_cast<unsigned>(m.hi - m.lo);
    const bool beyond = m.lo < m.hi && BeyondRowLimit(m.lo, m.row);
    const Shift moved{m.col, m.row};  // the zone of the part
    for (int i = m.lo; i < m.hi; ++i) {
      const int v = order_[i];
      const int64_t term = MovedTerm(v, moved, beyond);
      delta += linksOutOf_[v] * term;
      // (The part's first node, the one node of it whose parent lies outside, has two links
      // into it, the trial's and its parent's, so it is not inner.)
      if (inner_[v] || LinkedWithin(v, m.lo, width)) continue;
      // The links between the part and the rest, one by one.
      for (int s = begin_[v]; s < begin_[v + 1]; ++s) {
        const int c = out_[s];
        if (c <= 0 || c >= n_) continue;
        const int rc = rank_[c];
        // A node of x's block placed before the part would be placed by it.
        if (rc >= m.a && rc < m.lo) return false;
        if (static_cast<unsigned>(rc - m.lo) < width || ScoredChild(s) != c) continue;
        delta += ZonedLinkChange(v, moved, c, NestedShift(c), slotTick_[s]) - term;
        leaveOut(v, c);
      }
      if (!SharedIn(v)) continue;
      for (int entry = inSlotBegin_[v]; entry < inSlotBegin_[v + 1]; ++entry) {
        const int u = inSlotOwner_[entry];
        if (!B.Placed(u)) continue;
        const int ru = rank_[u];
        if (static_cast<unsigned>(ru - m.lo) < width) continue;  // a link out of the part
        const int s = inSlot_[entry];
        const uint32_t t = slotTick_[s];
        if (v == m.mover && u == m.moverParent && B.placedTick[v] == t + 1) {
          // The link that placed the mover now finds it placed, its loop done.
          delta += ZonedLinkChange(u, NestedShift(u), v, moved, t, B.row[v] + m.row);
        } else if (s == m.moverSlot) {
          // The link that places the mover in the trial (the slot holds the mover).
          delta += ZonedLinkChange(u, NestedShift(u), v, moved, t, rowAtPlace_[v] + m.row);
        } else if (ScoredChild(s) != v) {
          // Followed before the mover was placed (a side stripper left unplaced): placed now.
          if (ru >= m.a && ru < m.stayHi) return false;
          continue;
        } else {
          delta += ZonedLinkChange(u, NestedShift(u), v, moved, t);
        }
        leaveOut(u, v);
      }
    }
    return true;
  }

  // Scores the trial IsNested accepts when the conditions above hold.
  bool TryNested(int j, int k, const SlotStart& at, int64_t& score) {
    const Pass& B = base_;
    const int sy = begin_[j] + k;
    const int sx = sy + 1;
    const int x = out_[sx];
    const int y = out_[sy];
    if (passive_[sx] || passive_[sy]) return false;
    // Only a column tower places a side stripper, so one in either slot needs j to be one.
    if ((kind_[x] == KIND_TOWER2 || kind_[y] == KIND_TOWER2) && kind_[j] != KIND_TOWER1) {
      return false;
    }
    if (!indexValid_) BuildIndex();
    CheckPosition(j, at);
    const int a = at.pos;
    const int e = a + blockSize_[x];
    const int b1 = rank_[y];
    const int b2 = b1 + blockSize_[y];
    if (rank_[x] != a || b1 <= a || b2 > e) return false;
    const int pY = parent_[y];
    const int64_t r0 = at.rows;
    const int64_t rowsAtY = rowsAtStart_[y];
    const int64_t rowsY = rowsAtEnd_[y] + RowsOf(y) - rowsAtY;
    const int64_t rowsEnd = rowsAtEnd_[x] + RowsOf(x) + 1;
    const NodeInfo& ji = info_[j];
    const NodeInfo& pi = info_[pY];
    nested_ =
        Nested{a,
               b1,
               b2,
               e,
               rowsY,
               r0 - rowsAtY,
               (B.col[j] + ji.colShift + ji.colStep) - (B.col[pY] + pi.colShift + pi.colStep)};
    SetZones({Zone{a, b1, Shift{0, static_cast<int>(rowsY)}},
              Zone{b1, b2, Shift{nested_.colY, static_cast<int>(nested_.rowY)}},
              Zone{b2, e, Shift{0, 1}}});
    // Every link between x's block before y and the rest keeps the side it lies on, but for
    // the few nodes there lying lower (scored one by one), and so does every link between x's
    // block after y and the nodes placed after the two slots.
    const int64_t bound1 = rowsAtY + std::min<int64_t>(1, rowsY);
    const int max1 = rowMax_.Max(a, b1);
    lowInX_.clear();
    if (max1 > bound1 && !rowMax_.Above(a, b1, bound1, MAX_LOW_NODES, lowInX_)) return false;
    const int64_t max2 = b2 < e ? rowMax_.Max(b2, e) : INT_MIN;
    if (b2 < e && max2 + 1 > rowsEnd) return false;
    // Row overflow of the parents in x's block: by the shift when all lie beyond the limit,
    // none when all stay within it, else node by node.
    Overflow overflow;
    if (r0 >= rowLimit_) {
      overflow.weight = WEIGHT_OVERFLOW;
    } else if (max1 + rowsY > rowLimit_ || (b2 < e && max2 + 1 > rowLimit_)) {
      overflow.linear = false;
    }
    if (!FindLowNodes(a, r0)) return false;

    // The links at y's block, scored one by one; the index counts them too, in the spans and
    // in the scored links out of the parents in x's block, so they are taken out there.
    int64_t spansA = spansBefore_[a];
    int64_t spansB = spansBefore_[b1];
    int64_t spansE = spansBefore_[e];
    int64_t delta = 0;
    auto leaveOut = [&](int p, int c) {
      const int rp = rank_[p];
      if (p != 0 && c != p) {
        const int lo = std::min(rp, rank_[c]);
        const int hi = std::max(rp, rank_[c]);
        if (lo < a && a <= hi) --spansA;
        if (lo < b1 && b1 <= hi) --spansB;
        if (lo < e && e <= hi) --spansE;
      }
      if (p != 0 && rp >= a && rp < b1) delta -= ParentOverflow(overflow, p, rowsY);
      if (p != 0 && rp >= b2 && rp < e) delta -= ParentOverflow(overflow, p, 1);
    };
    const int colY = nested_.colY;
    const int rowY = static_cast<int>(nested_.rowY);
    // Between two nodes of y's block only the parent's own term changes, the same for each
    // scored link out of it.
    if (!MovedPartLinks(MovedPart{b1, b2, colY, rowY, a, b1, y, pY, sy}, delta, leaveOut)) {
      return false;
    }
    // The other links: the row distance of each changes by the difference of the shifts of
    // its two ends, which lie in order of their positions.
    const int64_t rowsY1 = nested_.rowsY;
    delta += WEIGHT_ROW_SHIFT * (rowsY1 * spansA + (1 - rowsY1) * spansB - spansE);
    delta += ZoneOverflow(overflow, a, b1, rowsY1) + ZoneOverflow(overflow, b2, e, 1);
    // Nodes placed before the slots but lower than their top: their links into x's block (not
    // into y's, which the loop over it scored) were counted as if they lay above.
    auto inX = [&](int v) {
      const int r = rank_[v];
      return r >= a && r < e && (r < b1 || r >= b2);
    };
    LowNodeLinks(at, inX, overflow, delta);
    // Nodes of x's block before y lying lower than the rest of it: their links to the nodes
    // placed after y were counted as if they lay above.
    LowInXLinks(b2, rowsY1, overflow, delta);
    score = baseScore_ + delta;
    nestedValid_ = true;
    return true;
  }

  // Trials that move part of a block into its sibling's block. The base pass placed x's block
  // and then y's, and one link of y's block, out of node q, reached a node X1 of x's block (x
  // itself when the whole block moves; j's link to x then finds it placed after y's block).
  // Swapped, y's block runs first and q's link places X1's block (X1 and the nodes its loop
  // placed) there, at q's child column; x's block follows without it, the link that placed
  // X1 now opening a row. When no other link joins the two blocks, X1's block links to nothing
  // x's block placed before it, and nothing follows a link into X1's block before X1 is placed,
  // every event keeps its kind and order within each part, each part moving by a constant
  // number of rows (X1's block also by columns), and nothing after the two slots moves. It is
  // scored as TryNested scores its trial.
  bool TryBackLink(int j, int k, const SlotStart& at, int64_t& score) {
    const Pass& B = base_;
    const int sy = begin_[j] + k;  // y now first; the base pass followed x first
    const int sx = sy + 1;
    const int x = out_[sx];
    const int y = out_[sy];
    const int a = linked_.a;
    const int b = linked_.b;
    const int e = linked_.e;
    const int64_t r0 = at.rows;
    const int64_t rx = linked_.rx;
    const int64_t ry = linked_.ry;
    linked_.valid = false;
    if (passive_[sx] || passive_[sy] || order_[a] != x || order_[b] != y) return false;
    // The links between the two blocks end at nodes with more than one link into them, and
    // only links out of y's block may join them.
    pasteLinks_.clear();
    // Links into x's block from y's, then (none may be) into y's from x's.
    int pos = nextShared_[a];
    for (; pos < b; pos = nextShared_[pos + 1]) {
      const int w = order_[pos];
      for (int entry = inSlotBegin_[w]; entry < inSlotBegin_[w + 1]; ++entry) {
        const int u = inSlotOwner_[entry];
        if (static_cast<unsigned>(rank_[u] - b) >= static_cast<unsigned>(e - b)) continue;
        const int s = inSlot_[entry];
        if (pasteLinks_.size() == MAX_PASTE_LINKS) return false;
        pasteLinks_.push_back(PasteLink{slotTick_[s], w, u, s});
      }
    }
    for (; pos < e; pos = nextShared_[pos + 1]) {
      const int w = order_[pos];
      for (int entry = inSlotBegin_[w]; entry < inSlotBegin_[w + 1]; ++entry) {
        if (static_cast<unsigned>(rank_[inSlotOwner_[entry]] - a) < static_cast<unsigned>(b - a)) {
          return false;
        }
      }
    }
    pasteCount_ = 0;
    if (pasteLinks_.empty()) return false;
    if (pasteLinks_.size() > 1) return TryPastes(at, a, b, e, rx, ry, score);
    const int x1 = pasteLinks_[0].target;
    const int q = pasteLinks_[0].owner;
    const int sq = pasteLinks_[0].slot;
    // A claim that q's link finds X1 placed when q's loop starts fails in the trial.
    if (kind_[x1] == KIND_TOWER2 || passive_[sq] || ScoredChild(sq) != x1) return false;
    const int s1 = rank_[x1];
    const int s2 = s1 + blockSize_[x1];
    const int p1 = parent_[x1];
    const uint32_t tq = slotTick_[sq];
    const int bq = PositionAfter(b, tq);
    const SlotStart qAt = StartOfSlot(q, sq - begin_[q]);
    if (checkBaseRuns_ && qAt.tick + 1 != tq) ++blockSizeMismatches_;
    const int64_t rowsAtQ = qAt.rows;
    const int64_t rowsAtX1 = rowsAtStart_[x1];
    const int64_t rowsX1 = rowsAtEnd_[x1] + RowsOf(x1) - rowsAtX1;
    const int64_t ryTrial = ry + rowsX1 - 1;
    const int rowX1 = static_cast<int>(rowsAtQ - rx - rowsAtX1);
    const NodeInfo& qi = info_[q];
    const NodeInfo& pi = info_[p1];
    const int colX1 =
        (B.col[q] + qi.colShift + qi.colStep) - (B.col[p1] + pi.colShift + pi.colStep);
    const int64_t shiftY2 = -rx + rowsX1 - 1;
    SetZones({Zone{a, s1, Shift{0, static_cast<int>(ryTrial)}}, Zone{s1, s2, Shift{colX1, rowX1}},
              Zone{s2, b, Shift{0, static_cast<int>(ry)}},
              Zone{b, bq, Shift{0, static_cast<int>(-rx)}},
              Zone{bq, e, Shift{0, static_cast<int>(shiftY2)}}});
    // Each part keeps the side every link to another part lies on, but for the few nodes of x's
    // block before X1 lying lower than X1's block (scored one by one).
    const int64_t boundXA = rowsAtX1 + std::min<int64_t>(1, rowsX1);
    const int maxXA = rowMax_.Max(a, s1);
    lowInX_.clear();
    // (The general form of these trials scores a few low nodes of every part one by one.)
    if (maxXA > boundXA && !rowMax_.Above(a, s1, boundXA, MAX_LOW_NODES, lowInX_)) {
      return TryPastes(at, a, b, e, rx, ry, score);
    }
    const int maxXB = s2 < b ? rowMax_.Max(s2, b) : INT_MIN;
    const int maxY1 = rowMax_.Max(b, bq);
    const int maxY2 = bq < e ? rowMax_.Max(bq, e) : INT_MIN;
    if (maxXB > r0 + rx || maxY1 > rowsAtQ + std::min<int64_t>(1, rowsX1) || maxY2 > r0 + rx + ry) {
      return TryPastes(at, a, b, e, rx, ry, score);
    }
    Overflow overflow;
    if (r0 >= rowLimit_) {
      overflow.weight = WEIGHT_OVERFLOW;
    } else if (maxXA + ryTrial > rowLimit_ || maxXB + ry > rowLimit_ || maxY1 > rowLimit_ ||
               maxY2 > rowLimit_) {
      overflow.linear = false;
    }
    if (!FindLowNodes(a, r0)) return false;

    // The links at X1's block, scored one by one; the index counts them too, so they are taken
    // out of its spans and of the scored links out of the moved parents.
    int64_t spans[5] = {spansBefore_[a], spansBefore_[s1], spansBefore_[b], spansBefore_[bq],
                        spansBefore_[e]};
    const int cuts[5] = {a, s1, b, bq, e};
    const int64_t partShift[4] = {ryTrial, ry, -rx, shiftY2};
    const int partLo[4] = {a, s2, b, bq};
    const int partHi[4] = {s1, b, bq, e};
    int64_t delta = 0;
    auto leaveOut = [&](int p, int c) {
      if (p == 0) return;
      const int rp = rank_[p];
      if (c != p) LeaveOutSpans(rp, rank_[c], cuts, spans, 5);
      for (int i = 0; i < 4; ++i) {
        if (rp >= partLo[i] && rp < partHi[i]) delta -= ParentOverflow(overflow, p, partShift[i]);
      }
    };
    if (!MovedPartLinks(MovedPart{s1, s2, colX1, rowX1, a, e, x1, p1, sq}, delta, leaveOut)) {
      return false;
    }
    // The other links: the row distance of each changes by the difference of the shifts of
    // its two ends, which lie in order of their positions.
    delta +=
        WEIGHT_ROW_SHIFT * (ryTrial * spans[0] + (ry - ryTrial) * spans[1] + (-rx - ry) * spans[2] +
                            (rowsX1 - 1) * spans[3] + (rx - rowsX1 + 1) * spans[4]);
    for (int i = 0; i < 4; ++i) delta += ZoneOverflow(overflow, partLo[i], partHi[i], partShift[i]);
    // Nodes placed before the slots but lower than their top, and nodes of x's block before
    // X1 lying lower than X1's block: their links to the moved parts were counted as if they
    // lay above.
    auto moved = [&](int v) {
      const int r = rank_[v];
      return r >= a && r < e && (r < s1 || r >= s2);
    };
    LowNodeLinks(at, moved, overflow, delta);
    LowInXLinks(s2, ryTrial, overflow, delta);
    score = baseScore_ + delta;
    nestedValid_ = true;
    return true;
  }

  // Trials in which several links of y's block reach x's block. Swapped, y's block runs first,
  // and the first of its links to reach each node of x's block not yet placed places that
  // node's block there: its block in the base pass less the blocks placed before, each of
  // which leaves a link finding its node placed (one row). x's block follows with what is left.
  // Each part then moves by a constant number of rows, a placed block also by columns. The
  // links at the placed blocks are scored one by one and the others from the index, when
  // nothing placed before a placed block is left for it to place and each of the other parts
  // keeps the side every link to another part lies on.
  struct Paste {
    int root;  // the node the link places, its block in the base pass at [lo, hi)
    int lo;
    int hi;
    int owner;  // the node of y's block whose link places it, and that link's slot
    int slot;
    uint32_t tick;
    int yTo;            // the first position of y's block placed after that link
    int64_t rowsAt;     // base row count where that link is followed
    int64_t blockRows;  // rows of the base block
    int64_t rows;       // rows the part placed by the link takes
    bool top;           // not inside a block placed later
  };
  struct PasteLink {
    uint32_t tick;
    int target;
    int owner;
    int slot;
  };
  // A part of the trial: placement positions [lo, hi) moved by `shift`; `paste` is the index of
  // the placed block it belongs to, or -1; `bound` the lowest row its nodes may lie in.
  struct Piece {
    int lo;
    int hi;
    Shift shift;
    int paste;
    int64_t bound;
  };
  static constexpr int MAX_PASTES = 4;
  static constexpr size_t MAX_PASTE_LINKS = 16;

  // The first paste whose base block holds placement position r, or -1.
  int PasteHolding(int r) const {
    for (int i = 0; i < pasteCount_; ++i) {
      if (r >= pastes_[i].lo && r < pastes_[i].hi) return i;
    }
    return -1;
  }
  // Whether placement position r lies in the base block of one of the first `count` pastes.
  bool PastedBy(int r, int count) const {
    const int i = PasteHolding(r);
    return i >= 0 && i < count;
  }

  // The change of the score of link u -> v of slot s when v lies in a placed block.
  int64_t PastedLinkChange(int u, int v, int s) const {
    const uint32_t t = slotTick_[s];
    for (int i = 0; i < pasteCount_; ++i) {
      if (pastes_[i].root != v) continue;
      const int row = NestedShift(v).row;
      // The link that places the block now, and the one that placed it before, which finds
      // it placed, its loop done.
      if (s == pastes_[i].slot) return NestedLinkChange(u, v, t, rowAtPlace_[v] + row);
      if (u == parent_[v] && base_.placedTick[v] == t + 1) {
        return NestedLinkChange(u, v, t, base_.row[v] + row);
      }
    }
    return NestedLinkChange(u, v, t);
  }

  bool TryPastes(const SlotStart& at, int a, int b, int e, int64_t rx, int64_t ry, int64_t& score) {
    const Pass& B = base_;
    const int64_t r0 = at.rows;
    std::sort(pasteLinks_.begin(), pasteLinks_.end(),
              [](const PasteLink& l, const PasteLink& m) { return l.tick < m.tick; });
    pasteCount_ = 0;
    int yFrom = b;
    for (const PasteLink& l : pasteLinks_) {
      // A claim that the link finds its node placed when its loop starts holds when a block
      // placed before that loop started holds the node, and fails otherwise.
      const int placedBy = PasteHolding(rank_[l.target]);
      if (placedBy >= 0) {
        if (passive_[l.slot] && pastes_[placedBy].tick >= loopStart_[l.owner]) return false;
        continue;
      }
      const int w = l.target;
      if (pasteCount_ == MAX_PASTES || kind_[w] == KIND_TOWER2 || passive_[l.slot] ||
          ScoredChild(l.slot) != w) {
        return false;
      }
      const SlotStart ownerAt = StartOfSlot(l.owner, l.slot - begin_[l.owner]);
      if (checkBaseRuns_ && ownerAt.tick + 1 != l.tick) ++blockSizeMismatches_;
      const int64_t blockRows = rowsAtEnd_[w] + RowsOf(w) - rowsAtStart_[w];
      if (blockRows < 1) return false;
      const int yTo = PositionAfter(yFrom, l.tick);
      yFrom = yTo;
      pastes_[pasteCount_++] = Paste{w,         rank_[w],     rank_[w] + blockSize_[w],
                                     l.owner,   l.slot,       l.tick,
                                     yTo,       ownerAt.rows, blockRows,
                                     blockRows, true};
    }

    // A placed block must find placed every node of x's block it links to. Such a link ends at
    // a node with more than one link into it.
    auto firstPaste = [&](int r) {
      const int i = PasteHolding(r);
      return i < 0 ? MAX_PASTES : i;
    };
    for (int i = nextShared_[a]; i < b; i = nextShared_[i + 1]) {
      const int placedAt = firstPaste(i);
      const int w = order_[i];
      for (int entry = inSlotBegin_[w]; entry < inSlotBegin_[w + 1]; ++entry) {
        const int ru = rank_[inSlotOwner_[entry]];
        if (ru >= a && ru < b && firstPaste(ru) < placedAt) return false;
      }
    }

    // The parts and how they move. Each placed block gives up the rows of the blocks placed
    // before inside it (its cuts) but one each, and y's slot gains its rows but one.
    Piece pieces[MAX_ZONES];
    int pieceCount = 0;
    auto add = [&](int lo, int hi, Shift shift, int paste, int64_t bound) {
      if (lo < hi) pieces[pieceCount++] = Piece{lo, hi, shift, paste, bound};
    };
    int64_t gained[MAX_PASTES + 1] = {0};
    for (int i = 0; i < pasteCount_; ++i) {
      Paste& p = pastes_[i];
      const NodeInfo& oi = info_[p.owner];
      const int parent = parent_[p.root];
      const NodeInfo& pi = info_[parent];
      const int col =
          (B.col[p.owner] + oi.colShift + oi.colStep) - (B.col[parent] + pi.colShift + pi.colStep);
      int64_t row = p.rowsAt - rx + gained[i] - rowsAtStart_[p.root];
      int from = p.lo;
      // The cuts in position order: the blocks placed before are disjoint or nested.
      while (true) {
        int cut = -1;
        for (int c = 0; c < i; ++c) {
          const Paste& q = pastes_[c];
          if (q.top && q.lo >= from && q.hi <= p.hi && (cut < 0 || q.lo < pastes_[cut].lo)) {
            cut = c;
          }
        }
        if (cut < 0) break;
        Paste& q = pastes_[cut];
        add(from, q.lo, Shift{col, static_cast<int>(row)}, i, 0);
        q.top = false;
        p.rows -= q.blockRows - 1;
        row -= q.blockRows - 1;
        from = q.hi;
      }
      add(from, p.hi, Shift{col, static_cast<int>(row)}, i, 0);
      if (p.rows < 1) return false;
      gained[i + 1] = gained[i] + p.rows - 1;
    }
    const int64_t gainedAll = gained[pasteCount_];
    // What is left of x's block, after all of y's slot; the parts before a cut must lie above
    // the row after the link that now finds the cut's node placed.
    {
      int64_t row = ry + gainedAll;
      int from = a;
      while (true) {
        int cut = -1;
        for (int c = 0; c < pasteCount_; ++c) {
          const Paste& q = pastes_[c];
          if (q.top && q.lo >= from && (cut < 0 || q.lo < pastes_[cut].lo)) cut = c;
        }
        if (cut < 0) break;
        const Paste& q = pastes_[cut];
        add(from, q.lo, Shift{0, static_cast<int>(row)}, -1, rowsAtStart_[q.root] + 1);
        row -= q.blockRows - 1;
        from = q.hi;
      }
      if (checkBaseRuns_ && row != ry) ++blockSizeMismatches_;
      add(from, b, Shift{0, static_cast<int>(row)}, -1, r0 + rx);
    }
    // y's slot, split where its links place the blocks.
    {
      int from = b;
      for (int i = 0; i < pasteCount_; ++i) {
        const int to = pastes_[i].yTo;
        add(from, to, Shift{0, static_cast<int>(gained[i] - rx)}, -1, pastes_[i].rowsAt + 1);
        from = to;
      }
      add(from, e, Shift{0, static_cast<int>(gainedAll - rx)}, -1, r0 + rx + ry);
    }
    zoneCount_ = 0;
    for (int i = 0; i < pieceCount; ++i) {
      zones_[zoneCount_++] = Zone{pieces[i].lo, pieces[i].hi, pieces[i].shift};
    }

    // The parts scored from the index keep the side every link between them lies on, but for
    // the few nodes lying lower than the next part's top: their links to later parts are scored
    // one by one.
    Overflow overflow;
    if (r0 >= rowLimit_) overflow.weight = WEIGHT_OVERFLOW;
    lowInX_.clear();
    lowPieces_.clear();
    for (int i = 0; i < pieceCount; ++i) {
      const Piece& piece = pieces[i];
      if (piece.paste >= 0) continue;
      const int64_t top = rowMax_.Max(piece.lo, piece.hi);
      const int64_t moved = top + piece.shift.row;
      const int64_t bound = std::min<int64_t>(piece.bound, r0 + rx + ry - piece.shift.row);
      if (top > bound) {
        const size_t before = lowInX_.size();
        if (!rowMax_.Above(piece.lo, piece.hi, bound, MAX_LOW_NODES, lowInX_)) {
          return false;
        }
        lowPieces_.insert(lowPieces_.end(), lowInX_.size() - before, i);
      }
      if (r0 < rowLimit_ && std::max(top, moved) > rowLimit_) overflow.linear = false;
    }
    if (!FindLowNodes(a, r0)) return false;

    // Where the shift of the parts scored from the index changes: the links spanning each
    // point change their row distance by the difference.
    int cuts[MAX_ZONES + 1];
    int64_t spans[MAX_ZONES + 1];
    int64_t steps[MAX_ZONES + 1];
    int cutCount = 0;
    int64_t last = 0;
    for (int i = 0; i < pieceCount; ++i) {
      const Piece& piece = pieces[i];
      if (piece.paste >= 0) continue;
      cuts[cutCount] = piece.lo;
      steps[cutCount++] = piece.shift.row - last;
      last = piece.shift.row;
    }
    cuts[cutCount] = e;
    steps[cutCount++] = -last;
    for (int i = 0; i < cutCount; ++i) spans[i] = spansBefore_[cuts[i]];
    int64_t delta = 0;
    auto leaveOut = [&](int p, int c) {
      if (p == 0) return;
      const int rp = rank_[p];
      if (c != p) LeaveOutSpans(rp, rank_[c], cuts, spans, cutCount);
      if (!PastedBy(rp, pasteCount_)) delta -= ParentOverflow(overflow, p, NestedShift(p).row);
    };

    // The placed blocks, node by node.
    for (int z = 0; z < pieceCount; ++z) {
      const Piece& piece = pieces[z];
      if (piece.paste < 0) continue;
      const unsigned width = static_cast<unsigned>(piece.hi - piece.lo);
      const bool beyond = piece.lo < piece.hi && BeyondRowLimit(piece.lo, piece.shift.row);
      for (int i = piece.lo; i < piece.hi; ++i) {
        const int v = order_[i];
        const int64_t term = MovedTerm(v, piece.shift, beyond);
        delta += linksOutOf_[v] * term;
        if (LinkedWithin(v, piece.lo, width)) continue;
        for (int s = begin_[v]; s < begin_[v + 1]; ++s) {
          const int c = out_[s];
          if (c <= 0 || c >= n_) continue;
          const int rc = rank_[c];
          // (Links to nodes of x's block not placed yet were ruled out above.) A link the base
          // pass followed before its node was placed (a side stripper left unplaced) finds it
          // placed if an earlier block placed it.
          if (static_cast<unsigned>(rc - piece.lo) < width) continue;
          if (ScoredChild(s) != c) {
            if (PastedBy(rc, piece.paste)) return false;
            continue;
          }
          delta += PastedLinkChange(v, c, s) - term;
          leaveOut(v, c);
        }
        if (!SharedIn(v)) continue;
        for (int entry = inSlotBegin_[v]; entry < inSlotBegin_[v + 1]; ++entry) {
          const int u = inSlotOwner_[entry];
          if (!B.Placed(u)) continue;
          const int ru = rank_[u];
          if (PastedBy(ru, pasteCount_)) continue;  // scored with u's links
          const int s = inSlot_[entry];
          if (ScoredChild(s) != v) {
            // Followed before v was placed (a side stripper left unplaced): placed now.
            if (ru >= a && ru < e) return false;
            continue;
          }
          delta += PastedLinkChange(u, v, s);
          leaveOut(u, v);
        }
      }
    }
    for (int i = 0; i < cutCount; ++i) delta += WEIGHT_ROW_SHIFT * steps[i] * spans[i];
    for (int i = 0; i < pieceCount; ++i) {
      const Piece& piece = pieces[i];
      if (piece.paste < 0) {
        delta += ZoneOverflow(overflow, piece.lo, piece.hi, piece.shift.row);
      }
    }
    auto moved = [&](int v) {
      const int r = rank_[v];
      return r >= a && r < e && !PastedBy(r, pasteCount_);
    };
    LowNodeLinks(at, moved, overflow, delta);
    // The low nodes' links to the parts scored from the index after theirs and to the rest of
    // the pass: counted by the index as if the later end lay below.
    for (size_t n = 0; n < lowInX_.size(); ++n) {
      const Piece& piece = pieces[lowPieces_[n]];
      const int u = order_[lowInX_[n]];
      const int64_t su = piece.shift.row;
      for (int s = begin_[u]; s < begin_[u + 1]; ++s) {
        const int c = ScoredChild(s);
        if (c < 0 || rank_[c] < piece.hi || PastedBy(rank_[c], pasteCount_)) continue;
        delta += NestedLinkChange(u, c, slotTick_[s]) -
                 WEIGHT_ROW_SHIFT * (NestedShift(c).row - su) - ParentOverflow(overflow, u, su);
      }
      for (int q = inSlotBegin_[u]; q < inSlotBegin_[u + 1]; ++q) {
        const int w = inSlotOwner_[q];
        if (!B.Placed(w) || rank_[w] < piece.hi || PastedBy(rank_[w], pasteCount_)) continue;
        const int s = inSlot_[q];
        if (ScoredChild(s) != u) continue;
        const int64_t sw = NestedShift(w).row;
        delta += NestedLinkChange(w, u, slotTick_[s]) - WEIGHT_ROW_SHIFT * (sw - su) -
                 ParentOverflow(overflow, w, sw);
      }
    }
    score = baseScore_ + delta;
    nestedValid_ = true;
    return true;
  }
  std::vector<PasteLink> pasteLinks_;
  std::vector<int> lowPieces_;  // the piece of each node of lowInX_ in TryPastes
  Paste pastes_[MAX_PASTES] = {};
  int pasteCount_ = 0;

  // The trial TryNested scored last: x's block at positions [a, e), y's block [b1, b2) inside.
  struct Nested {
    int a = 0;
    int b1 = 0;
    int b2 = 0;
    int e = 0;
    int64_t rowsY = 0;  // rows y's block takes: x's block before y moves down by them
    int64_t rowY = 0;   // rows y's block moves by
    int colY = 0;       // columns y's block moves by
  };
  Nested nested_;
  bool nestedValid_ = false;       // the last trial was scored by TryNested or TryBackLink
  SlotStart movedAt_{0, 0, 0, 0};  // where that trial's slots start
  static constexpr int MAX_ZONES = 20;
  Zone zones_[MAX_ZONES] = {};
  int zoneCount_ = 0;
  // Positions lying lower than the rest of their part: of x's block before y (TryNested,
  // TryBackLink), or of any part scored from the index (TryPastes, with lowPieces_).
  std::vector<int> lowInX_;

  // The change of the score of link u -> w followed at tick t after the replayed slots (ending
  // at `end`), as in ShiftedRest.
  int64_t ShiftedLinkChange(int u, int w, uint32_t t, uint32_t end) const {
    const Pass& B = base_;
    const int d = static_cast<int>(replayShift_);
    // Column and row of v before and after the shift.
    struct Spot {
      int col;
      int row;
      int newCol;
      int newRow;
    };
    auto spotOf = [&](int v) {
      if (tnode_[v].mark == tepoch_) return Spot{B.col[v], B.row[v], tnode_[v].col, tnode_[v].row};
      // Placed by this link, or by an open loop of a single outlet: the row before the node
      // follows its child down.
      const bool early =
          B.placedTick[v] == t + 1 || (NumOuts(v) == 1 && B.placedTick[v] < t && loopEnd_[v] >= t);
      const int r = early ? rowAtPlace_[v] : B.row[v];
      return Spot{B.col[v], r, B.col[v], B.placedTick[v] > end ? r + d : r};
    };
    const Spot p = spotOf(u);
    const Spot c = spotOf(w);
    if (p.col == p.newCol && p.row == p.newRow && c.col == c.newCol) {
      // Only the child's row moved: only the row distance changes.
      if (u == 0) return 0;
      return WEIGHT_ROW_SHIFT * (std::llabs(static_cast<int64_t>(c.newRow) - p.row) -
                                 std::llabs(static_cast<int64_t>(c.row) - p.row));
    }
    return LinkScore(p.newCol, p.newRow, u == 0, c.newCol, c.newRow) -
           LinkScore(p.col, p.row, u == 0, c.col, c.row);
  }

  // Trials that exchange two blocks. When neither of the two swapped outlets reaches what the
  // other places, the trial places the same nodes at the same columns: the block of the first
  // outlet moves down by the rows of the second and the block of the second moves up by the
  // rows of the first; nothing else moves. Only the links into, out of and between the two
  // blocks change, and from the index: the overflow of each parent in a block changes by the
  // block's shift, and the row distance of each link between a block and the rest by the
  // block's shift, with the sign given by the side the other end lies on.

  // One slot of node j's loop in the base pass: the placement positions [lo, hi) of the nodes
  // it places, and the rows and ticks it takes.
  struct SlotBlock {
    int lo = 0;
    int hi = 0;
    int64_t rows = 0;
    uint32_t ticks = 0;
    bool skipped = false;  // a side stripper left unplaced
  };

  // The checking search compares the position a slot start carries with a search of the
  // placement order (placement positions follow ticks, and j's loop places nothing before it
  // starts).
  void CheckPosition(int j, const SlotStart& at) const {
    if (checkBaseRuns_ && at.pos != PositionAfter(rank_[j] + 1, at.tick)) ++blockSizeMismatches_;
  }

  // The first placement position from `from` on whose node is placed after tick `tick`.
  // The answer usually lies close to `from` (the end of a small block), so the search gallops
  // out from there before it halves.
  int PositionAfter(int from, uint32_t tick) const {
    const int m = static_cast<int>(order_.size());
    auto before = [&](int v) { return base_.placedTick[v] <= tick; };
    int lo = from;
    int step = 1;
    while (lo < m && before(order_[lo])) {
      const int next = lo + step;
      if (next >= m || !before(order_[next])) {
        return static_cast<int>(std::partition_point(order_.begin() + lo + 1,
                                                     order_.begin() + std::min(next, m), before) -
                                order_.begin());
      }
      lo = next;
      step *= 2;
    }
    return lo;
  }

  // The slot of node j whose link to c is followed at tick `tick`, starting at `rows` rows and
  // position `pos`. Returns false for what the exchange does not cover.
  bool BlockOf(int j, int c, uint32_t tick, int64_t rows, int pos, SlotBlock& block) const {
    const Pass& B = base_;
    block = SlotBlock{pos, pos, 0, 1, false};
    if (c == 0) {
      block.rows = 1;
      return true;
    }
    if (B.Placed(c) && B.placedTick[c] == tick + 1) {
      if (parent_[c] != j || rank_[c] != pos) return false;
      // The nodes placed in c's loop follow c in placement order.
      block.hi = pos + blockSize_[c];
      if (checkBaseRuns_ && block.hi != PositionAfter(pos, loopEnd_[c])) ++blockSizeMismatches_;
      block.rows = rowsAtEnd_[c] + RowsOf(c) - rows;
      block.ticks = loopEnd_[c] - tick + 1;
      return true;
    }
    if (B.Placed(c) && B.placedTick[c] < tick) {
      block.rows = 1;
      return true;
    }
    if (kind_[j] == KIND_TOWER1 || kind_[c] != KIND_TOWER2) return false;
    block.skipped = true;
    return true;
  }

  // Whether a link joins the block placed at positions [lo, hi) and a node placed at
  // [otherLo, otherHi).
  bool Linked(int lo, int hi, int otherLo, int otherHi) const {
    // Nodes no pass places have rank -1, outside every range of positions.
    const unsigned width = static_cast<unsigned>(otherHi - otherLo);
    for (int i = lo; i < hi; ++i) {
      const int v = order_[i];
      if (inner_[v]) continue;
      for (int q = adjBegin_[v]; q < adjBegin_[v + 1]; ++q) {
        if (static_cast<unsigned>(rank_[adj_[q]] - otherLo) < width) return true;
      }
    }
    return false;
  }

  // The trial that swapped slots k and k + 1 of node j, if it exchanges two blocks and the
  // index can score it; `at` is where the base pass stands when the slots start.
  bool TryExchange(int j, int k, const SlotStart& at, int64_t& score) {
    const Pass& B = base_;
    linked_.valid = false;
    const int sy = begin_[j] + k;  // y now first; the base pass followed x first
    const int sx = sy + 1;
    const int x = out_[sx];
    const int y = out_[sy];
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(n_) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(n_)) {
      return false;
    }
    if (!indexValid_) BuildIndex();
    // The first position placed after the slots start, where x's block begins.
    const int a = at.pos;
    CheckPosition(j, at);
    SlotBlock bx;
    SlotBlock by;
    if (!BlockOf(j, x, at.tick + 1, at.rows, a, bx)) return false;
    const uint32_t yTick = at.tick + 1 + bx.ticks;
    if (!BlockOf(j, y, yTick, at.rows + bx.rows, bx.hi, by)) return false;
    // y reached by x's block, or x (left unplaced) placed by y's block: they interact.
    if (B.Placed(y) && B.placedTick[y] > at.tick && B.placedTick[y] < yTick) return false;
    if (bx.skipped && B.Placed(x) && B.placedTick[x] > yTick &&
        B.placedTick[x] < yTick + by.ticks) {
      return false;
    }
    const int b = bx.hi;
    const int e = by.hi;
    const int64_t r0 = at.rows;
    const int64_t rx = bx.rows;
    const int64_t ry = by.rows;
    // Every link leaving a block keeps the side it leaves on, but for the few nodes of a block
    // lying lower than its last row, scored one by one.
    const int maxX = a < b ? rowMax_.Max(a, b) : INT_MIN;
    const int maxY = b < e ? rowMax_.Max(b, e) : INT_MIN;
    const bool low = maxX > r0 + rx || maxY > r0 + rx + ry;
    if (low && !FindLowInBlocks(a, b, e, r0 + rx, r0 + rx + ry)) return false;
    if (b > a && e > b) {
      const bool xSmaller = b - a <= e - b;
      if (xSmaller ? Linked(a, b, b, e) : Linked(b, e, a, b)) {
        linked_ = LinkedBlocks{true, a, b, e, rx, ry};
        return false;
      }
    }
    if (!FindLowNodes(a, r0)) return false;

    // The overflow of each parent in a block changes with the block's shift: by the whole
    // shift when the block lies beyond the row limit, else node by node.
    int64_t delta = 0;
    if (r0 >= rowLimit_) {
      delta = WEIGHT_OVERFLOW *
              (ry * (linksBefore_[b] - linksBefore_[a]) - rx * (linksBefore_[e] - linksBefore_[b]));
    } else if (r0 + rx + ry > rowLimit_ || (low && (maxX + ry > rowLimit_ || maxY > rowLimit_))) {
      // (Otherwise every parent in either block lies within the limit before and after.)
      ++nearLimitTrials_;
      for (int i = a; i < b; ++i) delta += linksOutOf_[order_[i]] * OverflowChange(order_[i], ry);
      for (int i = b; i < e; ++i) delta += linksOutOf_[order_[i]] * OverflowChange(order_[i], -rx);
    }
    auto cross = [&](int t) { return spansBefore_[t]; };
    delta += WEIGHT_ROW_SHIFT * (ry * (cross(a) - cross(b)) - rx * (cross(b) - cross(e)));
    // Nodes placed before the blocks but lower than their top: their links into the blocks
    // were counted as if they lay above.
    exchange_ = Exchange{true, j, k, a, b, e, rx, ry, bx.ticks, by.ticks};
    for (int position : offenders_) {
      const int u = order_[position];
      if (u == 0 || OpenAbove(u, at)) continue;
      for (int s = begin_[u]; s < begin_[u + 1]; ++s) {
        const int c = ScoredChild(s);
        if (c < 0 || rank_[c] < a || rank_[c] >= e) continue;
        delta +=
            ExchangeLinkChange(u, c, slotTick_[s]) - WEIGHT_ROW_SHIFT * (rank_[c] < b ? ry : -rx);
      }
      for (int q = inSlotBegin_[u]; q < inSlotBegin_[u + 1]; ++q) {
        const int w = inSlotOwner_[q];
        if (!B.Placed(w) || rank_[w] < a || rank_[w] >= e) continue;
        const int s = inSlot_[q];
        if (ScoredChild(s) != u) continue;
        // The parent moved with its block: its overflow change is counted above too.
        const int64_t shift = rank_[w] < b ? ry : -rx;
        delta += ExchangeLinkChange(w, u, slotTick_[s]) - OverflowChange(w, shift) -
                 WEIGHT_ROW_SHIFT * shift;
      }
    }
    if (low) delta += LowInBlocksChange();
    score = baseScore_ + delta;
    return true;
  }

  // The change of the score of link p -> c, followed at tick t of the base pass, when the
  // blocks of exchange_ trade places; p lies before the blocks or c does.
  int64_t ExchangeLinkChange(int p, int c, uint32_t t) const {
    const Pass& B = base_;
    auto shiftOf = [&](int v) -> int64_t {
      const int r = rank_[v];
      if (r < exchange_.a || r >= exchange_.e) return 0;
      return r < exchange_.b ? exchange_.ry : -exchange_.rx;
    };
    auto rowAt = [&](int v) {
      const bool early =
          B.placedTick[v] == t + 1 || (NumOuts(v) == 1 && B.placedTick[v] < t && loopEnd_[v] >= t);
      return early ? rowAtPlace_[v] : B.row[v];
    };
    const int rp = rowAt(p);
    const int rc = rowAt(c);
    return LinkScore(B.col[p], static_cast<int>(rp + shiftOf(p)), p == 0, B.col[c],
                     static_cast<int>(rc + shiftOf(c))) -
           LinkScore(B.col[p], rp, p == 0, B.col[c], rc);
  }

  // Collects in lowInBlocks_ the positions of the blocks of an exchange, x's at [a, b) and y's
  // at [b, e), lying lower than rows xEnd and yEnd; false when there are too many to score
  // one by one.
  bool FindLowInBlocks(int a, int b, int e, int64_t xEnd, int64_t yEnd) {
    lowInBlocks_.clear();
    return rowMax_.Above(a, b, xEnd, MAX_LOW_NODES, lowInBlocks_) &&
           rowMax_.Above(b, e, yEnd, MAX_LOW_NODES, lowInBlocks_);
  }

  // What the exchange of exchange_ changes beyond the counts of TryExchange for the links
  // between the nodes of lowInBlocks_ and the nodes placed after the blocks: those were counted
  // as if the block's node lay above the later one.
  int64_t LowInBlocksChange() const {
    const Pass& B = base_;
    const Exchange& x = exchange_;
    int64_t delta = 0;
    for (int position : lowInBlocks_) {
      const int u = order_[position];
      const int64_t shift = position < x.b ? x.ry : -x.rx;
      // The parent's overflow was counted exactly, as for every link out of the blocks.
      const int64_t overflow = OverflowChange(u, shift);
      for (int s = begin_[u]; s < begin_[u + 1]; ++s) {
        const int c = ScoredChild(s);
        if (c < 0 || rank_[c] < x.e) continue;
        delta += ExchangeLinkChange(u, c, slotTick_[s]) - overflow + WEIGHT_ROW_SHIFT * shift;
      }
      for (int q = inSlotBegin_[u]; q < inSlotBegin_[u + 1]; ++q) {
        const int w = inSlotOwner_[q];
        if (!B.Placed(w) || rank_[w] < x.e) continue;
        const int s = inSlot_[q];
        if (ScoredChild(s) != u) continue;
        delta += ExchangeLinkChange(w, u, slotTick_[s]) + WEIGHT_ROW_SHIFT * shift;
      }
    }
    return delta;
  }

  // Makes the kept exchange the base pass.
  void CommitExchange(int64_t score) {
    const Exchange& x = exchange_;
    const int a = x.a;
    const int b = x.b;
    const int e = x.e;
    // Every link keeps whether it is scored and on which side of each node its other end
    // lies: a node's counts move with it, only its rows change.
    Pass& B = base_;
    auto move = [&](int v, int64_t rows, int64_t ticks) {
      const int dr = static_cast<int>(rows);
      const uint32_t dt = static_cast<uint32_t>(ticks);
      MoveLinksByRow(v, RowKey(v), std::clamp(rowAtPlace_[v] + dr, 0, std::max(rowKeys_ - 1, 0)));
      B.row[v] += dr;
      rowAtPlace_[v] += dr;
      rowsAtStart_[v] += rows;
      rowsAtEnd_[v] += rows;
      B.placedTick[v] += dt;
      loopStart_[v] += dt;
      loopEnd_[v] += dt;
      for (int s = begin_[v]; s < begin_[v + 1]; ++s) {
        if (out_[s] != LINK_RIGHT_EDGE) slotTick_[s] += dt;
      }
    };
    for (int i = a; i < b; ++i) move(order_[i], x.ry, x.ty);
    for (int i = b; i < e; ++i) move(order_[i], -x.rx, -static_cast<int64_t>(x.tx));
    const int sy = begin_[x.j] + x.k;
    slotTick_[sy] -= x.tx;
    slotTick_[sy + 1] += x.ty;
    std::rotate(order_.begin() + a, order_.begin() + b, order_.begin() + e);
    for (int i = a; i < e; ++i) rank_[order_[i]] = i;
    RefreshShared(a, e);
    std::rotate(spanEnds_.begin() + a, spanEnds_.begin() + b, spanEnds_.begin() + e);
    std::rotate(linksAt_.begin() + a, linksAt_.begin() + b, linksAt_.begin() + e);
    for (int i = a; i < e; ++i) {
      spansBefore_[i + 1] = spansBefore_[i] + spanEnds_[i];
      linksBefore_[i + 1] = linksBefore_[i] + linksAt_[i];
    }
    IndexRows(a, e);
    for (int i = a; i < e; ++i) StaleWithSources(order_[i]);
    ownScore_[x.j] = STALE_SCORE;
    baseScore_ = score;
    exchange_.valid = false;
  }

  struct Exchange {
    bool valid = false;
    int j = 0;
    int k = 0;
    int a = 0;  // positions of x's block [a, b) and y's block [b, e) in the base pass
    int b = 0;
    int e = 0;
    int64_t rx = 0;  // rows and ticks of x's slot and y's slot
    int64_t ry = 0;
    uint32_t tx = 0;
    uint32_t ty = 0;
  };
  Exchange exchange_;
  // Two blocks TryExchange found linked: x's at [a, b), y's at [b, e), and their rows.
  struct LinkedBlocks {
    bool valid = false;
    int a = 0;
    int b = 0;
    int e = 0;
    int64_t rx = 0;
    int64_t ry = 0;
  };
  LinkedBlocks linked_;
  std::vector<int> lowInBlocks_;  // positions of the exchanged blocks lying lower than their end

  // Nodes scored one by one in FastShiftedRest before it gives up.
  static constexpr size_t MAX_LOW_NODES = 32;
  std::vector<int> offenders_;
  bool indexValid_ = false;
  // By placement position: the scored links out of the node, and the ends of link spans
  // (+1 where a span starts, -1 where it ends), with their running sums: linksBefore_[t] and
  // spansBefore_[t] sum positions [0, t), the latter being the number of spans across t.
  std::vector<int64_t> linksAt_;
  std::vector<int64_t> linksBefore_;
  std::vector<int64_t> spanEnds_;
  std::vector<int64_t> spansBefore_;
  RankSums linksByRow_;              // scored links out of each node, by the row they are scored at
  std::vector<int64_t> linksOutOf_;  // per node: its scored links as the index holds them
  std::vector<int> oldKeys_;         // NoteRowKeys' row keys
  int rowKeys_ = 0;
  int64_t overflowFrom_ = 0;  // moved parents from this row on had their overflow counted
  RankMax rowMax_;
  int64_t fastRests_ = 0;
  int64_t lowNodeTrials_ = 0;
  int64_t nearLimitTrials_ = 0;

  bool checkBaseRuns_;  // replay every summed run too (ArrangeFastChecked)
  int n_;
  int columnLimit_;
  int rowLimit_;
  std::vector<int> begin_;
  std::vector<unsigned char> kind_;
  std::vector<int> rowsOf_;  // rows the node itself takes: a Tower1 only, 0 for the others
  std::vector<unsigned char> columnStep_;  // columns from the node to the nodes it places
  std::vector<NodeInfo> info_;
  // By column (from -COLUMN_TERM_SHIFT): the column's slack or overflow as ParentTerm scores it.
  std::vector<int64_t> columnTerm_;
  std::vector<int> out_;
  std::vector<unsigned char> passive_;  // per outlet slot: claimed passive
  bool claimFailed_ = false;
  std::vector<int> inBegin_;
  std::vector<int> inSources_;
  std::vector<int> inSlotBegin_;  // per node: its entries in inSlot_ and inSlotOwner_
  std::vector<int> inSlot_;       // per entry: the slot holding the link now
  std::vector<int> inSlotOwner_;  // per entry: the node the slot belongs to
  std::vector<int> slotEntry_;    // per slot: the entry of its link, -1 for no node
  std::vector<int> entryCursor_;  // ReindexOrder's next entry per node, -1 when unset
  std::vector<int> adjBegin_;
  std::vector<int> adj_;  // per node: the nodes linked with it
  std::vector<std::vector<std::pair<std::vector<int>, int64_t>>> memo_;
  std::vector<int> form_;
  std::vector<Frame> stack_;
  std::vector<RunFrame> runStack_;

  // The base pass and what its recording keeps.
  Pass base_;
  int64_t baseScore_ = 0;
  std::vector<uint32_t> loopStart_;
  std::vector<uint32_t> loopEnd_;
  std::vector<int64_t> rowsAtStart_;
  std::vector<int64_t> rowsAtEnd_;
  std::vector<int> rowAtPlace_;
  std::vector<uint32_t> slotTick_;
  std::vector<int> parent_;  // the node whose loop placed the node
  std::vector<int> order_;   // placed nodes in placement order
  // Per placement position (and one past the last): the first position from there on whose
  // node has more than one link into it, order_.size() when none.
  std::vector<int> nextShared_;
  std::vector<int> rank_;  // index in order_
  // Nodes placed from the start to the end of the node's loop, the node included. Kept
  // exchanges and edge shifts move whole loops, so only a kept replay changes them.
  std::vector<int> blockSize_;
  mutable int64_t blockSizeMismatches_ = 0;  // checking search only
  int64_t linkCountMismatches_ = 0;          // checking search only

  Pass scratch_;

  // Replay of one loop.
  // Per node: where the replay put it; it counts as replayed when its mark equals tepoch_.
  // Padded to 32 bytes, so that a record is one shift away and never spans two cache lines.
  struct alignas(16) TrialNode {
    uint32_t mark = 0;
    uint32_t placedTick = 0;
    int col = 0;
    int row = 0;
    int rowOff = 0;
  };
  std::vector<TrialNode> tnode_;
  uint32_t tepoch_ = 0;
  std::vector<int> replayed_;
  std::vector<uint32_t> tloopEnd_;
  std::vector<int64_t> trowsAtStart_;
  std::vector<int64_t> trowsAtEnd_;
  std::vector<int> trowAtPlace_;
  std::vector<int> tplacedBefore_;  // nodes the replay had placed before the node
  std::vector<int> tblockSize_;
  std::vector<uint32_t> tslotTick_;
  // Per node the score of the events of its loop in the base pass (OwnScore), STALE_SCORE when
  // it is to be computed again.
  std::vector<int64_t> ownScore_;
  std::vector<unsigned char> pairNode_;  // per node: whether KeptPlacedPair may keep a pair
  std::vector<unsigned char> inner_;     // per node: linked within its block only (see above)
  // The last replay, to run it again with its records.
  struct ReplaySpec {
    int j = 0;
    int from = 0;
    int to = 0;
    SlotStart at{0, 0, 0, 0};
    uint32_t limit = 0;
    bool recorded = false;
  };
  ReplaySpec replay_;
  int64_t replayShift_ = 0;    // rows the replayed slots used more than in the base pass
  bool scoreIsBound_ = false;  // the last trial's score is a lower bound above the kept pass's
  bool allowBound_ = true;     // off while a trial is scored again exactly
  int replayFrom_ = 0;         // slots of the last replay
  int replayTo_ = 0;
  std::vector<int> tparent_;
  // The start of the latest slot reached in the current sweep over one node's order.
  struct SweepStart {
    uint64_t sweep = 0;
    int j = -1;
    int k = 0;
    SlotStart at;
  };
  uint64_t sweep_ = 0;
  SweepStart sweepStart_;
  int64_t steppedStarts_ = 0;
};

}  // namespace

void ArrangeFast(BlockGList& list, SearchStats* stats) {
  SearchStats st;
  FastArranger arranger(list, false);
  arranger.Search(st);
  arranger.Store(list);
  if (stats != nullptr) *stats = st;
}

void ArrangeFastChecked(BlockGList& list, SearchStats* stats) {
  SearchStats st;
  FastArranger arranger(list, true);
  arranger.Search(st);
  arranger.Store(list);
  if (stats != nullptr) *stats = st;
}

}  // namespace layout::detail
