/*
 * Evaluates an Ease and converts it to and from its name. Both name lookups share one table
 * indexed by the enumerator's number, while evaluation goes straight to the inline formulas.
 */
#include "engine/tween/ease.h"

#include <cstring>

#include "engine/tween/ease_eval.h"

namespace sf {

namespace {

// Entries must keep the enumerator order of Ease, since a position here is cast to and from the
// enum.
constexpr const char* kNames[kEaseCount] = {
    "Linear",    "InSine",     "OutSine",     "InOutSine", "InQuad",    "OutQuad",    "InOutQuad",
    "InCubic",   "OutCubic",   "InOutCubic",  "InQuart",   "OutQuart",  "InOutQuart", "InQuint",
    "OutQuint",  "InOutQuint", "InExpo",      "OutExpo",   "InOutExpo", "InCirc",     "OutCirc",
    "InOutCirc", "InBack",     "OutBack",     "InOutBack", "InElastic", "OutElastic", "InOutElastic",
    "InBounce",  "OutBounce",  "InOutBounce",
};

}  // namespace

float EaseValue(Ease ease, float u) { return tween_detail::ClampedEase(ease, u); }

const char* EaseName(Ease ease) {
  int i = static_cast<int>(ease);
  return i >= 0 && i < kEaseCount ? kNames[i] : "?";
}

// The match is exact and case-sensitive, so "outquad" finds nothing.
bool EaseFromName(const char* name, Ease& out) {
  if (!name) return false;
  for (int i = 0; i < kEaseCount; ++i)
    if (std::strcmp(kNames[i], name) == 0) {
      out = static_cast<Ease>(i);
      return true;
    }
  return false;
}

}  // namespace sf
