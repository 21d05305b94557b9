// Drawing the live scene with its UI: the renderer's scene pass, then the
// UI module's quads for the same framebuffer size on top.
#pragma once

namespace sf {

class Renderer;

// Into the bound framebuffer of width x height pixels (BeginFrame to
// EndFrame). The UI is laid out for that size, so it should match the
// engine's device screen size that touches are hit-tested against.
void RenderSceneAndUI(Renderer& renderer, int width, int height);

}  // namespace sf
