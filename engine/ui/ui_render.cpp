/*
 * Has the UI module rebuild its draw list for the given size, then either appends a copy to the
 * caller's list or renders it with the scene.
 */
#include "engine/ui/ui_render.h"

#include "engine/render/scene_render.h"
#include "engine/ui/ui_module.h"

namespace sf {

void BuildUIQuads(int width, int height, std::vector<Quad2D>& out) {
  const std::vector<Quad2D>& quads = UI::Module().BuildDrawList(width, height);
  out.insert(out.end(), quads.begin(), quads.end());
}

void RenderSceneAndUI(Renderer& renderer, int width, int height) {
  RenderScene(renderer, width, height, UI::Module().BuildDrawList(width, height));
}

}  // namespace sf
