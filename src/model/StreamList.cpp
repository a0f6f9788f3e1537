#include "model/StreamList.h"

#include "model/Stream.h"

StreamList::StreamList()
    : count(0),
      head(nullptr),
      tail(nullptr),
      procODB(nullptr),
      blkDigODB(nullptr),
      feedDx(nullptr),
      productDx(nullptr),
      feedDy(nullptr),
      productDy(nullptr) {}

StreamList::~StreamList() {
  // At most `count` streams, even if the chain is longer.
  Stream* s = head;
  for (int i = 0; i < count && s; ++i) {
    Stream* following = s->next;
    delete s;
    s = following;
  }
}

void StreamList::additem(Stream* stream) {
  if (tail)
    tail->next = stream;
  else
    head = stream;
  tail = stream;
  ++count;
}
