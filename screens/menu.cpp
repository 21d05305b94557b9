#include "screens/menu.h"

Menu* Menu::instance = nullptr;

void Menu::Awake() {
  if (!instance) instance = this;
}

void Menu::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void Menu::Reflect(sf::Reflector& r) {
  r.Call("EnableObj", [this](const sf::CallArgs& a) { EnableObj(a.Bool(0)); });
}

void Menu::EnableObj(bool /*_isEnable*/) {
  // not built yet
}

bool Menu::IsShown() { return false; }
