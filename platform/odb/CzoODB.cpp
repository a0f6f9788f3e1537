/*
 * Gives each handle its own mode, opened flag and diagnostic, over a State that carries the
 * content, the count of open sessions and the dirty flag. The constructor resolves the name and
 * acquires the State, the first Open loads it, and reads and writes then work on the content in
 * memory. Writes only mark it dirty; a file-backed database reaches its file in Close. Calls pass
 * through CzoODBAccess, whose Readable and Writable check the handle before any content is
 * touched.
 */
#include "hostapi/CzoODB.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "detail/JsonStore.h"
#include "detail/Location.h"
#include "detail/SqliteStore.h"
#include "detail/State.h"

using bf_odb_detail::Content;
using bf_odb_detail::Object;
using bf_odb_detail::State;
using bf_odb_detail::StoreKind;
using bf_odb_detail::Value;

namespace {

std::string Q(const char* s) {
  return std::string("\"") + (s ? s : "") + "\"";
}

// Largest units text the number read hands back (its buffer holds 128 bytes).
constexpr std::size_t kMaxUnits = 127;

// Copies all of the text or none of it, never a cut piece. "abc" needs 4 bytes with its NUL, so a
// size of 3 leaves an empty string and returns false; a size of 0 writes nothing.
bool CopyOut(const std::string& text, char* buffer, std::size_t size) {
  if (!buffer) return false;
  if (text.size() + 1 > size) {
    if (size > 0) *buffer = '\0';
    return false;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

void ToSlot(const Value& v, CzoSlot& out) {
  switch (v.kind) {
    case CzoSlot::TEXT:
      out.SetText(v.text.c_str());
      return;
    case CzoSlot::NUMBER:
      out.SetNumber(v.number, v.units.c_str());
      return;
    case CzoSlot::LIST: {
      CStrList list;
      for (const std::string& t : v.list) list.Append(t.c_str(), 0);
      out.SetList(list);
      return;
    }
    case CzoSlot::EMPTY:
      break;
  }
  // Reached for an empty value, and also for a kind that no case handles.
  out.SetEmpty();
}

Value FromSlot(const CzoSlot& in) {
  Value v;
  v.kind = in.GetKind();
  switch (v.kind) {
    case CzoSlot::TEXT:
      v.text = in.Text();
      break;
    case CzoSlot::NUMBER:
      v.number = in.Number();
      v.units = in.Units();
      break;
    case CzoSlot::LIST: {
      const CStrList list = in.List();
      for (int i = 0; i < list.GetLength(); ++i) {
        const char* t = list.GetTextAt(i);
        // The stored list holds plain strings, so a null entry becomes an empty one here and comes
        // back as empty text on a later read.
        v.list.push_back(t ? t : "");
      }
      break;
    }
    case CzoSlot::EMPTY:
      break;
  }
  return v;
}

std::string JoinSlotNames(const Object& o) {
  std::string joined;
  for (std::size_t i = 0; i < o.Slots().size(); ++i) {
    if (i) joined += '\n';
    joined += o.Slots()[i].name;
  }
  return joined;
}

}  // namespace

// Helpers with access to the handle's private members.
class CzoODBAccess {
 public:
  // The handle's state when it is valid and the database is open; otherwise null and a
  // diagnostic.
  static State* Readable(CzoODB& h) {
    if (!h.state_) {
      // The constructor's message is published again rather than cleared, because it says why this
      // handle has no state.
      bf_odb_detail::SetLastDiagnostic(h.diagnostic_);
      return nullptr;
    }
    h.diagnostic_.clear();
    // This tests the count in the state, not this handle's opened_, so a session opened through
    // another handle on the same state is enough.
    if (h.state_->openCount == 0) {
      Refuse(h, "the database is not open");
      return nullptr;
    }
    return h.state_.get();
  }
  static State* Writable(CzoODB& h) {
    State* s = Readable(h);
    // A null from Readable already has its diagnostic, so only the mode is left to check. The mode
    // belongs to the handle: one handle may write while another on the same state is refused.
    if (s && h.mode_ != 1) {
      Refuse(h, "opened read-only (mode 0): the write is refused");
      return nullptr;
    }
    return s;
  }
  // Returns 0 so that a caller can report and fail in one return statement. Without a state the
  // message starts with the handle's own location.
  static int Refuse(CzoODB& h, const std::string& why) {
    h.diagnostic_ = (h.state_ ? h.state_->shown : h.location_) + ": " + why;
    bf_odb_detail::SetLastDiagnostic(h.diagnostic_);
    return 0;
  }
  // Looks at the object itself and not at its class. The pointer leads into the live content, so
  // callers copy from it before anything changes that content. A missing object or slot gives null
  // with no diagnostic.
  static const Value* OwnValue(CzoODB& h, const char* object, const char* slot) {
    State* s = Readable(h);
    if (!s || !object || !slot) return nullptr;
    const Object* o = s->content.Find(object);
    if (!o) return nullptr;
    const auto* found = o->Find(slot);
    return found ? &found->value : nullptr;
  }
  // Looks in the object, then in the object named by its class, and so on upwards. If "a" has
  // class "b", and the slot is empty in "a" but holds text in "b", the text of "b" is returned.
  static const std::string* InheritedText(CzoODB& h, const char* object, const char* slot) {
    State* s = Readable(h);
    if (!s || !object || !slot) return nullptr;
    const Object* o = s->content.Find(object);
    // A chain longer than the database has objects has come round: a class cycle.
    for (std::size_t steps = 0; o && steps <= s->content.Size(); ++steps) {
      // An empty slot counts as absent and lets the search go on. A number or a list ends it with
      // null, so it hides any text further up the chain.
      const auto* found = o->Find(slot);
      if (found && found->value.kind != CzoSlot::EMPTY)
        return found->value.kind == CzoSlot::TEXT ? &found->value.text : nullptr;
      if (o->ClassName().empty()) return nullptr;
      o = s->content.Find(o->ClassName());
    }
    return nullptr;
  }
  static Object* WritableObject(CzoODB& h, const char* object) {
    State* s = Writable(h);
    if (!s) return nullptr;
    Object* o = object ? s->content.Find(object) : nullptr;
    if (!o) Refuse(h, "no object " + Q(object));
    return o;
  }
  // Makes every check before it changes anything, so a refused write leaves both the content and
  // the dirty flag as they were. An existing slot has its whole value replaced, kind included; an
  // unknown slot is added.
  static int Store(CzoODB& h, const char* object, const char* slot, Value v) {
    Object* o = WritableObject(h, object);
    if (!o) return 0;
    if (!slot || !*slot) return Refuse(h, "object " + Q(object) + ": empty slot name");
    if (v.kind == CzoSlot::NUMBER && !std::isfinite(v.number))
      return Refuse(h, "object " + Q(object) + ", slot " + Q(slot) + ": not a finite number");
    auto* found = o->Find(slot);
    if (found) {
      found->value = std::move(v);
    } else {
      // The new slot goes to the end, so its position is the size before the append: with 3 slots
      // present it lands at index 3.
      const std::size_t index = o->Slots().size();
      o->Append(slot);
      o->ValueAt(index) = std::move(v);
    }
    h.state_->dirty = true;
    return 1;
  }
  static bool Load(CzoODB& h) {
    State& s = *h.state_;
    std::string error;
    // Reading goes into a local object that is moved into the state only on success. A failed load
    // thus leaves loaded unset, and the next Open tries again.
    Content content;
    bool ok = true;
    if (s.store == StoreKind::kMemory) {
      // An in-process database has no file to read, so mode 0 has nothing to open here, while mode
      // 1 starts with empty content.
      if (h.mode_ != 1) {
        Refuse(h, "no such in-process database");
        return false;
      }
      bf_odb_detail::KeepMemory(h.state_);
    } else if (!bf_odb_detail::FileExists(s.location)) {
      if (h.mode_ != 1) {
        Refuse(h, "no such database file");
        return false;
      }
      // A new database is written at Close even when nothing was added.
      s.dirty = true;
    } else if (s.store == StoreKind::kJson) {
      ok = bf_odb_detail::LoadJsonFile(s.location, s.shown, content, error);
    } else {
      ok = bf_odb_detail::LoadSqliteFile(s.location, s.shown, h.mode_ != 1, content, error);
    }
    if (!ok) {
      h.diagnostic_ = error;
      bf_odb_detail::SetLastDiagnostic(error);
      return false;
    }
    s.content = std::move(content);
    s.loaded = true;
    return true;
  }
  static bool Flush(CzoODB& h) {
    State& s = *h.state_;
    std::string error;
    bool ok = true;
    // An in-process database matches neither branch: ok stays true and only the dirty flag is
    // cleared.
    if (s.store == StoreKind::kJson)
      ok = bf_odb_detail::WriteJsonFile(s.location, s.shown, s.content, error);
    else if (s.store == StoreKind::kSqlite)
      ok = bf_odb_detail::WriteSqliteFile(s.location, s.shown, s.content, error);
    if (!ok) {
      h.diagnostic_ = error;
      bf_odb_detail::SetLastDiagnostic(error);
      return false;
    }
    // Reached only after a successful write. A failed one returns earlier with the flag still set,
    // so the change stays pending while other sessions are open.
    s.dirty = false;
    return true;
  }
};

using A = CzoODBAccess;

// Only a mode of exactly 1 allows writing; 2 or -1 becomes 0. A name that cannot be resolved
// leaves state_ null, which IsValid reports, and the diagnostic tells why. No content is read yet.
CzoODB::CzoODB(unsigned long /*userInstance*/, const char* name, int mode)
    : mode_(mode == 1 ? 1 : 0) {
  const bf_odb_detail::Resolved where = bf_odb_detail::Resolve(name ? name : "", mode_);
  location_ = where.location;
  if (!where.ok) {
    diagnostic_ = where.error;
    bf_odb_detail::SetLastDiagnostic(diagnostic_);
    return;
  }
  state_ = bf_odb_detail::Acquire(where);
}

CzoODB::~CzoODB() {
  // A handle that goes away open ends its session as Close would.
  if (opened_) Close(0);
}

int CzoODB::IsValid() {
  return state_ ? 1 : 0;
}

int CzoODB::IsOpen() {
  return state_ && state_->openCount > 0 ? 1 : 0;
}

int CzoODB::Open(int /*flags*/) {
  if (!state_) {
    bf_odb_detail::SetLastDiagnostic(diagnostic_);
    return 0;
  }
  diagnostic_.clear();
  // A second Open on the same handle succeeds without counting again, so openCount counts handles
  // and one Close balances any number of Opens.
  if (opened_) return 1;
  // Content is loaded only when no session is open and none was kept from before. The count goes
  // up after this, so a failed load leaves it unchanged.
  if (state_->openCount == 0 && !state_->loaded && !A::Load(*this)) return 0;
  ++state_->openCount;
  opened_ = 1;
  return 1;
}

int CzoODB::Close(int /*flags*/) {
  if (!state_) {
    bf_odb_detail::SetLastDiagnostic(diagnostic_);
    return 0;
  }
  diagnostic_.clear();
  // Without this check a handle that never opened could lower the count and end another handle's
  // session.
  if (!opened_) return A::Refuse(*this, "not opened by this handle");
  State& s = *state_;
  // A failed write turns the result to 0, but the session still ends below.
  int ok = 1;
  // The last session to end writes whatever is pending, so nothing is dropped unwritten.
  if (s.dirty && (mode_ == 1 || s.openCount == 1) && !A::Flush(*this)) ok = 0;
  opened_ = 0;
  // The decrement comes first in the condition so that it happens for every kind of store. Going
  // from 2 to 1 keeps the content for the other session; going from 1 to 0 drops it, so that the
  // next Open reads the file afresh. In-process content stays, having no file to come back from.
  if (--s.openCount == 0 && s.store != StoreKind::kMemory) {
    s.content.Clear();
    s.loaded = false;
    s.dirty = false;
  }
  return ok;
}

int CzoODB::ObjectExists(const char* object) {
  State* s = A::Readable(*this);
  return s && object && s->content.Find(object) ? 1 : 0;
}

int CzoODB::GetSlots(const char* object, CStrList& names, int /*flags*/) {
  // Emptied before the lookup, so a failed call leaves no names from an earlier one.
  names.RemoveAll();
  State* s = A::Readable(*this);
  const Object* o = s && object ? s->content.Find(object) : nullptr;
  if (!o) return 0;
  for (const auto& slot : o->Slots()) names.Append(slot.name.c_str(), 0);
  return 1;
}

int CzoODB::GetSlots(const char* object, char* buffer, int size, int /*flags*/) {
  std::string joined;
  if (!GetSlots(object, joined)) {
    if (buffer && size > 0) *buffer = '\0';
    return 0;
  }
  // A negative size is treated as 0 before the unsigned cast. Slots "a" and "bc" join to "a\nbc",
  // which needs 5 bytes.
  if (!CopyOut(joined, buffer, size > 0 ? static_cast<std::size_t>(size) : 0))
    return A::Refuse(*this, "object " + Q(object) + ": the slot names need " +
                                std::to_string(joined.size() + 1) + " bytes, the buffer holds " +
                                std::to_string(size));
  return 1;
}

int CzoODB::GetSlots(const char* object, std::string& out) {
  out.clear();
  State* s = A::Readable(*this);
  const Object* o = s && object ? s->content.Find(object) : nullptr;
  if (!o) return 0;
  out = JoinSlotNames(*o);
  return 1;
}

int CzoODB::GetValue(const char* object, const char* slot, char* buffer, int /*flags*/) {
  const Value* v = A::OwnValue(*this, object, slot);
  if (!v || v->kind != CzoSlot::TEXT) {
    if (buffer) *buffer = '\0';
    return 0;
  }
  if (!buffer) return 0;
  std::memcpy(buffer, v->text.c_str(), v->text.size() + 1);
  return 1;
}

int CzoODB::GetValue(const char* object, const char* slot, char* buffer, std::size_t size,
                     int /*flags*/) {
  const Value* v = A::OwnValue(*this, object, slot);
  // A missing value or one of another kind returns 0 without a message of its own, while a buffer
  // that is too small sets one. Diagnostic therefore tells the two apart.
  if (!v || v->kind != CzoSlot::TEXT) {
    if (buffer && size > 0) *buffer = '\0';
    return 0;
  }
  if (!CopyOut(v->text, buffer, size))
    return A::Refuse(*this, "object " + Q(object) + ", slot " + Q(slot) + ": the text needs " +
                                std::to_string(v->text.size() + 1) + " bytes, the buffer holds " +
                                std::to_string(size));
  return 1;
}

int CzoODB::GetValue(const char* object, const char* slot, std::string& out, int /*flags*/) {
  out.clear();
  const Value* v = A::OwnValue(*this, object, slot);
  if (!v || v->kind != CzoSlot::TEXT) return 0;
  out = v->text;
  return 1;
}

int CzoODB::GetValue(const char* object, const char* slot, double& value, char* units,
                     int /*flags*/) {
  if (units) *units = '\0';
  const Value* v = A::OwnValue(*this, object, slot);
  if (!v || v->kind != CzoSlot::NUMBER) return 0;
  // The units go out before the number, so units that are too long leave the caller's value
  // untouched. With 128 bytes, 127 characters still fit.
  if (units && !CopyOut(v->units, units, kMaxUnits + 1))
    return A::Refuse(*this, "object " + Q(object) + ", slot " + Q(slot) +
                                ": the units text is longer than 127 characters");
  value = v->number;
  return 1;
}

int CzoODB::GetValue(const char* object, const char* slot, CzoSlot& value, int /*flags*/) {
  const Value* v = A::OwnValue(*this, object, slot);
  if (!v) {
    value.SetEmpty();
    return 0;
  }
  // An existing empty slot returns 1 with an empty value, and a missing slot returns 0, so the
  // result separates the two cases.
  ToSlot(*v, value);
  return 1;
}

int CzoODB::GetValueWithInheritance(const char* object, const char* slot, char* buffer) {
  const std::string* text = A::InheritedText(*this, object, slot);
  if (!text) {
    if (buffer) *buffer = '\0';
    return 0;
  }
  if (!buffer) return 0;
  std::memcpy(buffer, text->c_str(), text->size() + 1);
  return 1;
}

int CzoODB::GetValueWithInheritance(const char* object, const char* slot, char* buffer,
                                    std::size_t size) {
  const std::string* text = A::InheritedText(*this, object, slot);
  if (!text) {
    if (buffer && size > 0) *buffer = '\0';
    return 0;
  }
  // As in the bounded GetValue, text that does not fit is refused whole and the message gives both
  // sizes.
  if (!CopyOut(*text, buffer, size))
    return A::Refuse(*this, "object " + Q(object) + ", slot " + Q(slot) + ": the text needs " +
                                std::to_string(text->size() + 1) + " bytes, the buffer holds " +
                                std::to_string(size));
  return 1;
}

int CzoODB::GetValueWithInheritance(const char* object, const char* slot, std::string& out) {
  const std::string* text = A::InheritedText(*this, object, slot);
  if (!text) {
    out.clear();
    return 0;
  }
  out = *text;
  return 1;
}

int CzoODB::LoadAllSlots(const char* object, CStrList& names, CStrList& values, int /*flags*/,
                         int /*slotType*/) {
  names.RemoveAll();
  values.RemoveAll();
  State* s = A::Readable(*this);
  const Object* o = s && object ? s->content.Find(object) : nullptr;
  if (!o) return 0;
  for (const auto& slot : o->Slots()) {
    names.Append(slot.name.c_str(), 0);
    // A value that is not text is entered as null instead of being left out, which keeps both
    // lists equally long. A name at index 2 then has its value at index 2, as list2_get_slot_value
    // expects.
    values.Append(slot.value.kind == CzoSlot::TEXT ? slot.value.text.c_str() : nullptr, 0);
  }
  return 1;
}

int CzoODB::CreateObject(const char* object, const char* className) {
  State* s = A::Writable(*this);
  if (!s) return 0;
  if (!object || !*object) return A::Refuse(*this, "empty object name");
  // Add returns null when the name is taken and leaves the existing object alone. The class name
  // is not checked against the content; an inherited read simply ends where no such object is
  // found.
  if (!s->content.Add(object, className ? className : ""))
    return A::Refuse(*this, "object " + Q(object) + " exists already");
  s->dirty = true;
  return 1;
}

int CzoODB::DeleteObjects(const char* object) {
  State* s = A::Writable(*this);
  if (!s) return 0;
  // Only the object with this exact name goes. Objects that name it as their class stay, and their
  // inherited reads then stop at the missing class.
  if (!object || !s->content.Remove(object)) return A::Refuse(*this, "no object " + Q(object));
  s->dirty = true;
  return 1;
}

int CzoODB::AddSlots(const char* object, const char* slotNames) {
  Object* o = A::WritableObject(*this, object);
  if (!o) return 0;
  const std::string names = slotNames ? slotNames : "";
  std::size_t start = 0;
  // For "a\nb" the pieces start at 0 and 2, and start = 4 ends the loop. The test uses <= so that
  // start may equal the size, which yields one empty piece that is skipped.
  while (start <= names.size()) {
    std::size_t end = names.find('\n', start);
    if (end == std::string::npos) end = names.size();
    const std::string name = names.substr(start, end - start);
    // An empty line names no slot (a final newline, for one).
    if (!name.empty() && !o->Find(name)) {
      // A new slot starts with a default value, and a slot that is already there keeps its own.
      // Only a real addition marks the state dirty.
      o->Append(name);
      state_->dirty = true;
    }
    start = end + 1;
  }
  return 1;
}

int CzoODB::SetValue(const char* object, const char* slot, const char* text, int /*flags*/,
                     int /*type*/) {
  Value v;
  // Null text stores a default Value, whereas "" stores a text of length 0.
  if (text) {
    v.kind = CzoSlot::TEXT;
    v.text = text;
  }
  return A::Store(*this, object, slot, std::move(v));
}

int CzoODB::SetValue(const char* object, const char* slot, double value, const char* units,
                     int /*flags*/, int /*type*/) {
  Value v;
  v.kind = CzoSlot::NUMBER;
  v.number = value;
  v.units = units ? units : "";
  return A::Store(*this, object, slot, std::move(v));
}

int CzoODB::SetValue(const char* object, const char* slot, const CzoSlot& value) {
  return A::Store(*this, object, slot, FromSlot(value));
}

int CzoODB::GetObjectNames(CStrList& names) {
  names.RemoveAll();
  State* s = A::Readable(*this);
  if (!s) return 0;
  for (const Object& o : s->content.Objects()) names.Append(o.Name().c_str(), 0);
  return 1;
}

int CzoODB::GetObjectClass(const char* object, std::string& className) {
  className.clear();
  State* s = A::Readable(*this);
  const Object* o = s && object ? s->content.Find(object) : nullptr;
  if (!o) return 0;
  // An object without a class still returns 1, with className empty.
  className = o->ClassName();
  return 1;
}

std::string CzoODB::Location() const {
  return location_;
}

// The pointer leads into this handle's own string, which later calls clear or replace, so copy the
// text if it must outlast the next call.
const char* CzoODB::Diagnostic() const {
  return diagnostic_.c_str();
}

void CzoODB::SetDatabaseDirectory(const char* dir) {
  bf_odb_detail::SetDirectory(dir);
}

void CzoODB::SetAlias(const char* name, const char* location) {
  bf_odb_detail::SetAliasEntry(name, location);
}

void CzoODB::ClearAliases() {
  bf_odb_detail::ClearAliasTable();
}

int CzoODB::CreateMemoryDatabase(const char* name, const char* jsonText) {
  std::string location = name ? name : "";
  // Both "db" and "mem:db" end up as "mem:db".
  if (location.compare(0, 4, "mem:") != 0) location = "mem:" + location;
  // Only the prefix is left, which happens for null, "" and "mem:".
  if (location.size() == 4) {
    bf_odb_detail::SetLastDiagnostic("an in-process database needs a name");
    return 0;
  }
  Content content;
  std::string error;
  // Parsing into a local object first means that bad JSON leaves an existing database of this name
  // as it was.
  if (!bf_odb_detail::ParseJson(jsonText ? jsonText : "", location, content, error)) {
    bf_odb_detail::SetLastDiagnostic(error);
    return 0;
  }
  std::shared_ptr<State> state = bf_odb_detail::MemoryState(location);
  state->content = std::move(content);
  // With loaded set, Open skips Load, which would refuse this database in mode 0.
  state->loaded = true;
  state->dirty = false;
  bf_odb_detail::KeepMemory(state);
  return 1;
}

void CzoODB::DropMemoryDatabases() {
  bf_odb_detail::DropMemory();
}

const char* CzoODB::LastDiagnostic() {
  return bf_odb_detail::LastDiagnosticText();
}
