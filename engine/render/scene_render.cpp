/*
 * Gathers what the scene wants drawn from the engine's component list and runs one renderer frame
 * with it. RenderScene first has Collect rebuild the lists and the light and fog state held in the
 * SceneRender module, then hands them to Render, with the UI quads following on top. Draw items
 * carry raw mesh and material pointers, so their owners must outlive the Render call.
 */
#include "engine/render/scene_render.h"

#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_stats.h"

namespace sf {

namespace {
constexpr float kLowQualityRenderScale = 0.7f;
}  // namespace

RenderSettings& GetRenderSettings() { return Engine::Get().Module<SceneRender>().settings; }

void SceneRender::Collect() {
  items.clear();
  billboards.clear();
  cameras.clear();
  light = {};
  light.intensity = 0;  // no Light in the scene: ambient only
  bool haveLight = false;
  for (Component* c : Engine::Get().components()) {
    if (!c || c->destroyQueued() || !c->isActiveAndEnabled()) continue;
    // The first matching cast wins: a RenderContributor that is also a MeshRenderer, Camera or
    // Light never gets its CollectDraws call.
    if (auto* mr = dynamic_cast<MeshRenderer*>(c)) {
      if (!mr->mesh || !mr->sharedMaterial) continue;
      Node* n = mr->node();
      items.push_back(
          {mr->mesh.get(), mr->sharedMaterial.get(), n->localToWorldMatrix(), n->layer, Color::white()});
    } else if (auto* cam = dynamic_cast<Camera*>(c)) {
      cameras.push_back(cam->View());
    } else if (auto* l = dynamic_cast<Light*>(c)) {
      // Lights are not summed; the first active one in component order is used.
      if (haveLight) continue;
      haveLight = true;
      light.direction = l->direction();
      light.color = l->color;
      light.intensity = l->intensity;
    } else if (auto* rc = dynamic_cast<RenderContributor*>(c)) {
      rc->CollectDraws(items, billboards);
    }
  }
  // Ambient comes from the settings, so it survives a scene without a Light.
  light.ambient = settings.ambientLight;
  fog.enabled = settings.fog;
  fog.color = settings.fogColor;
  fog.start = settings.fogStartDistance;
  fog.end = settings.fogEndDistance;
}

void RenderScene(Renderer& renderer, int width, int height, std::span<const Quad2D> ui) {
  SceneRender& scene = Engine::Get().Module<SceneRender>();
  scene.Collect();
  // The device's quality levels are 1 (low: per-vertex light, the 3D scene at
  // 70 % of the frame's size, about half the pixels) and 2 (high).
  const bool high = Engine::Get().device.qualityLevel >= 2;
  renderer.SetQuality(high ? 1 : 0);
  renderer.SetRenderScale(high ? 1.0f : kLowQualityRenderScale);
  renderer.BeginFrame(width, height);
  renderer.Render(scene.cameras, scene.items, scene.light, scene.fog, scene.billboards);
  renderer.DrawQuads2D(ui);
  renderer.EndFrame();
  // Read after EndFrame, because lastFrameStats covers the last finished frame.
  RenderStats::drawCalls = renderer.lastFrameStats().drawCalls;
  RenderStats::triangles = renderer.lastFrameStats().triangles;
}

}  // namespace sf
