#include "presentation/theme_manager.h"

ThemeManager* ThemeManager::instance = nullptr;

int ThemeNumberForLevel(int level) {
  const int world = (level - 1) / 7;
  return ((world % 6) + 6) % 6;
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
  return "sea";
}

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
    default:
      break;
  }
}

void ThemeManager::Awake() {
  if (!instance) instance = this;
}

void ThemeManager::OnDestroy() {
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
      show(ChocolateWater, true);
      break;
    case WorldTheme::kSea:
      show(SeaTerrain, true);
      show(SeaWater, true);
      break;
  }
}
