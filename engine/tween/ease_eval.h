// Internal to the tween layer: the ease formulas, inline so that the tween
// step evaluates them without a call. Game code uses EaseValue (ease.h).
#pragma once

#include <cmath>

#include "engine/tween/ease.h"
#include "engine/tween/trig.h"

namespace sf::tween_detail {

constexpr double kPiD = 3.14159265358979323846;
constexpr double kQuarterPi = kPiD / 4;
constexpr double kBack = 1.70158;             // overshoot of In/OutBack
constexpr double kBackInOut = kBack * 1.525;  // same visible overshoot for InOutBack

inline double OutBounce(double t) {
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

inline double Pow(double t, int n) {
  double r = 1;
  for (int i = 0; i < n; ++i) r *= t;
  return r;
}

// Polynomial families share one shape with exponent n.
inline double InPow(double t, int n) { return Pow(t, n); }
inline double OutPow(double t, int n) { return 1 - Pow(1 - t, n); }
inline double InOutPow(double t, int n) {
  return t < 0.5 ? Pow(2, n - 1) * Pow(t, n) : 1 - Pow(-2 * t + 2, n) / 2;
}

// Eased progress at t in (0, 1).
inline double EvaluateEase(Ease ease, double t) {
  switch (ease) {
    case Ease::Linear:
      return t;
    // With a = π t / 4 (within the sine kernels' range, so no reduction):
    // 1 − cos 2a = 2 sin² a, sin 2a = 2 sin a cos a, and
    // (1 − cos 4a) / 2 = sin² 2a.
    case Ease::InSine: {
      const double s = trig::SinReduced(t * kQuarterPi);
      return 2 * s * s;
    }
    case Ease::OutSine:
      return 2 * trig::SinReduced(t * kQuarterPi) * trig::CosReduced(t * kQuarterPi);
    case Ease::InOutSine: {
      const double h = 2 * trig::SinReduced(t * kQuarterPi) * trig::CosReduced(t * kQuarterPi);
      return h * h;
    }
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

// EaseValue: u clamped to [0, 1], the exact endpoints part of the contract
// (a finished tween lands on its end value, not a rounding error away).
inline float ClampedEase(Ease ease, float u) {
  if (!(u > 0.0f)) return 0.0f;
  if (u >= 1.0f) return 1.0f;
  return static_cast<float>(EvaluateEase(ease, u));
}

}  // namespace sf::tween_detail
