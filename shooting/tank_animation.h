// The player's cannon: its skins, its drive along paths between bases.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "shooting/tank_element.h"

class TankAnimation : public sf::Behaviour<TankAnimation> {
 public:
  static TankAnimation* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "TankAnimation"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  std::vector<sf::Vector3> posGlobalArray = {};
  int32_t moveCounter = 0;
  bool isDestroyTankCalled = false;
  sf::Ref<TankElement> CurrentTank = nullptr;

  void AssignPosition(std::vector<sf::Vector3> _positions);
  void EnableTank();
  void PoseCharacter();
  void SetDefaultPos_EverySubLevelClear();
};
