/*
 * Answers name lookups from a hash map that catches up with the stream chain inside Find, so
 * appending a stream costs no index work.
 */
#include "model/detail/StreamNameIndex.h"

#include <cstring>

#include "model/Stream.h"

namespace blockflow::detail {

bool StreamNameIndex::Current(Stream* head) const {
  return built_ && head == head_ && changes_ == StreamNameChanges();
}

void StreamNameIndex::TakeFrom(Stream* first) {
  for (Stream* s = first; s; s = s->next) {
    // emplace leaves an existing key alone, so the earlier of two streams with one name stays the
    // answer.
    if (s->name) first_.emplace(s->name, s);
    last_ = s;
  }
}

void StreamNameIndex::Rebuild(Stream* head) {
  first_.clear();
  head_ = head;
  last_ = nullptr;
  changes_ = StreamNameChanges();
  built_ = true;
  TakeFrom(head);
}

Stream* StreamNameIndex::Find(Stream* head, const char* name) {
  if (!Current(head))
    Rebuild(head);
  else if (!last_)
    TakeFrom(head);
  else if (last_->next)
    TakeFrom(last_->next);
  // Two rounds are enough: Rebuild takes its keys from the current names, so the second round
  // misses or matches.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto found = first_.find(name);
    if (found == first_.end()) return nullptr;
    Stream* s = found->second;
    if (s->name && std::strcmp(s->name, name) == 0) return s;
    Rebuild(head);
  }
  return nullptr;
}

}  // namespace blockflow::detail
