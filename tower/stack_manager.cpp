#include "tower/stack_manager.h"

StackManager* StackManager::instance = nullptr;

void StackManager::Awake() {
  if (!instance) instance = this;
}

void StackManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void StackManager::Reflect(sf::Reflector& r) {
  r.Field("defaultPos", defaultPos);
  r.Field("stackSkinsCounter", stackSkinsCounter);
  r.Computed("StackTowerArray.length", [this] { return std::to_string(StackTowerArray.size()); });
  r.Field("isStackOut", isStackOut);
  r.Call("AssignCurrentTower", [this](const sf::CallArgs& a) { AssignCurrentTower(a.Int(0), a.Int(1)); });
  r.Call("StartInput", [this] { StartInput(); });
}

void StackManager::AssignCurrentTower(int /*_index*/, int /*_number*/) {
  // not built yet
}

void StackManager::StartInput() {
  // not built yet
}
