#pragma once
#include <memory>

#include "BlockflowExport.h"

class Port;
class PortList;

namespace blockflow::detail {
class PendingPorts;
}

// One end of a stream where it touches a block: its role (port code), the face of the block it
// sits on and its offset from the block's centre.
//
// Ownership: a port placed on a block belongs to that block's PortList. A port that a stream
// list made for a stream end belongs to that stream list until PortList::additem takes it; the
// ports that never reach a block (for instance the second end of a self-loop) are deleted with
// the stream list. Neither is visible in the public fields.
class BLOCKFLOW_API Port {
 public:
  // Next identifier, offsets PORT_UNSET, face 0, status PORT_UNSET, port code 0.
  Port();
  // Next identifier, the given offsets and face, status PORT_UNSET, port code 0.
  Port(int dx, int dy, int face);
  // A copy is a plain value: it carries the seven fields and belongs to no list.
  Port(const Port& other);
  Port(Port&& other) noexcept;
  Port& operator=(const Port& other);
  Port& operator=(Port&& other) noexcept;
  ~Port();

  // Drives the process-wide port identifier counter: ID_RESET sets it to 0, ID_NEXT adds 1;
  // any other command just reads it. Returns the counter.
  static int MakeID(int command);

  Port* next;
  int id;
  int dx;
  int dy;
  int portCode;
  int face;
  int status;

 private:
  friend class PortList;
  friend class blockflow::detail::PendingPorts;
  blockflow::detail::PendingPorts* pending_ = nullptr;
};

// The ports of one block, in the order appended. Intrusive: ports chain through their `next`.
// The list owns its ports and deletes at most `count` of them. Copies share the chain; the
// ports are deleted once, by the last of the sharing lists to go.
class BLOCKFLOW_API PortList {
 public:
  PortList();
  PortList(const PortList& other);
  PortList& operator=(const PortList& other);
  ~PortList();

  // Appends `port` at the tail; the caller passes a port whose `next` is null. The list takes
  // the port over from the stream list that made it, if any.
  void additem(Port* port);
  Port* getfirst() { return head; }
  int numlinks() { return count; }

  int count;
  Port* head;
  Port* tail;

 private:
  void Release();
  std::shared_ptr<char> shareToken_;
};
