#include "engine/core/object.h"

#include <vector>

namespace sf {

namespace {
// Slot table shared by every object ever made in this process. Generations
// only grow, so a handle from an earlier scene (or test) never resolves to a
// later object that reused its slot.
struct Slot {
  uint32_t generation = 1;
  Object* object = nullptr;
};
struct ObjectTable {
  std::vector<Slot> slots{Slot{}};  // slot 0 reserved
  std::vector<uint32_t> freeList;
};
ObjectTable& Table() {
  static ObjectTable table;
  return table;
}
}  // namespace

Object::Object() {
  ObjectTable& t = Table();
  uint32_t index;
  if (!t.freeList.empty()) {
    index = t.freeList.back();
    t.freeList.pop_back();
  } else {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.push_back(Slot{});
    // Every slot can come back free: room for all of them now, so freeing an
    // object (a ball, a burst) never allocates.
    if (t.freeList.capacity() < t.slots.capacity()) t.freeList.reserve(t.slots.capacity());
  }
  t.slots[index].object = this;
  id_ = {index, t.slots[index].generation};
}

Object::~Object() {
  ObjectTable& t = Table();
  Slot& s = t.slots[id_.index];
  s.object = nullptr;
  ++s.generation;
  t.freeList.push_back(id_.index);
}

Object* Object::Resolve(ObjectId id) {
  const ObjectTable& t = Table();
  if (id.index == 0 || id.index >= t.slots.size()) return nullptr;
  const Slot& s = t.slots[id.index];
  return s.generation == id.generation ? s.object : nullptr;
}

}  // namespace sf
