// Renderer cost: an offscreen frame of a few hundred objects sharing meshes
// (draw calls and triangles reported as counters), the UI pass with text, and
// text layout alone. Needs EGL surfaceless; skips with a message without it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/font.h"
#include "engine/render/gl.h"
#include "engine/render/primitives.h"
#include "engine/render/renderer.h"
#include "engine/render/text.h"
#include "platform/headless/headless_gl.h"

using namespace sf;

namespace {

// Declared before the renderer, the context is also destroyed after it, since members go in
// reverse order.
struct GlFixture {
  std::unique_ptr<HeadlessGl> gl;
  Renderer renderer;
  std::string error;
  bool ok = false;
  GlFixture() {
    gl = HeadlessGl::Create(540, 1170, &error, 0);
    // Without a context, Init is skipped and ok stays false; the benchmarks check ok before
    // drawing.
    ok = gl && renderer.Init(&error);
  }
  ~GlFixture() {
    // Makes this context current again before the renderer shuts down; Shutdown also runs when
    // Init failed or was never reached.
    if (gl) gl->MakeCurrent();
    renderer.Shutdown();
  }
};

// Slabs, rings and balls: three meshes, a handful of materials, n objects.
void BM_RenderSharedMeshes(benchmark::State& state) {
  GlFixture f;
  if (!f.ok) {
    state.SkipWithError(("no offscreen GL: " + f.error).c_str());
    return;
  }
  f.renderer.SetQuality(static_cast<int>(state.range(1)));
  MeshPtr meshes[3] = {MakeBox({1.2f, 0.5f, 0.6f}), MakeRing(3.9f, 4.3f, 0.2f, 64), MakeSphere(0.2f, 16, 12)};
  std::vector<MaterialPtr> mats;
  for (int i = 0; i < 6; ++i)
    mats.push_back(MakeLitMaterial(Color{0.2f + 0.13f * i, 0.6f, 0.9f - 0.1f * i, 1}, 0.3f));
  std::vector<DrawItem> items;
  const int n = static_cast<int>(state.range(0));
  // Since 6 is a multiple of 3, the indices give only six mesh and material pairs however large n
  // is. Object 41 takes mesh 2, material 5 and height -2.0 + 1 * 0.5 = -1.5.
  for (int i = 0; i < n; ++i) {
    float a = static_cast<float>(i) * 0.37f;
    Vector3 p{std::cos(a) * 3.0f, -2.0f + static_cast<float>(i % 40) * 0.5f, 8 + std::sin(a) * 3.0f};
    // Items hold raw pointers, so meshes and mats must stay alive and unchanged while items are
    // rendered.
    items.push_back({meshes[i % 3].get(), mats[static_cast<size_t>(i % 6)].get(),
                     Matrix4x4::TRS(p, Quaternion::Euler(0, a * 57.0f, 0), Vector3::one()), 0,
                     Color::white()});
  }
  CameraView cam;
  cam.position = {0, 4, -6};
  cam.rotation = Quaternion::Euler(20, 0, 0);
  LightState light;
  FogState fog{true, Color{0.7f, 0.85f, 1, 1}, 10, 40};
  CameraView cams[] = {cam};
  for (auto _ : state) {
    f.renderer.BeginFrame(540, 1170);
    f.renderer.Render(cams, items, light, fog);
    f.renderer.EndFrame();
    // Waits for the GPU, so an iteration covers the drawing itself and not just queuing the
    // commands.
    glFinish();
  }
  // Read from the last frame alone, which stands for the rest because each iteration submits the
  // same items.
  state.counters["drawCalls"] = f.renderer.lastFrameStats().drawCalls;
  state.counters["triangles"] = f.renderer.lastFrameStats().triangles;
}
// Each pair is the object count, then the value passed to SetQuality.
BENCHMARK(BM_RenderSharedMeshes)->Args({300, 0})->Args({300, 1})->Unit(benchmark::kMillisecond);

void BM_UiTextPass(benchmark::State& state) {
  GlFixture f;
  FontPtr font = Font::LoadDefault();
  if (!f.ok || !font) {
    state.SkipWithError("no offscreen GL or no fonts");
    return;
  }
  TextStyle style;
  style.size = 36;
  style.outlineWidth = 3;
  std::vector<Quad2D> quads;
  for (int i = 0; i < 20; ++i) {
    Quad2D panel;
    // Rows start 55 apart and are 50 high, leaving gaps of 5; the last spans 1065 to 1115, inside
    // the 1170 high surface.
    panel.rect = {20, 20.0f + i * 55.0f, 500, 50};
    panel.shape = QuadShape::kRoundedRect;
    panel.cornerRadius = 20;
    panel.color = {0, 0, 0, 0.3f};
    quads.push_back(panel);
    // Layout happens once here, outside the timed loop, so the loop measures only drawing the
    // finished quads.
    AppendText(*font, "Level 12 · Привет · 日本語", style, panel.rect, quads);
  }
  for (auto _ : state) {
    f.renderer.BeginFrame(540, 1170);
    f.renderer.DrawQuads2D(quads);
    f.renderer.EndFrame();
    glFinish();
  }
  state.counters["drawCalls"] = f.renderer.lastFrameStats().drawCalls;
  state.counters["quads"] = static_cast<double>(quads.size());
}
BENCHMARK(BM_UiTextPass)->Unit(benchmark::kMillisecond);

// Needs no GlFixture, as it only builds quads on the CPU and draws nothing.
void BM_TextLayout(benchmark::State& state) {
  FontPtr font = Font::LoadDefault();
  if (!font) {
    state.SkipWithError("no fonts");
    return;
  }
  TextStyle style;
  style.size = 40;
  const std::string text =
      "Tap and hold to fire. Break every slab to clear the level! 日本語のテキストも折り返す。";
  std::vector<Quad2D> quads;
  for (auto _ : state) {
    // Clearing keeps the vector's capacity, so later iterations reuse the storage instead of
    // timing its growth.
    quads.clear();
    AppendText(*font, text, style, {0, 0, 500, 400}, quads);
    benchmark::DoNotOptimize(quads.data());
  }
}
BENCHMARK(BM_TextLayout);

}  // namespace
