#include "screens/map_screen.h"

#include "presentation/theme_manager.h"

MapScreen* MapScreen::instance = nullptr;

void MapScreen::Awake() {
  if (!instance) instance = this;
}

void MapScreen::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void MapScreen::Reflect(sf::Reflector& r) {
  r.Field("isThemeChanged", isThemeChanged);
  r.Call("GetThemeNumber", [this](const sf::CallArgs& a) { GetThemeNumber(a.Int(0)); });
  r.Call("EnableScreen", [this](const sf::CallArgs& a) { EnableScreen(a.Int(0)); });
  r.Call("ActivateLevelClearEffect", [this](const sf::CallArgs& a) { ActivateLevelClearEffect(a.Int(0)); });
  r.Call("DeactivateMapScreen", [this] { DeactivateMapScreen(); });
}

int MapScreen::GetThemeNumber(int _currentLevelNumber) { return ThemeNumberForLevel(_currentLevelNumber); }

void MapScreen::EnableScreen(int /*_levelNumber*/) {
  // not built yet
}

void MapScreen::ActivateLevelClearEffect(int /*_levelNumber*/) {
  // not built yet
}

void MapScreen::DeactivateMapScreen() {
  // not built yet
}

bool MapScreen::IsShown() { return false; }
