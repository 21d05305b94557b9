// A horizontal slider: the finger sets the value from its position along the
// slider's rect (left = minValue) as soon as it goes down and while it drags.
// The fill rect's right anchor and the handle's anchors follow the value.
#pragma once

#include "engine/ui/button.h"
#include "engine/ui/ui_rect.h"

namespace sf {

class Slider final : public Selectable, public DragHandler {
 public:
  float minValue = 0.0f;
  float maxValue = 1.0f;
  bool wholeNumbers = false;
  Ref<UIRect> fillRect;    // anchorMin.x = 0, anchorMax.x = normalised value
  Ref<UIRect> handleRect;  // both x anchors = normalised value
  UIEvent<float> onValueChanged;

  float value() const { return value_; }
  // Clamped to [minValue, maxValue] (and rounded with wholeNumbers); runs
  // onValueChanged when the value changes.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;
  void SetNormalizedValue(float t);

  const char* TypeName() const override { return "Slider"; }
  void Reflect(Reflector& r) override;
  void Start() override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<Slider>(*this); }

  void OnPointerDown(const PointerEventData& e) override;
  bool DragsImmediately() const override { return true; }
  void OnBeginDrag(const PointerEventData& e) override { FollowPointer(e); }
  void OnDrag(const PointerEventData& e) override { FollowPointer(e); }
  void OnEndDrag(const PointerEventData& /*e*/) override {}

 private:
  float Constrain(float v) const;
  void FollowPointer(const PointerEventData& e);
  void UpdateVisuals();
  float value_ = 0.0f;
};

}  // namespace sf
