#include "shooting/balls_manager.h"

BallsManager* BallsManager::instance = nullptr;

void BallsManager::Awake() {
  if (!instance) instance = this;
}

void BallsManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void BallsManager::Reflect(sf::Reflector& r) {
  r.Field("isFeverExtended", isFeverExtended);
  r.Call("StartInput", [this] { StartInput(); });
  r.Call("StopInput", [this] { StopInput(); });
  r.Call("StopAllBalls", [this] { StopAllBalls(); });
  r.Call("GenerateBalls", [this] { GenerateBalls(); });
  r.Call("GenerateBalls_Continue", [this] { GenerateBalls_Continue(); });
  r.Call("ResetBar", [this] { ResetBar(); });
}

void BallsManager::StartInput() {
  // not built yet
}

void BallsManager::StopInput() {
  // not built yet
}

void BallsManager::StopAllBalls() {
  // not built yet
}

void BallsManager::GenerateBalls() {
  // not built yet
}

void BallsManager::GenerateBalls_Continue() {
  // not built yet
}

void BallsManager::ResetBar() {
  // not built yet
}
