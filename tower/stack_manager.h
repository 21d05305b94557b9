// The tower of slabs on the current base.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "tower/stack_tower.h"

class StackManager : public sf::Behaviour<StackManager> {
 public:
  static StackManager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "StackManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Vector3 defaultPos = {};
  int32_t stackSkinsCounter = 0;
  std::vector<StackTower> StackTowerArray = {};
  bool isStackOut = false;

  void AssignCurrentTower(int _index, int _number);
  void StartInput();
};
