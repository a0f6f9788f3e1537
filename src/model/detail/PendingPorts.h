#pragma once
#include <unordered_set>

class Port;

namespace blockflow::detail {

// Ports made for stream ends that no PortList has taken yet. The stream list that made them
// keeps them here and deletes the ones still left when it goes; PortList::additem takes a port
// out (the PortList owns it from then on), and a port deleted by anyone else takes itself out.
class PendingPorts {
 public:
  PendingPorts() = default;
  PendingPorts(const PendingPorts&) = delete;
  PendingPorts& operator=(const PendingPorts&) = delete;
  ~PendingPorts();

  void Adopt(Port* port);
  void Release(Port* port);
  int Size() const;

 private:
  std::unordered_set<Port*> ports_;
};

}  // namespace blockflow::detail
