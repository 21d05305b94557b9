// Per-frame cost of the game's own effects, built as the scene builds them:
// a steady stream of hit bursts (ten a second, so the whole pool is busy),
// and a celebration (three confetti bursts, three confetti bombs, the gem
// sparkles and a TNT blast live at once). Each frame simulates every
// particle system and collects its draws, as a rendered frame does.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/particles/particle_module.h"
#include "engine/particles/particle_system.h"
#include "engine/render/primitives.h"
#include "presentation/particle_templates.h"
#include "presentation/particles_manager.h"

using namespace sf;

namespace {

constexpr float kFrame = 1.0f / 120.0f;

Particles_Manager* BuildManager() {
  Node* n = Node::Create("Particles_Manager");
  n->SetActive(false);
  auto* pm = n->AddComponent<Particles_Manager>();
  BuildParticleTemplates(*pm);
  n->SetActive(true);
  return pm;
}

// One frame: simulate, then collect the draws of every live system.
void Frame(ParticleModule& m, Node* root, std::vector<ParticleSystem*>& systems, std::vector<DrawItem>& items,
           std::vector<BillboardBatch>& billboards) {
  m.Simulate(kFrame);
  systems.clear();
  root->GetComponentsInChildren<ParticleSystem>(systems);
  items.clear();
  billboards.clear();
  for (ParticleSystem* ps : systems) ps->CollectDraws(items, billboards);
  benchmark::DoNotOptimize(items.data());
  benchmark::DoNotOptimize(billboards.data());
}

void BM_HitBurstStream(benchmark::State& state) {
  Engine engine;
  ParticleModule& m = engine.Module<ParticleModule>();
  Particles_Manager* pm = BuildManager();
  const MeshPtr slab = MakeRing(1.2f, 1.8f, 0.5f);
  std::vector<ParticleSystem*> systems;
  std::vector<DrawItem> items;
  std::vector<BillboardBatch> billboards;
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % 12 == 0)
      pm->Play_RightHit_Particle(slab, Color::FromBytes(255, 80, 120), 30, {0, -1.9f, 8}, {1, 1, 1});
    Frame(m, pm->node(), systems, items, billboards);
  }
  state.counters["particles"] = m.particleCount();
  state.counters["draws"] = static_cast<double>(items.size() + billboards.size());
}
BENCHMARK(BM_HitBurstStream)->Unit(benchmark::kMicrosecond);

void BM_Celebration(benchmark::State& state) {
  Engine engine;
  ParticleModule& m = engine.Module<ParticleModule>();
  Particles_Manager* pm = BuildManager();
  std::vector<Ref<Node>> points;
  for (int i = 0; i < 3; ++i) {
    Node* p = Node::Create("ConfettiPos");
    p->SetPosition({-3.2f + 3.2f * static_cast<float>(i), 0.6f, 8});
    points.push_back(p);
  }
  std::vector<ParticleSystem*> systems;
  std::vector<DrawItem> items;
  std::vector<BillboardBatch> billboards;
  int frame = 0;
  for (auto _ : state) {
    // Restarted every second; measured over the whole of each burst's life.
    if (frame++ % 120 == 0) {
      pm->Play_ConfettiParticles(points, false);
      pm->Play_SingleConffetiParticleBombs(points[2].get());
      pm->Play_DiamondCollect({0, 1, 8});
      pm->Play_TNTParticle({2, 0, 6});
    }
    Frame(m, pm->node(), systems, items, billboards);
  }
  state.counters["particles"] = m.particleCount();
}
BENCHMARK(BM_Celebration)->Unit(benchmark::kMicrosecond);

}  // namespace
