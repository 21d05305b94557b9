#include "screens/countinue_screen.h"

CountinueScreen* CountinueScreen::instance = nullptr;

void CountinueScreen::Awake() {
  if (!instance) instance = this;
}

void CountinueScreen::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void CountinueScreen::Reflect(sf::Reflector& r) {
  r.Call("EnablePopup", [this](const sf::CallArgs& a) { EnablePopup(a.Bool(0)); });
}

void CountinueScreen::EnablePopup(bool /*_isEnable*/) {
  // not built yet
}
