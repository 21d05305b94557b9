// What a tween writes at a moment of its play, as plain functions of its
// settings and its elapsed time. The tween manager's own step is built from
// them, and tools that replay a tween away from the scene (the obstacle
// rings' lane model) call the same code, so a replay gives the values the
// game shows frame for frame, to the last bit.
//
// Time: a started tween's `local` seconds are its elapsed time less its
// delay, a double summed frame by frame from the float deltaTime.
// Progress: c = eased in-loop progress, plus the loops done for Incremental
// loops; a Yoyo plays odd loops backwards.
// Rotations in the full-angle mode keep their Euler angles in double
// precision and build the quaternion from the half angles' sines and
// cosines, each angle first reduced modulo 360.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/math.h"
#include "engine/tween/ease.h"
#include "engine/tween/ease_eval.h"
#include "engine/tween/trig.h"
#include "engine/tween/tween.h"

namespace sf::tween_eval {

// std::floor without the library call for the loop counts a step sees.
inline double Floor(double x) {
  if (!(std::fabs(x) < 1e15)) return std::floor(x);
  double f = tween_detail::RoundToInteger(x);
  return f > x ? f - 1 : f;
}

// The ease at in-loop progress u, clamped to [0, 1] with exact endpoints.
inline float EaseAt(Ease ease, double u) { return tween_detail::ClampedEase(ease, static_cast<float>(u)); }

// Progress c for loop k (0-based) at in-loop progress u; easeAt(u) is the
// tween's ease (or its authored curve).
template <class EaseFn>
inline double Coefficient(LoopType loopType, int64_t k, double u, EaseFn easeAt) {
  switch (loopType) {
    case LoopType::Restart:
      break;
    case LoopType::Yoyo:
      return easeAt((k % 2) ? 1.0 - u : u);
    case LoopType::Incremental:
      return static_cast<double>(k) + easeAt(u);
  }
  return easeAt(u);
}

// Where a started tween stands `local` seconds into its play: ended (its
// last loop is over, or it has no length), else loop k at progress u.
struct Phase {
  bool ended = false;
  int64_t loop = 0;
  double u = 0;
};
inline Phase PhaseAt(double local, float duration, int loops) {
  if (duration <= 0 || (loops >= 0 && local >= static_cast<double>(duration) * std::max(loops, 1)))
    return {true, 0, 0};
  const double x = local / duration;
  const double k = Floor(x);
  return {false, static_cast<int64_t>(k), x - k};
}

// The loop that ends the tween: the last one, or for endless loops the one
// being played `local` seconds in.
inline int64_t FinalLoop(int loops, float duration, double local) {
  if (loops >= 0) return std::max(loops, 1) - 1;
  if (duration <= 0) return 0;
  return static_cast<int64_t>(std::floor(std::max(0.0, local) / duration));
}

// sin and cos of half of Wrap360(degrees); no trigonometry for the common 0.
// Wrapping first gives the quaternion the sign of the reduced angle (a turn
// of 370° gives the same quaternion as one of 10°). Half of the wrapped angle
// is half of the angle less 180° per whole turn, so one reduction does: an
// odd number of turns flips both signs.
inline void HalfSinCos(double degrees, double& s, double& c) {
  if (degrees == 0) {
    s = 0;
    c = 1;
    return;
  }
  if (!(std::fabs(degrees) < 1e15)) {
    tween_detail::SinCosDegrees(tween_detail::Wrap360(degrees) * 0.5, s, c);
    return;
  }
  tween_detail::SinCosDegrees(degrees * 0.5, s, c);
  if (tween_detail::WholeTurns(degrees) & 1) {
    s = -s;
    c = -c;
  }
}

// Quaternion::Euler (z, then x, then y) in double precision from the sines
// and cosines of the half angles: the same rotation, without building three
// axis rotations.
inline Quaternion EulerQ(const double (&s)[3], const double (&c)[3]) {
  // a = qy * qx, then a * qz.
  double ax = c[1] * s[0], ay = s[1] * c[0], az = -s[1] * s[0], aw = c[1] * c[0];
  return {static_cast<float>(ax * c[2] + ay * s[2]), static_cast<float>(ay * c[2] - ax * s[2]),
          static_cast<float>(aw * s[2] + az * c[2]), static_cast<float>(aw * c[2] - az * s[2])};
}

// The same from Euler angles of any size, in degrees.
inline Quaternion EulerQ(double ex, double ey, double ez) {
  double s[3], c[3];
  HalfSinCos(ex, s[0], c[0]);
  HalfSinCos(ey, s[1], c[1]);
  HalfSinCos(ez, s[2], c[2]);
  return EulerQ(s, c);
}

// A full-angle (FastBeyond360) rotation tween once started: the Euler
// angles it starts from, the change it makes, and the half-angle sines and
// cosines of the axes that do not move (a tilted ring turning about y
// computes one pair per step).
struct FullAngleTurn {
  double startE[3] = {}, changeE[3] = {};  // degrees
  uint8_t fixedAxes = 0;                   // x 1, y 2, z 4
  double fixedSin[3] = {}, fixedCos[3] = {};

  // Starts from the rotation `current`: towards the Euler angles `end`, or
  // by them when relative.
  void Start(Quaternion current, Vector3 end, bool relative) {
    Vector3 e = current.eulerAngles();
    fixedAxes = 0;
    for (int i = 0; i < 3; ++i) {
      startE[i] = e[i];
      changeE[i] = relative ? static_cast<double>(end[i]) : static_cast<double>(end[i]) - e[i];
      if (changeE[i] == 0) {
        fixedAxes |= static_cast<uint8_t>(1 << i);
        HalfSinCos(startE[i], fixedSin[i], fixedCos[i]);
      }
    }
  }
  // The rotation at progress c. Built in double from exact half-angle sines
  // and cosines, so already unit to float precision: normalising again would
  // only move the last bit.
  Quaternion At(double c) const {
    double hs[3], hc[3];
    for (int i = 0; i < 3; ++i) {
      if (fixedAxes & (1 << i)) {
        hs[i] = fixedSin[i];
        hc[i] = fixedCos[i];
      } else {
        HalfSinCos(startE[i] + changeE[i] * c, hs[i], hc[i]);
      }
    }
    return EulerQ(hs, hc);
  }
};

}  // namespace sf::tween_eval
