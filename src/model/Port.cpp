/*
 * Numbers ports from a process-wide counter and settles who deletes them. A port made for a stream
 * end waits in a PendingPorts set until PortList::additem moves it into a block's chain. The
 * port's pending_ pointer and its membership of the set change together, so the set and the chain
 * do not both own it.
 */
#include "model/Port.h"

#include "model/Codes.h"
#include "model/detail/IntrusiveList.h"
#include "model/detail/PendingPorts.h"

namespace {
int g_portCounter = 0;
}

namespace blockflow::detail {

PendingPorts::~PendingPorts() {
  for (Port* port : ports_) {
    // Cleared first, because ~Port would otherwise call Release and erase from the set this loop
    // is walking.
    port->pending_ = nullptr;
    delete port;
  }
}

void PendingPorts::Adopt(Port* port) {
  // A port sits in one set at most, so an earlier holder lets go first.
  if (port->pending_) port->pending_->Release(port);
  port->pending_ = this;
  ports_.insert(port);
}

void PendingPorts::Release(Port* port) {
  ports_.erase(port);
  port->pending_ = nullptr;
}

int PendingPorts::Size() const {
  return static_cast<int>(ports_.size());
}

}  // namespace blockflow::detail

int Port::MakeID(int command) {
  if (command == ID_RESET)
    g_portCounter = 0;
  else if (command == ID_NEXT)
    ++g_portCounter;
  return g_portCounter;
}

Port::Port()
    : next(nullptr),
      id(MakeID(ID_NEXT)),
      dx(PORT_UNSET),
      dy(PORT_UNSET),
      portCode(0),
      face(0),
      status(PORT_UNSET) {}

Port::Port(int dxValue, int dyValue, int faceValue)
    : next(nullptr),
      id(MakeID(ID_NEXT)),
      dx(dxValue),
      dy(dyValue),
      portCode(0),
      face(faceValue),
      status(PORT_UNSET) {}

// pending_ is not copied and starts null, so destroying a copy leaves the original's set alone.
// The identifier is taken over, not drawn from the counter.
Port::Port(const Port& other)
    : next(other.next),
      id(other.id),
      dx(other.dx),
      dy(other.dy),
      portCode(other.portCode),
      face(other.face),
      status(other.status) {}

Port::Port(Port&& other) noexcept : Port(static_cast<const Port&>(other)) {}

// The target keeps its own pending_: assignment changes its values, not its owner.
Port& Port::operator=(const Port& other) {
  next = other.next;
  id = other.id;
  dx = other.dx;
  dy = other.dy;
  portCode = other.portCode;
  face = other.face;
  status = other.status;
  return *this;
}

Port& Port::operator=(Port&& other) noexcept {
  return *this = static_cast<const Port&>(other);
}

Port::~Port() {
  if (pending_) pending_->Release(this);
}

PortList::PortList()
    : count(0), head(nullptr), tail(nullptr), shareToken_(std::make_shared<char>(0)) {}

PortList::PortList(const PortList& other)
    : count(other.count), head(other.head), tail(other.tail), shareToken_(other.shareToken_) {}

PortList& PortList::operator=(const PortList& other) {
  if (shareToken_ != other.shareToken_) {
    Release();
    shareToken_ = other.shareToken_;
  }
  count = other.count;
  head = other.head;
  tail = other.tail;
  return *this;
}

PortList::~PortList() {
  Release();
}

void PortList::Release() {
  if (shareToken_.use_count() == 1) blockflow::detail::DeleteLinked(head, count);
  shareToken_.reset();
}

void PortList::additem(Port* port) {
  // Without this step both the set and the chain would delete the port.
  if (port->pending_) port->pending_->Release(port);
  blockflow::detail::AppendLinked(head, tail, count, port);
}
