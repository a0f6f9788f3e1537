/*
 * Keeps an ordered list of texts in which a null entry differs from an empty one, and works on the
 * same kind of list held as newline-separated text. GetTextList turns the first form into the
 * second, and the list_pop_first overloads eat such text from the front, one line per call,
 * editing it in place. list2_get_slot_value reads two lists as parallel columns paired by index.
 */
#include "hostapi/CStrList.h"

#include <cstring>

CzoString::CzoString() = default;
CzoString::CzoString(const char* text) : text_(text ? text : "") {}
const char* CzoString::Text() const {
  return text_.c_str();
}
void CzoString::Set(const char* text) {
  text_ = text ? text : "";
}

CDLList::CDLList() = default;
CDLList::CDLList(const CDLList& other) = default;
CDLList& CDLList::operator=(const CDLList& other) = default;
CDLList::~CDLList() = default;

int CDLList::GetLength() const {
  return static_cast<int>(entries_.size());
}

int CDLList::AppendList(const CDLList& list, int /*flags*/) {
  if (&list == this) {
    // Inserting a vector's own range into itself is not allowed, since growth can move the
    // elements being read; the copy keeps the source stable, so {a, b} becomes {a, b, a, b}.
    const std::vector<Entry> copy = list.entries_;
    entries_.insert(entries_.end(), copy.begin(), copy.end());
  } else {
    entries_.insert(entries_.end(), list.entries_.begin(), list.entries_.end());
  }
  return 1;
}

void CDLList::RemoveAll() {
  entries_.clear();
}

CStrList::CStrList() = default;
CStrList::CStrList(const CStrList& other) = default;
CStrList& CStrList::operator=(const CStrList& other) = default;
CStrList::~CStrList() = default;

int CStrList::Append(const char* text, int /*flags*/) {
  Entry e;
  if (text)
    e.text = text;
  else
    e.isNull = true;
  entries_.push_back(std::move(e));
  return 1;
}

const char* CStrList::GetTextAt(int index, void* /*reserved*/) const {
  // The sign is tested before the cast, which would turn -1 into a huge index. Null therefore
  // means either out of range or a null entry.
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return nullptr;
  const Entry& e = entries_[static_cast<std::size_t>(index)];
  return e.isNull ? nullptr : e.text.c_str();
}

int CStrList::GetTextList(CzoString& out) const {
  std::string joined;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i) joined += '\n';
    // A null entry adds empty text but keeps its separator: "a", null, "b" gives "a\n\nb".
    joined += entries_[i].text;
  }
  out.Set(joined.c_str());
  return 1;
}

namespace {

// Length of the first line of `text` and whether a "\n" ends it.
std::size_t FirstLine(const char* text, bool& hasNewline) {
  const char* nl = std::strchr(text, '\n');
  hasNewline = nl != nullptr;
  return nl ? static_cast<std::size_t>(nl - text) : std::strlen(text);
}

void DropFirstLine(char* text, std::size_t length, bool hasNewline) {
  const std::size_t skip = length + (hasNewline ? 1 : 0);
  // The source and target overlap, hence memmove; the extra 1 carries the NUL. For "ab\ncd",
  // length 2 gives skip 3 and leaves "cd".
  std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

}  // namespace

int list_pop_first(char* text, char* out) {
  if (!text || !*text) {
    if (out) *out = '\0';
    return 0;
  }
  bool nl = false;
  const std::size_t n = FirstLine(text, nl);
  if (out) {
    std::memcpy(out, text, n);
    out[n] = '\0';
  }
  DropFirstLine(text, n, nl);
  return 1;
}

int list_pop_first(char* text, char* out, std::size_t outSize) {
  if (out && outSize > 0) *out = '\0';
  if (!text || !*text) return 0;
  bool nl = false;
  const std::size_t n = FirstLine(text, nl);
  // A line that does not fit leaves the text unpopped, so the caller can retry with more room:
  // "abc\nd" needs 4 bytes for its first line, and outSize 3 returns 0.
  if (!out || n + 1 > outSize) return 0;
  std::memcpy(out, text, n);
  out[n] = '\0';
  DropFirstLine(text, n, nl);
  return 1;
}

int list_pop_first(char* text, std::string& out) {
  out.clear();
  if (!text || !*text) return 0;
  bool nl = false;
  const std::size_t n = FirstLine(text, nl);
  out.assign(text, n);
  DropFirstLine(text, n, nl);
  return 1;
}

int list_length(const char* text) {
  if (!text || !*text) return 0;
  int pieces = 1;
  for (const char* p = text; *p; ++p)
    if (*p == '\n') ++pieces;
  return pieces;
}

const char* list2_get_slot_value(const CStrList& names, const CStrList& values, const char* slot,
                                 const char** out) {
  const char* found = nullptr;
  if (slot) {
    for (int i = 0; i < names.GetLength(); ++i) {
      const char* name = names.GetTextAt(i);
      if (name && std::strcmp(name, slot) == 0) {
        // The first matching name wins. The result is also null when the value entry is null or
        // the values list is shorter, and otherwise points into the values list.
        found = values.GetTextAt(i);
        break;
      }
    }
  }
  if (out) *out = found;
  return found;
}

char* text_remove_trailing_blanks(char* text) {
  if (!text) return text;
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  text[n] = '\0';
  return text;
}
