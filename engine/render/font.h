// Fonts with a fallback chain and a glyph atlas built on demand.
//
// Glyphs are rasterised once, as signed distance fields at kBaseSize pixels
// per em, into single-channel atlas pages; any display size, outline and
// soft shadow is then a matter of thresholds in the UI shader. A code point
// is taken from the first face of the chain that has it, so Latin, Cyrillic
// and CJK text mix in one string.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/quad2d.h"
#include "engine/render/texture.h"

namespace sf {

struct GlyphInfo {
  bool hasBitmap = false;  // false for spaces and other blank glyphs
  bool missing = false;    // no face has the code point; a replacement is shown
  int page = 0;            // atlas page index
  Rect uv;                 // on the page, 0..1, v = 0 at the top
  // Bitmap corners relative to the pen on the baseline, base-size pixels, y down.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float advance = 0;  // base-size pixels
  int face = -1;      // index in the fallback chain
  int glyphIndex = 0;
};

class Font {
 public:
  static constexpr float kBaseSize = 48.0f;  // pixels per em of the atlas glyphs
  static constexpr int kSpread = 8;          // distance field reach, base pixels each side of the edge
  static constexpr int kPageSize = 1024;
  // Atlas value change per base pixel of distance (edge at 128/255).
  static constexpr float kDistancePerPixel = (128.0f / kSpread) / 255.0f;

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Loads the files of a fallback chain, primary first. A file that cannot be
  // read or parsed is skipped with a log line naming it; nullptr (and *error)
  // when none loads.
  static std::shared_ptr<Font> Load(const std::vector<std::string>& paths, std::string* error = nullptr);
  // The game's chain: Comfortaa Bold, DejaVu Sans Bold, Droid Sans Fallback,
  // each found through FindFontFile.
  static std::shared_ptr<Font> LoadDefault(const std::vector<std::string>& extraDirs = {},
                                           std::string* error = nullptr);

  // Rasterises the glyph into the atlas on first use.
  const GlyphInfo& Glyph(char32_t cp);
  // Rasterises the glyphs of `text` not in the atlas yet, their distance
  // fields computed on several threads (off the web), and places them in the
  // order they first appear: the atlas then holds what asking Glyph for each
  // in that order gives, in a fraction of the time (start-up lays out a
  // screen of text at once).
  void Prepare(std::u32string_view text);
  // Kerning between two code points from the same face, base-size pixels.
  float Kerning(char32_t a, char32_t b);
  bool HasGlyph(char32_t cp) const { return FaceFor(cp) >= 0; }
  // First face of the chain that maps cp, -1 if none.
  int FaceFor(char32_t cp) const;

  // Line metrics of the primary face, base-size pixels (descent is negative).
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }
  float lineHeight() const { return ascent_ - descent_ + lineGap_; }

  const std::vector<std::unique_ptr<Texture>>& pages() const { return pages_; }
  size_t glyphCount() const { return glyphs_.size(); }
  int faceCount() const { return static_cast<int>(faces_.size()); }
  const std::string& facePath(int i) const;

 private:
  struct Face;
  Font();
  struct Sdf;
  bool Place(int w, int h, int* page, int* x, int* y);
  GlyphInfo Rasterise(int face, int glyphIndex);
  Sdf DistanceField(int face, int glyphIndex) const;  // touches no member but the faces
  GlyphInfo Store(int face, int glyphIndex, const Sdf& sdf);

  std::vector<std::unique_ptr<Face>> faces_;
  std::unordered_map<char32_t, GlyphInfo> glyphs_;
  // Kerning of the pairs met so far, open addressing in a table made once:
  // a new pair (a score's next digits) is found without allocating in a
  // drawn frame; once the table is three quarters full, further pairs are
  // looked up in the font each time.
  struct KernPair {
    uint64_t key = ~uint64_t{0};  // no code point pair has this key
    float value = 0;
  };
  static constexpr size_t kKernSlots = 4096;
  std::vector<KernPair> kerning_;
  size_t kerningUsed_ = 0;
  std::vector<std::unique_ptr<Texture>> pages_;
  int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;  // packing cursor on the last page
  float ascent_ = 0, descent_ = 0, lineGap_ = 0;
};

using FontPtr = std::shared_ptr<Font>;

// Directories searched for font files, in order: extraDirs, "fonts" under the
// working directory (the web build ships its subset fonts there), the
// repository's fonts/, then the system's truetype folders.
std::vector<std::string> FontSearchDirs(const std::vector<std::string>& extraDirs = {});
// Full path of fileName in the first search directory that has it, "" if none.
std::string FindFontFile(const std::string& fileName, const std::vector<std::string>& extraDirs = {});

}  // namespace sf
