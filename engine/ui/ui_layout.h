// Layout maths of the UI: where a node's rectangle lies in its parent and on
// the screen.
//
// Spaces. Each UI node has a local frame in canvas units (reference pixels),
// origin at its pivot, x right, y UP. Its rectangle is given in that frame
// by the min corner and the size. The screen is in framebuffer pixels, origin
// top-left, y DOWN. An Affine2D maps one frame into another.
//
// Placement in the parent (UIRect fields, see ui_rect.h):
//   anchor box   = parent rect min + anchorMin/anchorMax × parent rect size
//   size         = anchor box size + sizeDelta
//   anchor point = anchor box min + pivot × anchor box size
//   node origin  = anchor point + the node's local position (x, y)
//   then the node's local z rotation and x/y scale apply about its origin.
// So a node's local position is its anchored position: tweens and code that
// move UI nodes by local position move them relative to their anchors.
#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/render/quad2d.h"

namespace sf {

class Node;
class Canvas;
class UIRect;

// x' = a·x + c·y + tx,  y' = b·x + d·y + ty.
struct Affine2D {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Vector2 Apply(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Vector2 ApplyVector(Vector2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  // this ∘ o: apply o first.
  Affine2D operator*(const Affine2D& o) const;
  Affine2D Inverse() const;  // identity when singular
  // Translate(t) · Rotate(degrees, counter-clockwise in a y-up frame) · Scale(s).
  static Affine2D TRS(Vector2 t, float degrees, Vector2 s);
  // Lengths of the mapped unit axes.
  float ScaleX() const;
  float ScaleY() const;
};

// Corner-based rectangle in a y-up local frame: (x, y) is the min corner.
Vector2 RectCenter(const Rect& r);
bool RectContainsInclusive(const Rect& r, Vector2 p);
// Intersection of two screen rectangles; a rect with width <= 0 is "no clip".
Rect IntersectClip(const Rect& a, const Rect& b);

// A node's rectangle (own frame) and its frame mapped into the parent's frame.
struct RectPlacement {
  Rect rect;
  Affine2D toParent;
};
// r may be null: a node without UIRect is a zero-size point at its anchored
// position, anchored and pivoted at the centre of its parent.
RectPlacement PlaceRect(const UIRect* r, const Node& node, const Rect& parentRect);

// Where a UI node is on a screen of the given size, ignoring pressed-button
// scaling: its own rect and the map from its frame to screen pixels. False
// when the node is not under a canvas (or a world canvas has no camera).
bool NodeToScreen(const Node* node, int screenWidth, int screenHeight, Affine2D* toScreen, Rect* rect);
// Same, into the frame of one of its ancestors (not through the canvas).
bool NodeToAncestor(const Node* node, const Node* ancestor, Affine2D* toAncestor, Rect* rect);

// Axis-aligned screen box of a local rect under a map.
Rect ScreenBounds(const Affine2D& toScreen, const Rect& local);

}  // namespace sf
