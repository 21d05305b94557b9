#include "presentation/shake_effect.h"

void ShakeEffect::Reflect(sf::Reflector& r) {
  r.Call("EnableLiteShake", [this] { EnableLiteShake(); });
  r.Call("EnableShake_Small", [this] { EnableShake_Small(); });
}

void ShakeEffect::EnableLiteShake() {
  // Not built yet: a light 0.2 s shake around the node's rest position.
}

void ShakeEffect::EnableShake_Small() {
  // Not built yet: a small 0.1 s shake around the node's rest position.
}
