#include "screens/popup.h"

Popup* Popup::instance = nullptr;

void Popup::Awake() {
  if (!instance) instance = this;
}

void Popup::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void Popup::Reflect(sf::Reflector& r) {
  r.Field("popUpEnum", popUpEnum);
  r.Call("EnableObj",
         [this](const sf::CallArgs& a) { EnableObj(a.Bool(0), static_cast<PopUpEnum>(a.Int(1))); });
}

void Popup::EnableObj(bool /*_isEnable*/, PopUpEnum /*_popupEnum*/) {
  // not built yet
}
