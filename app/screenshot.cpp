#include "app/screenshot.h"

#include <memory>

#include "app/frame_render.h"
#include "engine/render/renderer.h"
#include "platform/headless/headless_gl.h"

namespace slabfall {

namespace {
// The offscreen context lives for the rest of the process once made: a
// screenshot script usually takes several.
struct Offscreen {
  std::unique_ptr<sf::HeadlessGl> gl;
  std::unique_ptr<sf::Renderer> renderer;
};
Offscreen& State() {
  static Offscreen s;
  return s;
}
}  // namespace

bool RenderScreenshot(int width, int height, const std::string& path, std::string* error) {
  Offscreen& s = State();
  if (!s.gl) {
    s.gl = sf::HeadlessGl::Create(width, height, error);
    if (!s.gl) return false;
    s.renderer = std::make_unique<sf::Renderer>();
    if (!s.renderer->Init(error)) {
      s.renderer.reset();
      s.gl.reset();
      return false;
    }
  }
  s.gl->MakeCurrent();
  if ((s.gl->width() != width || s.gl->height() != height) && !s.gl->Resize(width, height, error))
    return false;
  DrawFrame(*s.renderer, width, height);
  return s.gl->SavePng(path, error);
}

}  // namespace slabfall
