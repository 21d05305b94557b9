/*
 * Rescales a carousel item each frame from its offset to the panel's clip window, using the node
 * and panel that Awake caches.
 */
#include "screens/cover_flow_unit.h"

#include <algorithm>
#include <cmath>

void coverFlowUnit::Awake() {
  mTrans = node();
  // Replaces any downScale set before Awake.
  downScale = 0.6f;
  const sf::Node* content = node()->parent();
  if (const sf::Node* panel = content ? content->parent() : nullptr)
    mPanel = panel->GetComponent<sf::ScrollCarousel>();
}

float coverFlowUnit::ScaleFor(float offset, float cellWidth, float downScale) {
  // The negated test also catches a NaN width, before the division below.
  if (!(cellWidth > 0)) return 1.0f;
  const float d = std::min(std::fabs(offset), cellWidth);
  return std::nearbyint(cellWidth - d * downScale) / cellWidth;
}

void coverFlowUnit::Update() {
  sf::Node* self = mTrans.get();
  if (!self || !mPanel) return;
  pos = self->localPosition().x - mPanel->clipOffset().x;
  dist = std::min(std::fabs(pos), cellWidth);
  // With the defaults, pos 100 gives (175 − 60) / 175, about 0.657.
  const float s = ScaleFor(pos, cellWidth, downScale);
  self->SetLocalScale({s, s, s});
}

void coverFlowUnit::Reflect(sf::Reflector& r) {
  r.Field("mTrans", mTrans);
  r.Field("mPanel", mPanel);
  r.Field("cellWidth", cellWidth);
  r.Field("downScale", downScale);
  r.Field("pos", pos);
  r.Field("dist", dist);
}
