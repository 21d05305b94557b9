#include "presentation/shake_effect.h"

void ShakeEffect::Reflect(sf::Reflector& r) {
  r.Call("EnableLiteShake", [this] { EnableLiteShake(); });
}

void ShakeEffect::EnableLiteShake() {
  // Not built yet: a light 0.2 s shake around the node's rest position.
}
