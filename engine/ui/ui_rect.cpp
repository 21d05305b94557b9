/*
 * Works out the rectangles of UI nodes on demand, because a node keeps only anchors, pivot,
 * sizeDelta and local position. Reads go from those values through the layout functions to a rect
 * in the node's own frame, and on to device pixels for the screen queries. SetSize and Stretch go
 * the other way and rewrite the stored values. The builders at the end put the same values on new
 * nodes.
 */
#include "engine/ui/ui_rect.h"

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/canvas.h"

namespace sf {

void UIRect::Reflect(Reflector& r) {
  r.Field("anchorMin", anchorMin);
  r.Field("anchorMax", anchorMax);
  r.Field("pivot", pivot);
  r.Field("sizeDelta", sizeDelta);
  r.Computed("rect", [this] {
    const Rect q = rect();
    std::string s = "(";
    for (float v : {q.x, q.y, q.width, q.height}) {
      if (s.size() > 1) s += ", ";
      s += FormatFloat(v);
    }
    return s + ")";
  });
}

Vector2 UIRect::anchoredPosition() const {
  const Vector3 p = node()->localPosition();
  return {p.x, p.y};
}

void UIRect::SetAnchoredPosition(Vector2 p) {
  const Vector3 cur = node()->localPosition();
  node()->SetLocalPosition({p.x, p.y, cur.z});
}

Rect UIRect::rect() const {
  const Node* n = node();
  // A root canvas has no parent rect to be anchored in, so its own mode decides: an overlay takes
  // the canvas's rect, while a world canvas is sized by sizeDelta alone and placed about the
  // pivot.
  if (const Canvas* c = n->GetComponent<Canvas>(); c && c->isRootCanvas()) {
    if (c->renderMode == CanvasRenderMode::kScreenSpaceOverlay) return c->rect();
    return {-pivot.x * sizeDelta.x, -pivot.y * sizeDelta.y, sizeDelta.x, sizeDelta.y};
  }
  Rect r;
  if (NodeToAncestor(n, n, nullptr, &r)) return r;
  // Not under a canvas: laid out in the parent's rect, if it has one.
  const UIRect* pr = n->parent() ? n->parent()->GetComponent<UIRect>() : nullptr;
  return PlaceRect(this, *n, pr ? pr->rect() : Rect{}).rect;
}

void UIRect::SetSize(Vector2 size) {
  const Node* p = node()->parent();
  Rect parentRect;
  if (p) {
    if (const UIRect* pr = p->GetComponent<UIRect>())
      parentRect = pr->rect();
    else if (const Canvas* c = p->GetComponent<Canvas>())
      parentRect = c->rect();
  }
  // Inverse of the anchor sizing: with anchors 0 to 1 in a parent 400 wide, asking for 300 stores
  // 300 - 400 = -100. Equal anchors cancel the parent term, leaving sizeDelta equal to size.
  sizeDelta = {size.x - (anchorMax.x - anchorMin.x) * parentRect.width,
               size.y - (anchorMax.y - anchorMin.y) * parentRect.height};
}

void UIRect::Stretch(Vector2 offsetMin, Vector2 offsetMax) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  sizeDelta = offsetMax - offsetMin;
  // Offsets (10, 20) and (-10, -20) give sizeDelta (-20, -40); with a centred pivot the position
  // is 10 - 10 = 0 and 20 - 20 = 0.
  SetAnchoredPosition({offsetMin.x + pivot.x * sizeDelta.x, offsetMin.y + pivot.y * sizeDelta.y});
}

Rect UIRect::ScreenRect() const {
  const Engine::Device& d = Engine::Get().device;
  Affine2D m;
  Rect r;
  if (!NodeToScreen(node(), d.screenWidth, d.screenHeight, &m, &r)) return {};
  return ScreenBounds(m, r);
}

Vector2 UIRect::ScreenCenter() const {
  const Rect r = ScreenRect();
  return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
}

namespace UI {

Node* CreateNode(std::string name, Node* parent, const RectSpec& spec) {
  Node* n = Node::Create(std::move(name), parent);
  n->layer = Layers::kUI;
  UIRect* r = n->AddComponent<UIRect>();
  r->anchorMin = spec.anchorMin;
  r->anchorMax = spec.anchorMax;
  r->pivot = spec.pivot;
  r->sizeDelta = spec.size;
  n->SetLocalPosition({spec.position.x, spec.position.y, 0});
  return n;
}

Node* CreateCanvas(std::string name, int sortingOrder) {
  Node* n = Node::Create(std::move(name));
  n->layer = Layers::kUI;
  Canvas* c = n->AddComponent<Canvas>();
  c->sortingOrder = sortingOrder;
  return n;
}

}  // namespace UI

}  // namespace sf
