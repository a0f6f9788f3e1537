#pragma once
// Reads a whole object database through the handle's public calls, checks that the different
// read calls agree with each other and with the reading rules, and keeps what it read so that
// two databases can be compared.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "hostapi/CStrList.h"
#include "hostapi/CzoODB.h"

namespace bffuzz {

struct SlotCopy {
  std::string name;
  CzoSlot::Kind kind = CzoSlot::EMPTY;
  std::string text;
  double number = 0;
  std::string units;
  std::vector<std::string> list;
  // False when the slot's name does not lead back to it (see ObjectCopy::reachable).
  bool reachable = true;

  bool operator==(const SlotCopy& o) const {
    return name == o.name && kind == o.kind && text == o.text && number == o.number &&
           units == o.units && list == o.list;
  }
};

struct ObjectCopy {
  std::string name;
  std::string className;
  std::vector<SlotCopy> slots;
  // False when the name does not lead back to this object (a name that holds a NUL character
  // reads as its first part, which may be missing or another object's name).
  bool reachable = true;

  bool operator==(const ObjectCopy& o) const {
    return name == o.name && className == o.className && slots == o.slots;
  }
};

using Snapshot = std::vector<ObjectCopy>;

namespace detail {

inline std::string Join(const std::vector<std::string>& names) {
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) joined += '\n';
    joined += names[i];
  }
  return joined;
}

inline std::vector<std::string> Texts(const CStrList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.GetLength(); ++i) {
    const char* t = list.GetTextAt(i);
    out.push_back(t ? t : "");
  }
  return out;
}

// The text the inheritance rule gives for `slot` of `object`, read from the snapshot.
inline bool ExpectedInherited(const std::map<std::string, const ObjectCopy*>& byName,
                              const std::string& object, const std::string& slot,
                              std::string& text) {
  auto it = byName.find(object);
  for (std::size_t steps = 0; it != byName.end() && steps <= byName.size(); ++steps) {
    for (const SlotCopy& s : it->second->slots) {
      if (s.name != slot || s.kind == CzoSlot::EMPTY) continue;
      if (s.kind != CzoSlot::TEXT) return false;
      text = s.text;
      return true;
    }
    if (it->second->className.empty()) return false;
    it = byName.find(it->second->className);
  }
  return false;
}

// Reads one slot every way there is and checks that the reads agree.
// With `check` false the reads are made but not compared; with `strict` the slot must be
// found by its name.
inline SlotCopy ReadSlot(CzoODB& db, const std::string& object, const std::string& slot, bool check,
                         bool strict) {
  const char* o = object.c_str();
  const char* s = slot.c_str();
  SlotCopy copy;
  copy.name = slot;
  CzoSlot typed;
  const int found = db.GetValue(o, s, typed, 0);
  copy.reachable = found == 1;
  if (strict) FUZZ_CHECK(found == 1, "slot \"%s\" of \"%s\" listed but not found", s, o);
  // A slot name that holds a NUL character reads as its first part, which may be missing.
  if (!found) check = false;
  copy.kind = typed.GetKind();
  if (typed.IsText()) copy.text = typed.Text();
  if (typed.IsNumber()) {
    copy.number = typed.Number();
    copy.units = typed.Units();
  }
  if (typed.IsList()) copy.list = Texts(typed.List());

  std::string text;
  const int isText = db.GetValue(o, s, text, 0);
  char small[8];
  const int smallText = db.GetValue(o, s, small, sizeof small, 0);
  double number = -1;
  char units[128];
  const int isNumber = db.GetValue(o, s, number, units, 0);
  if (!check) return copy;
  FUZZ_CHECK(isText == (copy.kind == CzoSlot::TEXT), "text read of \"%s\".\"%s\"", o, s);
  if (isText) FUZZ_CHECK(std::strcmp(text.c_str(), typed.Text()) == 0, "\"%s\".\"%s\"", o, s);
  const bool fits = copy.kind == CzoSlot::TEXT && text.size() + 1 <= sizeof small;
  FUZZ_CHECK(smallText == (fits ? 1 : 0), "sized read of \"%s\".\"%s\"", o, s);
  if (fits) FUZZ_CHECK(std::strcmp(small, typed.Text()) == 0, "\"%s\".\"%s\"", o, s);
  const bool numberFits = copy.kind == CzoSlot::NUMBER && copy.units.size() <= 127;
  FUZZ_CHECK(isNumber == (numberFits ? 1 : 0), "number read of \"%s\".\"%s\"", o, s);
  if (numberFits) {
    FUZZ_CHECK(number == copy.number, "number of \"%s\".\"%s\"", o, s);
    FUZZ_CHECK(copy.units == units, "units of \"%s\".\"%s\"", o, s);
  }
  return copy;
}

}  // namespace detail

// Every object of the open database `db`, in order. With `strict`, every object must be
// reachable by its name (no name holds a NUL character); otherwise only the reachable ones
// are checked.
inline Snapshot ReadAll(CzoODB& db, bool strict) {
  Snapshot snap;
  CStrList names;
  FUZZ_CHECK(db.GetObjectNames(names) == 1, "object names of an open database");
  std::map<std::string, int> seen;
  for (const std::string& name : detail::Texts(names)) ++seen[name];

  for (const std::string& name : detail::Texts(names)) {
    ObjectCopy object;
    object.name = name;
    const char* o = name.c_str();
    object.reachable = seen[name] == 1 && db.ObjectExists(o) == 1;
    if (strict) FUZZ_CHECK(object.reachable, "object \"%s\" listed but not reachable", o);
    bool check = object.reachable;
    FUZZ_CHECK(db.GetObjectClass(o, object.className) == (db.ObjectExists(o) ? 1 : 0),
               "class of \"%s\"", o);

    CStrList slotList;
    const int listed = db.GetSlots(o, slotList, 0);
    std::string joined;
    const int joinedOk = db.GetSlots(o, joined);
    char small[16];
    const int smallOk = db.GetSlots(o, small, static_cast<int>(sizeof small), 0);
    CStrList loadNames, loadValues;
    const int loaded = db.LoadAllSlots(o, loadNames, loadValues, 0, 0);
    const std::vector<std::string> slotNames = detail::Texts(slotList);
    // The joined names hold a NUL character when a slot name does (see `reachable`).
    if (joined.find('\0') != std::string::npos) {
      FUZZ_CHECK(!strict, "a slot name of \"%s\" holds a NUL character", o);
      check = false;
    }
    if (check) {
      FUZZ_CHECK(listed == 1 && joinedOk == 1 && loaded == 1, "slot lists of \"%s\"", o);
      FUZZ_CHECK(detail::Join(slotNames) == joined.c_str(), "joined slot names of \"%s\"", o);
      const bool fits = joined.size() + 1 <= sizeof small;
      FUZZ_CHECK(smallOk == (fits ? 1 : 0), "sized slot names of \"%s\"", o);
      if (fits) FUZZ_CHECK(std::strcmp(small, joined.c_str()) == 0, "slot names of \"%s\"", o);
      FUZZ_CHECK(detail::Texts(loadNames) == slotNames, "LoadAllSlots names of \"%s\"", o);
      FUZZ_CHECK(loadValues.GetLength() == loadNames.GetLength(), "LoadAllSlots of \"%s\"", o);
    }
    std::map<std::string, int> seenSlots;
    for (const std::string& s : slotNames) ++seenSlots[s];
    for (std::size_t i = 0; i < slotNames.size(); ++i) {
      const bool checkSlot = check && seenSlots[slotNames[i]] == 1;
      object.slots.push_back(detail::ReadSlot(db, name, slotNames[i], checkSlot, strict));
      if (seenSlots[slotNames[i]] != 1) object.slots.back().reachable = false;
      const SlotCopy& copy = object.slots.back();
      if (!checkSlot || !copy.reachable) continue;
      const char* value = loadValues.GetTextAt(static_cast<int>(i));
      FUZZ_CHECK((value != nullptr) == (copy.kind == CzoSlot::TEXT), "LoadAllSlots value");
      if (value) FUZZ_CHECK(copy.text == value, "LoadAllSlots text of \"%s\"", o);
      const char* fromPairs = list2_get_slot_value(loadNames, loadValues, slotNames[i].c_str());
      FUZZ_CHECK(fromPairs == value, "list2_get_slot_value of \"%s\"", o);
    }
    snap.push_back(std::move(object));
  }

  // Inheritance, checked against the rule applied to what was read.
  std::map<std::string, const ObjectCopy*> byName;
  for (const ObjectCopy& object : snap)
    if (object.reachable) byName.emplace(object.name, &object);
  bool allReachable = true;
  for (const ObjectCopy& object : snap) {
    allReachable = allReachable && object.reachable;
    for (const SlotCopy& slot : object.slots) allReachable = allReachable && slot.reachable;
  }
  for (const ObjectCopy& object : snap) {
    for (const SlotCopy& slot : object.slots) {
      std::string got;
      const int ok = db.GetValueWithInheritance(object.name.c_str(), slot.name.c_str(), got);
      char small[8];
      const int smallOk =
          db.GetValueWithInheritance(object.name.c_str(), slot.name.c_str(), small, sizeof small);
      if (!allReachable) continue;
      std::string want;
      const bool expected = detail::ExpectedInherited(byName, object.name, slot.name, want);
      FUZZ_CHECK(ok == (expected ? 1 : 0), "inherited \"%s\".\"%s\"", object.name.c_str(),
                 slot.name.c_str());
      if (expected) {
        FUZZ_CHECK(std::strcmp(got.c_str(), want.c_str()) == 0, "inherited text");
        // The whole text (a NUL character inside included) decides whether it fits.
        const bool fits = got.size() + 1 <= sizeof small;
        FUZZ_CHECK(smallOk == (fits ? 1 : 0), "sized inherited read");
      }
    }
  }
  return snap;
}

// Writes `snap` into the open, writable, empty database `db` through the public calls.
inline void WriteAll(CzoODB& db, const Snapshot& snap) {
  for (const ObjectCopy& object : snap) {
    const char* o = object.name.c_str();
    FUZZ_CHECK(db.CreateObject(o, object.className.empty() ? nullptr : object.className.c_str()),
               "create \"%s\": %s", o, db.Diagnostic());
    for (const SlotCopy& slot : object.slots) {
      CzoSlot value;
      switch (slot.kind) {
        case CzoSlot::TEXT:
          value.SetText(slot.text.c_str());
          break;
        case CzoSlot::NUMBER:
          value.SetNumber(slot.number, slot.units.empty() ? nullptr : slot.units.c_str());
          break;
        case CzoSlot::LIST: {
          CStrList list;
          for (const std::string& t : slot.list) list.Append(t.c_str(), 0);
          value.SetList(list);
          break;
        }
        case CzoSlot::EMPTY:
          value.SetEmpty();
          break;
      }
      FUZZ_CHECK(db.SetValue(o, slot.name.c_str(), value), "set \"%s\".\"%s\": %s", o,
                 slot.name.c_str(), db.Diagnostic());
    }
  }
}

}  // namespace bffuzz
