/*
 * Lays out a label in screen pixels and appends its glyph quads. AppendQuads takes the scale from
 * the node's map, builds a style with StyleAt, optionally lets best fit shrink the size, and hands
 * the result to AppendText. Measure uses the same style at scale 1, so its results are in canvas
 * units and ignore best fit.
 */
#include "engine/ui/text.h"

#include <algorithm>

#include "engine/core/node.h"
#include "engine/ui/ui_module.h"
#include "engine/ui/ui_rect.h"

namespace sf {

void Text::Reflect(Reflector& r) {
  Graphic::Reflect(r);
  r.Field("text", text);
  r.Field("fontSize", fontSize);
  r.Field("alignment", alignment);
  r.Field("outlineColor", outlineColor);
  r.Field("outlineWidth", outlineWidth);
  r.Field("wrap", wrap);
  r.Field("bestFit", bestFit);
  r.Field("minFontSize", minFontSize);
  r.Field("fitPadding", fitPadding);
}

Font* Text::ResolvedFont() const { return font ? font.get() : UI::Module().font(); }

TextStyle Text::StyleAt(float k) const {
  TextStyle s;
  s.size = fontSize * k;
  s.color = color;
  s.outlineColor = outlineColor;
  s.outlineWidth = outlineWidth * k;
  s.softness = outlineSoftness * k;
  s.wrap = wrap;
  s.lineSpacing = lineSpacing;
  const int a = static_cast<int>(alignment);
  static constexpr TextAlign kAlign[] = {TextAlign::kLeft, TextAlign::kCenter, TextAlign::kRight};
  static constexpr TextVAlign kVAlign[] = {TextVAlign::kTop, TextVAlign::kMiddle, TextVAlign::kBottom};
  // The anchors are numbered row by row, so kLowerCenter (7) gives 7 % 3 = 1, centre, and 7 / 3 =
  // 2, bottom.
  s.align = kAlign[a % 3];
  s.valign = kVAlign[(a / 3) % 3];
  return s;
}

Rect Text::FitBox(const Rect& box, float k) const {
  // At size 48, padding 0.15 and scale 1 each side gives up 7.2 pixels; in a box 30 wide the cap
  // lowers that to 6, so at least three fifths of the width remain.
  const float pad = std::min(std::max(fitPadding, 0.0f) * fontSize * k, box.width * 0.2f);
  return {box.x + pad, box.y, box.width - 2 * pad, box.height};
}

TextMetrics Text::Measure(float maxWidth) const {
  Font* f = ResolvedFont();
  if (!f) return {};
  return MeasureText(*f, text, StyleAt(1.0f), wrap ? maxWidth : 0.0f);
}

float Text::preferredHeight() const {
  const UIRect* r = node() ? node()->GetComponent<UIRect>() : nullptr;
  // Without a node or UIRect the width is 0, which measures the text unwrapped.
  return Measure(r ? r->rect().width : 0.0f).height;
}

void Text::AppendQuads(const GraphicDrawContext& ctx, std::vector<Quad2D>& out) {
  if (text.empty() && !showCaret) return;
  Font* f = ResolvedFont();
  if (!f) return;
  const Color c = DrawColor(ctx.alpha);
  if (c.a <= 0) return;
  const float k = ctx.toScreen.ScaleY();
  if (k <= 0) return;
  const Rect box = ScreenBounds(ctx.toScreen, ctx.rect);
  TextStyle style = StyleAt(k);
  style.color = c;
  // The outline has its own alpha, so it is multiplied by the text's to fade along with it.
  style.outlineColor.a *= c.a;
  // Only an input field's caret needs a string of its own.
  std::string withCaret;
  if (showCaret) withCaret = text + "|";
  const std::string& shown = showCaret ? withCaret : text;
  if (bestFit) {
    const float floor = (minFontSize > 0 ? minFontSize : fontSize * kDefaultFloor) * k;
    // The box's position is not compared, so a label that moves without changing size skips the
    // search. The cache's initial width of -1 matches no real box, which forces a search on the
    // first draw.
    if (fit_.text != shown || fit_.width != box.width || fit_.height != box.height || fit_.scale != k ||
        fit_.fontSize != fontSize || fit_.floor != floor || fit_.padding != fitPadding || fit_.wrap != wrap) {
      fit_ = {shown,      box.width, box.height,
              k,          fontSize,  floor,
              fitPadding, wrap,      FitTextSize(*f, shown, style, FitBox(box, k), floor)};
    }
    style.size = fit_.size;
  }
  // The full box is passed, not FitBox: the padding influences only the chosen size, never the
  // alignment.
  AppendText(*f, shown, style, box, out, ctx.clip);
}

}  // namespace sf
