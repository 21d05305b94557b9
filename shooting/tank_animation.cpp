#include "shooting/tank_animation.h"

TankAnimation* TankAnimation::instance = nullptr;

void TankAnimation::Awake() {
  if (!instance) instance = this;
}

void TankAnimation::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void TankAnimation::Reflect(sf::Reflector& r) {
  r.Field("posGlobalArray", posGlobalArray);
  r.Field("moveCounter", moveCounter);
  r.Field("isDestroyTankCalled", isDestroyTankCalled);
  r.Field("CurrentTank", CurrentTank);
  r.Call("AssignPosition", [this] { AssignPosition({}); });
  r.Call("EnableTank", [this] { EnableTank(); });
  r.Call("PoseCharacter", [this] { PoseCharacter(); });
  r.Call("SetDefaultPos_EverySubLevelClear", [this] { SetDefaultPos_EverySubLevelClear(); });
}

void TankAnimation::AssignPosition(std::vector<sf::Vector3> /*_positions*/) {
  // not built yet
}

void TankAnimation::EnableTank() {
  // not built yet
}

void TankAnimation::PoseCharacter() {
  // not built yet
}

void TankAnimation::SetDefaultPos_EverySubLevelClear() {
  // not built yet
}
