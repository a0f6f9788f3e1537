#include "layout/detail/ArrangeSearch.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "layout/BlockG.h"
#include "layout/BlockGList.h"
#include "layout/LayoutConstants.h"
#include "layout/detail/EvalMath.h"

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
// slots, once in the base order and once swapped; the difference of the two runs is the local
// change. The base run of a slot is kept until the base pass or an order changes, so the
// trials of a sweep that share a slot run it once. After the two slots the pass goes on as
// before: when they end on the same row count, only the links that later reach into the
// replayed nodes change; otherwise every node placed later moves down by the difference, and
// the links followed after the two slots are scored again with those rows. The arrangement
// kept so far is recorded (the base pass); a kept replay of the first kind updates that
// record in place, other kept trials record a new base pass, and a trial the replay cannot
// settle gets a whole pass.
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
  explicit FastArranger(const BlockGList& list)
      : n_(list.numNodes), columnLimit_(list.columnLimit), rowLimit_(list.rowLimit) {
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

    base_.Resize(n_);
    scratch_.Resize(n_);
    loopStart_.assign(n_, 0);
    loopEnd_.assign(n_, 0);
    rowsAtStart_.assign(n_, 0);
    rowsAtEnd_.assign(n_, 0);
    rowAtPlace_.assign(n_, 0);
    tcol_.assign(n_, 0);
    trow_.assign(n_, 0);
    trowOff_.assign(n_, 0);
    tmark_.assign(n_, 0);
    tplacedTick_.assign(n_, 0);
    tloopEnd_.assign(n_, 0);
    trowsAtStart_.assign(n_, 0);
    trowsAtEnd_.assign(n_, 0);
    trowAtPlace_.assign(n_, 0);
    tparent_.assign(n_, 0);
    parent_.assign(n_, 0);
    rank_.assign(n_, 0);
    tslotTick_.assign(begin_[n_], 0);
    slotMemo_.assign(begin_[n_], SlotMemo{});
    stack_.resize(static_cast<size_t>(n_) + 1);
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
      const int seen = history.Find(snapshot);
      if (seen >= 0) {
        const int period = history.Size() - seen;
        for (int r = 0; r < remaining; ++r) {
          for (int slot : history.Kept(seen + r % period)) SwapSlots(slot);
          st.trials += history.Trials(seen + r % period);
        }
        st.cyclePeriod = period;
        break;
      }
      history.Add(snapshot);

      const int64_t bestBefore = best;
      claimFailed_ = false;
      bool keptWalked = false;
      kept.clear();
      ClearMemo(active);
      int64_t trials = 0;
      for (int j : active) {
        const int b = begin_[j];
        const int n = begin_[j + 1] - b;
        bool improved = true;
        while (improved) {
          improved = false;
          for (int k = 0; k + 1 < n; ++k) {
            ++trials;
            const int slot = b + k;
            const Trial kind = Classify(&out_[b], &passive_[b], k);
            if (kind == Trial::kUnchanged) continue;
            SwapSlots(slot);
            if (kind == Trial::kSameWalk) {
              ++baseVersion_;
              kept.push_back(slot);
              continue;
            }
            bool replayed = false;
            const int64_t s = Evaluate(j, k, st, &replayed);
            Remember(j, s);
            if (s > best) {
              SwapSlots(slot);
            } else {
              kept.push_back(slot);
              keptWalked = true;
              if (replayed && replayShift_ == 0) {
                CommitReplay(j, replayFrom_, replayTo_, s);
              } else {
                Rebase(st);
              }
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
    }
    Rebase(st);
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

    int Find(const std::vector<int>& state) const {
      const uint64_t h = Hash(state);
      for (size_t m = 0; m < hashes_.size(); ++m) {
        if (hashes_[m] == h &&
            std::equal(state.begin(), state.end(), states_.begin() + stateBegin_[m],
                       states_.begin() + stateBegin_[m + 1])) {
          return static_cast<int>(m);
        }
      }
      return -1;
    }

    void Add(const std::vector<int>& state) {
      if (states_.size() + keptSlots_.size() + state.size() > HISTORY_BUDGET) Clear();
      pending_ = state;
    }

    void Close(const std::vector<int>& kept, int64_t trials) {
      hashes_.push_back(Hash(pending_));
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
    static uint64_t Hash(const std::vector<int>& values) {
      uint64_t h = 1469598103934665603ull;
      for (int x : values) {
        h ^= static_cast<uint32_t>(x);
        h *= 1099511628211ull;
      }
      return h;
    }

    std::vector<uint64_t> hashes_;
    std::vector<int> states_;
    std::vector<size_t> stateBegin_{0};
    std::vector<int> keptSlots_;
    std::vector<size_t> keptBegin_{0};
    std::vector<int64_t> trials_;
    std::vector<int> pending_;
  };

  struct SlotStart {
    uint32_t tick;
    int64_t rows;
    int followed;
  };

  // Outcome of running part of one loop: the tick and row count at its end, and the score of
  // the links it followed.
  struct RunResult {
    uint32_t tick = 0;
    int64_t rows = 0;
    int64_t score = 0;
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

  enum class Trial { kUnchanged, kSameWalk, kWalk };

  int NumOuts(int v) const { return begin_[v + 1] - begin_[v]; }
  bool Counted(int c) const { return c == LINK_RIGHT_EDGE || (c > 0 && c < n_); }
  int RowsOf(int v) const { return kind_[v] == KIND_TOWER1 ? std::max(NumOuts(v) / 2, 2) : 0; }
  int ChildColumn(int v, int column) const {
    return kind_[v] == KIND_TOWER1 ? column + 3 : column + 1;
  }

  // What swapping entries k and k + 1 of one node's order does to the pass. The right edge
  // opens a row only as the first link the loop follows; after any counted link it does
  // nothing, so it may trade places with anything.
  Trial Classify(const int* values, const unsigned char* passive, int k) const {
    // Passive pairs first, equal or not: the decisions of a cycle then depend on the
    // canonical orders only.
    if (passive[k] && passive[k + 1]) return Trial::kSameWalk;
    const int a = values[k];
    const int b = values[k + 1];
    if (a == b) return Trial::kUnchanged;
    if (a == LINK_RIGHT_EDGE || b == LINK_RIGHT_EDGE) {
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
            s = EvaluateWhole(j, haveOriginal ? &original : nullptr, st);
            std::copy(base.begin(), base.end(), out_.begin() + b);
            std::copy(basePassive.begin(), basePassive.end(), passive_.begin() + b);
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
  }

  void Canonical(const std::vector<int>& nodes, std::vector<int>& into) const {
    into.clear();
    for (int v : nodes) {
      for (int i = begin_[v]; i < begin_[v + 1]; ++i) {
        into.push_back(passive_[i] ? PASSIVE_SLOT : out_[i]);
      }
    }
  }

  void FailClaim(int slot) {
    passive_[slot] = 0;
    claimFailed_ = true;
  }

  // The score a pass adds for the link p -> c, from the positions the pass sees at that time.
  int64_t LinkScore(int pCol, int pRow, bool pIsLeftEdge, int cCol, int cRow) const {
    int64_t score = WEIGHT_COLUMN_SHIFT * std::llabs(static_cast<int64_t>(cCol) - pCol);
    if (pIsLeftEdge) return score;
    score += WEIGHT_ROW_SHIFT * std::llabs(static_cast<int64_t>(cRow) - pRow);
    const int64_t e = static_cast<int64_t>(pCol) - columnLimit_;
    score += e > 0 ? WEIGHT_OVERFLOW * e : WEIGHT_SLACK * -e;
    const int64_t f = static_cast<int64_t>(pRow) - rowLimit_;
    if (f > 0) score += WEIGHT_OVERFLOW * f;
    return score;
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
    ++baseVersion_;
    baseScore_ = Walk(base_, true);
    ++st.layouts;
    ++st.rebases;
  }

  // The score of the pass with node j's current order, every other order as in the base pass.
  // After a replay, CommitReplay can make that pass the base.
  int64_t Evaluate(int j, int k, SearchStats& st, bool* replayed = nullptr) {
    int64_t s = 0;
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
    auto copySlots = [&](int lo, int hi) {
      for (int s = lo; s < hi; ++s) {
        if (out_[s] != LINK_RIGHT_EDGE) slotTick_[s] = tslotTick_[s];
      }
    };
    if (!replayed_.empty()) {
      int at = static_cast<int>(order_.size());
      for (int c : replayed_) at = std::min(at, rank_[c]);
      for (int c : replayed_) {
        rank_[c] = at;
        order_[at++] = c;
      }
    }
    for (int c : replayed_) {
      parent_[c] = tparent_[c];
      base_.col[c] = tcol_[c];
      base_.row[c] = trow_[c];
      base_.rowOff[c] = trowOff_[c];
      base_.placedTick[c] = tplacedTick_[c];
      loopStart_[c] = tplacedTick_[c];
      loopEnd_[c] = tloopEnd_[c];
      rowsAtStart_[c] = trowsAtStart_[c];
      rowsAtEnd_[c] = trowsAtEnd_[c];
      rowAtPlace_[c] = trowAtPlace_[c];
      copySlots(begin_[c], begin_[c + 1]);
    }
    copySlots(begin_[j] + from, begin_[j] + to);
    baseScore_ = score;
    ++baseVersion_;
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
    auto replayed = [&](int v) { return tmark_[v] == tepoch_; };
    auto later = [&](int v) { return B.placedTick[v] > end; };
    // Row of v while an event at tick t happens: a single-outlet node whose loop is open has
    // not yet followed its outlet down.
    auto rowAt = [&](int v, uint32_t t, bool shifted) {
      if (replayed(v)) return shifted ? trow_[v] : B.row[v];
      const bool open = NumOuts(v) == 1 && B.placedTick[v] < t && loopEnd_[v] >= t;
      const int r = open ? rowAtPlace_[v] : B.row[v];
      return shifted && later(v) ? r + d : r;
    };
    auto colOf = [&](int v, bool shifted) { return shifted && replayed(v) ? tcol_[v] : B.col[v]; };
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
    const Pass& B = base_;
    SlotStart at{loopStart_[j], rowsAtStart_[j], 0};
    for (int s = begin_[j]; s < begin_[j] + k; ++s) {
      const int c = out_[s];
      if (c == LINK_RIGHT_EDGE) {
        if (++at.followed == 1) ++at.rows;
        continue;
      }
      ++at.tick;
      if (c < 0 || c >= n_) continue;
      if (c != 0) ++at.followed;
      if (!B.Placed(c)) continue;
      if (B.placedTick[c] < at.tick) {
        ++at.rows;
      } else if (B.placedTick[c] == at.tick + 1 && parent_[c] == j) {
        at.tick = loopEnd_[c];
        at.rows = rowsAtEnd_[c] + RowsOf(c);
      }
    }
    return at;
  }

  // Runs slots [from, to) of node j's loop with the current orders from `at`, against the base
  // pass for everything placed before. The nodes it places are marked in the t arrays. Returns
  // false when it would place a node that the base pass placed after tick `limit` or not at all.
  // Only a recording run keeps what CommitReplay needs.
  template <bool kRecord>
  bool RunRange(int j, int from, int to, const SlotStart& at, uint32_t limit, RunResult& r) {
    const Pass& B = base_;
    if (++tepoch_ == 0) {
      std::fill(tmark_.begin(), tmark_.end(), 0u);
      tepoch_ = 1;
    }
    const uint32_t start = at.tick;
    uint32_t tick = start;
    int64_t rows = at.rows;
    int64_t acc = 0;
    if (kRecord) replayed_.clear();

    auto inReplay = [&](int v) { return tmark_[v] == tepoch_; };
    auto colOf = [&](int v) { return inReplay(v) ? tcol_[v] : B.col[v]; };
    auto rowOf = [&](int v) { return inReplay(v) ? trow_[v] : RowDuring(v, start); };
    auto rowOffOf = [&](int v) { return inReplay(v) ? trowOff_[v] : RowOffDuring(v, start); };

    int sp = 0;
    const int jColumn = B.col[j] + (kind_[j] == KIND_PUMPAROUND ? 1 : 0);
    stack_[sp++] = Frame{j,           begin_[j] + from,        begin_[j] + to, NumOuts(j),
                         at.followed, ChildColumn(j, jColumn), RowsOf(j),      loopStart_[j]};
    while (true) {
      Frame& f = stack_[sp - 1];
      if (f.next == f.end) {
        if (sp == 1) break;
        if (kRecord) {
          tloopEnd_[f.v] = tick;
          trowsAtEnd_[f.v] = rows;
        }
        rows += f.h;
        const int done = f.v;
        --sp;
        if (stack_[sp - 1].n == 1) {
          const int offset = trowOff_[done];
          trow_[stack_[sp - 1].v] += offset;
          trowOff_[stack_[sp - 1].v] += offset;
        }
        continue;
      }
      const int slot = f.next++;
      const int c = out_[slot];
      if (c == LINK_RIGHT_EDGE) {
        if (++f.followed == 1) ++rows;
        continue;
      }
      ++tick;
      if (kRecord) tslotTick_[slot] = tick;
      if (c < 0 || c >= n_) continue;
      if (c != 0) ++f.followed;
      const bool replayedBefore = inReplay(c);
      if (replayedBefore || (B.Placed(c) && B.placedTick[c] <= start)) {
        const uint32_t placedAt = replayedBefore ? tplacedTick_[c] : B.placedTick[c];
        if (passive_[slot] && placedAt > f.loopStart) FailClaim(slot);
        ++rows;
        if (c != 0) acc += LinkScore(colOf(f.v), rowOf(f.v), f.v == 0, colOf(c), rowOf(c));
        if (f.n == 1) {
          const int offset = rowOffOf(c);
          trow_[f.v] += offset;
          trowOff_[f.v] += offset;
        }
        continue;
      }
      if (passive_[slot]) FailClaim(slot);
      if (kind_[f.v] != KIND_TOWER1 && kind_[c] == KIND_TOWER2) continue;
      if (!B.Placed(c) || B.placedTick[c] > limit) return false;
      const int column = f.childColumn;
      const int parent = f.v;
      const int h = RowsOf(c);
      trow_[c] = static_cast<int>(rows) + (h > 0 ? h - 1 : 0);
      trowOff_[c] = h > 0 ? h - 1 : 0;
      tcol_[c] = kind_[c] == KIND_PUMPAROUND ? column - 1 : column;
      tmark_[c] = tepoch_;
      tplacedTick_[c] = ++tick;
      acc += LinkScore(colOf(parent), rowOf(parent), parent == 0, tcol_[c], trow_[c]);
      if (kRecord) {
        replayed_.push_back(c);
        trowAtPlace_[c] = trow_[c];
        tparent_[c] = parent;
        trowsAtStart_[c] = rows;
      }
      stack_[sp++] =
          Frame{c, begin_[c], begin_[c + 1], NumOuts(c), 0, ChildColumn(c, column), h, tick};
    }
    r.tick = tick;
    r.rows = rows;
    r.score = acc;
    return true;
  }

  // Settles the trial whose order differs from the base pass only inside slots [from, to) of
  // node j's loop; `original` is the run of those slots in the base pass. Returns false when
  // the result cannot be settled this way.
  bool SettleRange(int j, int from, int to, const SlotStart& at, const RunResult& original,
                   int64_t& score) {
    const Pass& B = base_;
    RunResult trial;
    if (!RunRange<true>(j, from, to, at, original.tick, trial)) return false;
    if (trial.tick != original.tick) return false;
    const uint32_t end = original.tick;
    replayShift_ = trial.rows - original.rows;
    const int64_t local = trial.score - original.score;
    auto inReplay = [&](int v) { return tmark_[v] == tepoch_; };
    if (replayShift_ != 0) {
      // A changed row offset would move single-outlet nodes that reach a replayed node later.
      for (int w : replayed_) {
        if (trowOff_[w] != B.rowOff[w]) return false;
      }
      score = baseScore_ + local + ShiftedRest(j, end);
      return true;
    }

    // Links followed after the replayed slots into the replayed nodes: only their shifts
    // change.
    int64_t delta = local;
    for (int w : replayed_) {
      for (int i = inBegin_[w]; i < inBegin_[w + 1]; ++i) {
        const int u = inSources_[i];
        if (inReplay(u) || !B.Placed(u)) continue;
        const bool single = NumOuts(u) == 1;
        const int uRow = single ? rowAtPlace_[u] : B.row[u];
        for (int s = begin_[u]; s < begin_[u + 1]; ++s) {
          if (out_[s] != w || slotTick_[s] <= end) continue;
          if (single && trowOff_[w] != B.rowOff[w]) return false;
          delta += LinkScore(B.col[u], uRow, u == 0, tcol_[w], trow_[w]) -
                   LinkScore(B.col[u], uRow, u == 0, B.col[w], B.row[w]);
        }
      }
    }
    score = baseScore_ + delta;
    return true;
  }

  // The trial that swapped slots k and k + 1 of node j's order, against the base pass.
  bool ReplayPair(int j, int k, int64_t& score, SearchStats& st) {
    if (!base_.Placed(j)) return false;
    const int b = begin_[j];
    const SlotStart at = StartOfSlot(j, k);
    // The base pass ran these two slots in the other order.
    std::swap(out_[b + k], out_[b + k + 1]);
    std::swap(passive_[b + k], passive_[b + k + 1]);
    RunResult first;
    RunResult second;
    bool ok = BaseSlot(j, k, at, first, st);
    if (ok) {
      const SlotStart mid{first.tick, first.rows, at.followed + (Counted(out_[b + k]) ? 1 : 0)};
      ok = BaseSlot(j, k + 1, mid, second, st);
    }
    std::swap(out_[b + k], out_[b + k + 1]);
    std::swap(passive_[b + k], passive_[b + k + 1]);
    if (!ok) return false;
    const RunResult original{second.tick, second.rows, first.score + second.score};
    replayFrom_ = k;
    replayTo_ = k + 2;
    return SettleRange(j, k, k + 2, at, original, score);
  }

  // Slot k of node j's loop as the base pass runs it from `at`. The outcome is kept until the
  // base pass or an order changes: consecutive trials of a sweep share one slot.
  bool BaseSlot(int j, int k, const SlotStart& at, RunResult& r, SearchStats& st) {
    const int s = begin_[j] + k;
    SlotMemo& m = slotMemo_[s];
    if (m.version == baseVersion_ && m.tick == at.tick && m.rows == at.rows) {
      ++st.reusedSlotRuns;
      r = m.result;
      return true;
    }
    if (!RunRange<false>(j, k, k + 1, at, UINT32_MAX, r)) return false;
    m.version = baseVersion_;
    m.tick = at.tick;
    m.rows = at.rows;
    m.result = r;
    return true;
  }

  // The trial of a whole order of node j's loop; `original` is the run of the loop in the base
  // pass (BaseLoop).
  bool ReplayWholeLoop(int j, const RunResult& original, int64_t& score) {
    if (!base_.Placed(j)) return false;
    replayFrom_ = 0;
    replayTo_ = NumOuts(j);
    const SlotStart at{loopStart_[j], rowsAtStart_[j], 0};
    return SettleRange(j, 0, NumOuts(j), at, original, score);
  }

  bool BaseLoop(int j, RunResult& original) {
    if (!base_.Placed(j)) return false;
    const SlotStart at{loopStart_[j], rowsAtStart_[j], 0};
    return RunRange<false>(j, 0, NumOuts(j), at, UINT32_MAX, original);
  }

  int n_;
  int columnLimit_;
  int rowLimit_;
  std::vector<int> begin_;
  std::vector<unsigned char> kind_;
  std::vector<int> out_;
  std::vector<unsigned char> passive_;  // per outlet slot: claimed passive
  bool claimFailed_ = false;
  std::vector<int> inBegin_;
  std::vector<int> inSources_;
  std::vector<std::vector<std::pair<std::vector<int>, int64_t>>> memo_;
  std::vector<int> form_;
  std::vector<Frame> stack_;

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
  std::vector<int> rank_;    // index in order_

  Pass scratch_;

  // Replay of one loop.
  std::vector<int> tcol_;
  std::vector<int> trow_;
  std::vector<int> trowOff_;
  std::vector<uint32_t> tmark_;
  std::vector<uint32_t> tplacedTick_;
  uint32_t tepoch_ = 0;
  std::vector<int> replayed_;
  std::vector<uint32_t> tloopEnd_;
  std::vector<int64_t> trowsAtStart_;
  std::vector<int64_t> trowsAtEnd_;
  std::vector<int> trowAtPlace_;
  std::vector<uint32_t> tslotTick_;
  struct SlotMemo {
    uint64_t version = 0;
    uint32_t tick = 0;
    int64_t rows = 0;
    RunResult result;
  };
  std::vector<SlotMemo> slotMemo_;
  uint64_t baseVersion_ = 1;  // changes whenever the base pass or an order changes
  int64_t replayShift_ = 0;   // rows the replayed slots used more than in the base pass
  int replayFrom_ = 0;        // slots of the last replay
  int replayTo_ = 0;
  std::vector<int> tparent_;
};

}  // namespace

void ArrangeFast(BlockGList& list, SearchStats* stats) {
  SearchStats st;
  FastArranger arranger(list);
  arranger.Search(st);
  arranger.Store(list);
  if (stats != nullptr) *stats = st;
}

}  // namespace layout::detail
