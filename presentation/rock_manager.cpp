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
  r.Call("SetEnvironmentRocks", [this] { SetEnvironmentRocks(); });
}

void RockManager::ResetRocks() {
  // not built yet
}

void RockManager::PickAndSetRock(sf::Node* /*_base*/) {
  // Not built yet: put one of the level's unused small rocks on the base.
}

void RockManager::SetEnvironmentRocks() {
  // Not built yet: stand one large scenery rock behind the last base.
}
