// A full-screen flash that fades out: BG takes the colour (opaque black
// when none is given) and fades to transparent in 1 s, then the flash's
// canvas hides itself. A new flash restarts the fade — unless one started
// less than Comfort::kMinFlashInterval ago (never more than three a second),
// and never with reduced motion (presentation/comfort.h).
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"

namespace sf {
class Image;
}

class BlinkEffect : public sf::Behaviour<BlinkEffect> {
 public:
  static BlinkEffect* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "BlinkEffect"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Image> BG;  // full-screen image; its canvas is the object shown and hidden

  void ActivateBlinkEffect(sf::Color _color = sf::Color::black());

  int32_t flashes = 0;  // flashes shown since creation

 private:
  double lastFlashAt = 0;  // game seconds at the start of the last one shown

  sf::Node* BlinkObj() const;
};
