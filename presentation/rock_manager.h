// Decorative rocks around the bases.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class RockManager : public sf::Behaviour<RockManager> {
 public:
  static RockManager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "RockManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  void ResetRocks();
  void PickAndSetRock(sf::Node* _base);  // _base: a base's node
  void SetEnvironmentRocks();
};
