// Obstacle rings around the tower, built from the current sub-level's pattern.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class RingsManager : public sf::Behaviour<RingsManager> {
 public:
  static RingsManager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "RingsManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  void GenerateRings();
  void StopRingsRotation();
  void UnpauseRingsRotation();
  void GoDown();
};
