// Collider components and the kinematic body marker.
//
// Shapes are authored in the node's local frame (centre, radius / size) and
// follow the node's world transform: a box becomes an oriented box whose half
// extents are scaled by the node's world scale along its own axes; a sphere's
// radius is scaled by the largest of the three. Every collider counts as a
// trigger for contacts (isTrigger is kept as authored content). A node with a
// Rigidbody and a collider is a trigger body: the physics pass sweeps it each
// frame and reports what it begins to overlap (see physics.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace sf {

// World-space axis-aligned box.
struct Bounds {
  Vector3 center;
  Vector3 extents;  // half size
  Vector3 size() const { return extents * 2.0f; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  bool Contains(Vector3 p) const;
  bool Intersects(const Bounds& o) const;
};

class Rigidbody;

class Collider : public Component {
 public:
  Vector3 center;  // local frame of the node
  bool isTrigger = true;

  // World AABB of the shape as the node stands now.
  Bounds bounds() const;
  // Nearest point of the shape to a world point (the point itself when inside).
  Vector3 ClosestPoint(Vector3 position) const;
  // The Rigidbody on this collider's own node, if any.
  Rigidbody* attachedRigidbody() const;

  void Reflect(Reflector& r) override;
  void Awake() final;
  void OnDestroy() final;
  ~Collider() override;

 protected:
  enum class Kind : uint8_t { Sphere, Box };
  explicit Collider(Kind kind);
  // Copies the authored fields; the copy registers itself when it wakes.
  Collider(const Collider& o);

 private:
  friend class Physics;
  friend struct ColliderAccess;
  Kind kind_;
  // Bookkeeping of the physics module.
  int registeredIndex_ = -1;
  uint64_t serial_ = 0;        // registration order, never reused
  Rigidbody* body_ = nullptr;  // the registered Rigidbody of this node: a trigger body
  // Sweep state while this collider belongs to a body.
  bool sweepValid_ = false;
  Vector3 sweepFrom_;               // world centre at the end of the previous pass
  uint64_t sweepPoseKey_ = 0;       // teleport stamps and parent along the node chain
  std::vector<uint64_t> overlaps_;  // serials of the colliders it is inside
};

class SphereCollider final : public Collider {
 public:
  float radius = 0.5f;

  SphereCollider() : Collider(Kind::Sphere) {}
  const char* TypeName() const override { return "SphereCollider"; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<SphereCollider>(*this); }
  void Reflect(Reflector& r) override;

  // World centre and radius as the node stands now.
  Vector3 worldCenter() const;
  float worldRadius() const;
};

class BoxCollider final : public Collider {
 public:
  Vector3 size{1, 1, 1};

  BoxCollider() : Collider(Kind::Box) {}
  const char* TypeName() const override { return "BoxCollider"; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<BoxCollider>(*this); }
  void Reflect(Reflector& r) override;
};

// Marks its node's colliders as a kinematic trigger body. Nothing is
// simulated: the node moves by tweens or by game code.
class Rigidbody final : public Component {
 public:
  bool isKinematic = true;
  bool useGravity = false;  // kept as authored; no forces are applied

  Rigidbody() = default;
  Rigidbody(const Rigidbody& o) : Component(o), isKinematic(o.isKinematic), useGravity(o.useGravity) {}
  const char* TypeName() const override { return "Rigidbody"; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<Rigidbody>(*this); }
  void Reflect(Reflector& r) override;
  void Awake() override;
  void OnDestroy() override;

 private:
  friend class Physics;
  bool registered_ = false;
};

}  // namespace sf
