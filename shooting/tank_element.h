// One cannon or character skin.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class TankElement : public sf::Behaviour<TankElement> {
 public:
  const char* TypeName() const override { return "TankElement"; }
  void Reflect(sf::Reflector& r) override;

  std::string myName = "";
  std::string myNumber = "GamePlay";
};
