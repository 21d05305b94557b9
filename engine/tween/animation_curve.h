// An authored curve: keyframes of (time, value) with in and out tangents,
// evaluated as a cubic Hermite spline between neighbouring keys and clamped to
// the first and last value outside the keyed range. A non-finite tangent makes
// its segment a step (the left key's value holds until the next key).
//
// As a tween ease the curve is read from time 0 to the time of its last key,
// so a curve keyed on [0, 1] maps loop progress directly.
#pragma once

#include <vector>

namespace sf {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;   // slope arriving at this key, value units per time unit
  float outTangent = 0;  // slope leaving this key
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Keys are sorted by time; keys sharing a time keep their given order.
  explicit AnimationCurve(std::vector<Keyframe> keys);

  // A straight line from (t0, v0) to (t1, v1).
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  // Flat tangents at both ends: a smooth S from (t0, v0) to (t1, v1).
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

  // Value at time t; 0 for a curve without keys.
  float Evaluate(float t) const;

  const std::vector<Keyframe>& keys() const { return keys_; }
  int length() const { return static_cast<int>(keys_.size()); }
  void AddKey(Keyframe key);
  // Time of the last key (0 without keys).
  float endTime() const { return keys_.empty() ? 0.0f : keys_.back().time; }

 private:
  std::vector<Keyframe> keys_;
};

}  // namespace sf
