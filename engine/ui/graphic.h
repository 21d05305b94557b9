// Drawn widgets. A Graphic fills its node's rectangle; Image draws a shape
// (solid, rounded rectangle, circle, ring or texture) with an optional soft
// drop shadow and a fill (horizontal, vertical or radial); Panel is an Image
// that starts as a rounded rectangle, for backgrounds and cards.
//
// Colours multiply: the graphic's colour × the tint of the control driving
// it (pressed, disabled) × the alpha of every CanvasGroup above.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/quad2d.h"
#include "engine/render/texture.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui_layout.h"

namespace sf {

// Where a graphic is drawn this frame.
struct GraphicDrawContext {
  Affine2D toScreen;  // node frame to screen pixels
  Rect rect;          // the node's rect in its frame
  float alpha = 1;    // CanvasGroup alphas above, multiplied
  Rect clip;          // screen pixels; width <= 0: none
};

class Graphic : public Component {
 public:
  Color color = Color::white();
  // Takes touches (and so counts for IsPointerOverUI); labels don't by default.
  bool raycastTarget = true;
  // Set by the control that uses this graphic as its target; not saved.
  Color stateTint = Color::white();

  void Reflect(Reflector& r) override;
  // Colour as drawn, alpha of the groups above included.
  Color DrawColor(float groupAlpha) const;
  virtual void AppendQuads(const GraphicDrawContext& ctx, std::vector<Quad2D>& out) = 0;

  // Tweens bound to this graphic.
  Tween DOColor(Color endValue, float duration);
  Tween DOFade(float endAlpha, float duration);

 protected:
  Graphic() = default;
  Graphic(const Graphic&) = default;
};

enum class SpriteKind : uint8_t {
  kSolid,        // plain rectangle
  kRoundedRect,  // corners of cornerRadius
  kCircle,       // ellipse inscribed in the rect
  kRing,         // circle outline ringWidth thick
  kTexture,      // texture × colour
};

enum class FillMethod : uint8_t {
  kNone,
  kHorizontal,  // fillOrigin 0 = from the left, 1 = from the right
  kVertical,    // fillOrigin 0 = from the bottom, 1 = from the top
  kRadial360,   // fillOrigin 0 bottom, 1 right, 2 top, 3 left
};

class Image : public Graphic {
 public:
  SpriteKind sprite = SpriteKind::kSolid;
  float cornerRadius = 24.0f;  // canvas units; capped at half the shorter side
  float ringWidth = 12.0f;     // canvas units
  TexturePtr texture;          // kTexture
  Rect uv{0, 0, 1, 1};

  // Soft drop shadow under the shape, in canvas units (y up: a negative
  // offset puts the shadow below).
  bool shadow = false;
  Color shadowColor{0, 0, 0, 0.28f};
  Vector2 shadowOffset{0, -10};
  float shadowSoftness = 18.0f;  // blur width
  float shadowSpread = 0.0f;     // grows the shadow on every side

  FillMethod fillMethod = FillMethod::kNone;
  int fillOrigin = 0;
  bool fillClockwise = true;  // radial
  float fillAmount() const { return fillAmount_; }
  // Clamped to [0, 1].
  void SetFillAmount(float amount);
  Tween DOFillAmount(float endValue, float duration);

  const char* TypeName() const override { return "Image"; }
  void Reflect(Reflector& r) override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<Image>(*this); }
  void AppendQuads(const GraphicDrawContext& ctx, std::vector<Quad2D>& out) override;

 private:
  float fillAmount_ = 1.0f;
};

class Panel final : public Image {
 public:
  Panel() { sprite = SpriteKind::kRoundedRect; }
  const char* TypeName() const override { return "Panel"; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<Panel>(*this); }
};

}  // namespace sf
