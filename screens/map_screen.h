// World map, shown between levels and as the main menu.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class MapScreen : public sf::Behaviour<MapScreen> {
 public:
  static MapScreen* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "MapScreen"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  bool isThemeChanged = false;

  int GetThemeNumber(int _currentLevelNumber);
  void EnableScreen(int _levelNumber);
  void ActivateLevelClearEffect(int _levelNumber);
  void DeactivateMapScreen();
  // Whether it is on screen (the flow holds input back while it is).
  bool IsShown();
};
