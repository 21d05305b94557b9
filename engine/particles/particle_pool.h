// Reuses whole emitters made from templates, for effects fired often and
// left to run out on their own (hit bursts, sparks). Each Spawn hands out a
// copy that is not busy, or makes one; a copy hides itself when it has
// finished (its root system's stop action is set to kDisable) and is then
// free again. Copies live as children of the pool's node.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace sf {

class Node;
class ParticleSystem;

class ParticlePool final : public Behaviour<ParticlePool> {
 public:
  // Copies per template at most; past it the oldest busy copy is restarted.
  int maxPerTemplate = 16;

  ParticlePool() = default;
  // A copy of a pool starts empty.
  ParticlePool(const ParticlePool& o) : Behaviour(o), maxPerTemplate(o.maxPerTemplate) {}

  const char* TypeName() const override { return "ParticlePool"; }

  // Shows a free copy of templateNode (which must hold a ParticleSystem on
  // its root or below) at a world position and rotation, clears it and plays
  // it with its child systems. Returns the copy's first system, or nullptr
  // when the template has none.
  ParticleSystem* Spawn(const Node* templateNode, Vector3 position,
                        Quaternion rotation = Quaternion::identity());

  // Copies made so far for that template, busy or free.
  int CopyCount(const Node* templateNode) const;
  // Copies of that template currently shown.
  int BusyCount(const Node* templateNode) const;

 private:
  struct Entry {
    ObjectId templateId;
    Ref<Node> node;
    uint64_t spawnSeq = 0;
  };
  std::vector<Entry> entries_;
  uint64_t seq_ = 0;
};

}  // namespace sf
