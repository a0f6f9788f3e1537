/*
 * A singly linked list that owns its links: AddTail appends through a tail pointer without walking
 * the chain, and the destructor frees everything from the head.
 */
#include "hostapi/PointerList.h"

Link::~Link() = default;

std::unique_ptr<Link> Link::Copy() const {
  return std::make_unique<Link>();
}

void Link::DeleteChildren() {}

void* Link::GetBlock() const {
  return nullptr;
}

void* Link::GetData() const {
  return nullptr;
}

PointerLink::PointerLink(Stream* stream) : stream_(stream) {}

PointerLink::~PointerLink() = default;

std::unique_ptr<Link> PointerLink::Copy() const {
  return std::make_unique<PointerLink>(stream_);
}

void* PointerLink::GetData() const {
  return stream_;
}

StreamInfoLink::StreamInfoLink(int startX, int startY, int endX, int endY, const char* name)
    : PointerLink(nullptr),
      startX_(startX),
      startY_(startY),
      endX_(endX),
      endY_(endY),
      name_(name ? name : "") {}

StreamInfoLink::~StreamInfoLink() = default;

std::unique_ptr<Link> StreamInfoLink::Copy() const {
  return std::make_unique<StreamInfoLink>(startX_, startY_, endX_, endY_, name_.c_str());
}

void StreamInfoLink::DeleteChildren() {
  name_.clear();
  // clear() alone may keep the buffer; this asks the string to release it.
  name_.shrink_to_fit();
}

PointerList::~PointerList() {
  Link* link = head_;
  while (link) {
    // Read before the delete, because next is stored in the link being freed.
    Link* following = link->next;
    delete link;
    link = following;
  }
}

// The destructor deletes each link, so pass one allocated with new, held by no other owner and
// added only once.
void PointerList::AddTail(Link* link) {
  if (!link) return;
  link->next = nullptr;
  if (tail_) {
    tail_->next = link;
  } else {
    head_ = link;
  }
  tail_ = link;
  ++count_;
}
