/*
 * Measures how far apart two sRGB colours look to a viewer with normal or colour-deficient vision.
 * Each colour is first passed through the simulation for that vision, then converted to Lab, and
 * the two Lab values are compared with the CIEDE2000 formula. The simulation decodes to linear
 * light, applies a 3x3 matrix and encodes again, so its result is ordinary sRGB that the Lab
 * conversion decodes once more. Channels run from 0 to 1, hues are in degrees, and no state is
 * kept between calls.
 */
#include "tests/support/color_vision.h"

#include <algorithm>
#include <cmath>

namespace sf::testing_support {

namespace {

constexpr double kPi = 3.14159265358979323846;

double ToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double ToGamma(double c) {
  // The matrices can leave the displayable range: pure green under protanopia gives a linear red
  // of 1.052583, which becomes 1 here.
  c = std::clamp(c, 0.0, 1.0);
  return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

using Matrix = std::array<std::array<double, 3>, 3>;

// Machado et al. 2009, severity 1.0, on linear RGB.
constexpr Matrix kProtanopia = {
    {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix kDeuteranopia = {
    {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix kTritanopia = {
    {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}};

double Deg(double rad) { return rad * 180.0 / kPi; }
double Rad(double deg) { return deg * kPi / 180.0; }

}  // namespace

const char* VisionName(Vision v) {
  switch (v) {
    case Vision::kNormal:
      return "normal vision";
    case Vision::kProtanopia:
      return "protanopia";
    case Vision::kDeuteranopia:
      return "deuteranopia";
    case Vision::kTritanopia:
      return "tritanopia";
  }
  return "?";
}

Lab SrgbToLab(const Rgb& c) {
  const double r = ToLinear(c[0]), g = ToLinear(c[1]), b = ToLinear(c[2]);
  // sRGB primaries, D65 white.
  const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  auto f = [](double t) {
    constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    // The two branches meet at t = e, where both give 6/29; the straight part keeps the slope
    // finite near black.
    return t > e ? std::cbrt(t) : (k * t + 16) / 116;
  };
  // Dividing by the white point makes white come out as about L = 100, a = b = 0.
  const double fx = f(x / 0.95047), fy = f(y / 1.0), fz = f(z / 1.08883);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// Sharma, Wu & Dalal (2005) formulation, kL = kC = kH = 1.
double Ciede2000(const Lab& p, const Lab& q) {
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double cMean = (c1 + c2) / 2;
  const double c7 = std::pow(cMean, 7);
  // Stretches the a axis for weak colours: g is near 0.5 for greys, about 0.146 at a mean chroma
  // of 25, and nears 0 for vivid colours.
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double cp1 = std::hypot(a1, p.b), cp2 = std::hypot(a2, q.b);
  auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    double h = Deg(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);

  const double dL = q.L - p.L;
  const double dC = cp2 - cp1;
  double dh = 0;
  // A grey has no hue, so the hue difference stays 0 when either chroma is 0. Otherwise take the
  // short way round: 350 to 10 gives -340, then 20.
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(Rad(dh / 2));

  const double lMean = (p.L + q.L) / 2;
  const double cpMean = (cp1 + cp2) / 2;
  // With a grey, whose hue is 0, the sum is simply the other colour's hue. Otherwise hues over 180
  // apart average across 0: 350 and 10 give 0, not 180.
  double hMean = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::abs(h1 - h2) <= 180)
      hMean = (h1 + h2) / 2;
    else
      hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
  }
  const double t = 1 - 0.17 * std::cos(Rad(hMean - 30)) + 0.24 * std::cos(Rad(2 * hMean)) +
                   0.32 * std::cos(Rad(3 * hMean + 6)) - 0.20 * std::cos(Rad(4 * hMean - 63));
  const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
  const double cp7 = std::pow(cpMean, 7);
  const double rC = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
  const double l50 = (lMean - 50) * (lMean - 50);
  const double sL = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sC = 1 + 0.045 * cpMean;
  const double sH = 1 + 0.015 * cpMean * t;
  // Couples the chroma and hue terms, with noticeable effect only for vivid colours near hue 275.
  const double rT = -std::sin(Rad(2 * dTheta)) * rC;
  const double tl = dL / sL, tc = dC / sC, th = dH / sH;
  return std::sqrt(tl * tl + tc * tc + th * th + rT * tc * th);
}

Rgb Simulate(Vision v, const Rgb& c) {
  const Matrix* m = nullptr;
  switch (v) {
    case Vision::kNormal:
      // Returned as is, without the clamping the other cases get.
      return c;
    case Vision::kProtanopia:
      m = &kProtanopia;
      break;
    case Vision::kDeuteranopia:
      m = &kDeuteranopia;
      break;
    case Vision::kTritanopia:
      m = &kTritanopia;
      break;
  }
  const double lin[3] = {ToLinear(c[0]), ToLinear(c[1]), ToLinear(c[2])};
  Rgb out;
  for (int i = 0; i < 3; ++i)
    out[static_cast<size_t>(i)] =
        ToGamma((*m)[static_cast<size_t>(i)][0] * lin[0] + (*m)[static_cast<size_t>(i)][1] * lin[1] +
                (*m)[static_cast<size_t>(i)][2] * lin[2]);
  return out;
}

double SeenDistance(Vision v, const Rgb& x, const Rgb& y) {
  return Ciede2000(SrgbToLab(Simulate(v, x)), SrgbToLab(Simulate(v, y)));
}

}  // namespace sf::testing_support
