#pragma once
// In-memory content of one database and the state that all handles on it share.
#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hostapi/CzoODB.h"

namespace bf_odb_detail {

struct Value {
  CzoSlot::Kind kind = CzoSlot::EMPTY;
  std::string text;               // TEXT
  double number = 0.0;            // NUMBER
  std::string units;              // NUMBER, "" for none
  std::vector<std::string> list;  // LIST
};

struct Slot {
  std::string name;
  Value value;
};

// An object keeps its slots in the order they were added. Small objects are searched in order;
// large ones (a scenario's stream list can hold thousands of slots) get a name index.
class Object {
 public:
  Object(std::string name, std::string className);
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& ClassName() const { return class_; }
  void SetClassName(std::string className) { class_ = std::move(className); }
  const std::vector<Slot>& Slots() const { return slots_; }
  Value& ValueAt(std::size_t i) { return slots_[i].value; }

  const Slot* Find(std::string_view slot) const;
  Slot* Find(std::string_view slot);
  // Appends a slot; the caller has checked that the name is new.
  Slot& Append(std::string slot);

 private:
  void Reindex();

  std::string name_;
  std::string class_;
  std::vector<Slot> slots_;
  // Views into slots_[i].name; rebuilt whenever slots_ reallocates.
  std::unordered_map<std::string_view, std::size_t> index_;
};

// Named objects in insertion order, with lookup by name.
class Content {
 public:
  Content() = default;
  Content(Content&&) = default;
  Content& operator=(Content&&) = default;
  Content(const Content&) = delete;
  Content& operator=(const Content&) = delete;

  const Object* Find(std::string_view name) const;
  Object* Find(std::string_view name);
  // Null when an object of that name exists.
  Object* Add(std::string name, std::string className);
  bool Remove(std::string_view name);
  void Clear();
  std::size_t Size() const { return objects_.size(); }
  const std::list<Object>& Objects() const { return objects_; }

 private:
  // A list keeps every object at one address, so the index can hold views of the names.
  std::list<Object> objects_;
  std::unordered_map<std::string_view, std::list<Object>::iterator> byName_;
};

enum class StoreKind { kMemory, kJson, kSqlite };

// One per resolved location, shared by every handle on it.
struct State {
  std::string location;  // registry key: absolute file path or "mem:NAME"
  std::string shown;     // the name diagnostics use
  StoreKind store = StoreKind::kMemory;
  Content content;
  bool loaded = false;  // content reflects the location (memory: the database exists)
  int openCount = 0;    // handles that opened it and have not closed it
  bool dirty = false;   // changes not yet written
};

}  // namespace bf_odb_detail
