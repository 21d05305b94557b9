#include "tower/rings_manager.h"

RingsManager* RingsManager::instance = nullptr;

void RingsManager::Awake() {
  if (!instance) instance = this;
}

void RingsManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void RingsManager::Reflect(sf::Reflector& r) {
  r.Call("GenerateRings", [this] { GenerateRings(); });
  r.Call("StopRingsRotation", [this] { StopRingsRotation(); });
  r.Call("UnpauseRingsRotation", [this] { UnpauseRingsRotation(); });
  r.Call("GoDown", [this] { GoDown(); });
}

void RingsManager::GenerateRings() {
  // not built yet
}

void RingsManager::StopRingsRotation() {
  // not built yet
}

void RingsManager::UnpauseRingsRotation() {
  // not built yet
}

void RingsManager::GoDown() {
  // not built yet
}
