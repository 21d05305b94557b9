// Drawing the live scene with its UI: the renderer's scene pass, then the
// UI module's quads for the same framebuffer size on top.
#pragma once

#include <vector>

#include "engine/render/quad2d.h"

namespace sf {

class Renderer;

// The UI of the current engine laid out for a width x height framebuffer,
// appended to out. The size should match the engine's device screen size,
// which touches are hit-tested against.
void BuildUIQuads(int width, int height, std::vector<Quad2D>& out);

// Into the bound framebuffer (BeginFrame to EndFrame): the scene, then the UI.
void RenderSceneAndUI(Renderer& renderer, int width, int height);

}  // namespace sf
