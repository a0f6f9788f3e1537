#pragma once
#include <string>
#include <unordered_map>

class Stream;

namespace blockflow::detail {

// Rises whenever Stream::SetName renames a stream, so that a name index can tell that a name it
// holds may be out of date.
unsigned long StreamNameChanges();

// The first stream of each name in a chain of streams, for a list's name lookups.
//
// The index follows the chain it was built from: streams appended after its last stream are
// taken in at the next lookup, and a new head or any Stream::SetName since the last lookup
// makes it start again from the head. A hit whose name no longer matches (its text changed in
// place) also restarts it. A stream renamed by writing its `name` field directly is not seen.
class StreamNameIndex {
 public:
  // The first stream from `head` on whose name equals `name`; null when none does.
  Stream* Find(Stream* head, const char* name);

 private:
  void Rebuild(Stream* head);
  void TakeFrom(Stream* first);
  bool Current(Stream* head) const;

  std::unordered_map<std::string, Stream*> first_;
  Stream* head_ = nullptr;
  Stream* last_ = nullptr;  // the last stream taken in
  unsigned long changes_ = 0;
  bool built_ = false;
};

}  // namespace blockflow::detail
