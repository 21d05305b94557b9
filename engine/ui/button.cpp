/*
 * Turns a control's press state into a tint on its graphic, and clicks into listener calls.
 * SetPressed records the state, Update eases pressVisual_ towards it, and ApplyTint writes the
 * blended colour to stateTint. Pointer clicks and the reflected "Click" operation both end in
 * Button::Click, which checks IsInteractable first.
 */
#include "engine/ui/button.h"

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_module.h"

namespace sf {

// pressed_ and pressVisual_ are left out, so a copy of a held control starts unpressed.
Selectable::Selectable(const Selectable& o)
    : Component(o),
      interactable(o.interactable),
      clickSound(o.clickSound),
      targetGraphic(o.targetGraphic),
      normalColor(o.normalColor),
      pressedColor(o.pressedColor),
      disabledColor(o.disabledColor),
      pressedScale(o.pressedScale),
      fadeDuration(o.fadeDuration) {}

void Selectable::Reflect(Reflector& r) {
  r.Field("interactable", interactable);
  r.Field("targetGraphic", targetGraphic);
  r.Computed("isPressed", [this] { return std::string(pressed_ ? "true" : "false"); });
}

void Selectable::Awake() { ApplyTint(); }

bool Selectable::IsInteractable() const {
  if (!interactable || !isActiveAndEnabled()) return false;
  // Starts at the control's own node, so a group there counts too; disabled groups are skipped.
  for (const Node* n = node(); n; n = n->parent())
    if (const CanvasGroup* g = n->GetComponent<CanvasGroup>(); g && g->enabled() && !g->interactable)
      return false;
  return true;
}

void Selectable::SetPressed(bool pressed) {
  pressed_ = pressed;
  if (fadeDuration <= 0) pressVisual_ = pressed ? 1.0f : 0.0f;
  ApplyTint();
}

void Selectable::Update() {
  const float target = pressed_ ? 1.0f : 0.0f;
  if (pressVisual_ != target) {
    // A 0.02 s frame with a 0.08 s fade moves 0.25, so a full change takes four frames.
    const float step = fadeDuration > 0 ? Time::deltaTime() / fadeDuration : 1.0f;
    pressVisual_ = Mathf::MoveTowards(pressVisual_, target, step);
  }
  // Runs even when the fade is done, since interactable and the groups above are plain fields that
  // change without notice.
  ApplyTint();
}

void Selectable::OnDisable() {
  pressed_ = false;
  pressVisual_ = 0;
  ApplyTint();
}

void Selectable::ApplyTint() {
  // A graphic added after the control is picked up once it exists.
  if (!targetGraphic) targetGraphic = node()->GetComponent<Graphic>();
  Graphic* g = targetGraphic.get();
  if (!g) return;
  g->stateTint = IsInteractable() ? Color::Lerp(normalColor, pressedColor, pressVisual_) : disabledColor;
}

void Button::Reflect(Reflector& r) {
  Selectable::Reflect(r);
  r.Call("Click", [this] { Click(); });
}

void Button::OnPointerClick(const PointerEventData& /*e*/) { Click(); }

bool Button::Click() {
  if (!IsInteractable()) return false;
  const ClickSound sound = clickSound;  // a listener may take the button away
  onClick.Invoke();
  ClickFeedback(sound);
  return true;
}

// Static and given a copied sound, so it needs no live button after the listeners.
void Selectable::ClickFeedback(ClickSound sound) {
  if (sound == ClickSound::kNone) return;
  if (UIModule* m = UI::FindModule(); m && m->clickFeedback) m->clickFeedback(sound);
}

}  // namespace sf
