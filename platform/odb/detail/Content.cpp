/*
 * Stores objects, and the slots in each, in the order they were added, and finds both by name.
 * Content pairs its objects with a name index that must change along with them; an Object indexes
 * its slots only once it has enough of them.
 */
#include <utility>

#include "detail/State.h"

namespace bf_odb_detail {

namespace {
// Below this many slots a linear scan beats hashing.
constexpr std::size_t kIndexFrom = 12;
}  // namespace

Object::Object(std::string name, std::string className)
    : name_(std::move(name)), class_(std::move(className)) {}

const Slot* Object::Find(std::string_view slot) const {
  if (!index_.empty()) {
    auto it = index_.find(slot);
    return it == index_.end() ? nullptr : &slots_[it->second];
  }
  for (const Slot& s : slots_)
    if (s.name == slot) return &s;
  return nullptr;
}

Slot* Object::Find(std::string_view slot) {
  return const_cast<Slot*>(static_cast<const Object*>(this)->Find(slot));
}

Slot& Object::Append(std::string slot) {
  // Taken before push_back to detect growth, which moves the slot names and calls for a full
  // rebuild. Slots 1 to 11 are scanned, the 12th builds the index, and later ones add a single
  // entry unless the capacity changed.
  const std::size_t capacity = slots_.capacity();
  slots_.push_back(Slot{std::move(slot), Value{}});
  if (slots_.size() >= kIndexFrom) {
    if (index_.empty() || slots_.capacity() != capacity)
      Reindex();
    else
      index_.emplace(slots_.back().name, slots_.size() - 1);
  }
  return slots_.back();
}

void Object::Reindex() {
  index_.clear();
  index_.reserve(slots_.capacity());
  // emplace keeps the first of two equal names, as the linear scan does.
  for (std::size_t i = 0; i < slots_.size(); ++i) index_.emplace(slots_[i].name, i);
}

const Object* Content::Find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &*it->second;
}

Object* Content::Find(std::string_view name) {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &*it->second;
}

Object* Content::Add(std::string name, std::string className) {
  if (byName_.count(name)) return nullptr;
  objects_.emplace_back(std::move(name), std::move(className));
  auto it = std::prev(objects_.end());
  byName_.emplace(it->Name(), it);
  return &*it;
}

bool Content::Remove(std::string_view name) {
  auto it = byName_.find(name);
  if (it == byName_.end()) return false;
  auto node = it->second;
  // The index entry goes before its object, so it never refers to an erased one.
  byName_.erase(it);
  objects_.erase(node);
  return true;
}

void Content::Clear() {
  byName_.clear();
  objects_.clear();
}

}  // namespace bf_odb_detail
