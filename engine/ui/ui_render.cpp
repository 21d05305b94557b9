#include "engine/ui/ui_render.h"

#include "engine/render/scene_render.h"
#include "engine/ui/ui_module.h"

namespace sf {

void RenderSceneAndUI(Renderer& renderer, int width, int height) {
  RenderScene(renderer, width, height, UI::Module().BuildDrawList(width, height));
}

}  // namespace sf
