// Easing functions: map a loop's linear progress u in [0, 1] to the eased
// progress of the value. Every ease starts at exactly 0 and ends at exactly 1;
// Back and Elastic overshoot in between.
#pragma once

#include <cstdint>

namespace sf {

enum class Ease : uint8_t {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,  // overshoot 1.70158
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// The tween default when no ease is set.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// Eased progress for linear progress u; u is clamped to [0, 1].
float EaseValue(Ease ease, float u);

// "OutQuad" and so on, for logs and authored content.
const char* EaseName(Ease ease);
// The ease of that name; false (and out untouched) when there is none.
bool EaseFromName(const char* name, Ease& out);

}  // namespace sf
