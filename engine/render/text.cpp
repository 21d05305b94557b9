#include "engine/render/text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "engine/render/utf8.h"

namespace sf {

namespace {

// Ideographs and kana: a line may break before or after any of them.
bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// Closing punctuation must not start a line.
bool NoBreakBefore(char32_t c) {
  switch (c) {
    case U'、':
    case U'。':
    case U'，':
    case U'．':
    case U'！':
    case U'？':
    case U'）':
    case U'」':
    case U'』':
    case U'】':
    case U'：':
    case U'；':
    case U'ー':
    case U'…':
    case U',':
    case U'.':
    case U'!':
    case U'?':
    case U')':
    case U':':
    case U';':
      return true;
    default:
      return false;
  }
}

struct Line {
  size_t begin, end;  // code point range, trailing spaces included
  float width;        // pixels, trailing spaces excluded
};

// Up to N elements in place, on the heap beyond: text is laid out every
// drawn frame, and a layout lives on its caller's stack. Neither copied nor
// moved (it may point into itself).
template <class T, size_t N>
class InlineVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  InlineVector() = default;
  InlineVector(const InlineVector&) = delete;
  InlineVector& operator=(const InlineVector&) = delete;
  size_t size() const { return size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T* data() const { return data_; }
  void push_back(const T& v) {
    if (size_ == capacity_) Grow();
    data_[size_++] = v;
  }

 private:
  void Grow() {
    auto bigger = std::make_unique<T[]>(capacity_ * 2);
    std::memcpy(bigger.get(), data_, size_ * sizeof(T));
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ *= 2;
  }
  T inline_[N];
  std::unique_ptr<T[]> heap_;
  T* data_ = inline_;
  size_t size_ = 0, capacity_ = N;
};

struct Layout {
  InlineVector<char32_t, 512> text;
  InlineVector<Line, 16> lines;
  float scale = 1;  // display pixels per base pixel
  float lineStep = 0;
  float ascent = 0, descent = 0;
  TextMetrics metrics;
};

float Advance(Font& font, std::u32string_view t, size_t i, size_t lineBegin, float scale,
              float letterSpacing) {
  float a = font.Glyph(t[i]).advance * scale + letterSpacing;
  if (i > lineBegin) a += font.Kerning(t[i - 1], t[i]) * scale;
  return a;
}

float LineWidth(Font& font, std::u32string_view t, size_t b, size_t e, float scale, float letterSpacing) {
  while (e > b && (t[e - 1] == U' ' || t[e - 1] == U'\t')) --e;
  float w = 0;
  for (size_t i = b; i < e; ++i) w += Advance(font, t, i, b, scale, letterSpacing);
  if (e > b) w -= letterSpacing;  // spacing goes between characters only
  return std::max(w, 0.0f);
}

void DoLayout(Font& font, std::string_view utf8, const TextStyle& style, float maxWidth, Layout& L) {
  for (size_t i = 0; i < utf8.size();) L.text.push_back(NextCodepoint(utf8, i));
  const std::u32string_view t(L.text.data(), L.text.size());
  L.scale = std::max(style.size, 0.0f) / Font::kBaseSize;
  const bool wrap = style.wrap && maxWidth > 0;
  const size_t npos = std::u32string::npos;

  size_t begin = 0, lastBreak = npos;
  float x = 0;
  auto push = [&](size_t b, size_t e) {
    L.lines.push_back({b, e, LineWidth(font, t, b, e, L.scale, style.letterSpacing)});
  };
  for (size_t i = 0; i < t.size(); ++i) {
    const char32_t c = t[i];
    if (c == U'\n') {
      push(begin, i);
      begin = i + 1;
      x = 0;
      lastBreak = npos;
      continue;
    }
    if (i > begin && !NoBreakBefore(c) && (IsCjk(c) || IsCjk(t[i - 1]))) lastBreak = i;
    const float adv = Advance(font, t, i, begin, L.scale, style.letterSpacing);
    // A line breaks only where a word ends (after a space, around CJK);
    // a single word wider than the line stays whole and overflows.
    if (wrap && i > begin && c != U' ' && x + adv - style.letterSpacing > maxWidth && lastBreak != npos &&
        lastBreak > begin) {
      const size_t cut = lastBreak;
      push(begin, cut);
      begin = cut;
      lastBreak = npos;
      x = 0;
      for (size_t k = begin; k < i; ++k) x += Advance(font, t, k, begin, L.scale, style.letterSpacing);
      x += Advance(font, t, i, begin, L.scale, style.letterSpacing);
    } else {
      x += adv;
    }
    // French puts a space before "?", "!" and ":"; the mark stays with its word.
    if (c == U' ' && !(i + 1 < t.size() && NoBreakBefore(t[i + 1]))) lastBreak = i + 1;
  }
  push(begin, t.size());

  L.ascent = font.ascent() * L.scale;
  L.descent = font.descent() * L.scale;
  L.lineStep = font.lineHeight() * L.scale * style.lineSpacing;
  L.metrics.lines = static_cast<int>(L.lines.size());
  for (const Line& l : L.lines) L.metrics.width = std::max(L.metrics.width, l.width);
  L.metrics.height = static_cast<float>(L.lines.size() - 1) * L.lineStep + (L.ascent - L.descent);
}

}  // namespace

TextMetrics MeasureText(Font& font, std::string_view utf8, const TextStyle& style, float maxWidth) {
  Layout L;
  DoLayout(font, utf8, style, maxWidth, L);
  return L.metrics;
}

TextMetrics AppendText(Font& font, std::string_view utf8, const TextStyle& style, const Rect& rect,
                       std::vector<Quad2D>& out, const Rect& clip) {
  Layout L;
  DoLayout(font, utf8, style, rect.width, L);
  const std::u32string_view t(L.text.data(), L.text.size());
  float top = rect.y;
  if (style.valign == TextVAlign::kMiddle) top = rect.y + (rect.height - L.metrics.height) * 0.5f;
  if (style.valign == TextVAlign::kBottom) top = rect.yMax() - L.metrics.height;

  // Outline and softness in atlas distance units; the edge sits at 0.5.
  const float unitsPerScreenPixel = Font::kDistancePerPixel / std::max(L.scale, 1e-4f);
  const float outline = std::clamp(style.outlineWidth * unitsPerScreenPixel, 0.0f, 0.45f);
  const float softness = std::clamp(style.softness * unitsPerScreenPixel, 0.0f, 0.45f);

  Quad2D q;
  q.content = QuadContent::kText;
  q.color = style.color;
  q.outlineColor = style.outlineColor;
  q.textOutline = outline;
  q.textSoftness = softness;
  q.clip = clip;
  for (size_t li = 0; li < L.lines.size(); ++li) {
    const Line& line = L.lines[li];
    float x = rect.x;
    if (style.align == TextAlign::kCenter) x = rect.x + (rect.width - line.width) * 0.5f;
    if (style.align == TextAlign::kRight) x = rect.xMax() - line.width;
    const float baseline = top + L.ascent + static_cast<float>(li) * L.lineStep;
    for (size_t i = line.begin; i < line.end; ++i) {
      if (i > line.begin) x += font.Kerning(t[i - 1], t[i]) * L.scale;
      const GlyphInfo& g = font.Glyph(t[i]);
      if (g.hasBitmap) {
        q.rect = {x + g.x0 * L.scale, baseline + g.y0 * L.scale, (g.x1 - g.x0) * L.scale,
                  (g.y1 - g.y0) * L.scale};
        q.uv = g.uv;
        q.texture = font.pages()[static_cast<size_t>(g.page)].get();
        out.push_back(q);
      }
      x += g.advance * L.scale + style.letterSpacing;
    }
  }
  return L.metrics;
}

float FitTextSize(Font& font, std::string_view utf8, const TextStyle& style, const Rect& rect,
                  float minSize) {
  auto fits = [&](float size, bool wrap) {
    TextStyle s = style;
    s.size = size;
    s.wrap = wrap;
    TextMetrics m = MeasureText(font, utf8, s, wrap ? rect.width : 0.0f);
    return m.width <= rect.width + 0.01f && m.height <= rect.height + 0.01f;
  };
  // Largest size in [minSize, style.size] that fits, or minSize when none does.
  auto search = [&](bool wrap) {
    float lo = minSize, hi = style.size;
    for (int i = 0; i < 12 && hi - lo > 0.25f; ++i) {
      float mid = (lo + hi) * 0.5f;
      if (fits(mid, wrap))
        lo = mid;
      else
        hi = mid;
    }
    return lo;
  };
  const float full = std::max(style.size, 0.0f);
  if (style.size <= minSize) return full;
  // Kept on its lines first: shrunk down to the floor before a caption is
  // wrapped, so a short label stays one line ("RATE ★" never drops its star).
  if (fits(style.size, false)) return full;
  if (fits(minSize, false)) return search(false);
  if (!style.wrap) return minSize;
  if (fits(style.size, true)) return full;
  return search(true);
}

}  // namespace sf
