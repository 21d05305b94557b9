/*
 * Keeps a switch's stored value and its graphic in step: clicks and reflected writes go through
 * SetIsOn, which notifies listeners only on a change.
 */
#include "engine/ui/toggle.h"

namespace sf {

void Toggle::SetIsOn(bool on) {
  if (on == isOn_) return;
  // Stored before the listeners run, so one that sets the same value again returns early instead
  // of recursing.
  SetIsOnWithoutNotify(on);
  onValueChanged.Invoke(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  isOn_ = on;
  ShowGraphic();
}

bool Toggle::Click() {
  if (!IsInteractable()) return false;
  // Copied first because a listener run by SetIsOn may change clickSound.
  const ClickSound sound = clickSound;
  SetIsOn(!isOn_);
  ClickFeedback(sound);
  return true;
}

void Toggle::Reflect(Reflector& r) {
  Selectable::Reflect(r);
  r.Field("graphic", graphic);
  r.Visit("isOn", ScalarAccess{[this] { return std::string(isOn_ ? "true" : "false"); },
                               [this](std::string_view s) {
                                 if (s != "true" && s != "false" && s != "1" && s != "0") return false;
                                 SetIsOn(s == "true" || s == "1");
                                 return true;
                               }});
  r.Call("Click", [this] { Click(); });
}

void Toggle::Awake() {
  Selectable::Awake();
  // Assigning graphic does not refresh it, so its enabled state is matched to isOn_ here.
  ShowGraphic();
}

void Toggle::OnPointerClick(const PointerEventData& /*e*/) { Click(); }

void Toggle::ShowGraphic() {
  if (Graphic* g = graphic.get()) g->SetEnabled(isOn_);
}

}  // namespace sf
