// The bridge from the live scene to the renderer: every active MeshRenderer
// (and every component that contributes draws, such as particle systems)
// becomes a draw item, every enabled Camera a view, the first enabled Light
// the directional light, and the render settings give fog and ambient light.
#pragma once

#include <span>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/renderer.h"

namespace sf {

// Scene-wide lighting and fog.
struct RenderSettings {
  bool fog = false;
  Color fogColor{0.5f, 0.5f, 0.5f, 1.0f};
  float fogStartDistance = 0.0f;
  float fogEndDistance = 300.0f;
  Color ambientLight{0.45f, 0.45f, 0.5f, 1.0f};
};

// Implemented by components that draw something other than a single mesh
// (particle systems, trails). Called once per rendered frame while the
// component is active and enabled.
class RenderContributor {
 public:
  virtual ~RenderContributor() = default;
  virtual void CollectDraws(std::vector<DrawItem>& items, std::vector<BillboardBatch>& billboards) = 0;
};

// Engine module holding the settings (reset with the scene) and the scratch
// lists reused every frame.
class SceneRender final : public EngineModule {
 public:
  RenderSettings settings;
  void Reset() override { settings = {}; }

  // The frame as collected, kept for tests and stats.
  std::vector<DrawItem> items;
  std::vector<BillboardBatch> billboards;
  std::vector<CameraView> cameras;
  LightState light;
  FogState fog;

  // Fills the lists above from the live scene.
  void Collect();
};

// The settings of the current engine's scene.
RenderSettings& GetRenderSettings();

// Draws one frame of the live scene and then the UI quads into the bound
// framebuffer (width x height pixels): BeginFrame, every camera, the UI,
// EndFrame. Also publishes draw calls and triangles to RenderStats for the
// driver.
void RenderScene(Renderer& renderer, int width, int height, std::span<const Quad2D> ui = {});

}  // namespace sf
