// A positional shake of the node it sits on. The camera manager's node
// carries the one the play area uses.
// Not built yet: the operation the game calls, doing nothing until the shake
// is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class ShakeEffect : public sf::Behaviour<ShakeEffect> {
 public:
  const char* TypeName() const override { return "ShakeEffect"; }
  void Reflect(sf::Reflector& r) override;

  void EnableLiteShake();
  // A small shake telling that an action was refused (a locked skin's button).
  void EnableShake_Small();
};
