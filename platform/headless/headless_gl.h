// An offscreen GLES 3.0 context for screenshots without a window or X server:
// EGL on Mesa's surfaceless platform, no pbuffer, drawing into a framebuffer
// object of the requested size (multisampled when the driver allows, resolved
// before reading). Create it only when a picture is needed; headless runs
// that take no screenshots never touch GL.
#pragma once

#include <memory>
#include <string>

#include "engine/render/image_io.h"

namespace sf {

class HeadlessGl {
 public:
  // nullptr with *error saying which EGL/GL step failed.
  static std::unique_ptr<HeadlessGl> Create(int width, int height, std::string* error = nullptr,
                                            int samples = 4);
  ~HeadlessGl();
  HeadlessGl(const HeadlessGl&) = delete;
  HeadlessGl& operator=(const HeadlessGl&) = delete;

  // Makes the context current and binds the drawing framebuffer.
  void MakeCurrent();
  // Reallocates the framebuffer; false when GL refuses the size.
  bool Resize(int width, int height, std::string* error = nullptr);
  int width() const { return width_; }
  int height() const { return height_; }
  // The drawing framebuffer, for code that binds others in between.
  unsigned framebuffer() const;

  // Resolves multisampling and reads the picture, rows top to bottom.
  PixelImage ReadPixels();
  bool SavePng(const std::string& path, std::string* error = nullptr);

 private:
  struct Impl;
  HeadlessGl();
  std::unique_ptr<Impl> impl_;
  int width_ = 0, height_ = 0;
};

}  // namespace sf
