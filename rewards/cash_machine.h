// Slot-machine bonus paid after the boss.
// Not built yet: the fields the game flow reads and the operations it calls.
// Until the machine exists, entering it ends the boss sub-level at once so a
// boss level can finish.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"

class CashMachine : public sf::Behaviour<CashMachine> {
 public:
  static CashMachine* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "CashMachine"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  void DisableObj();
  // The boss's balloon chest has popped at `_pos` (world): the bonus starts.
  void EnableCashMachine(sf::Vector3 _pos);
};
