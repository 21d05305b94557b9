// Camera placement, zoom and smooth follow.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class CameraManager : public sf::Behaviour<CameraManager> {
 public:
  static CameraManager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "CameraManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  bool isMovementComplete = false;

  void DisableSmoothFollow();
  void AssignZoomedPos();
};
