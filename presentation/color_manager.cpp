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
}

void ColorManager::SetColor() {
  // not built yet
}
