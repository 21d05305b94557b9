/*
 * Loads font files as an ordered list of faces and turns characters into distance-field glyphs
 * packed into atlas textures, along with their metrics and kerning. A character goes to the first
 * face that maps it; its field is made by stb_truetype, placed on a shelf of the current page and
 * remembered, so later lookups are one table find. Glyphs can be made one at a time on demand or
 * in a batch, where the fields are computed on several threads but the atlas and glyph table are
 * changed by the calling thread alone. Kerning depends on looked-up glyphs and has its own
 * fixed-size cache.
 */
#include "engine/render/font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/render/utf8.h"

namespace sf {

// One loaded font file. After stbtt_InitFont, info points into data, so data must neither change
// nor go away while the face is in use.
struct Font::Face {
  std::string path;
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  float scale = 1;  // font units to base-size pixels
};

namespace {
constexpr int kGlyphGap = 1;  // pixels between packed glyphs so filtering never bleeds

// Reads four bytes, high byte first: 00 01 00 00 gives 0x00010000. It does no bounds check, so
// callers must know that at + 3 lies inside d.
uint32_t Be32(const std::vector<unsigned char>& d, size_t at) {
  return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
}

// stb_truetype trusts the table directory; check it lies inside the file so a
// truncated or foreign file is refused instead of read out of bounds.
const char* CheckFontData(const std::vector<unsigned char>& d) {
  // Returns nullptr when the directory holds together, else the reason as text for Load's message.
  // Each size test comes before the reads that depend on it.
  if (d.size() < 12) return "too short to be a font";
  size_t base = 0;
  if (Be32(d, 0) == 0x74746366) {  // 'ttcf' collection: check its first font
    if (d.size() < 16) return "truncated font collection header";
    base = Be32(d, 12);
    if (base + 12 > d.size()) return "font collection points past the end of the file";
  }
  const uint32_t tag = Be32(d, base);
  if (tag != 0x00010000 && tag != 0x74727565 && tag != 0x4F54544F)  // 1.0, 'true', 'OTTO'
    return "not a TrueType/OpenType font";
  // The table count is 16 bits, high byte first. With 17 tables at base 0 the directory needs 12 +
  // 17 * 16 = 284 bytes.
  const size_t tables = (size_t{d[base + 4]} << 8) | d[base + 5];
  if (base + 12 + tables * 16 > d.size()) return "truncated table directory";
  for (size_t i = 0; i < tables; ++i) {
    const size_t rec = base + 12 + i * 16;
    // 64-bit on purpose: the sum of two 32-bit values could wrap round and pass the test below.
    const uint64_t offset = Be32(d, rec + 8), length = Be32(d, rec + 12);
    if (offset + length > d.size()) return "a table runs past the end of the file";
  }
  return nullptr;
}

// One read of the whole file: the CJK fallback face is several megabytes,
// which a character-by-character copy takes ~15 ms over.
bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
  // Opened at the end so that tellg gives the size. An empty file counts as a failure, and so does
  // a short read.
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return false;
  const std::streamoff size = f.tellg();
  if (size <= 0) return false;
  out.resize(static_cast<size_t>(size));
  f.seekg(0);
  return static_cast<bool>(f.read(reinterpret_cast<char*>(out.data()), size));
}
}  // namespace

Font::Font() = default;
Font::~Font() = default;

const std::string& Font::facePath(int i) const { return faces_.at(static_cast<size_t>(i))->path; }

// A file that can't be used is skipped with a warning; only when none is left does this return
// null and set *error. Face indices count the loaded faces, so if the first path fails the second
// becomes face 0.
std::shared_ptr<Font> Font::Load(const std::vector<std::string>& paths, std::string* error) {
  std::shared_ptr<Font> font(new Font());
  std::string problems;
  for (const std::string& path : paths) {
    auto face = std::make_unique<Face>();
    face->path = path;
    if (path.empty() || !ReadFile(path, face->data)) {
      problems += "cannot read font file '" + path + "'; ";
      continue;
    }
    if (const char* why = CheckFontData(face->data)) {
      problems += "'" + path + "': " + why + "; ";
      continue;
    }
    int offset = stbtt_GetFontOffsetForIndex(face->data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&face->info, face->data.data(), offset)) {
      problems += "'" + path + "' is not a TrueType/OpenType font; ";
      continue;
    }
    face->scale = stbtt_ScaleForMappingEmToPixels(&face->info, kBaseSize);
    font->faces_.push_back(std::move(face));
  }
  // Each problem ends in "; ", and the last two characters are cut off here.
  if (!problems.empty()) Log::Warning("Font: " + problems.substr(0, problems.size() - 2));
  if (font->faces_.empty()) {
    if (error) *error = problems.empty() ? "no font files given" : problems.substr(0, problems.size() - 2);
    return nullptr;
  }
  // Line metrics come from the first loaded face alone, whichever face a glyph is drawn from. The
  // descent keeps its sign, normally negative for depth below the baseline.
  const Face& primary = *font->faces_[0];
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&primary.info, &asc, &desc, &gap);
  font->ascent_ = static_cast<float>(asc) * primary.scale;
  font->descent_ = static_cast<float>(desc) * primary.scale;
  font->lineGap_ = static_cast<float>(gap) * primary.scale;
  return font;
}

std::shared_ptr<Font> Font::LoadDefault(const std::vector<std::string>& extraDirs, std::string* error) {
  // Each row yields at most one face, the second name being tried only if the first is not found.
  // Row order becomes face order, and so decides which font wins a character that several have.
  static const char* const kChain[][2] = {
      {"Comfortaa-Bold.ttf", "Comfortaa-Regular.ttf"},
      {"DejaVuSans-Bold.ttf", "DejaVuSans.ttf"},
      {"DroidSansFallbackFull.ttf", "DroidSansFallback.ttf"},
  };
  std::vector<std::string> paths;
  std::string missing;
  for (const auto& choice : kChain) {
    std::string p = FindFontFile(choice[0], extraDirs);
    if (p.empty()) p = FindFontFile(choice[1], extraDirs);
    if (p.empty())
      missing += std::string(missing.empty() ? "" : ", ") + choice[0];
    else
      paths.push_back(p);
  }
  if (!missing.empty()) Log::Warning("Font: not found in any font folder: " + missing);
  return Load(paths, error);
}

std::vector<std::string> FontSearchDirs(const std::vector<std::string>& extraDirs) {
  // Order is priority, since FindFontFile takes the first match: the caller's folders come before
  // the installed, local and system ones.
  std::vector<std::string> dirs = extraDirs;
  // Installed with its own copies: PREFIX/share/slabfall/fonts beside PREFIX/bin.
  std::error_code ec;
  // Where this link can't be read, ec is set and the installed folder is just left out.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec)
    dirs.push_back((exe.parent_path() / ".." / "share" / "slabfall" / "fonts").lexically_normal().string());
  dirs.push_back("fonts");
#ifdef SLABFALL_SOURCE_DIR
  dirs.push_back(std::string(SLABFALL_SOURCE_DIR) + "/fonts");
#endif
  for (const char* d : {"/usr/share/fonts/truetype/comfortaa", "/usr/share/fonts/truetype/dejavu",
                        "/usr/share/fonts/truetype/droid", "/usr/share/fonts/truetype"})
    dirs.push_back(d);
  return dirs;
}

std::string FindFontFile(const std::string& fileName, const std::vector<std::string>& extraDirs) {
  std::error_code ec;
  for (const std::string& dir : FontSearchDirs(extraDirs)) {
    std::filesystem::path p = std::filesystem::path(dir) / fileName;
    // With ec passed, a missing or unreadable folder counts as no match instead of throwing. An
    // empty string is returned when no folder has the file.
    if (std::filesystem::is_regular_file(p, ec)) return p.string();
  }
  return {};
}

int Font::FaceFor(char32_t cp) const {
  // stb_truetype gives glyph index 0 for a character the font does not map, so 0 means try the
  // next face.
  for (size_t i = 0; i < faces_.size(); ++i)
    if (stbtt_FindGlyphIndex(&faces_[i]->info, static_cast<int>(cp)) != 0) return static_cast<int>(i);
  return -1;
}

// Every outcome is stored, substitutes included, so the face search runs once per character. Faces
// are asked first: the tab and control cases below apply only when no face maps the character.
const GlyphInfo& Font::Glyph(char32_t cp) {
  auto it = glyphs_.find(cp);
  if (it != glyphs_.end()) return it->second;
  GlyphInfo g;
  int face = FaceFor(cp);
  if (face >= 0) {
    g = Rasterise(face, stbtt_FindGlyphIndex(&faces_[static_cast<size_t>(face)]->info, static_cast<int>(cp)));
  } else if (cp == '\t') {
    g = Glyph(' ');
    // A tab is a copy of the space glyph with four times its advance: 6 pixels become 24.
    g.advance *= 4;
  } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x200B || cp == 0xFEFF) {
    g.face = 0;  // control and zero-width characters take no room
  } else {
    // Show the replacement character (or '?') where no face has the glyph.
    char32_t sub = FaceFor(kReplacementChar) >= 0 ? kReplacementChar : U'?';
    // The sub == cp test ends the recursion: when '?' itself has no face and there is no
    // replacement character either, it gets an empty glyph instead of looking itself up forever.
    g = sub == cp ? GlyphInfo{} : Glyph(sub);
    g.missing = true;
  }
  return glyphs_.emplace(cp, g).first->second;
}

float Font::Kerning(char32_t a, char32_t b) {
  // The first character fills the high half, so the order of the pair matters: 'A' then 'V' is
  // 0x0000004100000056, and 'V' then 'A' is another entry.
  const uint64_t key = (static_cast<uint64_t>(a) << 32) | b;
  if (kerning_.empty()) kerning_.resize(kKernSlots);
  const size_t mask = kKernSlots - 1;
  size_t slot = HashSlot(key, mask);
  // Linear probing; a default key marks a free slot. The loop ends because the fill limit below
  // always leaves free slots, and slot then stays at the free place for the insertion.
  for (; kerning_[slot].key != KernPair{}.key; slot = (slot + 1) & mask)
    if (kerning_[slot].key == key) return kerning_[slot].value;
  // ga is held across the second Glyph call, which may insert, so glyphs_ must be a container
  // whose references survive insertion.
  const GlyphInfo& ga = Glyph(a);
  const GlyphInfo& gb = Glyph(b);
  float k = 0;
  // Glyph indices mean something only within their own face, so a pair from two faces, or one with
  // a substitute, gets 0.
  if (ga.face >= 0 && ga.face == gb.face && !ga.missing && !gb.missing) {
    const Face& f = *faces_[static_cast<size_t>(ga.face)];
    k = static_cast<float>(stbtt_GetGlyphKernAdvance(&f.info, ga.glyphIndex, gb.glyphIndex)) * f.scale;
  }
  // Past three quarters full nothing more is added: new pairs still get the right value but are
  // computed on each call.
  if (kerningUsed_ < kKernSlots * 3 / 4) {
    kerning_[slot] = {key, k};
    ++kerningUsed_;
  }
  return k;
}

bool Font::Place(int w, int h, int* page, int* x, int* y) {
  // Refused before any state changes, as such a glyph would not fit even on an empty page.
  if (w + kGlyphGap > kPageSize || h + kGlyphGap > kPageSize) return false;
  if (pages_.empty()) {
    pages_.push_back(std::make_unique<Texture>(kPageSize, kPageSize, TextureFormat::kR8));
    shelfX_ = shelfY_ = shelfHeight_ = 0;
  }
  if (shelfX_ + w + kGlyphGap > kPageSize) {  // next shelf
    shelfY_ += shelfHeight_;
    shelfX_ = 0;
    shelfHeight_ = 0;
  }
  // This also catches a glyph taller than the rest of its shelf. With 50 rows left below shelfY_,
  // a height of 49 fits with its gap, while 50 opens a page. Only the last page is ever filled;
  // space left on earlier ones stays unused.
  if (shelfY_ + h + kGlyphGap > kPageSize) {  // next page
    pages_.push_back(std::make_unique<Texture>(kPageSize, kPageSize, TextureFormat::kR8));
    shelfX_ = shelfY_ = shelfHeight_ = 0;
  }
  *page = static_cast<int>(pages_.size()) - 1;
  *x = shelfX_;
  *y = shelfY_;
  shelfX_ += w + kGlyphGap;
  shelfHeight_ = std::max(shelfHeight_, h + kGlyphGap);
  return true;
}

// A glyph's distance field as stb_truetype made it (null for a blank glyph).
struct Font::Sdf {
  // Owned by this object and freed in the destructor; moving hands it over, so that each field is
  // freed once.
  unsigned char* pixels = nullptr;
  int w = 0, h = 0, xoff = 0, yoff = 0;
  Sdf() = default;
  Sdf(Sdf&& o) noexcept : pixels(o.pixels), w(o.w), h(o.h), xoff(o.xoff), yoff(o.yoff) { o.pixels = nullptr; }
  Sdf& operator=(Sdf&& o) noexcept {
    // The swap leaves the old pixels with o, whose destructor frees them.
    std::swap(pixels, o.pixels);
    w = o.w, h = o.h, xoff = o.xoff, yoff = o.yoff;
    return *this;
  }
  ~Sdf() {
    if (pixels) stbtt_FreeSDF(pixels, nullptr);
  }
};

Font::Sdf Font::DistanceField(int faceIndex, int glyphIndex) const {
  const Face& face = *faces_[static_cast<size_t>(faceIndex)];
  Sdf sdf;
  // The outline sits at value 128 and the field falls by 128 / kSpread per pixel outward, reaching
  // 0 at kSpread pixels. The same kSpread is the padding, so the bitmap has room for the whole
  // falloff.
  sdf.pixels = stbtt_GetGlyphSDF(&face.info, face.scale, glyphIndex, kSpread, 128,
                                 128.0f / static_cast<float>(kSpread), &sdf.w, &sdf.h, &sdf.xoff, &sdf.yoff);
  return sdf;
}

GlyphInfo Font::Rasterise(int faceIndex, int glyphIndex) {
  return Store(faceIndex, glyphIndex, DistanceField(faceIndex, glyphIndex));
}

// Fills the glyph table ahead of use in three steps: collect the distinct new characters, compute
// their fields in parallel, then store them in text order.
void Font::Prepare(std::u32string_view text) {
  struct Job {
    char32_t cp;
    int face, glyph;
    Sdf sdf;
  };
  std::vector<Job> jobs;
  for (char32_t cp : text) {
    if (glyphs_.count(cp) || std::any_of(jobs.begin(), jobs.end(), [cp](const Job& j) { return j.cp == cp; }))
      continue;
    const int face = FaceFor(cp);
    if (face < 0) continue;  // missing and control characters: Glyph's own business
    jobs.push_back(
        {cp, face, stbtt_FindGlyphIndex(&faces_[static_cast<size_t>(face)]->info, static_cast<int>(cp)), {}});
  }
  // Worker first takes jobs first, first + step and so on, so no two workers write the same job.
  // jobs must not grow while they run.
  auto work = [this, &jobs](size_t first, size_t step) {
    for (size_t i = first; i < jobs.size(); i += step)
      jobs[i].sdf = DistanceField(jobs[i].face, jobs[i].glyph);
  };
#ifdef __EMSCRIPTEN__
  work(0, 1);
#else
  // stb_truetype only reads the font data here, and each field is its own allocation.
  const size_t threads =
      std::min<size_t>({8, std::max(1u, std::thread::hardware_concurrency()), jobs.size() / 4 + 1});
  {
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(work, t, threads);
      } catch (const std::system_error&) {
        work(t, threads);  // no thread to be had: this share is done here
      }
    }
    work(0, threads);
    // The workers refer to jobs, so they must be joined before it is read or destroyed.
    for (std::thread& h : helpers) h.join();
  }
#endif
  // Store changes the shelves, pages and textures without a lock, so it runs here on one thread.
  for (Job& j : jobs) glyphs_.emplace(j.cp, Store(j.face, j.glyph, j.sdf));
}

GlyphInfo Font::Store(int faceIndex, int glyphIndex, const Sdf& sdf) {
  Face& face = *faces_[static_cast<size_t>(faceIndex)];
  GlyphInfo g;
  g.face = faceIndex;
  g.glyphIndex = glyphIndex;
  int advance = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(&face.info, glyphIndex, &advance, &lsb);
  g.advance = static_cast<float>(advance) * face.scale;

  // The advance is already set, so a space still moves the pen though it has nothing to draw. A
  // glyph too large for a page likewise keeps its advance, with hasBitmap left unset.
  if (!sdf.pixels) return g;  // blank glyph
  const int w = sdf.w, h = sdf.h;
  int page = 0, px = 0, py = 0;
  if (Place(w, h, &page, &px, &py)) {
    Texture& tex = *pages_[static_cast<size_t>(page)];
    for (int row = 0; row < h; ++row)
      std::memcpy(&tex.pixels[static_cast<size_t>(py + row) * kPageSize + px], sdf.pixels + row * w,
                  static_cast<size_t>(w));
    tex.MarkDirtyRows(py, py + h);
    g.hasBitmap = true;
    g.page = page;
    const float inv = 1.0f / kPageSize;
    // Position and size as fractions of the page, not two corners.
    g.uv = {px * inv, py * inv, w * inv, h * inv};
    // The quad is in base-size pixels from the glyph's origin with y downward, padding included:
    // xoff -6 and w 40 give x0 = -6 and x1 = 34.
    g.x0 = static_cast<float>(sdf.xoff);
    g.y0 = static_cast<float>(sdf.yoff);
    g.x1 = static_cast<float>(sdf.xoff + w);
    g.y1 = static_cast<float>(sdf.yoff + h);
  } else {
    Log::Warning("Font: glyph " + std::to_string(glyphIndex) + " of '" + face.path +
                 "' too large for the atlas");
  }
  return g;
}

}  // namespace sf
