/*
 * Slides a content node under a viewport until one child's pivot lies on the viewport's horizontal
 * centre. Drag events move the content directly and keep a smoothed velocity; on release NearestTo
 * picks a child and SetTarget turns its offset into a content x, which Update then springs
 * towards. CenterOn feeds the same target without a drag. Update does nothing while dragging_ is
 * set or moving_ is clear, so the spring and the finger never compete.
 */
#include "engine/ui/scroll_carousel.h"

#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_rect.h"

namespace sf {

namespace {
constexpr float kSnapDistance = 0.5f;  // canvas units: closer than this, the spring stops on the target
constexpr float kBeyondEndsFactor = 0.5f;
}  // namespace

void ScrollCarousel::Reflect(Reflector& r) {
  r.Field("content", content);
  r.Field("springStrength", springStrength);
  r.Field("flickTime", flickTime);
  r.Computed("centeredIndex", [this] { return std::to_string(centeredIndex_); });
  r.Call("CenterOn", [this](const CallArgs& a) { CenterOn(a.Int(0), a.Bool(1)); });
}

void ScrollCarousel::Awake() {
  if (!content && node()->childCount() > 0) content = node()->GetChild(0);
}

Node* ScrollCarousel::Content() const { return content.get(); }

Node* ScrollCarousel::centeredChild() const {
  const Node* c = Content();
  // The stored index is checked against the current child count, because children may have gone
  // since it was chosen.
  if (!c || centeredIndex_ < 0 || centeredIndex_ >= c->childCount()) return nullptr;
  return c->GetChild(centeredIndex_);
}

bool ScrollCarousel::ChildOffset(const Node* child, float* offset) const {
  const Node* c = Content();
  if (!c || child->parent() != c) return false;
  const UIRect* vr = node()->GetComponent<UIRect>();
  const Rect viewport = vr ? vr->rect() : Rect{};
  const RectPlacement contentPlace = PlaceRect(c->GetComponent<UIRect>(), *c, viewport);
  const RectPlacement childPlace = PlaceRect(child->GetComponent<UIRect>(), *child, contentPlace.rect);
  // A child's translation is its pivot in the content frame; the content map carries it into the
  // viewport's frame. With everything centre-anchored, centre-pivoted and unscaled, content at x =
  // -100 and a child at 175 give an offset of 75.
  const Vector2 pivot = contentPlace.toParent.Apply({childPlace.toParent.tx, childPlace.toParent.ty});
  *offset = pivot.x - RectCenter(viewport).x;
  return true;
}

int ScrollCarousel::NearestTo(float lookAhead) const {
  const Node* c = Content();
  if (!c) return -1;
  int best = -1;
  float bestDist = std::numeric_limits<float>::max();
  for (int i = 0; i < c->childCount(); ++i) {
    const Node* ch = c->GetChild(i);
    float off = 0;
    if (!ch->activeSelf() || ch->destroyQueued() || !ChildOffset(ch, &off)) continue;
    // A leftward velocity of -1000 over 0.15 s looks ahead by -150, so items at offsets 0 and 175
    // score 150 and 25 and the second wins. On a tie the earlier sibling stays.
    const float d = std::fabs(off + lookAhead);
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

int ScrollCarousel::NearestIndex() const { return NearestTo(0); }

// Needs content and a valid index; both callers establish these first.
void ScrollCarousel::SetTarget(int index, bool notify) {
  Node* c = Content();
  Node* child = c->GetChild(index);
  float off = 0;
  if (!ChildOffset(child, &off)) return;
  targetX_ = c->localPosition().x - off;
  moving_ = true;
  centeredIndex_ = index;
  if (notify) onCenter.Invoke(child, index);
}

void ScrollCarousel::CenterOn(int index, bool immediate) {
  Node* c = Content();
  if (!c || index < 0 || index >= c->childCount()) return;
  const Node* child = c->GetChild(index);
  if (!child->activeSelf() || child->destroyQueued()) return;
  dragging_ = false;
  velocity_ = 0;
  // Notification waits until the end, so that listeners of an immediate jump find the content
  // already in place and moving_ clear.
  SetTarget(index, false);
  if (immediate) {
    const Vector3 p = c->localPosition();
    c->MoveLocalPosition({targetX_, p.y, p.z});
    moving_ = false;
  }
  onCenter.Invoke(c->GetChild(index), index);
}

void ScrollCarousel::CenterOn(Node* child, bool immediate) {
  if (child && child->parent() == Content()) CenterOn(child->GetSiblingIndex(), immediate);
}

Vector2 ScrollCarousel::clipOffset() const {
  const Node* c = Content();
  if (!c) return {};
  const UIRect* vr = node()->GetComponent<UIRect>();
  const Rect viewport = vr ? vr->rect() : Rect{};
  const RectPlacement place = PlaceRect(c->GetComponent<UIRect>(), *c, viewport);
  return place.toParent.Inverse().Apply(RectCenter(viewport));
}

void ScrollCarousel::Update() {
  if (dragging_ || !moving_) return;
  Node* c = Content();
  if (!c) {
    moving_ = false;
    return;
  }
  const Vector3 p = c->localPosition();
  // Exponential decay makes the glide independent of frame rate: at strength 10 a 16 ms frame
  // closes about 15% of the gap, the same as two 8 ms frames. The decay alone only approaches the
  // target, hence the snap below.
  float x = p.x + (targetX_ - p.x) * (1.0f - std::exp(-springStrength * Time::deltaTime()));
  if (std::fabs(targetX_ - x) < kSnapDistance) {
    x = targetX_;
    moving_ = false;
  }
  c->MoveLocalPosition({x, p.y, p.z});
}

void ScrollCarousel::OnBeginDrag(const PointerEventData& /*e*/) {
  dragging_ = true;
  moving_ = false;
  velocity_ = 0;
}

void ScrollCarousel::OnDrag(const PointerEventData& e) {
  Node* c = Content();
  if (!c) return;
  const Engine::Device& d = Engine::Get().device;
  Affine2D toScreen;
  if (!NodeToScreen(node(), d.screenWidth, d.screenHeight, &toScreen, nullptr)) return;
  // A delta is a distance, not a point, so the map's translation must stay out of it.
  float dx = toScreen.Inverse().ApplyVector(e.delta).x;

  // Past the ends the content follows the finger only half as far.
  int first = -1, last = -1;
  for (int i = 0; i < c->childCount(); ++i) {
    if (!c->GetChild(i)->activeSelf()) continue;
    if (first < 0) first = i;
    last = i;
  }
  float offFirst = 0, offLast = 0;
  if (first >= 0 && ChildOffset(c->GetChild(first), &offFirst) && ChildOffset(c->GetChild(last), &offLast)) {
    // A positive offFirst means the first active item is already right of centre, so a further 20
    // units to the right move the content only 10.
    if ((dx > 0 && offFirst > 0) || (dx < 0 && offLast < 0)) dx *= kBeyondEndsFactor;
  }

  const Vector3 p = c->localPosition();
  c->MoveLocalPosition({p.x + dx, p.y, p.z});
  const float dt = Time::deltaTime();
  // At 60 frames per second a drag event moves the estimate about a sixth of the way to the newest
  // speed; from 0.1 s upwards it replaces it.
  if (dt > 0) velocity_ += (dx / dt - velocity_) * std::min(1.0f, dt * 10.0f);
}

void ScrollCarousel::OnEndDrag(const PointerEventData& /*e*/) {
  dragging_ = false;
  const int index = NearestTo(velocity_ * flickTime);
  velocity_ = 0;
  // The comparison is evaluated before SetTarget overwrites centeredIndex_, so falling back to the
  // same item springs without an event.
  if (index >= 0) SetTarget(index, index != centeredIndex_);
}

}  // namespace sf
