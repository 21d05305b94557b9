/*
 * Turns a widget's settings into screen-space quads. AppendQuads maps the node's rectangle through
 * the context's transform, multiplies the colours, sets the shape, then appends an optional shadow
 * followed by the shape itself. Nothing is appended when the size or the final alpha is zero, or
 * when a texture sprite has no texture.
 */
#include "engine/ui/graphic.h"

#include <algorithm>
#include <cmath>

namespace sf {

void Graphic::Reflect(Reflector& r) {
  r.Field("color", color);
  r.Field("raycastTarget", raycastTarget);
}

// With a colour alpha of 0.8, a disabled tint of 0.5 and groups at 0.5, the drawn alpha is 0.2.
Color Graphic::DrawColor(float groupAlpha) const {
  return {color.r * stateTint.r, color.g * stateTint.g, color.b * stateTint.b,
          color.a * stateTint.a * groupAlpha};
}

// NaN becomes 0 first, because comparisons with NaN are false and a clamp could let it through.
void Image::SetFillAmount(float amount) { fillAmount_ = Mathf::Clamp01(std::isnan(amount) ? 0.0f : amount); }

void Image::Reflect(Reflector& r) {
  Graphic::Reflect(r);
  r.Field("sprite", sprite);
  r.Field("cornerRadius", cornerRadius);
  r.Field("fillMethod", fillMethod);
  r.Field("fillOrigin", fillOrigin);
  // Goes through SetFillAmount so that loaded values are clamped too; text that does not parse
  // leaves the fill as it was.
  r.Visit("fillAmount", ScalarAccess{[this] { return FormatFloat(fillAmount_); },
                                     [this](std::string_view s) {
                                       float v = 0;
                                       if (!ParseIntoField(&v, s)) return false;
                                       SetFillAmount(v);
                                       return true;
                                     }});
  r.Field("shadow", shadow);
}

void Image::AppendQuads(const GraphicDrawContext& ctx, std::vector<Quad2D>& out) {
  const Affine2D& m = ctx.toScreen;
  const float sx = m.ScaleX(), sy = m.ScaleY();
  const float w = std::fabs(ctx.rect.width) * sx, h = std::fabs(ctx.rect.height) * sy;
  if (w <= 0 || h <= 0) return;
  const Color c = DrawColor(ctx.alpha);
  if (c.a <= 0) return;
  if (sprite == SpriteKind::kTexture && !texture) return;

  const Vector2 centre = m.Apply(RectCenter(ctx.rect));
  const float unit = std::min(sx, sy);  // screen pixels per canvas unit
  Quad2D q;
  q.rect = {centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
  q.color = c;
  q.clip = ctx.clip;
  const float rotation = std::atan2(m.b, m.a) * kRad2Deg;
  if (std::fabs(rotation) > 0.01f) q.rotation = rotation;
  switch (sprite) {
    case SpriteKind::kSolid:
      break;
    case SpriteKind::kRoundedRect:
      q.shape = QuadShape::kRoundedRect;
      // At scale 1 a 200 × 40 box with radius 24 gets 20, half its shorter side.
      q.cornerRadius = std::min(cornerRadius * unit, std::min(w, h) * 0.5f);
      break;
    case SpriteKind::kCircle:
      q.shape = QuadShape::kCircle;
      break;
    case SpriteKind::kRing:
      q.shape = QuadShape::kCircle;
      q.border = std::max(ringWidth * unit, 0.5f);
      break;
    case SpriteKind::kTexture:
      q.content = QuadContent::kTexture;
      q.texture = texture.get();
      q.uv = uv;
      break;
  }

  if (shadow && shadowColor.a > 0) {
    // Copied before the fill is set, so the shadow keeps the full shape, and pushed first so it
    // precedes the shape in the list.
    Quad2D s = q;
    const float spread = shadowSpread * unit;
    // Screen y runs down, hence the minus: an offset of −10 moves the shadow 10 pixels down at
    // scale 1.
    s.rect = {q.rect.x + shadowOffset.x * sx - spread, q.rect.y - shadowOffset.y * sy - spread,
              q.rect.width + 2 * spread, q.rect.height + 2 * spread};
    if (s.shape == QuadShape::kRoundedRect) s.cornerRadius += spread;
    s.content = QuadContent::kSolid;
    s.texture = nullptr;
    s.softness = shadowSoftness * unit;
    s.color = shadowColor;
    s.color.a *= c.a;
    out.push_back(s);
  }

  switch (fillMethod) {
    case FillMethod::kNone:
      break;
    case FillMethod::kHorizontal:
      q.fill = FillMode::kHorizontal;
      break;
    case FillMethod::kVertical:
      q.fill = FillMode::kVertical;
      break;
    case FillMethod::kRadial360:
      q.fill = FillMode::kRadial360;
      break;
  }
  if (q.fill != FillMode::kNone) {
    // An empty fill still leaves the shadow appended above.
    if (fillAmount_ <= 0) return;
    q.fillAmount = fillAmount_;
    q.fillOrigin = fillOrigin;
    q.fillClockwise = fillClockwise;
  }
  out.push_back(q);
}

}  // namespace sf
