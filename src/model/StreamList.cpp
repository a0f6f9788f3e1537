/*
 * Builds the stream table from separate reports of a stream's source and sink, and keeps stream
 * names from being used twice at the same kind of end. UpdateStreamEnd finds or creates the
 * stream, then fills the end reported. The AvoidDuplicate calls only consult the table, so a name
 * counts as used once an update has recorded it. Names and unplaced ports live in store_, shared
 * by copies of the list, while each list has its own name index. The remaining functions compare
 * texts whose entries are separated by newlines.
 */
#include "model/StreamList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diagram/Diagnostics.h"
#include "hostapi/CStrList.h"
#include "model/Port.h"
#include "model/Stream.h"
#include "model/detail/IntrusiveList.h"
#include "model/detail/PendingPorts.h"
#include "model/detail/StreamListStore.h"
#include "model/detail/StreamNameIndex.h"

namespace {

const char* OrEmpty(const char* text) {
  return text ? text : "";
}

// The identical-entry test shared by both forms: each entry of `first`, up to its first empty
// one, is looked up in `second`, and only its first occurrence there is judged: it counts when
// that occurrence is a whole entry. An entry holds no "\n", so an occurrence lies within one
// entry of `second`; the first occurrence is a whole entry exactly when the entry is a whole
// entry of `second` and no earlier entry contains it.
int ListsShareAnEntry(const char* first, const char* second) {
  // A missing or empty text shares nothing.
  if (!first || !*first || !second || !*second) return 0;
  const std::string_view others(second);
  // Each entry of `second` with the offset where it first stands whole.
  std::unordered_map<std::string_view, std::size_t> whole;
  for (std::size_t start = 0;;) {
    const std::size_t end = others.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? others.size() : end;
    // emplace keeps the offset already stored when an entry is repeated, so the map holds the
    // earliest whole position.
    whole.emplace(others.substr(start, stop - start), start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::string_view entries(first);
  for (std::size_t start = 0; start < entries.size();) {
    const std::size_t end = entries.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? entries.size() : end;
    const std::string_view entry = entries.substr(start, stop - start);
    // An empty entry ends the comparison: of "A\n\nB" only "A" is looked up.
    if (entry.empty()) return 0;
    const auto found = whole.find(entry);
    if (found != whole.end()) {
      // Only the text ahead of the whole entry needs searching. For "B" in "AB\nB" the whole entry
      // stands at 3, but "B" already occurs at 1, so it does not count. An entry at offset 0 has
      // nothing ahead of it and counts at once.
      const std::string_view before = others.substr(0, found->second);
      const std::boyer_moore_searcher<std::string_view::const_iterator> searcher(entry.begin(),
                                                                                 entry.end());
      if (std::search(before.begin(), before.end(), searcher) == before.end()) return 1;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return 0;
}

}  // namespace

StreamList::StreamList()
    : count(0),
      head(nullptr),
      tail(nullptr),
      procODB(nullptr),
      blkDigODB(nullptr),
      feedDx(nullptr),
      productDx(nullptr),
      feedDy(nullptr),
      productDy(nullptr),
      store_(std::make_shared<blockflow::detail::StreamListStore>()),
      index_(std::make_unique<blockflow::detail::StreamNameIndex>()) {}

// The copy shares streams, names and pending ports through store_, but starts with a fresh index,
// since an index serves one list.
StreamList::StreamList(const StreamList& other)
    : count(other.count),
      head(other.head),
      tail(other.tail),
      procODB(other.procODB),
      blkDigODB(other.blkDigODB),
      feedDx(other.feedDx),
      productDx(other.productDx),
      feedDy(other.feedDy),
      productDy(other.productDy),
      store_(other.store_),
      index_(std::make_unique<blockflow::detail::StreamNameIndex>()) {}

StreamList& StreamList::operator=(const StreamList& other) {
  // Releasing a store that both lists share could delete the streams about to be taken over, so
  // only a different store is let go.
  if (store_ != other.store_) {
    Release();
    store_ = other.store_;
  }
  // The head may change even when the store is the same, so the old index is dropped;
  // self-assignment changes nothing and keeps it.
  if (this != &other) index_ = std::make_unique<blockflow::detail::StreamNameIndex>();
  count = other.count;
  head = other.head;
  tail = other.tail;
  procODB = other.procODB;
  blkDigODB = other.blkDigODB;
  feedDx = other.feedDx;
  productDx = other.productDx;
  feedDy = other.feedDy;
  productDy = other.productDy;
  return *this;
}

StreamList::~StreamList() {
  Release();
}

void StreamList::Release() {
  // The streams are deleted while the store still holds the names and pending ports they point to;
  // the reset then frees those if this was the last holder.
  if (store_.use_count() == 1) blockflow::detail::DeleteLinked(head, count);
  store_.reset();
}

void StreamList::additem(Stream* stream) {
  blockflow::detail::AppendLinked(head, tail, count, stream);
}

// Counts stream ends that have a port, so a stream adds 0, 1 or 2.
int StreamList::numports() {
  int ports = 0;
  for (Stream* s = head; s; s = s->next) {
    if (s->sourcePort) ++ports;
    if (s->sinkPort) ++ports;
  }
  return ports;
}

Stream* StreamList::FindStream(const char* name) {
  if (!name) return nullptr;
  // The current head goes along with each lookup, as the index is not told when additem extends
  // the chain.
  return index_->Find(head, name);
}

void StreamList::display(const char* path) {
  if (!path) return;
  std::FILE* file = std::fopen(path, "w");
  if (!file) return;
  std::fprintf(file, "%10s%20s%20s%20s\n", "Stream Id", "Stream Nm", "Source Nm", "Sink Nm");
  for (Stream* s = head; s; s = s->next) {
    int id = 0;
    char* name = nullptr;
    char* source = nullptr;
    char* sink = nullptr;
    s->GetStreamData(id, &name, &source, &sink);
    std::fprintf(file, "%10d%20s%20s%20s\n", id, OrEmpty(name), OrEmpty(source), OrEmpty(sink));
  }
  std::fclose(file);
}

// The text must not be null; UpdateStreamEnd checks its arguments before calling. The copy lasts
// as long as the shared store, not just this list.
char* StreamList::CopyName(const char* text) {
  const std::size_t length = std::strlen(text);
  auto copy = std::make_unique<char[]>(length + 1);
  std::memcpy(copy.get(), text, length + 1);
  store_->names.push_back(std::move(copy));
  return store_->names.back().get();
}

Port* StreamList::MakePort(int portCode) {
  auto port = std::make_unique<Port>();
  port->portCode = portCode;
  // The local pointer still owns the port during adoption, so a failed insertion does not leak it.
  // Afterwards the store deletes it unless a block's PortList takes it.
  store_->ports.Adopt(port.get());
  return port.release();
}

int StreamList::PendingPortCount() const {
  return store_->ports.Size();
}

// A stream is already an input once its sink is named; one known only by its source gives 0, so
// the same name can join both ends.
int StreamList::DuplicateInputStream(const char* name) {
  if (!name || !*name) return 0;
  Stream* s = FindStream(name);
  return (s && s->sinkName) ? 1 : 0;
}

// The mirror case: a named source means the stream already leaves some block.
int StreamList::DuplicateOutputStream(const char* name) {
  if (!name || !*name) return 0;
  Stream* s = FindStream(name);
  return (s && s->sourceName) ? 1 : 0;
}

void StreamList::AvoidDuplicate(std::string& name, bool input) {
  std::string candidate = name;
  int n = 1;
  while (input ? DuplicateInputStream(candidate.c_str())
               : DuplicateOutputStream(candidate.c_str())) {
    // Each candidate is built from the original name, so suffixes do not pile up. If "S1" and "S1
    // <<dup #1>>" are both taken, the next try is "S1  <<dup #2>>".
    candidate = name + "  <<dup #" + std::to_string(n) + ">>";
    ++n;
  }
  // An unchanged name, which includes an empty one, causes no message.
  if (candidate == name) return;
  blockflow::ReportDiagnostic("Stream name, \"" + name + "\", is used as " +
                              (input ? "input" : "output") + " to another block.\n\n\"" +
                              candidate + "\"  will be used instead.\n");
  name = std::move(candidate);
}

void StreamList::AvoidDuplicateInputStr(std::string& name) {
  AvoidDuplicate(name, true);
}

void StreamList::AvoidDuplicateOutputStr(std::string& name) {
  AvoidDuplicate(name, false);
}

void StreamList::AvoidDuplicateInputStr(char* name) {
  std::string text(name);
  AvoidDuplicate(text, true);
  std::memcpy(name, text.c_str(), text.size() + 1);
}

void StreamList::AvoidDuplicateOutputStr(char* name) {
  std::string text(name);
  AvoidDuplicate(text, false);
  std::memcpy(name, text.c_str(), text.size() + 1);
}

int StreamList::AvoidDuplicateInputStr(char* name, std::size_t size) {
  // strnlen stops at the buffer's size, so a buffer without a terminator is not read past its end.
  std::string text(name, strnlen(name, size));
  AvoidDuplicate(text, true);
  // The terminator must fit too: "S1" renamed to "S1  <<dup #1>>" has 14 characters and needs 15
  // bytes. When it does not fit, the buffer keeps its old content and the caller gets 0.
  if (text.size() + 1 > size) return 0;
  std::memcpy(name, text.c_str(), text.size() + 1);
  return 1;
}

int StreamList::AvoidDuplicateOutputStr(char* name, std::size_t size) {
  std::string text(name, strnlen(name, size));
  AvoidDuplicate(text, false);
  if (text.size() + 1 > size) return 0;
  std::memcpy(name, text.c_str(), text.size() + 1);
  return 1;
}

// Shared by both ends, with `source` choosing which one is filled. Returns 0 only for a null or
// empty name; a repeated report for a filled end still returns 1.
int StreamList::UpdateStreamEnd(const char* name, const char* block, int portCode, bool source) {
  if (!name || !*name) return 0;
  Stream* s = FindStream(name);
  if (!s) {
    auto made = std::make_unique<Stream>();
    // Naming a stream that is in no list yet: the field is set directly, so that the name
    // indexes of the lists need not start again.
    made->name = CopyName(name);
    s = made.release();
    additem(s);
  }
  // Without a block the stream is merely entered in the list, with this end left open.
  if (!block) return 1;
  Port*& port = source ? s->sourcePort : s->sinkPort;
  // The first report wins: the port marks the end as filled, so a later block or port code is
  // ignored. Testing before CopyName also avoids storing a name that would go unused.
  if (port) return 1;
  char* blockCopy = CopyName(block);
  if (source)
    s->SetSource(blockCopy);
  else
    s->SetSink(blockCopy);
  // `port` is a reference to the stream's own field, so this assignment attaches the port to the
  // chosen end.
  port = MakePort(portCode);
  return 1;
}

int StreamList::UpdateStreamSrcInfo(const char* name, const char* block, int portCode) {
  return UpdateStreamEnd(name, block, portCode, true);
}

int StreamList::UpdateStreamSnkInfo(const char* name, const char* block, int portCode) {
  return UpdateStreamEnd(name, block, portCode, false);
}

// Returns 1 unless the token is a whole entry of the list; a null or empty token or a null list
// also gives 1. For "S1" in "S10\nS1" the match at 0 is followed by "0" and passed over, then the
// match at 4 fills its entry and gives 0.
int StreamList::IsUniqueToken(const char* token, const char* list) {
  if (!token || !*token || !list) return 1;
  const std::size_t length = std::strlen(token);
  const char* position = list;
  while (const char* found = std::strstr(position, token)) {
    // The comparison with `list` comes first, so the character before the text is not read.
    const bool starts = found == list || found[-1] == '\n';
    const char after = found[length];
    const bool ends = after == '\0' || after == '\n';
    if (starts && ends) return 0;
    // A partial match that reaches the end of the list leaves nothing more to search.
    if (after == '\0') return 1;
    position = found + length;
  }
  return 1;
}

// The arguments are not interchangeable: "B" against "AB\nB" gives 0, while "AB\nB" against "B"
// gives 1, because only the second text is checked for earlier occurrences.
int StreamList::IdenticalInputAndOutputStr(const char* first, const char* second) {
  return ListsShareAnEntry(first, second);
}

// Applies the same test as IdenticalInputAndOutputStr, so a change to the shared helper affects
// both.
int StreamList::DoListsContainAnIdenticalStr(const char* first, const char* second) {
  return ListsShareAnEntry(first, second);
}
