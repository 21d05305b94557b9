// Cost of a drawn gameplay frame at the two rendering quality levels (1 low,
// 2 high): the real scene of the first level, the menu dismissed and balls in
// flight, drawn offscreen at phone size. Needs EGL surfaceless; skips
// with a message without it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/frame_render.h"
#include "app/game_app.h"
#include "engine/input/input.h"
#include "engine/render/gl.h"
#include "engine/render/render_stats.h"
#include "engine/render/renderer.h"
#include "engine/store/prefs.h"
#include "platform/headless/headless_gl.h"
#include "screens/menu.h"

namespace {

constexpr int kWidth = 1080, kHeight = 2280;

void BM_GameplayFrameAtQuality(benchmark::State& state) {
  std::string error;
  std::unique_ptr<sf::HeadlessGl> gl = sf::HeadlessGl::Create(kWidth, kHeight, &error, 0);
  sf::Renderer renderer;
  if (!gl || !renderer.Init(&error)) {
    state.SkipWithError(("no offscreen GL: " + error).c_str());
    return;
  }
  {
    slabfall::RunConfig c = slabfall::FreshHeadlessConfig();
    c.language = "English";
    slabfall::GameApp app(c);
    app.Start();
    for (int i = 0; i < 60; ++i) app.Frame(1.0f / 120.0f);
    if (Menu::instance) Menu::instance->PlayBtn();
    for (int i = 0; i < 360; ++i) app.Frame(1.0f / 120.0f);
    const sf::Vector2 finger{kWidth * 0.5f, kHeight * 0.5f};
    sf::Input::Queue({sf::PointerInput::Kind::Down, 0, finger});
    for (int i = 0; i < 30; ++i) app.Frame(1.0f / 120.0f);

    app.engine().device.qualityLevel = static_cast<int>(state.range(0));
    for (auto _ : state) {
      slabfall::DrawFrame(renderer, kWidth, kHeight);
      glFinish();
    }
    state.counters["drawCalls"] = sf::RenderStats::drawCalls;
    sf::Input::Queue({sf::PointerInput::Kind::Up, 0, finger});
  }
  gl->MakeCurrent();
  renderer.Shutdown();
  sf::PlayerPrefs::SetStore(sf::MakeMemoryStore());
}
BENCHMARK(BM_GameplayFrameAtQuality)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
