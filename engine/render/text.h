// Text layout: UTF-8 strings to glyph quads for the UI pass. Sizes are in
// screen pixels per em; line breaks come from '\n' and, with wrapping on,
// from spaces and between CJK characters. A word is never broken: one wider
// than the line stays whole and overflows it (FitTextSize finds the size at
// which it fits).
#pragma once

#include <string_view>
#include <vector>

#include "engine/render/font.h"
#include "engine/render/quad2d.h"

namespace sf {

enum class TextAlign : uint8_t { kLeft, kCenter, kRight };
enum class TextVAlign : uint8_t { kTop, kMiddle, kBottom };

struct TextStyle {
  float size = 32.0f;  // pixels per em
  Color color = Color::white();
  Color outlineColor{0, 0, 0, 0.6f};
  float outlineWidth = 0.0f;  // pixels; up to about a sixth of the size
  float softness = 0.0f;      // pixels of extra edge blur (shadows)
  TextAlign align = TextAlign::kCenter;
  TextVAlign valign = TextVAlign::kMiddle;
  bool wrap = true;            // break lines wider than the rect
  float lineSpacing = 1.0f;    // times the font's line height
  float letterSpacing = 0.0f;  // extra pixels after each character
};

struct TextMetrics {
  float width = 0;   // widest line, pixels
  float height = 0;  // first ascent to last descent, pixels
  int lines = 0;
};

// maxWidth <= 0: no wrapping.
TextMetrics MeasureText(Font& font, std::string_view utf8, const TextStyle& style, float maxWidth = 0);

// Lays the text out inside rect (aligned as the style says; it may overflow)
// and appends one quad per visible glyph.
TextMetrics AppendText(Font& font, std::string_view utf8, const TextStyle& style, const Rect& rect,
                       std::vector<Quad2D>& out, const Rect& clip = {});

// Largest size in [minSize, style.size] at which the text fits rect.
float FitTextSize(Font& font, std::string_view utf8, const TextStyle& style, const Rect& rect, float minSize);

}  // namespace sf
