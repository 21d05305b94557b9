#include "presentation/theme_manager.h"

ThemeManager* ThemeManager::instance = nullptr;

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
  r.Call("SetTheme", [this] { SetTheme(); });
}

void ThemeManager::SetTheme() {
  // not built yet
}
