// Red is the one colour that means danger: no slab, and none of fever's
// colours, may come near the obstacle arcs' red for any player, with normal
// vision or any of the three dichromacies. The colour science is checked
// against published reference pairs first, so a slip there cannot let a bad
// palette through.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "presentation/color_manager.h"
#include "tests/support/color_vision.h"

namespace {

using sf::testing_support::Ciede2000;
using sf::testing_support::kAllVisions;
using sf::testing_support::Lab;
using sf::testing_support::Rgb;
using sf::testing_support::SeenDistance;
using sf::testing_support::Vision;
using sf::testing_support::VisionName;

// CIEDE2000 with normal vision; each simulated dichromacy.
constexpr double kMinNormal = 25;
constexpr double kMinSimulated = 12;

Rgb ToRgb(sf::Color c) { return {c.r, c.g, c.b}; }

std::string Hex(sf::Color c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02X%02X%02X", static_cast<int>(c.r * 255 + 0.5f),
                static_cast<int>(c.g * 255 + 0.5f), static_cast<int>(c.b * 255 + 0.5f));
  return s;
}

// Every pair (obstacle colour, colour that must never pass for one) that is
// too close, as "Sunset slab 1 #EE3C34 vs obstacle #F02C2C: 6.1 (normal vision)".
// The obstacle colours of a scheme are the red drawn in play and the scheme's
// own arc colour (drawn when the red-barrier flag is off); the others are its
// slab colours and fever's base and track colours.
std::vector<std::string> PaletteFaults(const ColorSchemes& s) {
  std::vector<std::string> faults;
  for (const ColorClass& scheme : s.schemes) {
    std::vector<std::pair<std::string, sf::Color>> others;
    for (size_t i = 0; i < scheme.StackArray.size(); ++i)
      others.push_back({"slab " + std::to_string(i), scheme.StackArray[i]});
    others.push_back({"fever base", s.boost.BaseColor});
    others.push_back({"fever track", s.boost.ColliderParentColor});
    const std::pair<std::string, sf::Color> obstacles[] = {{"obstacle", kRedBarrierArcColor},
                                                           {"own obstacle", scheme.ColliderColor}};
    for (const auto& [what, colour] : others)
      for (const auto& [obstacleName, obstacle] : obstacles)
        for (Vision v : kAllVisions) {
          const double d = SeenDistance(v, ToRgb(colour), ToRgb(obstacle));
          const double min = v == Vision::kNormal ? kMinNormal : kMinSimulated;
          if (d >= min) continue;
          char line[200];
          std::snprintf(line, sizeof line, "%s %s %s vs %s %s: %.1f (%s)", scheme.name.c_str(), what.c_str(),
                        Hex(colour).c_str(), obstacleName.c_str(), Hex(obstacle).c_str(), d, VisionName(v));
          faults.push_back(line);
        }
  }
  return faults;
}

ColorSchemes Shipped() {
  ColorSchemes s;
  std::string error;
  EXPECT_TRUE(LoadColorSchemes(ColorSchemesPath(), &s, &error)) << error;
  return s;
}

// Sharma, Wu & Dalal (2005), pairs 1, 7, 17 and 20 of their table; a hue
// across the 0°/360° seam; identical colours.
TEST(ColourDistanceTest, Ciede2000MatchesThePublishedPairs) {
  struct Case {
    Lab x, y;
    double expected;
  };
  const Case cases[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, 0, 0}, {50, -1, 2}, 2.3669},
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{50, 2.5, 0}, {56, -27, -3}, 31.9030},
      {{50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{40, 10, 5}, {40, 10, 5}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Ciede2000(c.x, c.y), c.expected, 1e-4) << c.expected;
    EXPECT_NEAR(Ciede2000(c.y, c.x), c.expected, 1e-4) << c.expected << " reversed";
  }
}

// The simulations keep greys grey (each matrix row sums to 1) and collapse
// the pair each dichromat cannot tell apart.
TEST(ColourDistanceTest, SimulationsKeepGreysAndMergeTheConfusedPairs) {
  for (Vision v : kAllVisions)
    for (double g : {0.0, 0.2, 0.5, 1.0}) {
      const Rgb grey = sf::testing_support::Simulate(v, {g, g, g});
      for (double c : grey) EXPECT_NEAR(c, g, 2e-3) << VisionName(v);
    }
  const Rgb red = {0.8, 0.35, 0.1}, green = {0.55, 0.5, 0.1};
  EXPECT_GT(SeenDistance(Vision::kNormal, red, green), 15);
  EXPECT_LT(SeenDistance(Vision::kDeuteranopia, red, green), 6);
  EXPECT_LT(SeenDistance(Vision::kProtanopia, red, green), 8);
}

TEST(PaletteContrastTest, NoShippedColourComesNearTheObstacleRed) {
  ColorSchemes s = Shipped();
  ASSERT_FALSE(s.schemes.empty());
  // The slabs a tower wears before any scheme is loaded, as a scheme of their own.
  ColorClass fallback = DefaultSlabScheme();
  fallback.name = "default slabs";
  fallback.ColliderColor = kRedBarrierArcColor;
  s.schemes.push_back(fallback);
  for (const std::string& fault : PaletteFaults(s)) ADD_FAILURE() << fault;
}

TEST(PaletteContrastTest, APlantedNearRedIsCaughtWhereverItIs) {
  const ColorSchemes shipped = Shipped();
  ASSERT_GE(shipped.schemes.size(), 4u);
  struct Plant {
    const char* where;
    void (*apply)(ColorSchemes&);
  };
  const Plant plants[] = {
      {"slab 1", [](ColorSchemes& s) { s.schemes[3].StackArray[1] = sf::Color::FromBytes(236, 60, 52); }},
      // Far from red to the eye, a plain olive next to it for a protanope.
      {"slab 0", [](ColorSchemes& s) { s.schemes[2].StackArray[0] = sf::Color::FromBytes(150, 120, 60); }},
      {"fever track",
       [](ColorSchemes& s) { s.boost.ColliderParentColor = sf::Color::FromBytes(255, 70, 50); }},
      {"own obstacle", [](ColorSchemes& s) { s.schemes[0].ColliderColor = s.schemes[0].StackArray[0]; }},
  };
  for (const Plant& p : plants) {
    ColorSchemes s = shipped;
    p.apply(s);
    const std::vector<std::string> faults = PaletteFaults(s);
    ASSERT_FALSE(faults.empty()) << p.where;
    EXPECT_NE(faults.front().find(p.where), std::string::npos) << faults.front();
  }
}

}  // namespace
