#include "app/frame_render.h"

#include <vector>

#include "engine/render/scene_render.h"
#if __has_include("engine/ui/ui_render.h")
#include "engine/ui/ui_render.h"
#define SLABFALL_HAS_UI 1
#endif

namespace slabfall {

void DrawFrame(sf::Renderer& renderer, int width, int height) {
  std::vector<sf::Quad2D> ui;
#ifdef SLABFALL_HAS_UI
  sf::BuildUIQuads(width, height, ui);
#endif
  sf::RenderScene(renderer, width, height, ui);
}

}  // namespace slabfall
