// Cost of the tween stage per frame with 10,000 running tweens of mixed
// kinds: local and world moves, full-angle and shortest-way rotations,
// scales and generic float values, all endless so every frame does full work.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/engine.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_manager.h"

using namespace sf;

namespace {

constexpr float kFrame = 1.0f / 120.0f;

void BuildMixedTweens(int total, std::vector<float>& values) {
  const int share = total / 10;  // in tenths: 2 local move, 1 world move, 3 rotate, 2 scale, 2 float
  Node* parent = Node::Create("Parent");
  parent->SetPosition({1, 2, 3});
  parent->SetEulerAngles({0, 30, 0});
  values.assign(static_cast<size_t>(2 * share), 0.0f);
  for (int i = 0; i < 2 * share; ++i)
    Node::Create("LocalMove")
        ->DOLocalMove({1, 2, 3}, 1.0f + 0.001f * i)
        .SetEase(Ease::InOutSine)
        .SetLoops(-1, LoopType::Yoyo);
  for (int i = 0; i < share; ++i)
    Node::Create("WorldMove", parent)->DOMove({5, 0, 5}, 2.0f).SetLoops(-1, LoopType::Yoyo);
  for (int i = 0; i < 2 * share; ++i)
    Node::Create("Spin")
        ->DOLocalRotate({0, 360, 0}, 3.0f, RotateMode::FastBeyond360)
        .SetEase(Ease::Linear)
        .SetLoops(-1, LoopType::Incremental);
  for (int i = 0; i < share; ++i)
    Node::Create("Turn")->DORotate({0, 90, 20}, 0.5f).SetLoops(-1, LoopType::Yoyo);
  for (int i = 0; i < 2 * share; ++i)
    Node::Create("Pulse")->DOScale(1.2f, 0.4f).SetEase(Ease::InOutSine).SetLoops(-1, LoopType::Yoyo);
  for (int i = 0; i < 2 * share; ++i) {
    float* v = &values[static_cast<size_t>(i)];
    DOTween::To([v] { return *v; }, [v](float x) { *v = x; }, 1.0f, 4.0f).SetLoops(-1, LoopType::Yoyo);
  }
}

void BM_TweenStage10k(benchmark::State& state) {
  Engine engine;
  std::vector<float> values;
  BuildMixedTweens(static_cast<int>(state.range(0)), values);
  TweenManager& tweens = TweenManager::Get();
  tweens.Update(kFrame);  // start values read outside the measurement
  for (auto _ : state) {
    tweens.Update(kFrame);
    benchmark::ClobberMemory();
  }
  state.counters["tweens"] = static_cast<double>(tweens.activeCount());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TweenStage10k)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Churn as the game makes it: a short tween started and killed by id.
void BM_TweenCreateAndKill(benchmark::State& state) {
  Engine engine;
  Node* n = Node::Create("Ball");
  TweenManager& tweens = TweenManager::Get();
  for (auto _ : state) {
    n->DOLocalMove({0, 0, 11}, 30).SetSpeedBased().SetEase(Ease::Linear).SetId("Ball");
    tweens.Update(kFrame);
    DOTween::Kill("Ball");
  }
}
BENCHMARK(BM_TweenCreateAndKill)->Unit(benchmark::kNanosecond);

}  // namespace
