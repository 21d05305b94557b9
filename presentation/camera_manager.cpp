#include "presentation/camera_manager.h"

CameraManager* CameraManager::instance = nullptr;

void CameraManager::Awake() {
  if (!instance) instance = this;
}

void CameraManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void CameraManager::Reflect(sf::Reflector& r) {
  r.Field("isMovementComplete", isMovementComplete);
  r.Call("DisableSmoothFollow", [this] { DisableSmoothFollow(); });
  r.Call("AssignZoomedPos", [this] { AssignZoomedPos(); });
}

void CameraManager::DisableSmoothFollow() {
  // not built yet
}

void CameraManager::AssignZoomedPos() {
  // not built yet
}
