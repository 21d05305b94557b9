/*
 * Turns a level into a world theme and switches the scene to it. A level gives a theme number, the
 * number gives at most one flag, and the flags decide which terrain and water nodes are active.
 * The chosen theme is not stored anywhere else: it is worked out from the flags on each request.
 * Changing flags leaves the scene as it was until SetTheme runs, so a caller sets the flags first
 * and then calls it. The colour table is separate and depends just on the theme passed in.
 */
#include "presentation/theme_manager.h"

#include "engine/core/saturate.h"
#include "flow/level_plan.h"

ThemeManager* ThemeManager::instance = nullptr;

int ThemeNumberForLevel(int level) {
  // The subtraction makes levels count from zero, so with seven levels per world, levels 1 to 7
  // share world 0 and level 8 starts world 1. It saturates because a plain minus would overflow on
  // the lowest int.
  const int world = sf::SaturatingSub(level, 1) / kLevelsPerWorld;
  // Worlds repeat after the last theme: level 43 gives 42 / 7 = 6, and 6 mod 6 is 0, sea again. In
  // C++ the remainder of a negative number is negative or zero, so adding the count and reducing
  // again keeps the result from 0 to 5.
  return ((world % kThemeCount) + kThemeCount) % kThemeCount;
}

const char* ThemeName(WorldTheme t) {
  switch (t) {
    case WorldTheme::kSea:
      return "sea";
    case WorldTheme::kChocolate:
      return "chocolate";
    case WorldTheme::kIce:
      return "ice";
    case WorldTheme::kDesert:
      return "desert";
    case WorldTheme::kForest:
      return "forest";
    case WorldTheme::kSuperBowl:
      return "superBowl";
    case WorldTheme::kGreen:
      return "green";
  }
  // Reached just by a value outside the enum, which is then named like sea, the same fallback
  // ColorsOfWorld uses.
  return "sea";
}

WorldColors ColorsOfWorld(WorldTheme t) {
  using C = sf::Color;
  switch (t) {
    case WorldTheme::kChocolate:  // caramel crust over chocolate, milky cocoa air
      return {C::FromBytes(240, 206, 164), C::FromBytes(150, 96, 64), C::FromBytes(120, 72, 48),
              C::FromBytes(246, 222, 204)};
    case WorldTheme::kIce:  // snow on pale blue ice, cold clear sky
      return {C::FromBytes(246, 251, 255), C::FromBytes(184, 218, 240), C::FromBytes(150, 214, 240),
              C::FromBytes(208, 234, 250)};
    case WorldTheme::kDesert:  // sand and sandstone under a warm haze
      return {C::FromBytes(246, 216, 152), C::FromBytes(214, 160, 96), C::FromBytes(94, 200, 210),
              C::FromBytes(252, 230, 186)};
    case WorldTheme::kForest:
    case WorldTheme::kGreen:  // grass on earth, fresh green air
      return {C::FromBytes(184, 224, 140), C::FromBytes(130, 96, 62), C::FromBytes(70, 190, 170),
              C::FromBytes(206, 238, 196)};
    case WorldTheme::kSuperBowl:  // the pitch under a stadium sky
      return {C::FromBytes(132, 204, 102), C::FromBytes(96, 150, 76), C::FromBytes(70, 180, 220),
              C::FromBytes(196, 228, 255)};
    case WorldTheme::kSea:
    default:  // beach sand, turquoise lagoon, pale sky
      return {C::FromBytes(246, 214, 154), C::FromBytes(226, 168, 116), C::FromBytes(60, 200, 210),
              C::FromBytes(168, 220, 247)};
  }
}

// Green is cleared here too but has no number, so a green flag set by the scene is lost after this
// call.
void ThemeManager::SetFlagsForThemeNumber(int n) {
  isIceTheme = isDesertTheme = isForestTheme = false;
  isSuperBowl = isGreenTheme = isChocolateTheme = false;
  switch (n) {
    case 1:
      isChocolateTheme = true;
      break;
    case 2:
      isIceTheme = true;
      break;
    case 3:
      isDesertTheme = true;
      break;
    case 4:
      isForestTheme = true;
      break;
    case 5:
      isSuperBowl = true;
      break;
    // Theme 0 and unknown numbers leave the flags all false, which Current reads as sea.
    default:
      break;
  }
}

void ThemeManager::Awake() {
  if (!instance) instance = this;
}

void ThemeManager::OnDestroy() {
  // A second manager never took the pointer in Awake, so its destruction must not clear the first
  // one's.
  if (instance == this) instance = nullptr;
}

void ThemeManager::Reflect(sf::Reflector& r) {
  r.Field("isIceTheme", isIceTheme);
  r.Field("isDesertTheme", isDesertTheme);
  r.Field("isForestTheme", isForestTheme);
  r.Field("isSuperBowl", isSuperBowl);
  r.Field("isGreenTheme", isGreenTheme);
  r.Field("isChocolateTheme", isChocolateTheme);
  r.Field("SeaWater", SeaWater);
  r.Field("ChocolateWater", ChocolateWater);
  r.Field("SeaTerrain", SeaTerrain);
  r.Field("IceTerrain", IceTerrain);
  r.Field("DesertTerrain", DesertTerrain);
  r.Field("ForestTerrain", ForestTerrain);
  r.Field("SuperBowlTerrain", SuperBowlTerrain);
  r.Field("GreenThemeTerrain", GreenThemeTerrain);
  r.Field("ChocolateThemeTerrain", ChocolateThemeTerrain);
  r.Computed("current", [this] { return std::string(ThemeName(Current())); });
  r.Call("SetTheme", [this] { SetTheme(); });
}

// If several flags are set, the first test wins: ice and desert together give ice.
WorldTheme ThemeManager::Current() const {
  if (isIceTheme) return WorldTheme::kIce;
  if (isDesertTheme) return WorldTheme::kDesert;
  if (isForestTheme) return WorldTheme::kForest;
  if (isSuperBowl) return WorldTheme::kSuperBowl;
  if (isGreenTheme) return WorldTheme::kGreen;
  if (isChocolateTheme) return WorldTheme::kChocolate;
  return WorldTheme::kSea;
}

void ThemeManager::SetTheme() {
  auto show = [](const sf::Ref<sf::Node>& n, bool on) {
    // An empty reference is skipped, so a scene without some of these nodes still works.
    if (sf::Node* node = n.get()) node->SetActive(on);
  };
  for (const sf::Ref<sf::Node>* n :
       {&SeaWater, &ChocolateWater, &SeaTerrain, &IceTerrain, &DesertTerrain, &ForestTerrain,
        &SuperBowlTerrain, &GreenThemeTerrain, &ChocolateThemeTerrain})
    show(*n, false);
  switch (Current()) {
    case WorldTheme::kIce:
      show(IceTerrain, true);
      break;
    case WorldTheme::kDesert:
      show(DesertTerrain, true);
      break;
    case WorldTheme::kForest:
      show(ForestTerrain, true);
      break;
    case WorldTheme::kSuperBowl:
      show(SuperBowlTerrain, true);
      break;
    case WorldTheme::kGreen:
      show(GreenThemeTerrain, true);
      break;
    case WorldTheme::kChocolate:
      show(ChocolateThemeTerrain, true);
      // The chocolate and sea terrains are loose hills and islands with no ground plane, so they
      // need a water node; the other terrain meshes include their own ground.
      show(ChocolateWater, true);
      break;
    case WorldTheme::kSea:
      show(SeaTerrain, true);
      show(SeaWater, true);
      break;
  }
}
