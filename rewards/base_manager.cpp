#include "rewards/base_manager.h"

BaseManager* BaseManager::instance = nullptr;

void BaseManager::Awake() {
  if (!instance) instance = this;
}

void BaseManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void BaseManager::Reflect(sf::Reflector& r) {
  r.Field("BaseArray", BaseArray);
  r.Call("SetAllBase", [this] { SetAllBase(); });
  r.Call("SetStaticCollider", [this] { SetStaticCollider(); });
}

void BaseManager::SetAllBase() {
  // not built yet
}

void BaseManager::SetStaticCollider() {
  // not built yet
}
