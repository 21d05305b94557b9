// Draws the live scene and the UI with a renderer whose GL context is current.
#pragma once

#include "engine/render/renderer.h"

namespace slabfall {

// The UI's 2D draw list for this frame, then the 3D scene under it.
void DrawFrame(sf::Renderer& renderer, int width, int height);

}  // namespace slabfall
