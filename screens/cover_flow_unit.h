// Shrinks a carousel item with its distance from the carousel's centre, every
// frame: with cellWidth w and downScale d, an item pos canvas units off the
// centre (at most w counted) gets the scale
//   s = N(w · (w − min(|pos|, w) · d) / w) / w,   N = nearest, halves to even,
// so with d = 0.6 the centred item has scale 1 and one a cell or more away
// about 0.4. pos is the item's local x minus the panel's clip offset x; the
// panel is the carousel two levels up (item → content → carousel).
#pragma once

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/ui/scroll_carousel.h"

class coverFlowUnit : public sf::Behaviour<coverFlowUnit> {
 public:
  const char* TypeName() const override { return "coverFlowUnit"; }
  void Awake() override;
  void Update() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Node> mTrans;            // own node
  sf::Ref<sf::ScrollCarousel> mPanel;  // the carousel two levels up
  float cellWidth = 175.0f;            // canvas units, authored; positive
  float downScale = 0.6f;
  float pos = 0;   // last offset from the centre, canvas units
  float dist = 0;  // its size, clamped to cellWidth

  // The scale for an offset, by the formula above.
  static float ScaleFor(float offset, float cellWidth, float downScale);
};
