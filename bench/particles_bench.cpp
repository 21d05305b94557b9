// Cost of particle simulation and of handing particles to the renderer, with
// 2,000 live particles held steady (rate x lifetime = 2,000, capped there):
// one big world-space billboard system, and the same load spread over 40
// small local-space mesh systems (hit-burst sized). Gravity, drag, rotation
// and the over-lifetime changes are all on, so each particle does full work.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/particles/particle_module.h"
#include "engine/particles/particle_system.h"
#include "engine/render/primitives.h"

using namespace sf;

namespace {

constexpr float kFrame = 1.0f / 120.0f;
constexpr int kLive = 2000;

ParticleSystem* MakeLoaded(const char* name, int live, bool mesh) {
  Node* n = Node::Create(name);
  auto* ps = n->AddComponent<ParticleSystem>();
  ps->main.loop = true;
  ps->main.duration = 1.0f;
  ps->main.startLifetime = 1.0f;
  ps->main.startSpeed = MinMax(2.0f, 5.0f);
  ps->main.startSize = MinMax(0.1f, 0.3f);
  ps->main.startRotation = MinMax(0.0f, 6.28f);
  ps->main.startColor = MinMaxColor(Color::red(), Color::white());
  ps->main.gravityModifier = 1.0f;
  ps->main.drag = 0.5f;
  ps->main.maxParticles = live;
  ps->emission.rateOverTime = static_cast<float>(live) * 1.1f;  // keeps the cap full
  ps->shape = {.type = ParticleShapeType::kSphere, .radius = 0.5f};
  ps->colorOverLifetime = {true, Color::white(), Color(1, 1, 1, 0)};
  ps->sizeOverLifetime = {true, 1.0f, 0.2f};
  ps->rotationOverLifetime = {true, MinMax(-3.0f, 3.0f)};
  if (mesh) {
    ps->main.simulationSpace = SimulationSpace::kLocal;
    ps->renderer.mode = ParticleRenderMode::kMesh;
    ps->renderer.mesh = MakeCube(0.2f);
    ps->renderer.randomMeshAxis = true;
  } else {
    ps->main.simulationSpace = SimulationSpace::kWorld;
  }
  return ps;
}

// Warms the systems up to their steady load.
void WarmUp(ParticleModule& m) {
  for (int i = 0; i < 240; ++i) m.Simulate(kFrame);
}

void BM_ParticleStep_OneSystem(benchmark::State& state) {
  Engine engine;
  ParticleModule& m = engine.Module<ParticleModule>();
  ParticleSystem* ps = MakeLoaded("Sparks", kLive, false);
  WarmUp(m);
  for (auto _ : state) m.Simulate(kFrame);
  state.counters["particles"] = ps->particleCount();
  state.counters["ns/particle"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * ps->particleCount(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticleStep_OneSystem)->Unit(benchmark::kMicrosecond);

void BM_ParticleStep_FortyMeshSystems(benchmark::State& state) {
  Engine engine;
  ParticleModule& m = engine.Module<ParticleModule>();
  for (int i = 0; i < 40; ++i) MakeLoaded("Burst", kLive / 40, true)->node()->SetPosition({i * 0.5f, 0, 0});
  WarmUp(m);
  for (auto _ : state) m.Simulate(kFrame);
  state.counters["particles"] = m.particleCount();
}
BENCHMARK(BM_ParticleStep_FortyMeshSystems)->Unit(benchmark::kMicrosecond);

// What the render collection costs for the same loads (no GL involved).
void BM_ParticleCollect(benchmark::State& state) {
  const bool mesh = state.range(0) != 0;
  Engine engine;
  ParticleModule& m = engine.Module<ParticleModule>();
  std::vector<ParticleSystem*> systems;
  if (mesh) {
    for (int i = 0; i < 40; ++i) systems.push_back(MakeLoaded("Burst", kLive / 40, true));
  } else {
    systems.push_back(MakeLoaded("Sparks", kLive, false));
  }
  WarmUp(m);
  std::vector<DrawItem> items;
  std::vector<BillboardBatch> billboards;
  for (auto _ : state) {
    items.clear();
    billboards.clear();
    for (ParticleSystem* ps : systems) ps->CollectDraws(items, billboards);
    benchmark::DoNotOptimize(items.data());
    benchmark::DoNotOptimize(billboards.data());
  }
  state.counters["particles"] = m.particleCount();
}
BENCHMARK(BM_ParticleCollect)->Arg(0)->Arg(1)->ArgName("mesh")->Unit(benchmark::kMicrosecond);

}  // namespace
