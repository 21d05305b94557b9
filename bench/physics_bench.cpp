// Cost of one contact pass at peak load: 400 trigger boxes on three turning
// rings (radii 3.9, 4.7, 5.5, built ring → arc → collider node → collider like
// the obstacle rings) and 30 balls of radius 0.1 in flight at 30 units/s
// toward the tower through them. Each iteration moves the balls as a tween
// would, turns the rings, and runs the pass. Argument: frames per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"

using namespace sf;

namespace {

struct RingScene {
  std::vector<Node*> rings;
  std::vector<Node*> balls;
  std::vector<float> ballZ;
  int colliders = 0;

  RingScene() {
    Node* manager = Node::Create("RingsManager");
    const float radii[3] = {3.9f, 4.7f, 5.5f};
    const int perRing[3] = {133, 133, 134};
    for (int r = 0; r < 3; ++r) {
      Node* ring = Node::Create("Ring", manager);
      rings.push_back(ring);
      const float step = 360.0f / perRing[r];
      for (int first = 0; first < perRing[r]; first += 10) {
        Node* arc = Node::Create("Arc", ring);
        arc->SetLocalRotation(Quaternion::Euler(0, -step * first, 0));
        for (int k = first; k < std::min(first + 10, perRing[r]); ++k) {
          Node* slot = Node::Create("Collider", arc);
          slot->SetLocalRotation(Quaternion::Euler(0, -step * (k - first) - step / 2, 0));
          Node* child = Node::Create("Box", slot);
          child->SetLocalPosition({radii[r] + 0.2f, 0.25f, 0});
          child->layer = Layers::kIgnoreRaycast;
          child->tag = "Border";
          child->AddComponent<BoxCollider>()->size = {0.4f, 0.5f, 0.25f};
          ++colliders;
        }
      }
    }
    for (int i = 0; i < 30; ++i) {
      Node* ball = Node::Create("Ball");
      ball->AddComponent<SphereCollider>()->radius = 0.1f;
      ball->AddComponent<Rigidbody>();
      float z = -10.0f + 16.0f * i / 30.0f;  // spread along the path from the cannon
      ballZ.push_back(z);
      ball->SetLocalPosition({-1.5f + 0.1f * i, 0.25f, z});
      balls.push_back(ball);
    }
  }

  void Advance(float dt, int frame, bool turnRings = true) {
    for (size_t i = 0; i < balls.size(); ++i) {
      float z = ballZ[i] + 30.0f * dt;
      if (z > 6.0f) {  // back to the cannon: a direct set, not swept
        z = -10.0f;
        ballZ[i] = z;
        balls[i]->SetLocalPosition({balls[i]->localPosition().x, 0.25f, z});
        continue;
      }
      ballZ[i] = z;
      balls[i]->MoveLocalPosition({balls[i]->localPosition().x, 0.25f, z});
    }
    for (size_t r = 0; turnRings && r < rings.size(); ++r) {
      float degreesPerSecond = (r % 2 ? -1.0f : 1.0f) * (60.0f + 30.0f * static_cast<float>(r));
      rings[r]->SetLocalRotation(Quaternion::Euler(0, degreesPerSecond * dt * static_cast<float>(frame), 0));
    }
  }
};

void BM_ContactPass(benchmark::State& state) {
  Engine engine;
  RingScene scene;
  Physics& physics = engine.Module<Physics>();
  const float dt = 1.0f / static_cast<float>(state.range(0));
  int frame = 0;
  long pairs = 0, events = 0, shortlisted = 0;
  for (auto _ : state) {
    scene.Advance(dt, ++frame);
    physics.RunContactPass();
    pairs += physics.lastPass().pairsTested;
    events += physics.lastPass().eventsDispatched;
    shortlisted += physics.lastPass().shortlisted;
  }
  state.counters["colliders"] = physics.lastPass().colliders;
  state.counters["pairs/frame"] = static_cast<double>(pairs) / static_cast<double>(frame);
  state.counters["events/frame"] = static_cast<double>(events) / static_cast<double>(frame);
  state.counters["shortlisted/frame"] = static_cast<double>(shortlisted) / static_cast<double>(frame);
}
BENCHMARK(BM_ContactPass)->Arg(120)->Arg(60)->Arg(15)->Unit(benchmark::kMicrosecond);

// The same with the rings standing still: only the balls move, so the
// colliders' poses are taken as kept and nothing up their chains is
// composed again.
void BM_ContactPassStillRings(benchmark::State& state) {
  Engine engine;
  RingScene scene;
  Physics& physics = engine.Module<Physics>();
  scene.Advance(1.0f / 120, 1);
  int frame = 1;
  for (auto _ : state) {
    scene.Advance(1.0f / 120, ++frame, false);
    physics.RunContactPass();
  }
  state.counters["colliders"] = physics.lastPass().colliders;
}
BENCHMARK(BM_ContactPassStillRings)->Unit(benchmark::kMicrosecond);

// What the scene motion alone costs inside BM_ContactPass.
void BM_SceneMotionOnly(benchmark::State& state) {
  Engine engine;
  RingScene scene;
  int frame = 0;
  for (auto _ : state) scene.Advance(1.0f / 120, ++frame);
}
BENCHMARK(BM_SceneMotionOnly)->Unit(benchmark::kMicrosecond);

// The aiming-path check: one sphere cast against the obstacle layer.
void BM_SphereCast(benchmark::State& state) {
  Engine engine;
  RingScene scene;
  scene.Advance(1.0f / 120, 1);
  const int mask = LayerMask::GetMask({"Ignore Raycast"});
  for (auto _ : state) {
    RaycastHit hit;
    benchmark::DoNotOptimize(Physics::SphereCast({0, -1.8f, -10}, 0.1f, {0, 0, 1}, 10.0f, mask, &hit));
  }
}
BENCHMARK(BM_SphereCast)->Unit(benchmark::kMicrosecond);

}  // namespace
