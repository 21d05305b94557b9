// The contact pass's geometry for tools that replay a flight away from the
// scene (the obstacle rings' lane model): world transforms composed as the
// pass composes them, box triggers shaped as the pass shapes a BoxCollider,
// and the pass's own test of whether a swept trigger body begins a contact.
// A replay built from these decides a contact exactly as a frame would.
#pragma once

#include "engine/core/math.h"
#include "engine/physics/shapes.h"

namespace sf::contact_replay {

// A 3x4 world transform; parent * Affine::TRS(position, rotation, scale) is
// a child's, as the pass composes poses.
using Affine = physics_detail::Affine;
using Shape = physics_detail::WorldShape;

// A BoxCollider of this centre and size on a node with this world transform.
inline Shape Box(const Affine& world, Vector3 center, Vector3 size) {
  return physics_detail::BoxShapeOf(world, center, size);
}

// Whether a trigger body of radius `radius` that stood at `from` at the end
// of the last pass and stands at `to` now touches s in this pass (a body
// just switched on has from == to).
inline bool Touches(const Shape& s, Vector3 from, Vector3 to, float radius) {
  float dist = 0;
  bool touchingAtEnd = false;
  return physics_detail::SweepContact(s, from, to, radius, &dist, &touchingAtEnd);
}

}  // namespace sf::contact_replay
