#include "app/frame_render.h"

#include <vector>

#include "engine/render/scene_render.h"
#include "engine/ui/ui_render.h"

namespace slabfall {

void DrawFrame(sf::Renderer& renderer, int width, int height) {
  std::vector<sf::Quad2D> ui;
  sf::BuildUIQuads(width, height, ui);
  sf::RenderScene(renderer, width, height, ui);
}

}  // namespace slabfall
