// The GLES 3.0 / WebGL2 renderer. It knows nothing about scene nodes: the
// scene side hands it cameras, draw items, particle batches and light/fog
// state once per frame, and the UI toolkit hands it screen-space quads.
//
// Frame shape:
//   renderer.BeginFrame(fbWidth, fbHeight);   // target framebuffer must be bound
//   renderer.Render(cameras, items, light, fog, billboards);
//   renderer.DrawQuads2D(quads);               // UI on top, any number of calls
//   renderer.EndFrame();                      // frees GPU copies of dead meshes/textures
//
// Opaque items are sorted by material and mesh; each run of the same
// mesh+material becomes one instanced draw (per-instance model matrix and
// tint). Transparent items are drawn afterwards back to front; neighbours
// in that order that share mesh+material are still instanced.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/quad2d.h"

namespace sf {

class ProgramCache;

struct DrawItem {
  const Mesh* mesh = nullptr;
  const Material* material = nullptr;
  Matrix4x4 model;
  int layer = 0;                // render layer 0..31, tested against the camera's culling mask
  Color tint = Color::white();  // multiplies the material colour for this object only
};

enum class ClearFlags : uint8_t { kColorAndDepth, kDepthOnly, kNothing };

struct CameraView {
  Vector3 position;  // world transform of the camera node (scale ignored)
  Quaternion rotation;
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000.0f;
  bool orthographic = false;
  float orthographicSize = 5.0f;  // half the view height in world units
  Color clearColor = Color::black();
  ClearFlags clearFlags = ClearFlags::kColorAndDepth;
  uint32_t cullingMask = 0xffffffffu;  // bit n set: layer n is drawn
  Rect viewport{0, 0, 1, 1};           // normalised, origin bottom-left as GL has it
  float depth = 0;                     // cameras draw in ascending depth order

  Matrix4x4 ViewMatrix() const;
  Matrix4x4 ProjectionMatrix(float aspect) const;
  // World point to framebuffer pixels (top-left origin); z is the view depth
  // in world units, negative behind the camera.
  Vector3 WorldToScreenPoint(Vector3 world, int fbWidth, int fbHeight) const;
};

struct LightState {
  Vector3 direction{0.3f, -0.8f, 0.5f};  // the way the light travels, world space
  Color color = Color::white();
  float intensity = 1.0f;
  Color ambient{0.45f, 0.45f, 0.5f, 1.0f};
};

struct FogState {
  bool enabled = false;
  Color color = Color::white();
  float start = 10.0f;  // world units from the camera
  float end = 60.0f;    // fully fogged from here
};

enum class SpriteShape : uint8_t {
  kTexture,     // the material's texture (a white square without one)
  kCircle,      // hard-edged disc
  kSoftCircle,  // disc fading to the edge: sparks, smoke
  kSquare,      // confetti
};

// A camera-facing quad.
struct Billboard {
  Vector3 position;
  float size = 1.0f;      // world units, edge length
  float rotation = 0.0f;  // degrees about the view axis
  Color color = Color::white();
  float stretch = 1.0f;  // height / width, for streaks
};

struct BillboardBatch {
  const Material* material = nullptr;  // optional: texture, blend mode, fog
  SpriteShape shape = SpriteShape::kSoftCircle;
  int layer = 0;
  std::vector<Billboard> particles;
};

struct RendererStats {
  int drawCalls = 0;
  int triangles = 0;
  int instances = 0;  // objects drawn, each counted once per camera
  int uploads = 0;    // mesh and texture uploads this frame
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Needs a current GLES 3.0 context; false (with *error) when shaders fail.
  // With a cache, programs come from its binaries where it has them, and
  // what was compiled is there for its Contents() afterwards.
  bool Init(std::string* error = nullptr, ProgramCache* cache = nullptr);
  bool initialized() const;
  // Frees every GL object; the context must still be current.
  void Shutdown();

  // 0: per-vertex light and fog, no highlights (software GL, weak phones);
  // 1: per-pixel light, fog and specular.
  void SetQuality(int level);
  int quality() const;
  // Share of the frame's width and height the cameras draw at (0.25 … 1):
  // below 1 they draw offscreen at that size and the picture is stretched
  // over the frame, filtered, under the full-size UI. One draw call more.
  void SetRenderScale(float scale);
  float renderScale() const;

  void BeginFrame(int fbWidth, int fbHeight);
  void Render(std::span<const CameraView> cameras, std::span<const DrawItem> items, const LightState& light,
              const FogState& fog, std::span<const BillboardBatch> billboards = {});
  void DrawQuads2D(std::span<const Quad2D> quads);
  void EndFrame();

  // Counts since BeginFrame, and of the last finished frame.
  const RendererStats& stats() const;
  const RendererStats& lastFrameStats() const;
  // GPU copies currently held (for leak tests).
  int cachedMeshCount() const;
  int cachedTextureCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sf
