// World themes: which world's look is in play.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class ThemeManager : public sf::Behaviour<ThemeManager> {
 public:
  static ThemeManager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "ThemeManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  bool isIceTheme = false;
  bool isDesertTheme = false;
  bool isForestTheme = false;
  bool isSuperBowl = false;
  bool isGreenTheme = false;
  bool isChocolateTheme = false;

  void SetTheme();
};
