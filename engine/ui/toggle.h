// An on/off switch: a click flips isOn; its graphic (the check mark or the
// "on" knob) is drawn only while on.
#pragma once

#include "engine/ui/button.h"

namespace sf {

class Toggle final : public Selectable {
 public:
  Toggle() {
    pressedScale = 0.96f;
    clickSound = ClickSound::kToggle;
  }

  Ref<Graphic> graphic;  // enabled exactly while isOn
  UIEvent<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  // Runs onValueChanged when the value changes.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  bool Click();  // flips when interactable

  const char* TypeName() const override { return "Toggle"; }
  void Reflect(Reflector& r) override;
  void Awake() override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<Toggle>(*this); }
  void OnPointerClick(const PointerEventData& e) override;

 private:
  void ShowGraphic();
  bool isOn_ = false;
};

}  // namespace sf
