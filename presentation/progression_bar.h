// One design of the level progression bar at the top of the HUD. Exactly one
// of the seven (HUD_Manager.ProgressionBarArray, indexed by type) is in use.
//
// Layout (CreateDots, n sub-levels, spacing dist): dot k sits at
//   x = dist · (k − (n − 1) / 2)
// so the row is centred on 0 — with n = 4 and dist 15: −22.5, −7.5, 7.5, 22.5.
// Dots beyond n go to x = 2048, out of sight. Designs with circles (B, E, F)
// put circle k 22.5 left of dot k and circle n 22.5 right of the last dot, so
// with their spacing of 45 the circles stand between the dots.
//
// Every design but Default fills the current sub-level's dot ("Forground",
// fill 0 → 1) as its tower is shot away: fill = 1 − hits left / total.
// Circles, end images and dot backgrounds take NextLevelColor until reached,
// CurrentLevelColor after. Bar units are the bar node's own; the HUD scales
// the bar node to screen size.
//
// BackingObj (optional, the bar's first child so it draws under the row) is a
// light pill that CreateDots fits round the row's shown dots, circles and end
// images, 16 canvas units wider each way: the row stays readable where the
// tower rises behind the top of the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"

namespace sf {
class Image;
class Text;
}  // namespace sf

enum class ProgressionBarTypes : int32_t { Default = 0, A = 1, B = 2, C = 3, D = 4, E = 5, F = 6 };

class ProgressionBar : public sf::Behaviour<ProgressionBar> {
 public:
  static constexpr float kOffScreenX = 2048;
  static constexpr float kCircleOffset = 22.5f;  // circle to dot, bar units

  const char* TypeName() const override { return "ProgressionBar"; }
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Text> LevelText;
  sf::Ref<sf::Text> NextLevelText;
  float dist = 15;       // dot spacing, bar units
  int32_t totalHit = 0;  // hit total of the current sub-level
  std::vector<sf::Ref<sf::Node>> DotsList;
  std::vector<sf::Ref<sf::Node>> CirclesList;
  sf::Ref<sf::Image> CurrentLevelImage;
  sf::Ref<sf::Image> NextLevelImage;
  sf::Color CurrentLevelColor = sf::Color::white();
  sf::Color NextLevelColor = sf::Color::white();
  std::vector<sf::Ref<sf::Image>> ForgroundImages;
  ProgressionBarTypes progressionBarType = ProgressionBarTypes::Default;
  sf::Ref<sf::Node> BackingObj;  // the pill under the row

  void CreateDots();
  void SetHitCountValues(int _totalHit);
  void SetLevelText();
  void BallHit(int _hitCount);  // _hitCount: hits still needed in the sub-level
  void SubLevelClear();
  void MainLevelClear();

 private:
  bool HasCircles() const;
  void LayOutRow(int n);
  void FitBacking(int n);
  void PlaceCircles(int n);
  void ColourCircle(int index, sf::Color c);
};
