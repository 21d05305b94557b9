#include "presentation/color_manager.h"

ColorManager* ColorManager::instance = nullptr;

void ColorManager::Awake() {
  if (!instance) instance = this;
}

void ColorManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void ColorManager::Reflect(sf::Reflector& r) {
  r.Call("SetColor", [this] { SetColor(); });
  r.Call("DeactivateBoostMode", [this] { DeactivateBoostMode(); });
}

void ColorManager::SetColor() {
  // not built yet
}

void ColorManager::DeactivateBoostMode() {
  // Not built yet: restore the level's authored scheme after fever.
}
