#include "engine/tween/ease.h"

#include <cmath>
#include <cstring>

namespace sf {

namespace {

constexpr double kPiD = 3.14159265358979323846;
constexpr double kBack = 1.70158;             // overshoot of In/OutBack
constexpr double kBackInOut = kBack * 1.525;  // same visible overshoot for InOutBack

double OutBounce(double t) {
  constexpr double n = 7.5625, d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5 / d;
    return n * t * t + 0.75;
  }
  if (t < 2.5 / d) {
    t -= 2.25 / d;
    return n * t * t + 0.9375;
  }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}

double Pow(double t, int n) {
  double r = 1;
  for (int i = 0; i < n; ++i) r *= t;
  return r;
}

// Polynomial families share one shape with exponent n.
double InPow(double t, int n) { return Pow(t, n); }
double OutPow(double t, int n) { return 1 - Pow(1 - t, n); }
double InOutPow(double t, int n) { return t < 0.5 ? Pow(2, n - 1) * Pow(t, n) : 1 - Pow(-2 * t + 2, n) / 2; }

double Evaluate(Ease ease, double t) {
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1 - std::cos(t * kPiD / 2);
    case Ease::OutSine:
      return std::sin(t * kPiD / 2);
    case Ease::InOutSine:
      return -(std::cos(kPiD * t) - 1) / 2;
    case Ease::InQuad:
      return InPow(t, 2);
    case Ease::OutQuad:
      return OutPow(t, 2);
    case Ease::InOutQuad:
      return InOutPow(t, 2);
    case Ease::InCubic:
      return InPow(t, 3);
    case Ease::OutCubic:
      return OutPow(t, 3);
    case Ease::InOutCubic:
      return InOutPow(t, 3);
    case Ease::InQuart:
      return InPow(t, 4);
    case Ease::OutQuart:
      return OutPow(t, 4);
    case Ease::InOutQuart:
      return InOutPow(t, 4);
    case Ease::InQuint:
      return InPow(t, 5);
    case Ease::OutQuint:
      return OutPow(t, 5);
    case Ease::InOutQuint:
      return InOutPow(t, 5);
    case Ease::InExpo:
      return std::pow(2.0, 10 * t - 10);
    case Ease::OutExpo:
      return 1 - std::pow(2.0, -10 * t);
    case Ease::InOutExpo:
      return t < 0.5 ? std::pow(2.0, 20 * t - 10) / 2 : (2 - std::pow(2.0, -20 * t + 10)) / 2;
    case Ease::InCirc:
      return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc:
      return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                     : (std::sqrt(1 - (-2 * t + 2) * (-2 * t + 2)) + 1) / 2;
    case Ease::InBack:
      return (kBack + 1) * t * t * t - kBack * t * t;
    case Ease::OutBack: {
      double s = t - 1;
      return 1 + (kBack + 1) * s * s * s + kBack * s * s;
    }
    case Ease::InOutBack: {
      constexpr double c = kBackInOut;
      return t < 0.5 ? (4 * t * t * ((c + 1) * 2 * t - c)) / 2
                     : ((2 * t - 2) * (2 * t - 2) * ((c + 1) * (2 * t - 2) + c) + 2) / 2;
    }
    case Ease::InElastic: {
      constexpr double c = 2 * kPiD / 3;
      return -std::pow(2.0, 10 * t - 10) * std::sin((10 * t - 10.75) * c);
    }
    case Ease::OutElastic: {
      constexpr double c = 2 * kPiD / 3;
      return std::pow(2.0, -10 * t) * std::sin((10 * t - 0.75) * c) + 1;
    }
    case Ease::InOutElastic: {
      constexpr double c = 2 * kPiD / 4.5;
      return t < 0.5 ? -(std::pow(2.0, 20 * t - 10) * std::sin((20 * t - 11.125) * c)) / 2
                     : (std::pow(2.0, -20 * t + 10) * std::sin((20 * t - 11.125) * c)) / 2 + 1;
    }
    case Ease::InBounce:
      return 1 - OutBounce(1 - t);
    case Ease::OutBounce:
      return OutBounce(t);
    case Ease::InOutBounce:
      return t < 0.5 ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
  }
  return t;
}

constexpr const char* kNames[kEaseCount] = {
    "Linear",    "InSine",     "OutSine",     "InOutSine", "InQuad",    "OutQuad",    "InOutQuad",
    "InCubic",   "OutCubic",   "InOutCubic",  "InQuart",   "OutQuart",  "InOutQuart", "InQuint",
    "OutQuint",  "InOutQuint", "InExpo",      "OutExpo",   "InOutExpo", "InCirc",     "OutCirc",
    "InOutCirc", "InBack",     "OutBack",     "InOutBack", "InElastic", "OutElastic", "InOutElastic",
    "InBounce",  "OutBounce",  "InOutBounce",
};

}  // namespace

float EaseValue(Ease ease, float u) {
  // The exact endpoints are part of the contract: a finished tween lands on
  // its end value, not a rounding error away from it.
  if (!(u > 0.0f)) return 0.0f;
  if (u >= 1.0f) return 1.0f;
  return static_cast<float>(Evaluate(ease, u));
}

const char* EaseName(Ease ease) {
  int i = static_cast<int>(ease);
  return i >= 0 && i < kEaseCount ? kNames[i] : "?";
}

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
