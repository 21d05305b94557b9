// The browser build has no offscreen context of its own: the page's WebGL2
// canvas is the only one. HeadlessGl (driver screenshots) therefore reports
// that it is unavailable; pictures of the page come from the browser
// (the Playwright test takes them with page.screenshot).
#include "platform/headless/headless_gl.h"

namespace sf {

struct HeadlessGl::Impl {};

HeadlessGl::HeadlessGl() : impl_(std::make_unique<Impl>()) {}
HeadlessGl::~HeadlessGl() = default;

std::unique_ptr<HeadlessGl> HeadlessGl::Create(int, int, std::string* error, int) {
  if (error) *error = "offscreen rendering is not available in the browser build";
  return nullptr;
}

void HeadlessGl::MakeCurrent() {}
unsigned HeadlessGl::framebuffer() const { return 0; }

bool HeadlessGl::Resize(int, int, std::string* error) {
  if (error) *error = "offscreen rendering is not available in the browser build";
  return false;
}

PixelImage HeadlessGl::ReadPixels() { return {}; }

bool HeadlessGl::SavePng(const std::string&, std::string* error) {
  if (error) *error = "offscreen rendering is not available in the browser build";
  return false;
}

}  // namespace sf
