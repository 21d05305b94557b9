// A full-screen flash that fades out.
// Not built yet: the operation the game calls, doing nothing until the flash
// is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"

class BlinkEffect : public sf::Behaviour<BlinkEffect> {
 public:
  static BlinkEffect* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "BlinkEffect"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  // Without a colour: a fade from opaque black.
  void ActivateBlinkEffect(sf::Color _color = sf::Color::black());
};
