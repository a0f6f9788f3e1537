#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "hostapi/HostExport.h"

// A text owned by the host's string library.
class BF_HOST_API CzoString {
 public:
  CzoString();
  explicit CzoString(const char* text);
  const char* Text() const;
  void Set(const char* text);

 private:
  std::string text_;
};

// Ordered list of entries; the base of the host's string lists.
class BF_HOST_API CDLList {
 public:
  CDLList();
  CDLList(const CDLList& other);
  CDLList& operator=(const CDLList& other);
  virtual ~CDLList();

  int GetLength() const;
  // Appends copies of every entry of `list`; returns 1.
  int AppendList(const CDLList& list, int flags);
  void RemoveAll();

 protected:
  // An entry is a text or null (a value that is not a text, see CzoODB::LoadAllSlots).
  struct Entry {
    std::string text;
    bool isNull = false;
  };
  std::vector<Entry> entries_;
};

// List of texts. Append copies; GetTextAt returns the list's own text (null when the index is
// out of range or the entry is null), valid until the list changes.
class BF_HOST_API CStrList : public CDLList {
 public:
  CStrList();
  CStrList(const CStrList& other);
  CStrList& operator=(const CStrList& other);
  ~CStrList() override;

  // Appends a copy of `text` (null appends a null entry); returns 1.
  int Append(const char* text, int flags);
  const char* GetTextAt(int index, void* reserved = nullptr) const;
  // Joins the texts with "\n" between them (no final newline); returns 1.
  int GetTextList(CzoString& out) const;
};

// Text helpers of the host's string library, for newline-separated name lists.

// Moves the first line of `text` (up to, not including, the first "\n") into `out` and removes
// it and its "\n" from `text` in place. `out` is empty when nothing is left. Returns 1 when a
// line was taken, 0 when `text` was empty. The unsized form trusts the caller's buffer to hold
// the line; the sized form never writes more than `outSize` bytes and returns 0 (taking
// nothing) when the line does not fit; the string form takes any length.
BF_HOST_API int list_pop_first(char* text, char* out);
BF_HOST_API int list_pop_first(char* text, char* out, std::size_t outSize);
BF_HOST_API int list_pop_first(char* text, std::string& out);

// Number of newline-separated pieces; a final newline adds an empty piece. Null or "" is 0.
BF_HOST_API int list_length(const char* text);

// The value paired with `slot` in the parallel lists of CzoODB::LoadAllSlots, or null when the
// slot is absent or its value is not a text. The result is the list's own text; it is also
// stored through `out` when given.
BF_HOST_API const char* list2_get_slot_value(const CStrList& names, const CStrList& values,
                                             const char* slot, const char** out = nullptr);

// Removes trailing spaces in place; returns `text`.
BF_HOST_API char* text_remove_trailing_blanks(char* text);
