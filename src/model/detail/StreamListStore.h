#pragma once
#include <memory>
#include <vector>

#include "model/detail/PendingPorts.h"

namespace blockflow::detail {

// What the streams of a list (and of its copies) point to and the list releases: name copies,
// ports no block has taken, and every set of boundary arrays handed out (a host may still hold
// an earlier set, so none is released before the list goes).
struct StreamListStore {
  std::vector<std::unique_ptr<char[]>> names;
  PendingPorts ports;
  std::vector<std::unique_ptr<int[]>> boundaryArrays;
};

}  // namespace blockflow::detail
