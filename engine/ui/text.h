// A text label: a UTF-8 string laid out inside its node's rectangle with
// the font atlas of the renderer (fallback faces give Latin, Cyrillic and CJK
// in one string). Sizes are canvas units (reference pixels) and scale with
// the canvas and the node. Lines wrap at spaces and between CJK characters,
// never inside a word. Text that does not fit its rect is shrunk until it
// does (best fit, on by default), down to a floor; below the floor it wraps
// at spaces and may overflow. Best fit keeps a little air (fitPadding) between
// the text and the rect's left and right edges, so a fitted caption never
// runs into the edges of its button. Rotation of text nodes is not drawn.
#pragma once

#include <string>

#include "engine/render/font.h"
#include "engine/render/text.h"
#include "engine/ui/graphic.h"

namespace sf {

enum class TextAnchor : uint8_t {
  kUpperLeft,
  kUpperCenter,
  kUpperRight,
  kMiddleLeft,
  kMiddleCenter,
  kMiddleRight,
  kLowerLeft,
  kLowerCenter,
  kLowerRight,
};

class Text final : public Graphic {
 public:
  Text() { raycastTarget = false; }

  std::string text;
  float fontSize = 48.0f;  // canvas units per em
  TextAnchor alignment = TextAnchor::kMiddleCenter;
  Color outlineColor{0.1f, 0.1f, 0.2f, 0.6f};
  float outlineWidth = 0.0f;     // canvas units; up to about a sixth of fontSize
  float outlineSoftness = 0.0f;  // canvas units of blur at the outline's edge
  bool wrap = true;              // break lines wider than the rect
  bool bestFit = true;           // shrink (down to the floor) until it fits the rect
  float minFontSize = 0.0f;      // the floor; 0: kDefaultFloor × fontSize
  static constexpr float kDefaultFloor = 0.5f;
  float fitPadding =
      0.15f;  // ems of fontSize kept clear at each side by best fit, at most a fifth of the rect
  float lineSpacing = 1.0f;
  FontPtr font;  // null: the UI module's font (the game's bold rounded chain)

  const char* TypeName() const override { return "Text"; }
  void Reflect(Reflector& r) override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<Text>(*this); }
  void AppendQuads(const GraphicDrawContext& ctx, std::vector<Quad2D>& out) override;

  // Size of the text at fontSize in canvas units; maxWidth > 0 wraps. Zero
  // when no font is available.
  TextMetrics Measure(float maxWidth = 0) const;
  float preferredWidth() const { return Measure().width; }
  float preferredHeight() const;  // wrapped in the current rect width
  Font* ResolvedFont() const;
  TextStyle StyleAt(float pixelsPerUnit) const;
  // The box best fit fits the text into: box (screen pixels, at
  // pixelsPerUnit) less the side padding.
  Rect FitBox(const Rect& box, float pixelsPerUnit) const;

  // A blinking caret drawn after the text by an input field; not saved.
  bool showCaret = false;
  // The size best fit chose (screen pixels per em) for the last drawn text,
  // box and scale; 0 before the first draw.
  float fittedSize() const { return fit_.size; }

 private:
  struct FitCache {
    std::string text;
    float width = -1, height = -1, scale = 0, fontSize = 0, floor = 0, padding = -1;
    bool wrap = true;
    float size = 0;
  };
  FitCache fit_;  // the fit is searched again only when one of these changes
};

}  // namespace sf
