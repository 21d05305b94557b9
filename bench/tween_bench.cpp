// Cost of the tween stage per frame with 10,000 running tweens of mixed
// kinds: local and world moves, full-angle and shortest-way rotations,
// scales and generic float values, all endless so every frame does full work.
// BM_TweenKind runs 10,000 of one kind at a time, to show where the mix's
// time goes.
#include <benchmark/benchmark.h>

#include <deque>

#include "engine/core/engine.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_manager.h"

using namespace sf;

namespace {

constexpr float kFrame = 1.0f / 120.0f;

enum class Kind { LocalMove, WorldMove, Spin, Turn, Pulse, Float, LinearMove, kCount };
constexpr const char* kKindNames[] = {"local move, InOutSine",   "world move under a turned parent",
                                      "full-angle spin, Linear", "shortest turn",
                                      "scale pulse, InOutSine",  "float value",
                                      "local move, Linear"};

// Tween i of a kind; parent is turned and moved, values holds the floats.
void MakeTween(Kind kind, int i, Node* parent, std::deque<float>& values) {
  switch (kind) {
    case Kind::LocalMove:
      Node::Create("LocalMove")
          ->DOLocalMove({1, 2, 3}, 1.0f + 0.001f * i)
          .SetEase(Ease::InOutSine)
          .SetLoops(-1, LoopType::Yoyo);
      break;
    case Kind::WorldMove:
      Node::Create("WorldMove", parent)->DOMove({5, 0, 5}, 2.0f).SetLoops(-1, LoopType::Yoyo);
      break;
    case Kind::Spin:
      Node::Create("Spin")
          ->DOLocalRotate({0, 360, 0}, 3.0f, RotateMode::FastBeyond360)
          .SetEase(Ease::Linear)
          .SetLoops(-1, LoopType::Incremental);
      break;
    case Kind::Turn:
      Node::Create("Turn")->DORotate({0, 90, 20}, 0.5f).SetLoops(-1, LoopType::Yoyo);
      break;
    case Kind::Pulse:
      Node::Create("Pulse")->DOScale(1.2f, 0.4f).SetEase(Ease::InOutSine).SetLoops(-1, LoopType::Yoyo);
      break;
    case Kind::Float: {
      values.push_back(0.0f);
      float* v = &values.back();
      DOTween::To([v] { return *v; }, [v](float x) { *v = x; }, 1.0f, 4.0f).SetLoops(-1, LoopType::Yoyo);
      break;
    }
    case Kind::LinearMove:
      Node::Create("LinearMove")
          ->DOLocalMove({1, 2, 3}, 1.0f + 0.001f * i)
          .SetEase(Ease::Linear)
          .SetLoops(-1, LoopType::Yoyo);
      break;
    case Kind::kCount:
      break;
  }
}

Node* MakeParent() {
  Node* parent = Node::Create("Parent");
  parent->SetPosition({1, 2, 3});
  parent->SetEulerAngles({0, 30, 0});
  return parent;
}

// In tenths: 2 local move, 1 world move, 2 spin, 1 turn, 2 scale, 2 float.
void BuildMixedTweens(int total, std::deque<float>& values) {
  const int share = total / 10;
  Node* parent = MakeParent();
  const std::pair<Kind, int> mix[] = {{Kind::LocalMove, 2}, {Kind::WorldMove, 1}, {Kind::Spin, 2},
                                      {Kind::Turn, 1},      {Kind::Pulse, 2},     {Kind::Float, 2}};
  for (auto [kind, tenths] : mix)
    for (int i = 0; i < tenths * share; ++i) MakeTween(kind, i, parent, values);
}

void RunFrames(benchmark::State& state) {
  TweenManager& tweens = TweenManager::Get();
  tweens.Update(kFrame);  // start values read outside the measurement
  for (auto _ : state) {
    tweens.Update(kFrame);
    benchmark::ClobberMemory();
  }
  state.counters["tweens"] = static_cast<double>(tweens.activeCount());
  state.counters["ns/tween"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * tweens.activeCount(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TweenStage10k(benchmark::State& state) {
  Engine engine;
  std::deque<float> values;  // setters hold pointers into it
  BuildMixedTweens(static_cast<int>(state.range(0)), values);
  RunFrames(state);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TweenStage10k)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_TweenKind(benchmark::State& state) {
  Engine engine;
  std::deque<float> values;  // setters hold pointers into it
  Node* parent = MakeParent();
  const Kind kind = static_cast<Kind>(state.range(0));
  for (int i = 0; i < 10000; ++i) MakeTween(kind, i, parent, values);
  state.SetLabel(kKindNames[state.range(0)]);
  RunFrames(state);
}
BENCHMARK(BM_TweenKind)->DenseRange(0, static_cast<int>(Kind::kCount) - 1)->Unit(benchmark::kMicrosecond);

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
