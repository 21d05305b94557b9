// Building the tower: GenerateStack(N) in the full scene, replacing the
// previous tower of N slabs (destroyed at the end of the frame that follows).
// Both grow linearly with N; the complexity fit reports it.
#include <benchmark/benchmark.h>

#include "app/game_app.h"
#include "engine/store/prefs.h"
#include "presentation/display_settings.h"
#include "tower/stack_manager.h"

namespace {

constexpr float kFrame = 1.0f / 120.0f;

void BM_GenerateStack(benchmark::State& state) {
  sf::PlayerPrefs::SetStore(sf::MakeMemoryStore());
  DisplaySettings::Reset();
  slabfall::GameApp app(slabfall::FreshHeadlessConfig());
  app.Start();
  for (int i = 0; i < 60; ++i) app.Frame(kFrame);
  StackManager* stack = StackManager::instance;
  const int slabs = static_cast<int>(state.range(0));
  for (auto _ : state) {
    stack->GenerateStack(slabs);
    app.Frame(kFrame);
  }
  state.SetComplexityN(slabs);
  state.counters["slabs"] = static_cast<double>(stack->stackList.size());
}
BENCHMARK(BM_GenerateStack)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
