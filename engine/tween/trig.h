// Internal to the tween layer: sine and cosine of angles in degrees, inline,
// for the per-frame rotation and ease maths. The reduction to ±45° is exact
// in double precision (a multiple of 90 is an integer), so the only error is
// the polynomial's: the results match the C library's to a unit in the last
// place of a double, far below what the float outputs can show.
#pragma once

#include <cmath>
#include <cstdint>

namespace sf::tween_detail {

// The whole turns in an angle, rounded toward zero as std::fmod does:
// degrees = 360 × WholeTurns(degrees) + Wrap360(degrees). For |degrees| < 1e15.
inline int64_t WholeTurns(double degrees) {
  // The quotient may be one off near a multiple of 360 (it is rounded); the
  // remainder's sign and size show it and are exact (see Wrap360).
  int64_t m = static_cast<int64_t>(degrees * (1.0 / 360.0));
  double r = degrees - static_cast<double>(m) * 360.0;
  if (degrees >= 0) {
    if (r < 0)
      --m;
    else if (r >= 360.0)
      ++m;
  } else {
    if (r > 0)
      ++m;
    else if (r <= -360.0)
      --m;
  }
  return m;
}

// Exactly std::fmod(degrees, 360): the remainder with the sign of degrees,
// |result| < 360. Cheaper than the library call for the angles tweens use.
inline double Wrap360(double degrees) {
  if (!(std::fabs(degrees) < 1e15)) return std::fmod(degrees, 360.0);  // huge, infinite or NaN
  // m·360 is an integer and the difference is a multiple of degrees' last
  // place no larger than 360 in size, so it is exact; a zero keeps the sign
  // of degrees, as fmod's does.
  return std::copysign(degrees - static_cast<double>(WholeTurns(degrees)) * 360.0, degrees);
}

// x rounded to the nearest integer (ties to even), for |x| < 2^51: adding
// and taking away 1.5 × 2^52 leaves no fraction bits. Two additions in place
// of the conversions to an integer and back, which are slower. Needs IEEE
// arithmetic in the default rounding mode (no -ffast-math, which would fold
// the two additions away); TweenTrig tests catch that.
inline double RoundToInteger(double x) {
  constexpr double kShifter = 6755399441055744.0;
  return (x + kShifter) - kShifter;
}

namespace trig {
inline constexpr double kDeg2Rad = 3.14159265358979323846 / 180.0;

// Minimax polynomials for |x| <= pi/4 (the classic fdlibm kernels), within a
// unit in the last place of a double. Grouped in pairs so that the chain of
// dependent operations stays short.
inline double SinReduced(double x) {
  constexpr double s1 = -1.66666666666666324348e-01, s2 = 8.33333333332248946124e-03,
                   s3 = -1.98412698298579493134e-04, s4 = 2.75573137070700676789e-06,
                   s5 = -2.50507602534068634195e-08, s6 = 1.58969099521155010221e-10;
  const double z = x * x, w = z * z;
  const double r = s2 + z * (s3 + z * s4) + z * w * (s5 + z * s6);
  return x + x * z * (s1 + z * r);
}

inline double CosReduced(double x) {
  constexpr double c1 = 4.16666666666666019037e-02, c2 = -1.38888888888741095749e-03,
                   c3 = 2.48015872894767294178e-05, c4 = -2.75573143513906633035e-07,
                   c5 = 2.08757232129817482790e-09, c6 = -1.13596475577881948265e-11;
  const double z = x * x, w = z * z;
  const double r = z * (c1 + z * (c2 + z * c3)) + w * w * (c4 + z * (c5 + z * c6));
  return 1.0 - 0.5 * z + z * r;
}
}  // namespace trig

// sin and cos of an angle in degrees, for |degrees| up to 1e15 (larger,
// infinite or NaN angles go to the library).
inline void SinCosDegrees(double degrees, double& s, double& c) {
  if (!(std::fabs(degrees) < 1e15)) {
    const double x = std::fmod(degrees, 360.0) * trig::kDeg2Rad;
    s = std::sin(x);
    c = std::cos(x);
    return;
  }
  // Nearest multiple of 90° (give or take one when the quotient rounds); the
  // remainder is exact and within ±45° and a hair.
  const double k = RoundToInteger(degrees * (1.0 / 90.0));
  const double x = (degrees - k * 90.0) * trig::kDeg2Rad;
  const double sr = trig::SinReduced(x), cr = trig::CosReduced(x);
  switch (static_cast<int64_t>(k) & 3) {
    case 0:
      s = sr;
      c = cr;
      break;
    case 1:
      s = cr;
      c = -sr;
      break;
    case 2:
      s = -sr;
      c = -cr;
      break;
    default:
      s = -cr;
      c = sr;
      break;
  }
}

}  // namespace sf::tween_detail
