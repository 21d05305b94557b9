/*
 * Turns a pointer position into a value within a range and mirrors that value in the fill and
 * handle anchors. Pointer input becomes a 0 to 1 fraction in FollowPointer, then passes through
 * SetNormalizedValue and SetValue to Constrain, which each write to value_ goes through.
 */
#include "engine/ui/slider.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/node.h"

namespace sf {

float Slider::Constrain(float v) const {
  // The bounds may be given in reverse, so they are sorted before clamping. NaN is replaced first
  // because it would fail every comparison in a clamp.
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  if (std::isnan(v)) v = lo;
  v = Mathf::Clamp(v, lo, hi);
  if (wholeNumbers) v = std::nearbyint(v);
  return v;
}

void Slider::SetValue(float v) {
  const float old = value_;
  SetValueWithoutNotify(v);
  // The constrained results are compared, so asking for 7 on a 0 to 1 slider already at 1 runs no
  // event.
  if (value_ != old) onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) {
  value_ = Constrain(v);
  UpdateVisuals();
}

float Slider::normalizedValue() const {
  if (maxValue == minValue) return 0.0f;
  // Reversed bounds work too: min 10, max 0 and value 2.5 give -7.5 / -10 = 0.75.
  return Mathf::Clamp01((value_ - minValue) / (maxValue - minValue));
}

void Slider::SetNormalizedValue(float t) { SetValue(minValue + (maxValue - minValue) * Mathf::Clamp01(t)); }

void Slider::Reflect(Reflector& r) {
  Selectable::Reflect(r);
  r.Field("minValue", minValue);
  r.Field("maxValue", maxValue);
  r.Field("wholeNumbers", wholeNumbers);
  r.Field("fillRect", fillRect);
  r.Field("handleRect", handleRect);
  // Visited after the bounds, because SetValue constrains against whatever bounds are set at that
  // moment.
  r.Visit("value", ScalarAccess{[this] { return FormatFloat(value_); },
                                [this](std::string_view s) {
                                  float v = 0;
                                  if (!ParseIntoField(&v, s)) return false;
                                  SetValue(v);
                                  return true;
                                }});
}

void Slider::Start() {
  // The public range fields can be changed without touching value_, so it is constrained again
  // here, without an event.
  value_ = Constrain(value_);
  UpdateVisuals();
}

void Slider::OnPointerDown(const PointerEventData& e) { FollowPointer(e); }

void Slider::FollowPointer(const PointerEventData& e) {
  if (!IsInteractable()) return;
  const Engine::Device& d = Engine::Get().device;
  Affine2D toScreen;
  Rect r;
  if (!NodeToScreen(node(), d.screenWidth, d.screenHeight, &toScreen, &r) || r.width <= 0) return;
  const Vector2 local = toScreen.Inverse().Apply(e.position);
  // r.x is the left edge measured from the pivot: with width 200 and a centred pivot it is -100,
  // so a local x of 50 gives 0.75.
  SetNormalizedValue((local.x - r.x) / r.width);
}

void Slider::UpdateVisuals() {
  const float t = normalizedValue();
  if (UIRect* f = fillRect.get()) {
    f->anchorMin.x = 0;
    f->anchorMax.x = t;
  }
  if (UIRect* h = handleRect.get()) {
    h->anchorMin.x = t;
    h->anchorMax.x = t;
  }
}

}  // namespace sf
