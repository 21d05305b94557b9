// One platform of the route with its anchor nodes.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class Base : public sf::Behaviour<Base> {
 public:
  const char* TypeName() const override { return "Base"; }
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Node> TankPos = nullptr;
  sf::Ref<sf::Node> StackPos = nullptr;
  sf::Ref<sf::Node> MiddlePos = nullptr;
  sf::Ref<sf::Node> StaticCollider = nullptr;
};
