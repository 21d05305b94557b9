// The peak step as a phone runs it, not back to back: one 1/120 s game step
// every 8.33 ms of wall time (the thread sleeps in between, as it waits for
// the display), and one with 32 MB of other memory touched between steps (on
// a phone the renderer and the compositor run there and take the caches).
// Each reports the median and the 99th percentile of its steps' wall times.
// Run pinned to one core: taskset -c N build/release/slabfall_bench
//   --benchmark_filter='Paced|Cold|LevelStart|TowerAfterTower'
//
// Also here: the step that builds a level after the level-clear screen's Next
// (the whole level, inside one step of the player's tap), and tower after
// tower in one scene (the 40th build against the first).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/peak_scene.h"
#include "presentation/display_settings.h"
#include "screens/level_clear_screen.h"
#include "tower/stack_manager.h"

namespace {

using bench::PeakScene;
using Clock = std::chrono::steady_clock;

constexpr double kStep = 1.0 / 120;
constexpr int kPacedSteps = 1200;  // 10 s of play at 120 Hz
constexpr size_t kOtherMemory = 32u << 20;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Median and p99 of the samples (µs) as counters; sorts them.
void Report(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) {
    return samples[static_cast<size_t>(q * static_cast<double>(samples.size() - 1))];
  };
  state.counters["median_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = samples.back();
  state.counters["steps"] = static_cast<double>(samples.size());
}

// Wall time of one peak step, the scene rebuilt untimed when its balls run
// out; `between` runs after each step (untimed).
template <typename Between>
void PeakSteps(benchmark::State& state, Between between) {
  const int level = static_cast<int>(state.range(0));
  std::vector<double> samples;
  samples.reserve(kPacedSteps);
  int sub = 0;
  for (auto _ : state) {
    auto scene = std::make_unique<PeakScene>(level, -1);
    sub = scene->peakSubLevel;
    for (int i = 0; i < kPacedSteps; ++i) {
      between();
      const Clock::time_point t0 = Clock::now();
      scene->app->Frame(kStep);
      const Clock::time_point t1 = Clock::now();
      samples.push_back(Micros(t1 - t0));
      state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
      if (scene->Spent()) {
        scene.reset();
        scene = std::make_unique<PeakScene>(level, -1);
      }
    }
  }
  state.counters["sub_level"] = sub;
  Report(state, samples);
}

// Steps 8.33 ms apart: sleeps to the next absolute deadline.
void BM_PeakStepPaced(benchmark::State& state) {
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  PeakSteps(state, [&] {
    next.tv_nsec += 8'333'333;
    if (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > next.tv_sec || (now.tv_sec == next.tv_sec && now.tv_nsec > next.tv_nsec)) next = now;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  });
}
BENCHMARK(BM_PeakStepPaced)->Arg(57)->Arg(62)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 32 MB of other memory read and written, a word per cache line, between steps.
void BM_PeakStepCacheCold(benchmark::State& state) {
  std::vector<uint64_t> other(kOtherMemory / sizeof(uint64_t), 1);
  uint64_t sum = 0;
  PeakSteps(state, [&] {
    for (size_t i = 0; i < other.size(); i += 8) sum += other[i]++;
    benchmark::DoNotOptimize(sum);
  });
}
BENCHMARK(BM_PeakStepCacheCold)
    ->Arg(57)
    ->Arg(62)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The step of the Next tap on the level-clear screen: the level is built
// inside it (InitiateGame). Each sample clears a level for real, untimed,
// then times Next and the step that follows it.
void BM_LevelStartStep(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  std::vector<double> samples;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<PeakScene>(level, 0, PeakScene::kFirstSubLevel);
    for (int i = 0, n = LevelManager::instance->subLevelCount; i < n; ++i) {
      GameManager::instance->SubLevelClear();
      scene->Run(3.0);
    }
    scene->Run(1.0);  // the level-clear screen is up
    state.counters["clear_screen_shown"] = LevelClearScreen::instance->IsShown();
    state.ResumeTiming();
    const Clock::time_point t0 = Clock::now();
    LevelClearScreen::instance->NextLevelBtn();
    scene->app->Frame(kStep);
    const Clock::time_point t1 = Clock::now();
    samples.push_back(Micros(t1 - t0));
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    state.PauseTiming();
    state.counters["level_after"] = SavedKeys::CurrentLevel.Get();
    scene.reset();
    state.ResumeTiming();
  }
  Report(state, samples);
}
BENCHMARK(BM_LevelStartStep)
    ->Arg(57)
    ->Arg(62)
    ->Iterations(25)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// 40 towers of 4,000 slabs built one after another in one scene, each
// replacing the last: the first and the last build's wall time (the tower
// and the step that destroys the one before).
void BM_TowerAfterTower(benchmark::State& state) {
  const int slabs = static_cast<int>(state.range(0));
  constexpr int kTowers = 40;
  for (auto _ : state) {
    state.PauseTiming();
    sf::PlayerPrefs::SetStore(sf::MakeMemoryStore());
    DisplaySettings::Reset();
    auto app = std::make_unique<slabfall::GameApp>(slabfall::FreshHeadlessConfig());
    app->Start();
    for (int i = 0; i < 60; ++i) app->Frame(kStep);
    state.ResumeTiming();
    std::vector<double> ms;
    for (int t = 0; t < kTowers; ++t) {
      const Clock::time_point t0 = Clock::now();
      StackManager::instance->GenerateStack(slabs);
      app->Frame(kStep);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    state.counters["first_ms"] = ms.front();
    state.counters["last_ms"] = ms.back();
    state.counters["last_over_first"] = ms.back() / ms.front();
    state.PauseTiming();
    app.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TowerAfterTower)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
