/*
 * Copies the bound framebuffer into a PixelImage and saves such images as PNG. An image with no
 * size is the failure value: ReadFramebuffer returns it for a bad size and WritePng refuses it.
 */
#include "engine/render/image_io.h"

#include <stb_image_write.h>

#include <cstring>

#include "engine/render/gl.h"

namespace sf {

uint32_t PixelImage::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

PixelImage ReadFramebuffer(int width, int height) {
  PixelImage img;
  if (width <= 0 || height <= 0) return img;
  img.width = width;
  img.height = height;
  std::vector<uint8_t> raw(static_cast<size_t>(width) * height * 4);
  // Rows are packed without padding, to match the size of raw. The setting stays in the GL context
  // afterwards.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  SF_GL_CHECK("glReadPixels");
  // GL rows start at the bottom.
  img.rgba.resize(raw.size());
  const size_t row = static_cast<size_t>(width) * 4;
  // With height 3, output row 0 comes from raw row 2, and row 2 from raw row 0.
  for (int y = 0; y < height; ++y)
    std::memcpy(&img.rgba[static_cast<size_t>(y) * row], &raw[static_cast<size_t>(height - 1 - y) * row],
                row);
  for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  return img;
}

bool WritePng(const PixelImage& image, const std::string& path, std::string* error) {
  // The PNG writer gets only a pointer and dimensions, so the buffer must be shown to hold width *
  // height * 4 bytes first.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
    if (error) *error = "no image to write to " + path;
    return false;
  }
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
    if (error) *error = "cannot write PNG file " + path;
    return false;
  }
  return true;
}

}  // namespace sf
