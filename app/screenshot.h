// Offscreen screenshots for headless runs. The GL context is created on the
// first request only, so runs without screenshots never touch GL.
#pragma once

#include <string>

namespace slabfall {

bool RenderScreenshot(int width, int height, const std::string& path, std::string* error);

}  // namespace slabfall
