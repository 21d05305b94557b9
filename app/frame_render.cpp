#include "app/frame_render.h"

#include "engine/ui/ui_render.h"

namespace slabfall {

void DrawFrame(sf::Renderer& renderer, int width, int height) {
  // The UI module's own draw list, kept from frame to frame, not a copy.
  sf::RenderSceneAndUI(renderer, width, height);
}

}  // namespace slabfall
