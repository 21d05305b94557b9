// Reading back the framebuffer and writing PNG screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sf {

struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top to bottom
  // Pixel at (x, y), y from the top; {0,0,0,0} outside.
  uint32_t At(int x, int y) const;  // 0xRRGGBBAA
};

// Reads the bound framebuffer (w x h from its bottom-left) into a
// top-to-bottom image; alpha forced to 255 because screenshots are opaque.
PixelImage ReadFramebuffer(int width, int height);

// false with *error naming the path when the file cannot be written.
bool WritePng(const PixelImage& image, const std::string& path, std::string* error = nullptr);

}  // namespace sf
