// A directional light: it shines along its node's forward (+z) axis.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace sf {

class Light final : public Behaviour<Light> {
 public:
  Color color = Color::white();
  float intensity = 1.0f;

  const char* TypeName() const override { return "Light"; }
  void Reflect(Reflector& r) override;
  // World direction the light travels.
  Vector3 direction() const;
};

}  // namespace sf
