// Colour distance as a player sees it, for content checks: CIEDE2000 between
// two sRGB colours (D65, CIELAB) and the Machado, Oliveira & Fernandes (2009)
// simulations of the three dichromacies at full severity, applied to linear
// sRGB.
#pragma once

#include <array>

namespace sf::testing_support {

struct Lab {
  double L = 0, a = 0, b = 0;
};

// A colour as three sRGB channels in 0..1 (gamma encoded, as stored).
using Rgb = std::array<double, 3>;

enum class Vision { kNormal, kProtanopia, kDeuteranopia, kTritanopia };
inline constexpr Vision kAllVisions[] = {Vision::kNormal, Vision::kProtanopia, Vision::kDeuteranopia,
                                         Vision::kTritanopia};
const char* VisionName(Vision v);

Lab SrgbToLab(const Rgb& c);
double Ciede2000(const Lab& x, const Lab& y);
// The colour as a viewer with this vision would match it, clamped to the gamut.
Rgb Simulate(Vision v, const Rgb& c);
// CIEDE2000 between the two colours as seen with this vision.
double SeenDistance(Vision v, const Rgb& x, const Rgb& y);

}  // namespace sf::testing_support
