#pragma once
// The chain operations shared by the model's intrusive lists (ports, streams, blocks): elements
// carry their own `next`, the list keeps `head`, `tail` and `count`.

namespace blockflow::detail {

// Appends `item` after `tail`, or makes it `head` of an empty list. The item's own `next` is
// left as it is: callers append items whose `next` is null.
template <class T>
void AppendLinked(T*& head, T*& tail, int& count, T* item) {
  if (tail)
    tail->next = item;
  else
    head = item;
  tail = item;
  ++count;
}

// Deletes the chain from `head`, at most `count` elements even if the chain is longer.
template <class T>
void DeleteLinked(T* head, int count) {
  T* item = head;
  for (int i = 0; i < count && item; ++i) {
    T* following = item->next;
    delete item;
    item = following;
  }
}

}  // namespace blockflow::detail
