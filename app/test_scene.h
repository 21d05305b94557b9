// A fixed scene that exercises the whole pipeline: lit meshes with and
// without highlights, instancing, fog, billboards and UI text in three
// scripts. Used by the renderer tests and the screenshot check of the CLI.
#pragma once

#include <string>

namespace sf {

class Renderer;
class Font;

// Draws the scene into the bound framebuffer (width x height pixels).
// font may be null (no text then).
void RenderTestScene(Renderer& renderer, Font* font, int width, int height);

// Offscreen render through EGL surfaceless into a PNG at path.
bool RenderTestSceneToPng(int width, int height, const std::string& path, std::string* error = nullptr);

}  // namespace sf
