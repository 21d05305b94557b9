#include "screens/level_clear_screen.h"

LevelClearScreen* LevelClearScreen::instance = nullptr;

void LevelClearScreen::Awake() {
  if (!instance) instance = this;
}

void LevelClearScreen::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void LevelClearScreen::Reflect(sf::Reflector& r) {
  r.Call("EnableObj", [this](const sf::CallArgs& a) { EnableObj(a.Bool(0)); });
  r.Call("NextLevelBtn", [this] { NextLevelBtn(); });
}

void LevelClearScreen::EnableObj(bool /*_isEnable*/) {
  // not built yet
}

void LevelClearScreen::NextLevelBtn() {
  // not built yet
}
