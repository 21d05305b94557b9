#include "presentation/rock_manager.h"

RockManager* RockManager::instance = nullptr;

void RockManager::Awake() {
  if (!instance) instance = this;
}

void RockManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void RockManager::Reflect(sf::Reflector& r) {
  r.Call("ResetRocks", [this] { ResetRocks(); });
}

void RockManager::ResetRocks() {
  // not built yet
}
