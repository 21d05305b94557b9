/*
 * Computes where UI nodes lie by walking from the outermost canvas down to a node. CollectChain
 * gathers the path, PlaceRect resolves each node against its parent's rectangle, and the resulting
 * maps are multiplied together into one from the node's frame to the screen or to an ancestor.
 * Rectangles have to be resolved from the top, since a node's size can depend on its parent's.
 */
#include "engine/ui/ui_layout.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_rect.h"

namespace sf {

Affine2D Affine2D::operator*(const Affine2D& o) const {
  Affine2D r;
  r.a = a * o.a + c * o.b;
  r.b = b * o.a + d * o.b;
  r.c = a * o.c + c * o.d;
  r.d = b * o.c + d * o.d;
  r.tx = a * o.tx + c * o.ty + tx;
  r.ty = b * o.tx + d * o.ty + ty;
  return r;
}

Affine2D Affine2D::Inverse() const {
  const float det = a * d - b * c;
  // A node scaled to zero on an axis has no inverse; returning identity avoids dividing by zero.
  if (std::fabs(det) < 1e-12f) return {};
  const float inv = 1.0f / det;
  Affine2D r;
  r.a = d * inv;
  r.b = -b * inv;
  r.c = -c * inv;
  r.d = a * inv;
  // Undoes the translation after the inverted linear part, so r.a to r.d must already be set.
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

Affine2D Affine2D::TRS(Vector2 t, float degrees, Vector2 s) {
  Affine2D r;
  float cs = 1, sn = 0;
  // Unrotated nodes skip the trigonometry and keep exact zeros in b and c. For 90 degrees and
  // scale (2, 1), the point (1, 0) lands at t + (0, 2).
  if (degrees != 0) {
    cs = std::cos(degrees * kDeg2Rad);
    sn = std::sin(degrees * kDeg2Rad);
  }
  r.a = cs * s.x;
  r.b = sn * s.x;
  r.c = -sn * s.y;
  r.d = cs * s.y;
  r.tx = t.x;
  r.ty = t.y;
  return r;
}

float Affine2D::ScaleX() const { return std::sqrt(a * a + b * b); }
// A length is never negative, so a map that flips y still yields a usable scale.
float Affine2D::ScaleY() const { return std::sqrt(c * c + d * d); }

Vector2 RectCenter(const Rect& r) { return {r.x + r.width * 0.5f, r.y + r.height * 0.5f}; }

bool RectContainsInclusive(const Rect& r, Vector2 p) {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

Rect IntersectClip(const Rect& a, const Rect& b) {
  if (a.width <= 0) return b;
  if (b.width <= 0) return a;
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

namespace {

// Rotation about the local z axis only; tilts of UI nodes are not drawn.
float ZDegrees(Quaternion q) {
  if (q.x == 0 && q.y == 0 && q.z == 0) return 0;
  // For a pure z rotation z is sin(angle / 2) and w is cos(angle / 2), so z = w = 0.707 gives 90
  // degrees.
  return 2.0f * std::atan2(q.z, q.w) * kRad2Deg;
}

struct ChainStep {
  const Node* node;
  const UIRect* rect;
};

// The path from just below the outermost canvas down to a node. Layout
// queries run every frame (carousels, followers), so the path is held inline
// and only a tree deeper than kInline spills onto the heap.
class Chain {
 public:
  static constexpr size_t kInline = 32;
  void Resize(size_t n) {
    count_ = n;
    if (n > kInline) spill_.resize(n - kInline);
  }
  // Resize must come first: it makes room for indices from kInline upwards.
  void Set(size_t i, ChainStep s) { (i < kInline ? inline_[i] : spill_[i - kInline]) = s; }
  const ChainStep& operator[](size_t i) const { return i < kInline ? inline_[i] : spill_[i - kInline]; }
  size_t size() const { return count_; }

 private:
  std::array<ChainStep, kInline> inline_{};
  std::vector<ChainStep> spill_;
  size_t count_ = 0;
};

// Nodes from just below the outermost canvas down to node (inclusive), and
// that canvas; false when there is none.
bool CollectChain(const Node* node, Chain* steps, const Canvas** canvas) {
  size_t depth = 0, canvasAt = 0;
  *canvas = nullptr;
  // The walk continues to the root, so the last canvas found is the outermost and nested ones
  // count as ordinary steps. For canvas > panel > button, starting at the button, canvasAt is 2.
  for (const Node* n = node; n; n = n->parent(), ++depth)
    if (const Canvas* c = n->GetComponent<Canvas>()) {
      *canvas = c;
      canvasAt = depth;
    }
  if (!*canvas) return false;
  steps->Resize(canvasAt);
  size_t i = canvasAt;
  // Climbing from the node meets the deepest step first, so the slots are filled from the back:
  // button at 1, panel at 0. If the node is the canvas itself, the chain is empty.
  for (const Node* n = node; i-- > 0; n = n->parent()) steps->Set(i, {n, n->GetComponent<UIRect>()});
  return true;
}

}  // namespace

RectPlacement PlaceRect(const UIRect* r, const Node& node, const Rect& parentRect) {
  const Vector2 amin = r ? r->anchorMin : Vector2{0.5f, 0.5f};
  const Vector2 amax = r ? r->anchorMax : Vector2{0.5f, 0.5f};
  const Vector2 pivot = r ? r->pivot : Vector2{0.5f, 0.5f};
  const Vector2 delta = r ? r->sizeDelta : Vector2{};
  const Vector2 boxMin{parentRect.x + amin.x * parentRect.width, parentRect.y + amin.y * parentRect.height};
  const Vector2 boxMax{parentRect.x + amax.x * parentRect.width, parentRect.y + amax.y * parentRect.height};
  // With a parent from x = -200, 400 wide, anchors 0 to 0.5, sizeDelta -20 and pivot 0.5, the
  // anchor box spans -200 to 0, the width is 180, the anchor point is -100 and the rect starts at
  // -90.
  const Vector2 size{boxMax.x - boxMin.x + delta.x, boxMax.y - boxMin.y + delta.y};
  const Vector2 anchorPoint{boxMin.x + pivot.x * (boxMax.x - boxMin.x),
                            boxMin.y + pivot.y * (boxMax.y - boxMin.y)};
  const Vector3 p = node.localPosition();
  const Vector3 s = node.localScale();
  RectPlacement out;
  // Scale is left out of the size; it lives in toParent, so children are laid out against the
  // unscaled rect and scaled through the map.
  out.rect = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
  out.toParent =
      Affine2D::TRS({anchorPoint.x + p.x, anchorPoint.y + p.y}, ZDegrees(node.localRotation()), {s.x, s.y});
  return out;
}

bool NodeToScreen(const Node* node, int screenWidth, int screenHeight, Affine2D* toScreen, Rect* rect) {
  Chain steps;
  const Canvas* canvas = nullptr;
  if (!node || !CollectChain(node, &steps, &canvas)) return false;
  Affine2D m;
  if (!canvas->ToScreen(screenWidth, screenHeight, &m)) return false;
  Rect r = canvas->RectFor(screenWidth, screenHeight);
  for (size_t i = 0; i < steps.size(); ++i) {
    const ChainStep& s = steps[i];
    RectPlacement p = PlaceRect(s.rect, *s.node, r);
    // The child's map goes on the right, so a point passes through the deepest frame first. Then r
    // becomes the parent rect of the next step.
    m = m * p.toParent;
    r = p.rect;
  }
  if (toScreen) *toScreen = m;
  if (rect) *rect = r;
  return true;
}

bool NodeToAncestor(const Node* node, const Node* ancestor, Affine2D* toAncestor, Rect* rect) {
  Chain steps;
  const Canvas* canvas = nullptr;
  if (!node || !CollectChain(node, &steps, &canvas)) return false;
  const Engine::Device& dev = Engine::Get().device;
  Rect r = canvas->RectFor(dev.screenWidth, dev.screenHeight);
  Affine2D m;
  bool below = canvas->node() == ancestor;
  for (size_t i = 0; i < steps.size(); ++i) {
    const ChainStep& s = steps[i];
    RectPlacement p = PlaceRect(s.rect, *s.node, r);
    // Steps above the ancestor contribute only their rects. The flag is set after this line, so
    // the ancestor's own placement stays out of the map, and asking for a node relative to itself
    // gives identity.
    if (below) m = m * p.toParent;
    r = p.rect;
    if (s.node == ancestor) below = true;
  }
  if (!below) return false;
  if (toAncestor) *toAncestor = m;
  if (rect) *rect = r;
  return true;
}

Rect ScreenBounds(const Affine2D& m, const Rect& r) {
  // All four corners are needed because rotation or a y flip changes which are extreme: a 100 by
  // 20 rect turned by 90 degrees has bounds of 20 by 100.
  const Vector2 p[4] = {m.Apply({r.x, r.y}), m.Apply({r.xMax(), r.y}), m.Apply({r.x, r.yMax()}),
                        m.Apply({r.xMax(), r.yMax()})};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const Vector2& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace sf
