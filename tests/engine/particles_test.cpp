// Particle systems: emission counts (bursts, rate, loops, caps), lifetimes,
// gravity, play / stop / clear with child systems, simulation spaces, the
// shapes, what reaches the renderer, pooled emitters, and that effects never
// touch the game's shared Random. Frames are the headless 1/120 s.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/particles/particle_module.h"
#include "engine/particles/particle_pool.h"
#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/primitives.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_render.h"
#include "platform/headless/headless_gl.h"

using namespace sf;

namespace {

// Seconds() converts with the literal 120, the reciprocal of this step, so the two have to change
// together or every timed test runs for the wrong number of frames.
constexpr float kFrame = 1.0f / 120.0f;

// Gtest builds a new fixture, and with it a new engine, for each test, so no particles or nodes
// carry over between tests. A test makes systems, steps the engine, then reads either the live
// particles or the batches that Collect() gathers.
class ParticlesTest : public ::testing::Test {
 protected:
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(kFrame);
  }
  // Rounds to the nearest whole frame, so a product that lands just below an integer does not lose
  // a frame: 0.45 s gives 54 frames, and 0.31 s (37.2) gives 37.
  void Seconds(double s) { Frames(static_cast<int>(std::lround(s * 120.0))); }

  // A still, long-lived one-shot emitter with no rate and no shape (every
  // particle starts at the node): only what a test adds emits anything.
  static void Quiet(ParticleSystem* ps) {
    ps->shape.enabled = false;
    ps->main.loop = false;
    ps->main.duration = 1.0f;
    // Ten seconds outlasts every run that keeps this value, so there the particle count equals the
    // number born. Tests about dying set a shorter lifetime.
    ps->main.startLifetime = 10.0f;
    ps->main.startSpeed = 0.0f;
    ps->emission.rateOverTime = 0.0f;
  }
  // The node is active, so the system is already playing when it is returned. Settings assigned
  // right afterwards still count, even a burst at time 0, because no frame has run yet; only
  // playOnAwake comes too late.
  ParticleSystem* MakeSystem(const char* name = "Emitter", Node* parent = nullptr) {
    Node* n = Node::Create(name, parent);
    auto* ps = n->AddComponent<ParticleSystem>();
    Quiet(ps);
    return ps;
  }
  // What the renderer would be handed this frame.
  SceneRender& Collect() {
    // This is the engine's own module, not a copy. The next Collect() replaces its lists, so
    // references into them should be read before collecting again.
    SceneRender& sr = engine.Module<SceneRender>();
    sr.Collect();
    return sr;
  }

  Engine engine;
};

// The tolerance applies to each axis separately, not to the distance. Callers loosen it to 1e-3
// where a position is the result of many simulated frames.
void ExpectVec(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

// --- Emission counts --------------------------------------------------------

TEST_F(ParticlesTest, BurstsEmitExactlyTheirCountAtTheirTime) {
  // A burst is written as time, count, cycles and interval. {0, 5, 3, 0.1} therefore fires 5 at 0,
  // 0.1 and 0.2 s, which makes 15 by the time it is counted at 0.5 s.
  struct Case {
    const char* name;
    std::vector<ParticleBurst> bursts;
    float seconds;
    int expected;
  } cases[] = {
      {"one burst at the start", {{0.0f, 25}}, 0.1f, 25},
      {"a burst not reached yet", {{0.5f, 7}}, 0.4f, 0},
      {"a burst once reached", {{0.5f, 7}}, 0.6f, 7},
      {"two bursts", {{0.0f, 3}, {0.2f, 4}}, 0.3f, 7},
      {"three cycles of a burst", {{0.0f, 5, 3, 0.1f}}, 0.5f, 15},
      {"a burst at the very end of a one-shot cycle", {{1.0f, 6}}, 1.2f, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleSystem* ps = MakeSystem();
    ps->emission.bursts = c.bursts;
    // The run lengths stay 0.1 s or more away from the nearest burst, so a case does not depend on
    // which side of a frame boundary the burst falls.
    Seconds(c.seconds);
    EXPECT_EQ(ps->particleCount(), c.expected);
    // Destroy only queues the node; the frame after it carries the removal out, so the next case
    // starts without this emitter.
    Destroy(ps->node());
    Frames(1);
  }
}

TEST_F(ParticlesTest, RateOverTimeEmitsEvenlyAndLoopsReEmit) {
  ParticleSystem* rate = MakeSystem("Rate");
  rate->emission.rateOverTime = 30.0f;
  rate->main.loop = true;
  Seconds(1.0);
  // 30 per second is one particle every four frames. The tolerance of one covers a last particle
  // that falls right on the one-second boundary.
  EXPECT_NEAR(rate->particleCount(), 30, 1);

  // A one-second cycle with a burst at its start: looping fires it every cycle.
  ParticleSystem* looping = MakeSystem("Looping");
  looping->main.loop = true;
  looping->emission.bursts = {{0.0f, 5}};
  ParticleSystem* once = MakeSystem("Once");
  once->emission.bursts = {{0.0f, 5}};
  Seconds(2.5);
  // Cycles start at 0, 1 and 2 s within the 2.5 s run, so the burst fires three times, and with
  // ten-second lifetimes all 15 are still out.
  EXPECT_EQ(looping->particleCount(), 15);
  EXPECT_TRUE(looping->isEmitting());
  EXPECT_EQ(once->particleCount(), 5);
  EXPECT_FALSE(once->isEmitting());
  EXPECT_TRUE(once->isPlaying()) << "a one-shot system plays on while its particles live";
}

TEST_F(ParticlesTest, MaxParticlesCapsBurstsRateAndEmit) {
  ParticleSystem* burst = MakeSystem("Burst");
  burst->main.maxParticles = 30;
  burst->emission.bursts = {{0.0f, 100}};
  ParticleSystem* rate = MakeSystem("Rate");
  rate->main.maxParticles = 12;
  rate->main.loop = true;
  rate->emission.rateOverTime = 200.0f;
  // At 200 per second, about 1.67 a frame, the second system reaches its cap of 12 on the eighth
  // frame and then spends the rest of the second full.
  Seconds(1.0);
  EXPECT_EQ(burst->particleCount(), 30);
  EXPECT_EQ(rate->particleCount(), 12);
  // A manual Emit obeys the same cap: with 30 of 30 out, the request adds nothing.
  burst->Emit(5);
  EXPECT_EQ(burst->particleCount(), 30);

  // Room frees up as particles die: a capped looping system refills.
  rate->main.startLifetime = 0.1f;
  // Particles keep the lifetime they were born with, so the twelve already out would last ten
  // seconds. Without clearing them the count would stay at 12 and prove nothing about refilling.
  rate->Clear();
  Seconds(0.5);
  // With 0.1 s lifetimes, 200 per second could keep about 20 alive, so it is still the cap that
  // holds the count at 12.
  EXPECT_EQ(rate->particleCount(), 12);
}

// --- Lifetime and motion ----------------------------------------------------

TEST_F(ParticlesTest, ParticlesDieAfterTheirLifetimeAndTheSystemFinishes) {
  ParticleSystem* ps = MakeSystem();
  ps->main.startLifetime = 0.5f;
  ps->emission.bursts = {{0.0f, 10}};
  Seconds(0.45);
  EXPECT_EQ(ps->particleCount(), 10);
  // After 54 frames the age is the full 0.45 s, so a burst at time 0 is born at the start of the
  // first frame rather than at its end.
  for (const Particle& p : ps->particles()) EXPECT_NEAR(p.age, 0.45f, 1e-4f);
  Seconds(0.1);
  EXPECT_EQ(ps->particleCount(), 0);
  // The cycle (1 s) is not over yet, so the system still plays.
  EXPECT_TRUE(ps->isPlaying());
  // This brings the total to 1.05 s. The one-second cycle is over and no particle is left, and
  // both are needed before a one-shot system stops playing by itself.
  Seconds(0.5);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_FALSE(ps->IsAlive());

  // Random lifetimes stay inside their range.
  ParticleSystem* ranged = MakeSystem("Ranged");
  ranged->main.startLifetime = MinMax(0.2f, 0.4f);
  ranged->emission.bursts = {{0.0f, 200}};
  Seconds(0.1);
  // At 0.1 s even the shortest possible lifetime, 0.2 s, has not run out, so all 200 are there to
  // have their ranges checked.
  EXPECT_EQ(ranged->particleCount(), 200);
  for (const Particle& p : ranged->particles()) {
    EXPECT_GE(p.lifetime, 0.2f);
    EXPECT_LE(p.lifetime, 0.4f);
  }
  // 12 frames plus 37 make 49, or about 0.408 s, just past the longest lifetime of 0.4 s.
  Seconds(0.31);
  EXPECT_EQ(ranged->particleCount(), 0);
}

TEST_F(ParticlesTest, GravityPullsDownInWorldSpaceWhateverTheEmitterTurn) {
  // The tipped local case is the telling one: its particles are simulated in the node's turned
  // frame, so gravity has to be converted into that frame for them to fall along world down.
  struct Case {
    const char* name;
    SimulationSpace space;
    Vector3 euler;
    float gravityModifier;
  } cases[] = {
      {"world space", SimulationSpace::kWorld, {0, 0, 0}, 1.0f},
      {"local space, upright", SimulationSpace::kLocal, {0, 0, 0}, 1.0f},
      {"local space, tipped over", SimulationSpace::kLocal, {90, 0, 30}, 1.0f},
      {"half gravity", SimulationSpace::kWorld, {0, 0, 0}, 0.5f},
      {"no gravity", SimulationSpace::kWorld, {0, 0, 0}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleSystem* ps = MakeSystem();
    ps->node()->SetPosition({1, 5, 2});
    ps->node()->SetEulerAngles(c.euler);
    ps->main.simulationSpace = c.space;
    ps->main.gravityModifier = c.gravityModifier;
    ps->emission.bursts = {{0.0f, 1}};
    Seconds(0.5);
    // Positions are read from the collected batch because those are in world space for both
    // simulation spaces, so a single expected value serves all cases.
    SceneRender& sr = Collect();
    ASSERT_EQ(sr.billboards.size(), 1u);
    ASSERT_EQ(sr.billboards[0].particles.size(), 1u);
    // Falling from rest for 0.5 s: 0.5 g t^2, whatever the frame rate.
    const float drop = 0.5f * 9.81f * c.gravityModifier * 0.25f;
    // With full gravity the drop is 1.226, so y ends near 3.774. Plain Euler stepping at 1/120 s
    // would be off by about 0.02, well outside the tolerance, so the motion has to be integrated
    // more exactly than that.
    ExpectVec(sr.billboards[0].particles[0].position, {1, 5 - drop, 2}, 1e-3f);
    Destroy(ps->node());
    Frames(1);
  }
}

TEST_F(ParticlesTest, WorldParticlesStayBehindAndLocalOnesRideWithTheNode) {
  ParticleSystem* world = MakeSystem("World");
  world->main.simulationSpace = SimulationSpace::kWorld;
  world->emission.bursts = {{0.0f, 1}};
  ParticleSystem* local = MakeSystem("Local");
  local->main.simulationSpace = SimulationSpace::kLocal;
  local->emission.bursts = {{0.0f, 1}};
  // Both bursts must be born at the origin before the nodes move; otherwise the world particle
  // would also appear at the new place.
  Frames(1);
  for (ParticleSystem* ps : {world, local}) {
    ps->node()->SetPosition({3, 0, -2});
    ps->node()->SetEulerAngles({0, 90, 0});
  }
  Frames(1);
  SceneRender& sr = Collect();
  // Drawn alike, the two share one batch, in the order they were collected.
  ASSERT_EQ(sr.billboards.size(), 1u);
  // The checks below tell the two systems' particles apart only by index: 0 belongs to the world
  // system, 1 to the local one.
  ASSERT_EQ(sr.billboards[0].particles.size(), 2u);
  ExpectVec(sr.billboards[0].particles.at(0).position, {0, 0, 0});
  ExpectVec(sr.billboards[0].particles.at(1).position, {3, 0, -2});

  // Moving particles: a local one's velocity turns with the node.
  local->Clear();
  local->main.startSpeed = 2.0f;  // without a shape: along local +z
  local->Emit(1);
  // Speed 2 for 0.5 s covers one unit, which is the 1.0 added to x below.
  Seconds(0.5);
  // Yaw 90 turns local forward to world +x.
  ExpectVec(Collect().billboards[0].particles.at(1).position, {3 + 1.0f, 0, -2}, 1e-3f);

  // Another shape is another draw.
  local->renderer.shape = sf::SpriteShape::kCircle;
  EXPECT_EQ(Collect().billboards.size(), 2u);
}

TEST_F(ParticlesTest, AMovingWorldEmitterSpreadsItsTrailAlongThePath) {
  ParticleSystem* ps = MakeSystem();
  ps->main.simulationSpace = SimulationSpace::kWorld;
  ps->main.loop = true;
  ps->emission.rateOverTime = 1200.0f;  // ten per frame
  // This frame gives the emitter a known starting place at the origin. Its own particles are then
  // cleared, so the next frame's ten are the only ones measured.
  Frames(1);
  ps->Clear();
  ps->node()->MovePosition({1.2f, 0, 0});  // moved, not teleported
  Frames(1);
  ASSERT_EQ(ps->particleCount(), 10);
  // Both start beyond the far side of the path, so the first particle replaces them.
  float minX = 10, maxX = -10;
  for (const Particle& p : ps->particles()) {
    minX = std::min(minX, p.position.x);
    maxX = std::max(maxX, p.position.x);
  }
  // Ten births share a move of 1.2, so they lie 0.12 apart: the first at 0.12, the last at the
  // node's new position, 1.2. Births placed only at the node would all sit at 1.2.
  EXPECT_NEAR(minX, 0.12f, 1e-3f);
  EXPECT_NEAR(maxX, 1.2f, 1e-3f);

  // A teleport starts the trail afresh at the new place.
  ps->Clear();
  ps->node()->SetPosition({-5, 0, 0});
  Frames(1);
  for (const Particle& p : ps->particles()) EXPECT_NEAR(p.position.x, -5.0f, 1e-4f);
}

// --- Play, stop, clear ------------------------------------------------------

TEST_F(ParticlesTest, StopWithoutClearLetsParticlesFinishAndClearRemovesThem) {
  ParticleSystem* ps = MakeSystem();
  ps->main.loop = true;
  ps->main.startLifetime = 0.5f;
  ps->emission.rateOverTime = 40.0f;
  Seconds(0.3);
  const int before = ps->particleCount();
  ASSERT_GT(before, 0);
  ps->Stop();
  EXPECT_FALSE(ps->isPlaying());
  // Playing and alive differ here: Stop ends the first at once, while the second lasts as long as
  // particles are out.
  EXPECT_TRUE(ps->IsAlive());
  Frames(1);
  EXPECT_LE(ps->particleCount(), before) << "no new particles after Stop";
  EXPECT_GT(ps->particleCount(), 0) << "the ones already out live on";
  // Together with the single frame before, this outlasts the 0.5 s lifetime of even the youngest
  // particle.
  Seconds(0.5);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->IsAlive());

  // Clear on a playing system removes what is out but keeps emitting.
  ps->Play();
  Seconds(0.3);
  ps->Clear();
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->isPlaying());
  Seconds(0.1);
  EXPECT_GT(ps->particleCount(), 0);
  ps->Stop(/*clear=*/true);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticlesTest, PlayRestartsOnlyASystemThatIsNoLongerEmitting) {
  ParticleSystem* ps = MakeSystem();
  ps->emission.bursts = {{0.0f, 4}};
  Seconds(0.5);
  ps->Play();  // still in its cycle: carries on
  Seconds(0.1);
  EXPECT_EQ(ps->particleCount(), 4);
  // The clock ran on to 0.6 s. A restart would have set it back to 0 and fired the burst again,
  // giving 8 particles instead of 4.
  EXPECT_NEAR(ps->time(), 0.6f, 1e-4f);
  Seconds(0.6);  // cycle over, particles still alive
  ASSERT_FALSE(ps->isEmitting());
  ps->Play();
  Frames(1);
  // The restart fires a second burst of 4 and leaves the first 4 alone, since Play does not clear.
  EXPECT_EQ(ps->particleCount(), 8);

  // Stopped before its burst, a one-shot system starts over from time 0.
  ParticleSystem* late = MakeSystem("Late");
  late->emission.bursts = {{0.5f, 3}};
  Seconds(0.3);
  late->Stop();
  late->Play();
  Seconds(0.3);
  // Had the clock gone on from 0.3 s it would now read 0.6 s and the burst at 0.5 s would have
  // fired; zero particles shows it went back to 0.
  EXPECT_EQ(late->particleCount(), 0);
  Seconds(0.25);
  EXPECT_EQ(late->particleCount(), 3);
}

TEST_F(ParticlesTest, EmitWorksWithoutPlayingAndNothingEmitsBeforePlayWithoutPlayOnAwake) {
  Node* n = Node::Create("Manual");
  // The node is inactive while the component is added and set up, so playOnAwake is already false
  // when activation would otherwise start the system.
  n->SetActive(false);
  auto* ps = n->AddComponent<ParticleSystem>();
  Quiet(ps);
  ps->main.playOnAwake = false;
  ps->emission.bursts = {{0.0f, 9}};
  n->SetActive(true);
  Seconds(0.2);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 0);
  ps->Emit(3);
  EXPECT_EQ(ps->particleCount(), 3);
  EXPECT_FALSE(ps->isPlaying());
  // The emitted particles go through these frames without the system playing, and the burst at
  // time 0 stays unfired.
  Seconds(0.1);
  EXPECT_EQ(ps->particleCount(), 3);
  ps->Play();
  Frames(1);
  // The 3 emitted by hand are kept and the burst of 9 joins them.
  EXPECT_EQ(ps->particleCount(), 12);
}

TEST_F(ParticlesTest, ChildSystemsFollowPlayStopAndClearUnlessAskedNotTo) {
  ParticleSystem* parent = MakeSystem("Parent");
  parent->main.playOnAwake = false;
  parent->main.loop = true;
  parent->emission.rateOverTime = 60.0f;
  ParticleSystem* child = MakeSystem("Child", parent->node());
  child->main.playOnAwake = false;
  child->main.loop = true;
  child->emission.rateOverTime = 60.0f;
  ParticleSystem* grandchild = MakeSystem("Grandchild", child->node());
  grandchild->main.playOnAwake = false;
  grandchild->emission.bursts = {{0.0f, 2}};
  parent->Stop();  // they began playing as they were made
  EXPECT_FALSE(child->isPlaying());
  EXPECT_FALSE(grandchild->isPlaying());

  parent->Play(/*withChildren=*/false);
  EXPECT_TRUE(parent->isPlaying());
  EXPECT_FALSE(child->isPlaying());
  // The parent is already playing, so for it this call changes nothing, yet it still has to reach
  // the child and, through it, the grandchild.
  parent->Play();
  EXPECT_TRUE(child->isPlaying());
  EXPECT_TRUE(grandchild->isPlaying());
  Seconds(0.5);
  EXPECT_GT(child->particleCount(), 0);
  EXPECT_EQ(grandchild->particleCount(), 2);

  parent->Clear(/*withChildren=*/false);
  EXPECT_EQ(parent->particleCount(), 0);
  EXPECT_GT(child->particleCount(), 0);
  parent->Stop(/*clear=*/true);
  EXPECT_FALSE(child->isPlaying());
  EXPECT_EQ(child->particleCount(), 0);
  EXPECT_EQ(grandchild->particleCount(), 0);
  // The argument includes the child systems, so this holds only when the whole tree has neither
  // emission nor particles left.
  EXPECT_FALSE(parent->IsAlive(true));
}

TEST_F(ParticlesTest, AHiddenEmitterDropsItsParticlesAndPlaysAgainWhenShown) {
  ParticleSystem* ps = MakeSystem();
  ps->emission.bursts = {{0.0f, 5}};
  Frames(2);
  ASSERT_EQ(ps->particleCount(), 5);
  ps->node()->SetActive(false);
  // Hiding takes effect at once: the count is already zero with no frame run in between.
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  Seconds(0.5);
  EXPECT_EQ(ps->particleCount(), 0);
  // A hidden system also leaves the module's list, so it is not just skipped during simulation.
  EXPECT_EQ(ParticleModule::Get().systemCount(), 0);
  ps->node()->SetActive(true);  // plays on awake again
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 5);
}

TEST_F(ParticlesTest, InstantiateCopiesSettingsButNotParticlesAndShareMaterialsUntilAsked) {
  Node* templ = Node::CreateTemplate("Burst");
  auto* proto = templ->AddComponent<ParticleSystem>();
  Quiet(proto);
  proto->emission.bursts = {{0.0f, 6}};
  proto->main.startColor = Color(0.2f, 0.4f, 0.6f, 1);
  proto->renderer.sharedMaterial = MakeUnlitMaterial(Color::white());
  Node* a = Instantiate(templ);
  // Lets the first copy fire its burst, so that the next Instantiate copies a system with six live
  // particles.
  Frames(1);
  Node* b = Instantiate(a);
  auto* pa = a->GetComponent<ParticleSystem>();
  auto* pb = b->GetComponent<ParticleSystem>();
  EXPECT_EQ(pa->particleCount(), 6);
  EXPECT_EQ(pb->particleCount(), 0);
  EXPECT_EQ(pb->main.startColor.min, proto->main.startColor.min);
  EXPECT_EQ(pb->renderer.sharedMaterial, proto->renderer.sharedMaterial);
  // Asking for material() gives this system a copy of its own and puts it in sharedMaterial, so
  // the colour change does not reach the template.
  pb->renderer.material()->color = Color::red();
  EXPECT_EQ(proto->renderer.sharedMaterial->color, Color::white());
  EXPECT_EQ(pb->renderer.sharedMaterial->color, Color::red());
  Frames(1);
  EXPECT_EQ(pb->particleCount(), 6);
  EXPECT_EQ(proto->particleCount(), 0) << "templates never simulate";
}

// --- Randomness -------------------------------------------------------------

TEST_F(ParticlesTest, EffectsNeverDrawFromTheSharedRandom) {
  // Returns the first shared random value after 60 frames that began from a fixed seed. Effects
  // that took even one number from that generator would shift the value, hence the exact
  // comparison below.
  auto nextShared = [this](bool withParticles) {
    engine.ClearScene();
    Random::InitState(1234);
    if (withParticles) {
      ParticleSystem* ps = MakeSystem();
      ps->main.loop = true;
      ps->main.startLifetime = MinMax(0.1f, 0.9f);
      ps->main.startSpeed = MinMax(1.0f, 3.0f);
      ps->main.startSize = MinMax(0.1f, 0.3f);
      ps->main.startRotation = MinMax(0.0f, 6.0f);
      ps->main.startColor = MinMaxColor(Color::red(), Color::white());
      // Assigning a whole shape also resets the enabled flag that Quiet turned off, so it has to
      // come before randomizeDirection is set.
      ps->shape = {.type = ParticleShapeType::kSphere};
      ps->shape.randomizeDirection = 0.5f;
      ps->rotationOverLifetime.enabled = true;
      ps->rotationOverLifetime.angularVelocity = MinMax(-3.0f, 3.0f);
      ps->renderer.randomMeshAxis = true;
      ps->emission.rateOverTime = 500.0f;
      ps->emission.bursts = {{0.0f, 50}};
      ps->Emit(20);
    }
    Frames(60);
    if (withParticles) {
      // Guards against an empty success: if nothing had been emitted, the two values would match
      // without testing anything.
      EXPECT_GT(ParticleModule::Get().particleCount(), 100);
    }
    return Random::value();
  };
  const float without = nextShared(false);
  const float with = nextShared(true);
  EXPECT_EQ(with, without);
}

TEST_F(ParticlesTest, EqualSeedsGiveEqualParticlesAndFixedSeedsRepeatEachPlay) {
  auto run = [this](uint32_t moduleSeed) {
    engine.ClearScene();
    // Reseeding comes before the system is made, so two runs with the same seed start from the
    // same state.
    ParticleModule::Get().SetSeed(moduleSeed);
    ParticleSystem* ps = MakeSystem();
    ps->main.startSpeed = MinMax(1.0f, 4.0f);
    ps->shape = {.type = ParticleShapeType::kSphere};
    ps->emission.bursts = {{0.0f, 8}};
    Seconds(0.2);
    std::vector<float> xs;
    for (const Particle& p : ps->particles()) xs.push_back(p.position.x);
    return xs;
  };
  EXPECT_EQ(run(7), run(7));
  EXPECT_NE(run(7), run(8));

  // Two copies without a fixed seed differ; a fixed seed repeats on every Play.
  engine.ClearScene();
  ParticleSystem* a = MakeSystem("A");
  ParticleSystem* b = MakeSystem("B");
  ParticleSystem* fixed = MakeSystem("Fixed");
  for (ParticleSystem* ps : {a, b, fixed}) {
    ps->main.startSize = MinMax(0.0f, 1.0f);
    ps->emission.bursts = {{0.0f, 1}};
  }
  fixed->main.randomSeed = 99;
  // The system began playing when it was made, before its seed was set. Stopping and starting it
  // makes the play that is measured begin with the fixed seed.
  fixed->Stop(true);
  fixed->Play();
  Frames(1);
  EXPECT_NE(a->particles().at(0).size, b->particles().at(0).size);
  const float first = fixed->particles().at(0).size;
  fixed->Stop(true);
  fixed->Play();
  Frames(1);
  EXPECT_EQ(fixed->particles().at(0).size, first);
}

// --- Shapes -----------------------------------------------------------------

TEST_F(ParticlesTest, ShapesPlaceAndAimParticlesAsDescribed) {
  struct Case {
    const char* name;
    ParticleShape shape;
    // Gets each newborn particle's position and velocity. The start speed is 1, so the velocity
    // doubles as a unit direction. The lambdas capture nothing, which lets them convert to this
    // plain function pointer.
    bool (*ok)(Vector3 pos, Vector3 dir);
  } cases[] = {
      {"sphere volume",
       {.type = ParticleShapeType::kSphere, .radius = 2.0f},
       [](Vector3 p, Vector3 d) {
         // A particle points straight out from the centre, but very near the centre that direction
         // is not well defined, so the alignment check is skipped there.
         return p.magnitude() <= 2.0001f &&
                (p.magnitude() < 1e-3f || Vector3::Dot(p.normalized(), d) > 0.999f);
       }},
      {"sphere surface",
       {.type = ParticleShapeType::kSphere, .radius = 2.0f, .radiusThickness = 0.0f},
       [](Vector3 p, Vector3) { return std::fabs(p.magnitude() - 2.0f) < 1e-3f; }},
      {"hemisphere",
       {.type = ParticleShapeType::kHemisphere, .radius = 1.0f},
       [](Vector3 p, Vector3 d) { return d.z >= 0 && p.z >= -1e-5f && p.magnitude() <= 1.0001f; }},
      {"cone from a disc",
       {.type = ParticleShapeType::kCone, .radius = 0.5f, .angle = 30.0f},
       [](Vector3 p, Vector3 d) {
         return std::fabs(p.z) < 1e-5f && std::hypot(p.x, p.y) <= 0.5001f &&
                d.z >= std::cos(30 * kDeg2Rad) - 1e-4f;
       }},
      {"cone from a point",
       {.type = ParticleShapeType::kCone, .radius = 0.0f, .angle = 10.0f},
       [](Vector3 p, Vector3 d) { return p == Vector3::zero() && d.z >= std::cos(10 * kDeg2Rad) - 1e-4f; }},
      {"box",
       {.type = ParticleShapeType::kBox, .boxSize = {2, 4, 6}},
       [](Vector3 p, Vector3 d) {
         // boxSize is the full extent, so {2, 4, 6} allows 1, 2 and 3 to either side of the node.
         return std::fabs(p.x) <= 1 && std::fabs(p.y) <= 2 && std::fabs(p.z) <= 3 && d == Vector3::forward();
       }},
      {"circle",
       {.type = ParticleShapeType::kCircle, .radius = 3.0f},
       [](Vector3 p, Vector3 d) {
         return p.z == 0 && p.magnitude() <= 3.0001f && d.z == 0 && std::fabs(d.magnitude() - 1) < 1e-4f;
       }},
      {"edge",
       {.type = ParticleShapeType::kEdge, .radius = 1.5f},
       [](Vector3 p, Vector3 d) {
         // For an edge the radius is half the length: x runs from -1.5 to 1.5.
         return p.y == 0 && p.z == 0 && std::fabs(p.x) <= 1.5f && d == Vector3::up();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleSystem* ps = MakeSystem();
    ps->shape = c.shape;
    ps->main.startSpeed = 1.0f;
    ps->Emit(300);  // born with age 0: positions are the shape's
    ASSERT_EQ(ps->particleCount(), 300);
    int bad = 0;
    // Counts the misfits so that a broken shape gives one failure with a number instead of up to
    // 300 separate ones.
    for (const Particle& p : ps->particles()) bad += c.ok(p.position, p.velocity) ? 0 : 1;
    EXPECT_EQ(bad, 0);
    Destroy(ps->node());
    Frames(1);
  }
}

// --- What reaches the renderer ----------------------------------------------

TEST_F(ParticlesTest, BillboardsGoOutAsOneBatchPerSystemOnTheNodeLayer) {
  ParticleSystem* confetti = MakeSystem("Confetti");
  confetti->node()->layer = Layers::kConfetti;
  confetti->node()->SetLocalScale({2, 2, 2});
  confetti->renderer.shape = SpriteShape::kSquare;
  confetti->main.startSize = 0.25f;
  confetti->main.startRotation = 90.0f * kDeg2Rad;
  confetti->main.startLifetime = 1.0f;
  confetti->main.startColor = Color(1, 0.5f, 0.5f, 1);
  confetti->colorOverLifetime = {true, Color::white(), Color(1, 1, 1, 0)};
  confetti->sizeOverLifetime = {true, 1.0f, 0.0f};
  confetti->emission.bursts = {{0.0f, 40}};
  ParticleSystem* sparks = MakeSystem("Sparks");
  sparks->emission.bursts = {{0.0f, 3}};
  Seconds(0.5);

  SceneRender& sr = Collect();
  ASSERT_EQ(sr.billboards.size(), 2u);
  // Refers into the module's list, so it is used only before the second Collect below.
  const BillboardBatch& b = sr.billboards[0];
  EXPECT_EQ(b.layer, Layers::kConfetti);
  EXPECT_EQ(b.shape, SpriteShape::kSquare);
  ASSERT_EQ(b.particles.size(), 40u);
  // Half-way through life: half the size (times the node's scale 2), half the alpha.
  EXPECT_NEAR(b.particles[0].size, 0.25f, 1e-3f);
  EXPECT_NEAR(b.particles[0].color.a, 0.5f, 1e-3f);
  EXPECT_NEAR(b.particles[0].color.g, 0.5f, 1e-3f);
  // The start rotation was set in radians, but the batch carries degrees.
  EXPECT_NEAR(b.particles[0].rotation, 90.0f, 1e-3f);
  EXPECT_EQ(sr.billboards[1].layer, 0);
  EXPECT_EQ(sr.billboards[1].particles.size(), 3u);
  EXPECT_TRUE(sr.items.empty());

  // Hidden or finished systems hand over nothing.
  sparks->node()->SetActive(false);
  // At 1.1 s the confetti has outlived its one-second lifetime. The sparks would live for ten, so
  // they are missing only because their node is hidden.
  Seconds(0.6);
  EXPECT_TRUE(Collect().billboards.empty());
}

TEST_F(ParticlesTest, MeshParticlesBecomeDrawItemsTintedByTheirColour) {
  MeshPtr cube = MakeCube(1.0f);
  MaterialPtr mat = MakeLitMaterial(Color::white());
  ParticleSystem* ps = MakeSystem();
  ps->node()->SetPosition({0, -1.2f, 4});
  ps->node()->SetLocalScale({2.1f, 2.1f, 2.1f});
  ps->main.simulationSpace = SimulationSpace::kWorld;
  ps->main.startRotation = 30.0f * kDeg2Rad;  // a yaw: mesh particles turn about world up
  ps->main.startColor = Color::FromBytes(200, 100, 50, 200);
  ps->renderer.mode = ParticleRenderMode::kMesh;
  ps->renderer.mesh = cube;
  ps->renderer.sharedMaterial = mat;
  ps->emission.bursts = {{0.0f, 12}};
  Frames(1);

  SceneRender& sr = Collect();
  EXPECT_TRUE(sr.billboards.empty());
  ASSERT_EQ(sr.items.size(), 12u);
  const DrawItem& d = sr.items[0];
  EXPECT_EQ(d.mesh, cube.get());
  EXPECT_EQ(d.material, mat.get());
  EXPECT_EQ(d.tint, Color::FromBytes(200, 100, 50, 200));
  ExpectVec(d.model.MultiplyPoint3x4(Vector3::zero()), {0, -1.2f, 4});
  // Local +x of the piece: turned by the yaw and scaled by the emitter's 2.1.
  Vector3 x = d.model.MultiplyVector(Vector3::right());
  // The expected vector has length 2.1, so this checks turn and scale together; a pitch or roll of
  // 30 degrees would give a different one.
  ExpectVec(x, Quaternion::Euler(0, 30, 0) * Vector3::right() * 2.1f);

  // Without a material the module's default one is used; without a mesh nothing.
  ps->renderer.sharedMaterial = nullptr;
  // No frame runs after the material is taken away, so the renderer settings are read at
  // collection and not stored with each particle.
  EXPECT_EQ(Collect().items.at(0).material, ParticleModule::Get().defaultMaterial().get());
  ps->renderer.mesh = nullptr;
  EXPECT_TRUE(Collect().items.empty());
}

// --- Stop actions and pools -------------------------------------------------

TEST_F(ParticlesTest, StopActionsWaitForChildSystemsThenHideOrDestroy) {
  ParticleSystem* hide = MakeSystem("Hide");
  hide->main.startLifetime = 0.2f;
  hide->main.duration = 0.1f;
  hide->main.stopAction = StopAction::kDisable;
  hide->emission.bursts = {{0.0f, 1}};
  ParticleSystem* slowChild = MakeSystem("SlowChild", hide->node());
  slowChild->main.startLifetime = 0.6f;
  slowChild->main.duration = 0.1f;
  slowChild->emission.bursts = {{0.0f, 1}};
  ParticleSystem* gone = MakeSystem("Gone");
  gone->main.startLifetime = 0.2f;
  gone->main.duration = 0.1f;
  gone->main.stopAction = StopAction::kDestroy;
  gone->emission.bursts = {{0.0f, 1}};
  // A Ref turns empty when its node is destroyed, so it can be tested afterwards, where a raw
  // pointer would dangle.
  Ref<Node> goneNode = gone->node();

  // At 0.3 s both 0.2 s particles are dead, while the child's lasts until 0.6 s. The system
  // without children is therefore destroyed already and the other still waits.
  Seconds(0.3);
  EXPECT_FALSE(hide->IsAlive(false));
  EXPECT_TRUE(hide->node()->activeSelf()) << "its child still has a particle";
  EXPECT_FALSE(goneNode);
  Seconds(0.4);
  EXPECT_FALSE(hide->node()->activeSelf());
}

TEST_F(ParticlesTest, PoolReusesFinishedCopiesAndRestartsTheOldestWhenFull) {
  Node* templ = Node::CreateTemplate("HitBurst");
  auto* proto = templ->AddComponent<ParticleSystem>();
  Quiet(proto);
  proto->main.duration = 0.2f;
  proto->main.startLifetime = 0.3f;
  proto->emission.bursts = {{0.0f, 4}};
  auto* pool = Node::Create("Pool")->AddComponent<ParticlePool>();
  pool->maxPerTemplate = 2;

  ParticleSystem* first = pool->Spawn(templ, {1, 2, 3});
  ASSERT_NE(first, nullptr);
  ParticleSystem* second = pool->Spawn(templ, {4, 5, 6});
  EXPECT_NE(first, second);
  EXPECT_EQ(pool->CopyCount(templ), 2);
  Frames(1);
  EXPECT_EQ(first->particleCount(), 4);
  ExpectVec(first->node()->position(), {1, 2, 3});

  // Full: the third spawn restarts the oldest copy at the new place.
  ParticleSystem* third = pool->Spawn(templ, {7, 8, 9});
  EXPECT_EQ(third, first);
  EXPECT_EQ(pool->CopyCount(templ), 2);
  // The restart clears the old particles immediately, and the new burst comes only with the next
  // frame.
  EXPECT_EQ(first->particleCount(), 0);
  Frames(1);
  EXPECT_EQ(first->particleCount(), 4);

  // Once run out, copies hide themselves and are handed out again.
  Seconds(0.5);
  EXPECT_EQ(pool->BusyCount(templ), 0);
  ParticleSystem* again = pool->Spawn(templ, Vector3::zero());
  // Both copies are idle by now, so either may be handed out; what matters is that no third one is
  // made.
  EXPECT_TRUE(again == first || again == second);
  EXPECT_EQ(pool->CopyCount(templ), 2);
  EXPECT_EQ(pool->BusyCount(templ), 1);
  Frames(1);
  EXPECT_EQ(again->particleCount(), 4);

  Node* empty = Node::CreateTemplate("NoSystem");
  // A template without a particle system gives null instead of a copy, so callers have to check
  // the result.
  EXPECT_EQ(pool->Spawn(empty, Vector3::zero()), nullptr);
}

// --- Drawn for real, where an offscreen context can be made -----------------

TEST_F(ParticlesTest, DrawsOneCallPerBillboardSystemAndOneInstancedCallForMeshParticles) {
  std::string why;
  auto gl = HeadlessGl::Create(32, 32, &why, 0);
  // Machines that cannot make an offscreen context skip the test, with the reason, instead of
  // failing it.
  if (!gl) GTEST_SKIP() << "no offscreen GL: " << why;
  Renderer renderer;
  ASSERT_TRUE(renderer.Init(&why)) << why;

  Node* camNode = Node::Create("Camera");
  auto* cam = camNode->AddComponent<Camera>();
  cam->backgroundColor = Color::black();
  // Every layer bit except the confetti one, so that system is simulated but must not add a draw
  // call.
  cam->cullingMask = ~(1 << Layers::kConfetti);
  ParticleSystem* glow = MakeSystem("Glow");
  glow->node()->SetPosition({0, 0, 5});
  glow->renderer.shape = SpriteShape::kSquare;
  glow->renderer.sharedMaterial = MakeUnlitMaterial(Color::white());
  glow->main.startSize = 4.0f;
  glow->main.startColor = Color::red();
  glow->emission.bursts = {{0.0f, 5}};
  ParticleSystem* confetti = MakeSystem("Confetti");
  confetti->node()->layer = Layers::kConfetti;
  confetti->emission.bursts = {{0.0f, 5}};
  ParticleSystem* cubes = MakeSystem("Cubes");
  // Behind the glow at z 5, so the cubes do not cover the red at the centre pixel.
  cubes->node()->SetPosition({0, 0, 8});
  cubes->renderer.mode = ParticleRenderMode::kMesh;
  cubes->renderer.mesh = MakeCube(0.2f);
  cubes->shape = {.type = ParticleShapeType::kBox};
  cubes->emission.bursts = {{0.0f, 50}};
  Frames(1);

  RenderScene(renderer, 32, 32);
  PixelImage img = gl->ReadPixels();
  uint32_t centre = img.At(16, 16);
  // The pixel is packed with red in the top byte and green in the next, so a high first value and
  // a low second one mean red rather than white.
  EXPECT_GT(static_cast<int>(centre >> 24), 200) << "red billboard in the middle";
  EXPECT_LT(static_cast<int>((centre >> 16) & 0xff), 30);
  // Glow batch + one instanced draw of 50 cubes; the confetti layer is culled.
  EXPECT_EQ(renderer.lastFrameStats().drawCalls, 2);
  // Done while gl is still in scope, so the context still exists when the renderer lets go of its
  // resources.
  renderer.Shutdown();
}
