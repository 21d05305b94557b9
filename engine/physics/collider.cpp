/*
 * Connects colliders and bodies to the physics module and answers shape questions about one
 * collider. Awake registers a component and OnDestroy withdraws it. World-space queries build the
 * shape afresh from the node's matrix on each call, apart from the contact pass's stored
 * placements, so they need a collider that is on a node.
 */
#include "engine/physics/collider.h"

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/physics/physics.h"
#include "engine/physics/shapes.h"

namespace sf {

namespace {
// The shape as its node stands now (outside the pass, no cache).
physics_detail::WorldShape WorldShapeOf(const Collider& c) {
  Matrix4x4 m = c.node()->localToWorldMatrix();
  physics_detail::Affine a;
  // Columns 0 to 2 hold the node's scaled axes and column 3 its translation; the matrix's bottom
  // row is dropped.
  for (int col = 0; col < 4; ++col) a.c[col] = {m.at(0, col), m.at(1, col), m.at(2, col)};
  return physics_detail::ShapeOf(c, a);
}

// Null once the engine or module is gone, so teardown in either order skips unregistering.
Physics* LiveModule() { return Engine::instance ? Engine::instance->FindModule<Physics>() : nullptr; }
}  // namespace

bool Bounds::Contains(Vector3 p) const {
  Vector3 lo = min(), hi = max();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& o) const {
  Vector3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
  // Touching faces count: extents 1 at x = 0 and x = 2 meet at x = 1.
  return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}

Collider::Collider(Kind kind) : kind_(kind) {}
// Registration and sweep state keep their defaults, so a copy never claims the original's slot in
// the registry.
Collider::Collider(const Collider& o)
    : Component(o), center(o.center), isTrigger(o.isTrigger), kind_(o.kind_) {}

Bounds Collider::bounds() const {
  physics_detail::Aabb box = WorldShapeOf(*this).bounds();
  return {(box.min + box.max) * 0.5f, (box.max - box.min) * 0.5f};
}

Vector3 Collider::ClosestPoint(Vector3 position) const { return WorldShapeOf(*this).ClosestPoint(position); }

Rigidbody* Collider::attachedRigidbody() const {
  return node() ? node()->GetComponent<Rigidbody>() : nullptr;
}

void Collider::Reflect(Reflector& r) {
  r.Field("center", center);
  r.Field("isTrigger", isTrigger);
}

void Collider::Awake() {
  overlaps_.reserve(4);  // room for the usual contacts, taken before any frame needs it
  Engine::Get().Module<Physics>().Register(this);
}

void Collider::OnDestroy() {
  if (Physics* p = LiveModule()) p->Unregister(this);
}

Collider::~Collider() {
  // Covers a collider deleted while still registered; after OnDestroy the index is already -1.
  if (registeredIndex_ >= 0)
    if (Physics* p = LiveModule()) p->Unregister(this);
}

void SphereCollider::Reflect(Reflector& r) {
  Collider::Reflect(r);
  r.Field("radius", radius);
}

Vector3 SphereCollider::worldCenter() const { return WorldShapeOf(*this).centre; }
float SphereCollider::worldRadius() const { return WorldShapeOf(*this).radius; }

void BoxCollider::Reflect(Reflector& r) {
  Collider::Reflect(r);
  r.Field("size", size);
}

void Rigidbody::Reflect(Reflector& r) {
  r.Field("isKinematic", isKinematic);
  r.Field("useGravity", useGravity);
}

// Colliders may wake before or after this: registering marks those already on the node, and later
// ones look the body up themselves.
void Rigidbody::Awake() { Engine::Get().Module<Physics>().Register(this); }

void Rigidbody::OnDestroy() {
  if (Physics* p = LiveModule()) p->Unregister(this);
}

}  // namespace sf
