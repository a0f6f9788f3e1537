/*
 * Answers whether a stream is a utility stream with two lookups: the stream's description comes
 * from the process database, then is compared with the values of one object in the utility
 * database. The string form of GetObjectDescription does the reading and the buffer form wraps it.
 * Each failed step returns 0, so an unreadable database gives the same answer as no match.
 */
#include "process/UtilityStreams.h"

#include <cstring>
#include <memory>

#include "hostapi/CStrList.h"
#include "hostapi/CzoODB.h"

namespace {

constexpr std::size_t kDescriptionBuffer = 256;

bool EqualIgnoringCase(const char* a, const char* b) {
  auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
  for (; *a && *b; ++a, ++b) {
    if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b))) return false;
  }
  // The loop stops at the end of the shorter text, so a mere prefix fails here: "steam" against
  // "steam1" compares the terminator with '1'.
  return *a == *b;
}

// The utility database handle of one question; closes what it opened and releases the handle
// on every way out.
class UtilityDatabase {
 public:
  explicit UtilityDatabase(unsigned long userInstance)
      : odb_(new (0) CzoODB(userInstance, "UTILITY", 0)) {}
  UtilityDatabase(const UtilityDatabase&) = delete;
  UtilityDatabase& operator=(const UtilityDatabase&) = delete;
  ~UtilityDatabase() {
    // Runs before odb_ is destroyed, so the handle is still alive for Close.
    if (odb_ && opened_) odb_->Close(0);
  }

  // Valid and open, through this handle or one the host holds.
  bool Ready() {
    if (!odb_ || !odb_->IsValid()) return false;
    if (odb_->IsOpen()) return true;
    opened_ = odb_->Open(0);
    return opened_ != 0;
  }
  CzoODB* get() { return odb_.get(); }

 private:
  std::unique_ptr<CzoODB> odb_;
  int opened_ = 0;
};

}  // namespace

int GetObjectDescription(CzoODB* odb, const char* object, std::string& description) {
  description.clear();
  if (!odb || !object || !odb->IsValid() || !odb->ObjectExists(object)) return 0;
  CStrList names;
  CStrList values;
  if (!odb->LoadAllSlots(object, names, values, 0, 0)) return 0;
  const char* value = list2_get_slot_value(names, values, "DESCRIPTION");
  if (!value || !*value) return 0;
  std::string text(value);
  text_remove_trailing_blanks(text.data());
  // The trimming edits the raw buffer and cannot change the string's own size, so the size is
  // taken again from the terminator.
  text.resize(std::strlen(text.c_str()));
  const std::size_t newline = text.find('\n');
  if (newline != std::string::npos) text.resize(newline);
  // A text that starts with a newline has an empty first line and ends here.
  if (text.empty()) return 0;
  description = std::move(text);
  return 1;
}

int GetObjectDescription(CzoODB* odb, const char* object, char* description) {
  description[0] = '\0';
  std::string text;
  if (!GetObjectDescription(odb, object, text)) return 0;
  // A line of 255 characters still fits, as its terminator takes the last place.
  if (text.size() >= kDescriptionBuffer) return 0;
  std::memcpy(description, text.c_str(), text.size() + 1);
  return 1;
}

int IsUtilityDescription(const char* description, unsigned long userInstance) {
  if (!description) return 0;
  UtilityDatabase utility(userInstance);
  if (!utility.Ready()) return 0;
  CStrList names;
  CStrList values;
  if (!utility.get()->LoadAllSlots("Process Utilities Description", names, values, 0, 0)) return 0;
  for (int i = 0; i < names.GetLength(); ++i) {
    const char* value = values.GetTextAt(i);
    if (value && EqualIgnoringCase(value, description)) return 1;
  }
  return 0;
}

int IsProcessUtilityStream(CzoODB* procODB, unsigned long userInstance, const char* stream) {
  std::string description;
  if (!GetObjectDescription(procODB, stream, description)) return 0;
  return IsUtilityDescription(description.c_str(), userInstance);
}
