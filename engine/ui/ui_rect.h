// The rectangle of a UI node: anchors, pivot and size in its parent (the
// maths is in ui_layout.h). UI nodes are ordinary nodes below a Canvas; the
// node's local position is the anchored position, its local scale and z
// rotation apply about the pivot. Draw order is hierarchy order, depth-first:
// later siblings and children draw on top of earlier ones.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/ui_layout.h"

namespace sf {

class UIRect final : public Behaviour<UIRect> {
 public:
  Vector2 anchorMin{0.5f, 0.5f};  // fractions of the parent rect, (0, 0) bottom-left
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};          // fraction of this rect
  Vector2 sizeDelta{100.0f, 100.0f};  // canvas units added to the anchor box size

  const char* TypeName() const override { return "UIRect"; }
  void Reflect(Reflector& r) override;

  // The node's local position x, y (z is kept).
  Vector2 anchoredPosition() const;
  void SetAnchoredPosition(Vector2 p);

  // This rect in its own frame (origin at the pivot, y up), canvas units.
  Rect rect() const;
  // Sets sizeDelta so the rect gets this size under the current anchors.
  void SetSize(Vector2 size);
  // Anchors to the parent's corners, inset by offsetMin (left, bottom) and
  // offsetMax (right, top; negative insets), pivot kept.
  void Stretch(Vector2 offsetMin = {}, Vector2 offsetMax = {});
  // Bounding box in screen pixels (top-left origin) on the device screen;
  // empty when the node is not under a canvas.
  Rect ScreenRect() const;
  Vector2 ScreenCenter() const;
};

// Building UI from code.
struct RectSpec {
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 position{};            // anchored position
  Vector2 size{100.0f, 100.0f};  // sizeDelta
};

namespace UI {
// A new node with a UIRect on the UI layer under parent.
Node* CreateNode(std::string name, Node* parent, const RectSpec& spec = {});
// A new scene root holding a screen-space Canvas.
Node* CreateCanvas(std::string name, int sortingOrder = 0);
}  // namespace UI

}  // namespace sf
