/*
 * Exposes a light's fields to a Reflector and derives its direction from the node, falling back to
 * Vector3::forward() without one.
 */
#include "engine/render/light.h"

#include "engine/core/node.h"

namespace sf {

void Light::Reflect(Reflector& r) {
  r.Field("color", color);
  r.Field("intensity", intensity);
}

Vector3 Light::direction() const { return node() ? node()->forward() : Vector3::forward(); }

}  // namespace sf
