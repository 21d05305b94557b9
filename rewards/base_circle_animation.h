// A pulse of a base marker: it shrinks, snaps back and then clears the rings'
// leftover parts. Nothing in the game's code triggers it; the scene may.
#pragma once

#include "engine/core/component.h"
#include "engine/core/node.h"

class BaseCircleAnimation : public sf::Behaviour<BaseCircleAnimation> {
 public:
  static BaseCircleAnimation* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "BaseCircleAnimation"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  void ScaleAnimation();
};
