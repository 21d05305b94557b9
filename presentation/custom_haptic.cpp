#include "presentation/custom_haptic.h"

CustomHaptic* CustomHaptic::instance = nullptr;

void CustomHaptic::Awake() {
  if (!instance) instance = this;
}

void CustomHaptic::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void CustomHaptic::Reflect(sf::Reflector& r) {
  r.Call("Trigger_Light", [this] { Trigger_Light(); });
  r.Call("Trigger_Medium", [this] { Trigger_Medium(); });
  r.Call("Trigger_Heavy", [this] { Trigger_Heavy(); });
}

void CustomHaptic::Trigger_Light() {
  // not built yet
}

void CustomHaptic::Trigger_Medium() {
  // not built yet
}

void CustomHaptic::Trigger_Heavy() {
  // not built yet
}
