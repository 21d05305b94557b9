// Controls. A Selectable takes presses from the UI module: while a finger
// holds it (and stays over it) it shows its pressed state — its target
// graphic tinted by pressedColor and the whole node scaled by pressedScale
// about its pivot, eased over fadeDuration; the touch area keeps its
// unpressed size so a finger does not slip off as the button shrinks. A
// control that is not interactable (own flag, or a CanvasGroup above) shows
// disabledColor and ignores presses, but still blocks touches beneath it.
//
// Button clicks when a finger that went down on it is released over it.
// The headless driver's `press NAME` calls its "Click" operation directly.
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_event.h"
#include "engine/ui/ui_pointer.h"

namespace sf {

// What a control sounds like when it clicks; the UI module's clickFeedback
// hook (set by the game) plays it.
enum class ClickSound : uint8_t { kNone, kClick, kToggle };

class Selectable : public Component {
 public:
  bool interactable = true;
  ClickSound clickSound = ClickSound::kClick;
  // Tinted by the state; when empty, the first graphic on this node.
  Ref<Graphic> targetGraphic;
  Color normalColor = Color::white();
  Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float pressedScale = 1.0f;   // visual scale while held
  float fadeDuration = 0.08f;  // seconds from one state's look to the other's

  void Reflect(Reflector& r) override;
  void Awake() override;
  void Update() override;
  void OnDisable() override;

  // Own flag, enabled, active in the hierarchy, and every CanvasGroup above interactable.
  bool IsInteractable() const;
  bool isPressed() const { return pressed_; }
  // 0 = normal look, 1 = fully pressed look.
  float pressVisual() const { return pressVisual_; }
  float visualScale() const { return 1.0f + (pressedScale - 1.0f) * pressVisual_; }

  // From the UI module.
  void SetPressed(bool pressed);
  virtual void OnPointerDown(const PointerEventData& /*e*/) {}
  virtual void OnPointerClick(const PointerEventData& /*e*/) {}

 protected:
  Selectable() = default;
  Selectable(const Selectable& o);
  void ApplyTint();
  // After a click's listeners ran: the UI module's feedback hook, if any.
  static void ClickFeedback(ClickSound sound);

 private:
  bool pressed_ = false;
  float pressVisual_ = 0;
};

class Button final : public Selectable {
 public:
  Button() { pressedScale = 0.94f; }

  UIEvent<> onClick;

  const char* TypeName() const override { return "Button"; }
  void Reflect(Reflector& r) override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<Button>(*this); }
  void OnPointerClick(const PointerEventData& e) override;
  // Runs the click listeners when the button is interactable; false otherwise.
  bool Click();
};

}  // namespace sf
