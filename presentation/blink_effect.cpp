#include "presentation/blink_effect.h"

BlinkEffect* BlinkEffect::instance = nullptr;

void BlinkEffect::Awake() {
  if (!instance) instance = this;
}

void BlinkEffect::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void BlinkEffect::Reflect(sf::Reflector& r) {
  r.Call("ActivateBlinkEffect", [this] { ActivateBlinkEffect(); });
}

void BlinkEffect::ActivateBlinkEffect(sf::Color /*_color*/) {
  // Not built yet: flash the screen in _color and fade it out over 1 s.
}
