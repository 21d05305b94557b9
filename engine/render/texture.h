// CPU-side texture data. Like Mesh, the renderer uploads it lazily: whole on
// the first use or when `version` changes with no dirty rows recorded, and
// only the dirty rows when MarkDirtyRows was used (glyph atlases grow that way).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/gpu_link.h"

namespace sf {

enum class TextureFormat : uint8_t {
  kRgba8,  // 4 bytes per pixel, straight (not premultiplied) alpha
  kR8,     // 1 byte per pixel: alpha masks and glyph distance fields
};

struct Texture {
  int width = 0;
  int height = 0;
  TextureFormat format = TextureFormat::kRgba8;
  bool linearFilter = true;
  bool repeat = false;          // wrap mode; clamp to edge otherwise
  std::vector<uint8_t> pixels;  // rows top to bottom, width * height * BytesPerPixel()
  uint64_t version = 0;
  // Rows [dirtyY0, dirtyY1) changed since the last upload; empty when y0 >= y1.
  // The renderer clears the range once it has uploaded those rows.
  mutable int dirtyY0 = 0, dirtyY1 = 0;
  GpuLink gpu;

  Texture() = default;
  Texture(int w, int h, TextureFormat f) : width(w), height(h), format(f) {
    pixels.assign(static_cast<size_t>(w) * h * BytesPerPixel(), 0);
  }
  int BytesPerPixel() const { return format == TextureFormat::kRgba8 ? 4 : 1; }
  // Whole image changed.
  void Touch() {
    ++version;
    dirtyY0 = 0;
    dirtyY1 = height;
  }
  // Only rows [y0, y1) changed; merged with earlier dirty rows.
  void MarkDirtyRows(int y0, int y1) {
    ++version;
    if (dirtyY0 >= dirtyY1) {
      dirtyY0 = y0;
      dirtyY1 = y1;
    } else {
      dirtyY0 = y0 < dirtyY0 ? y0 : dirtyY0;
      dirtyY1 = y1 > dirtyY1 ? y1 : dirtyY1;
    }
  }
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace sf
