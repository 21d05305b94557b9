// Screen-space quads for the UI pass. Coordinates are framebuffer pixels with
// the origin at the top-left corner and y growing downward. Quads are drawn
// in the order given (painter's order), batched while texture and clip allow.
#pragma once

#include <cstdint>

#include "engine/core/math.h"

namespace sf {

struct Texture;

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  bool operator==(const Rect&) const = default;
};

enum class QuadShape : uint8_t {
  kRect,         // plain rectangle
  kRoundedRect,  // corner radius `cornerRadius` pixels, anti-aliased edge
  kCircle,       // ellipse inscribed in the rectangle
};

enum class FillMode : uint8_t {
  kNone,
  kHorizontal,  // origin 0 = left, 1 = right
  kVertical,    // origin 0 = bottom, 1 = top
  kRadial360,   // origin 0 = bottom, 1 = right, 2 = top, 3 = left
};

enum class QuadContent : uint8_t {
  kSolid,      // colour only, no texture
  kTexture,    // RGBA texture times colour
  kAlphaMask,  // single-channel texture used as alpha
  kText,       // glyph distance field (see text.h)
};

struct Quad2D {
  Rect rect;  // pixels, top-left origin
  Color color = Color::white();
  QuadContent content = QuadContent::kSolid;
  const Texture* texture = nullptr;  // needed unless content is kSolid
  Rect uv{0, 0, 1, 1};               // texture coordinates, v = 0 at the image's top row
  QuadShape shape = QuadShape::kRect;
  float cornerRadius = 0;  // pixels, kRoundedRect
  float softness = 0;      // extra edge blur in pixels (drop shadows)
  float border = 0;        // > 0: only an outline this many pixels thick
  float rotation = 0;      // degrees, clockwise on screen, about the rect centre
  FillMode fill = FillMode::kNone;
  float fillAmount = 1;       // 0..1
  int fillOrigin = 0;         // see FillMode
  bool fillClockwise = true;  // kRadial360
  // Text only: outline colour and widths in distance-field units (set by text.h).
  Color outlineColor = Color::clear();
  float textOutline = 0;
  float textSoftness = 0;
  Rect clip;  // scissor in pixels; width <= 0 means none
};

}  // namespace sf
