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

#include "bench/peak_scene.h"

namespace {

using bench::PeakScene;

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
    auto scene = std::make_unique<PeakScene>(57, 2, PeakScene::kFirstSubLevel);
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
