// A whole game frame at a peak, through the real scene: level 57's last
// sub-level (three turning obstacle rings, a 31-slab tower) with the finger
// held, so balls stream out, hit the tower, burst and leave trails while the
// rings turn. The ring band is lifted out of the balls' way so no attempt
// fails: the rings still turn and their colliders still take part in every
// contact pass, but no ball ends the stream. One iteration is one 1/120 s
// game step (input, Update, timers, tweens, physics, destruction); the scene
// is rebuilt, untimed, whenever its balls run out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "app/game_app.h"
#include "engine/input/input.h"
#include "engine/store/prefs.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "screens/menu.h"
#include "services/prefs_keys.h"
#include "shooting/balls_manager.h"
#include "tower/rings_manager.h"

namespace {

struct PeakScene {
  std::unique_ptr<slabfall::GameApp> app;
  enum Stage { kFirstSubLevel, kPeak };

  explicit PeakScene(Stage stage = kPeak) {
    sf::PlayerPrefs::SetStore(sf::MakeMemoryStore());
    slabfall::RunConfig config = slabfall::FreshHeadlessConfig();
    config.language = "English";
    app = std::make_unique<slabfall::GameApp>(config);
    app->OpenStore();
    SavedKeys::CurrentLevel.Set(57);
    app->Start();
    Run(0.5);
    Menu::instance->PlayBtn();
    Run(1.0);
    if (stage == kFirstSubLevel) return;
    for (int i = 0; i < 2; ++i) {
      GameManager::instance->SubLevelClear();
      Run(3.0);
    }
    sf::Node* rings = RingsManager::instance->node();
    rings->SetPosition(rings->position() + sf::Vector3{0, 30, 0});
    sf::Input::Queue({sf::PointerInput::Kind::Down, 0, {540, 1140}});
    Run(1.0);  // the stream is on, pools warm
  }
  void Run(double seconds) {
    for (int i = 0, n = static_cast<int>(seconds * 120); i < n; ++i) app->Frame(1.0 / 120);
  }
  bool Spent() const {
    const BallsManager* bm = BallsManager::instance;
    return !bm || bm->counter + 2 >= static_cast<int>(bm->BallsList.size()) ||
           LevelManager::instance->currentPatternNo != 2;
  }
};

void BM_GameFramePeak(benchmark::State& state) {
  auto scene = std::make_unique<PeakScene>();
  const int rings = RingsManager::instance->node()->childCount();
  int64_t fired = 0, rebuilt = 0;
  for (auto _ : state) {
    const int before = BallsManager::instance->counter;
    scene->app->Frame(1.0 / 120);
    fired += BallsManager::instance->counter - before;
    if (scene->Spent()) {
      ++rebuilt;
      state.PauseTiming();
      scene.reset();
      scene = std::make_unique<PeakScene>();
      state.ResumeTiming();
    }
  }
  state.counters["rings"] = rings;
  state.counters["balls_per_frame"] = benchmark::Counter(static_cast<double>(fired) / state.iterations());
  state.counters["rebuilds"] = static_cast<double>(rebuilt);
}
BENCHMARK(BM_GameFramePeak)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// CPU time of this thread (not wall time: other processes do not count).
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The longest game step (CPU time) of a sub-level change (the old tower and rings go,
// the next ones are built), from level 57's first sub-level to its second.
void BM_SubLevelChangeFrame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<PeakScene>(PeakScene::kFirstSubLevel);
    state.ResumeTiming();
    double longest = 0;
    GameManager::instance->SubLevelClear();
    for (int i = 0; i < 360; ++i) {
      const double t0 = ThreadCpuSeconds();
      scene->app->Frame(1.0 / 120);
      longest = std::max(longest, ThreadCpuSeconds() - t0);
    }
    state.SetIterationTime(longest);
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SubLevelChangeFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
