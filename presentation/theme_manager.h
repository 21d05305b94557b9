// World themes: which world's look is in play, and showing its terrain and
// water. The flow sets one flag per world (theme number
// floor((level − 1) / 7) mod 6: none sea, chocolate, ice, desert, forest,
// super bowl); green only comes from the scene.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"

// Which terrain the flags select, in the order SetTheme tests them.
enum class WorldTheme { kSea, kChocolate, kIce, kDesert, kForest, kSuperBowl, kGreen };

// The theme number's world: 0 sea, 1 chocolate, 2 ice, 3 desert, 4 forest, 5 super bowl.
int ThemeNumberForLevel(int level);  // floor((level − 1) / 7) mod 6, level from 1
const char* ThemeName(WorldTheme t);

// What makes a world recognisable whatever the level's colour scheme: the
// ground the bases stand on, the island body, the sea and the sky (fog and
// clear colour). The scheme colours the tower, the rings and the accents.
struct WorldColors {
  sf::Color base;    // the bases' top surface, where the dark track rings lie
  sf::Color ground;  // the island body under it
  sf::Color water;   // sea water (the chocolate world has its own)
  sf::Color fog;     // fog and sky
};
WorldColors ColorsOfWorld(WorldTheme t);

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

  sf::Ref<sf::Node> SeaWater, ChocolateWater;
  sf::Ref<sf::Node> SeaTerrain, IceTerrain, DesertTerrain, ForestTerrain, SuperBowlTerrain, GreenThemeTerrain,
      ChocolateThemeTerrain;

  // Clears every world flag and sets the one of theme number n (0 sea sets none).
  void SetFlagsForThemeNumber(int n);
  // The theme the flags select (ice, desert, forest, super bowl, green,
  // chocolate, else sea).
  WorldTheme Current() const;
  // Hides every terrain and water, then shows the current theme's terrain
  // (and water for sea and chocolate).
  void SetTheme();
};
