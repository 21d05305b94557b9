// The particle manager in the real scene: which emitter each request takes,
// where it goes and what it is told to draw, the hit-burst pool's turn
// order, and that effects never touch the shared game Random.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/particles/particle_module.h"
#include "engine/particles/particle_system.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "flow/game_manager.h"
#include "presentation/particles_manager.h"
#include "tests/shooting/shooting_fixture.h"
#include "tests/support/test_game.h"

namespace {

using sf::Color;
using sf::Node;
using sf::ParticleSystem;
using sf::Vector3;

// Drives the particle manager inside a started game and checks the engine state each request
// leaves: active flags, positions, start values, mesh, layers and material colours. The first
// fixture takes the manager from its static instance, so the tests read the object the game itself
// uses; the second reaches it through a ball's contact handling. An effect is a hidden node that a
// play call activates, and the hit bursts share one pool whose position is rightHit_Counter.
// Settings are checked right after the call, while particle counts need simulated frames first.
// Vectors are compared per component to within 1e-4.
void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Each test gets a fresh fixture and starts the game anew, which is why the pool tests can expect
// the first burst to land on entry 1. The manager pointer is borrowed from the running game and is
// not released here.
class ParticlesManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.StartAndInitiate();
    // The instance is read only after the start call. A null here is a fatal failure in SetUp, so
    // gtest skips the test body and no test dereferences it.
    pm = Particles_Manager::instance;
    ASSERT_TRUE(pm);
  }

  // Uses at(), so an index outside the pool throws instead of reading past the array.
  ParticleSystem* Entry(int i) { return pm->Ball_RightHit_Particles_Array.at(static_cast<size_t>(i)).get(); }

  // Keeps the order of the positions, so point i can be matched with emitter i afterwards.
  std::vector<sf::Ref<Node>> Points(const std::vector<Vector3>& at) {
    std::vector<sf::Ref<Node>> points;
    for (Vector3 p : at) {
      Node* n = Node::Create("ConfettiPoint");
      n->SetPosition(p);
      points.push_back(n);
    }
    return points;
  }

  TestGame game;
  Particles_Manager* pm = nullptr;
};

TEST_F(ParticlesManagerTest, CreationBuildsTenHiddenHitBurstsAndHidesTheOneShots) {
  ASSERT_EQ(pm->Ball_RightHit_Particles_Array.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(Entry(i));
    EXPECT_FALSE(Entry(i)->node()->activeSelf()) << i;
    EXPECT_EQ(Entry(i)->node()->parent(), pm->node());
    // Entries must be objects of their own: if one were the prefab itself, playing it would change
    // the source of the pool.
    EXPECT_NE(Entry(i), pm->Ball_RightHit_Particle_Prefab.get());
  }
  EXPECT_FALSE(pm->Ball_RightHit_Particle_Prefab->node()->activeSelf());
  // Three is the least that works, because the single-node confetti calls play indices 0 to 2 of
  // both lists.
  EXPECT_GE(pm->ConfettiParticles.size(), 3u);
  EXPECT_GE(pm->ConfettiParticlesBombs.size(), 3u);
  for (auto* ps :
       {pm->DiamondCollectParticle.get(), pm->TankDestroyParticle.get(), pm->CharacterDestroyParticle.get(),
        pm->TNTParticle.get(), pm->SplashParticle.get(), pm->SplashParticle_Long.get(), pm->GemBomb.get(),
        pm->ConfettiParticles[0].get(), pm->ConfettiParticlesBombs[2].get()}) {
    ASSERT_TRUE(ps);
    EXPECT_FALSE(ps->node()->activeSelf()) << ps->node()->name();
  }
  ASSERT_TRUE(pm->CubeParticleRef);
}

TEST_F(ParticlesManagerTest, HitBurstTakesTheNextPoolEntryPlacedColouredAndPlayed) {
  const sf::MeshPtr mesh = sf::MakeCube(1.0f);
  // The alpha of 200 is deliberately below 255: the ghost has to keep it while the shards have to
  // drop it, so an opaque colour could not tell the two apart.
  const Color col = Color::FromBytes(255, 64, 128, 200);
  const Vector3 at{1.5f, -1.9f, 8.0f};
  const Vector3 scale{2.1f, 2.1f, 2.1f};
  pm->Play_RightHit_Particle(mesh, col, 90.0f, at, scale);

  EXPECT_EQ(pm->rightHit_Counter, 1);  // the first call uses entry 1
  ParticleSystem* ps = Entry(1);
  EXPECT_TRUE(ps->node()->activeSelf());
  // Entry 0 staying hidden shows that the counter moves on before it is used as an index.
  EXPECT_FALSE(Entry(0)->node()->activeSelf());
  ExpectNear(ps->node()->position(), at);
  ExpectNear(ps->node()->localScale(), scale);
  // The request is in degrees and the module stores radians: 90 × 0.017453292 is about 1.5708.
  // Minimum and maximum are equal, so the range leaves nothing to chance; the colour below is
  // pinned the same way.
  EXPECT_FLOAT_EQ(ps->main.startRotation.min, 90.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(ps->main.startRotation.max, 90.0f * 0.017453292f);
  EXPECT_EQ(ps->main.startColor.min, col);
  EXPECT_EQ(ps->main.startColor.max, col);
  EXPECT_EQ(ps->renderer.mesh, mesh);
  EXPECT_TRUE(ps->isPlaying());

  // Nothing is emitted until the simulation runs, so frames have to pass before particles are
  // counted.
  game.Step(2);
  EXPECT_EQ(ps->particleCount(), 1);  // the shape's ghost
  EXPECT_TRUE(ps->IsAlive());
  // The shards fly in the same colour, opaque, at their own world size.
  auto* shards = ps->node()->GetChild(0)->GetComponent<ParticleSystem>();
  ASSERT_TRUE(shards);
  EXPECT_GT(shards->particleCount(), 0);
  EXPECT_EQ(shards->main.startColor.min, (Color{col.r, col.g, col.b, 1.0f}));
  // The entry's own node is scaled by 2.1, so its child has to cancel that to reach a world scale
  // of one: about 0.476 per axis when nothing above the entry is scaled.
  ExpectNear(shards->node()->lossyScale(), Vector3::one());
}

TEST_F(ParticlesManagerTest, HitBurstsTakeTheTenEntriesInTurnAndTheEleventhReusesTheFirstUsed) {
  std::vector<int> used;
  for (int k = 0; k < 11; ++k) {
    // The loop number becomes the x position, so an entry's place later tells which call used it
    // last. A null mesh is accepted too.
    pm->Play_RightHit_Particle(nullptr, Color::white(), 0, {static_cast<float>(k), 0, 0}, Vector3::one());
    used.push_back(pm->rightHit_Counter);
  }
  // The next index is (counter + 1) mod 10: the ninth call gives 9, the tenth wraps to 0 and the
  // eleventh gives 1 again.
  EXPECT_EQ(used, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
  // Entry 1 now stands where the eleventh burst was asked for; entry 2 still at the second.
  ExpectNear(Entry(1)->node()->position(), {10, 0, 0});
  ExpectNear(Entry(2)->node()->position(), {1, 0, 0});
  // Reusing one entry must not hide the others, so after eleven calls the whole pool is active.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(Entry(i)->node()->activeSelf()) << i;
}

TEST_F(ParticlesManagerTest, ConfettiPlaysAtEachPointOnTheDefaultLayer) {
  const std::vector<Vector3> at{{-3.2f, 0.6f, 8}, {3.2f, 0.6f, 8}, {0, 0.6f, 11.4f}};
  // Both passes use the same three emitters, so the second one also proves that an earlier
  // rotation is replaced.
  for (bool angled : {false, true}) {
    SCOPED_TRACE(angled);
    pm->Play_ConfettiParticles(Points(at), angled);
    for (size_t i = 0; i < at.size(); ++i) {
      ParticleSystem* ps = pm->ConfettiParticles[i].get();
      Node* n = ps->node();
      EXPECT_TRUE(n->activeSelf());
      EXPECT_TRUE(ps->isPlaying());
      ExpectNear(n->position(), at[i]);
      // The layer belongs to each node, so the children are checked as well. The single-node calls
      // put these same emitters on the confetti layer, so every request has to set it for itself.
      EXPECT_EQ(n->layer, 0);
      for (const auto& child : n->children()) EXPECT_EQ(child->layer, 0);
      // Angled bursts turn about the vertical axis by 90i − 90 degrees, which is −90, 0 and 90 for
      // the three points. Otherwise a pitch of −90 aims the emitter's forward axis straight up.
      const sf::Quaternion want = angled
                                      ? sf::Quaternion::Euler({0, 90.0f * static_cast<float>(i) - 90.0f, 0})
                                      : sf::Quaternion::Euler({-90, 0, 0});
      // Compares where forward ends up and not the quaternions, since q and −q are the same
      // rotation. A roll about that axis would go unnoticed.
      ExpectNear(n->localRotation() * Vector3::forward(), want * Vector3::forward());
    }
  }
}

TEST_F(ParticlesManagerTest, SingleConfettiPlaysThreeBurstsBelowTheNodeOnTheConfettiLayer) {
  // The temporary vector and its refs end with this statement, so the raw pointer relies on the
  // node living on without them.
  Node* chest = Points({{2, 1, 9}})[0].get();
  pm->Play_SingleConffetiParticle(chest);
  pm->Play_SingleConffetiParticleBombs(chest);
  for (int i = 0; i < 3; ++i) {
    // Pairs each emitter with how far below the node it must sit: the node is at y = 1, so plain
    // confetti lands at 0 and the bombs stay at 1.
    for (auto [ps, drop] : {std::pair{pm->ConfettiParticles[i].get(), 1.0f},
                            std::pair{pm->ConfettiParticlesBombs[i].get(), 0.0f}}) {
      Node* n = ps->node();
      EXPECT_TRUE(ps->isPlaying());
      ExpectNear(n->position(), {2, 1 - drop, 9});
      EXPECT_EQ(n->layer, sf::Layers::kConfetti);
      // Without a child the layer loop below would pass without checking anything.
      ASSERT_GT(n->childCount(), 0);
      for (const auto& child : n->children()) EXPECT_EQ(child->layer, sf::Layers::kConfetti);
      ExpectNear(n->localRotation() * Vector3::forward(), Vector3::up());
    }
  }
  game.Step(2);
  EXPECT_GT(pm->ConfettiParticles[0]->particleCount(), 0);
}

TEST_F(ParticlesManagerTest, BossPieceBurstIsAColouredCopyGoneAfterTwoSeconds) {
  const Color before = pm->TankDestroyParticle->renderer.sharedMaterial->color;
  // Taken before the burst as the baseline for both later counts: it must be exceeded while the
  // copy lives and be met again once it is gone.
  const int systemsBefore = sf::ParticleModule::Get().systemCount();
  pm->Play_DestoryBossSingleObject({0, 1, 5}, Color::white());
  game.Step(1);
  EXPECT_GT(sf::ParticleModule::Get().systemCount(), systemsBefore);
  EXPECT_FALSE(pm->TankDestroyParticle->node()->activeSelf());  // the template stays hidden
  // The copy was asked for in white, so an unchanged shared colour shows that the tint did not
  // reach the template's material.
  EXPECT_EQ(pm->TankDestroyParticle->renderer.sharedMaterial->color, before);
  // Together with the frame already stepped this passes the two-second lifetime. The count falls
  // only if the copy is really removed; hiding it would not be proved by the active flag of the
  // template.
  game.Wait(2.1);
  EXPECT_EQ(sf::ParticleModule::Get().systemCount(), systemsBefore);
}

TEST_F(ParticlesManagerTest, CannonBurstOrCharacterBurstByTheSkinFlag) {
  GameManager* gm = GameManager::instance;
  const Color skin = Color::FromBytes(240, 180, 90);
  gm->isV17_AnimalSkins = false;
  pm->Play_DestroyTank({0, 0, 1}, skin, true);
  EXPECT_TRUE(pm->TankDestroyParticle->node()->activeSelf());
  EXPECT_FALSE(pm->CharacterDestroyParticle->node()->activeSelf());
  // One clear call serves both effects, and the cannon burst must be hidden before the flag
  // changes so that the second half starts with neither showing.
  pm->ClearPlayerTankParticle();
  EXPECT_FALSE(pm->TankDestroyParticle->node()->activeSelf());

  gm->isV17_AnimalSkins = true;
  pm->Play_DestroyTank({0, 0, 1}, skin, true);
  EXPECT_TRUE(pm->CharacterDestroyParticle->node()->activeSelf());
  // Unlike the boss piece, this effect is tinted on its own shared material, so the colour stays
  // there after the call.
  EXPECT_EQ(pm->CharacterDestroyParticle->renderer.sharedMaterial->color, skin);
  pm->ClearPlayerTankParticle();
  EXPECT_FALSE(pm->CharacterDestroyParticle->node()->activeSelf());
}

TEST_F(ParticlesManagerTest, SplashFollowsTheFlagsAndShowsNothingWithBothOff) {
  GameManager* gm = GameManager::instance;
  gm->isV17_Splash = false;
  gm->isV17_Splash_StayLonger = false;
  pm->PlaySplashParticle({1, 0, 4}, Vector3::forward());
  EXPECT_FALSE(pm->SplashParticle->node()->activeSelf());
  EXPECT_FALSE(pm->SplashParticle_Long->node()->activeSelf());

  gm->isV17_Splash_StayLonger = true;
  pm->PlaySplashParticle({1, 0, 4}, Vector3::forward());
  EXPECT_FALSE(pm->SplashParticle->node()->activeSelf());
  ASSERT_TRUE(pm->SplashParticle_Long->node()->activeSelf());
  // Position and aim are given to the parent node, so the checks read the holder and not the
  // emitter.
  Node* holder = pm->SplashParticle_Long->node()->parent();
  ExpectNear(holder->position(), {1, 0, 4});
  // The splash is tilted slightly down: (0, −0.2, 1) divided by its length of about 1.02 gives
  // roughly (0, −0.196, 0.981).
  ExpectNear(holder->forward(), (Vector3::forward() - Vector3::up() * 0.2f).normalized());
  pm->ClearSplashLongParticle();
  EXPECT_FALSE(pm->SplashParticle_Long->node()->activeSelf());
}

TEST_F(ParticlesManagerTest, EffectsLeaveTheSharedGameRandomAlone) {
  auto fireEverything = [&] {
    Node* at = Points({{0, 0, 8}})[0].get();
    pm->Play_RightHit_Particle(sf::MakeCube(1.0f), Color::white(), 30, {0, -1.9f, 8}, Vector3::one());
    pm->Play_DiamondCollect({0, 0, 8});
    pm->Play_GemBomb({0, 0, 8});
    pm->Play_TNTParticle({0, 0, 8});
    pm->Play_DestroyTank({0, 0, 1}, Color::white(), false);
    pm->Play_DestoryBossSingleObject({0, 0, 8}, Color::white());
    pm->Play_SingleConffetiParticle(at);
    pm->Play_SingleConffetiParticleBombs(at);
    // Steps the particle module alone and not the whole game, so other game code cannot draw from
    // the shared Random and spoil the comparison. Ten frames let emission and movement make their
    // own random choices.
    for (int i = 0; i < 10; ++i) sf::ParticleModule::Get().Simulate(TestGame::kFrame);
  };
  sf::Random::InitState(4242);
  // The reference is the first value after seeding. The same seed is then set again, so a single
  // draw by any effect would shift the sequence and give a different value.
  const float without = sf::Random::value();
  sf::Random::InitState(4242);
  fireEverything();
  // Guards the result: with no live particles the comparison below would prove very little.
  EXPECT_GT(sf::ParticleModule::Get().particleCount(), 0);
  EXPECT_EQ(sf::Random::value(), without);
}

}  // namespace

namespace {

// The ball's particle requests, through the real contact handling.
class BallParticles : public ShootingTest {};

TEST_F(BallParticles, FireballBreakingAnArcBurstsInTheArcsShapeAndByteColour) {
  Ready();
  Supply(5);
  Particles_Manager* pm = Particles_Manager::instance;
  // arc (mesh, material) → collider slot → trigger tagged "Border".
  sf::Node* arc = sf::Node::Create("Arc");
  arc->SetPosition({1, -1.75f, 6});
  arc->SetEulerAngles({0, 40, 0});
  arc->SetLocalScale({1.5f, 1, 1.5f});
  // The pointer is kept so that the burst can be checked for the very same mesh, not one of equal
  // shape.
  const sf::MeshPtr mesh = sf::MakeRing(4, 4.5f, 0.5f);
  // 0.5 × 255 = 127.5 rounds to even (128); 1.2 clamps to 255.
  arc->AddComponent<sf::MeshRenderer>(mesh, sf::MakeLitMaterial(Color{0.5f, 0.25f, 1.2f, 1}));
  sf::Node* slot = sf::Node::Create("Slot", arc);
  sf::Node* trigger = sf::Node::Create("Collider", slot);
  trigger->tag = "Border";
  auto* box = trigger->AddComponent<sf::BoxCollider>();
  // Held to watch the arc: the ref tests false once the node has been destroyed.
  sf::Ref<sf::Node> arcRef(arc);

  // Set before the contact, because the same "Border" tag ends the run for an ordinary ball.
  Ball(0)->isFireBall = true;
  const int before = pm->rightHit_Counter;
  Ball(0)->CheckCollistion(*box);
  // Worked out from the counter before the contact, so the test does not depend on earlier bursts:
  // 0 leads to 1, and 9 wraps to 0.
  const int used = (before + 1) % Particles_Manager::kRightHitPoolSize;
  ASSERT_EQ(pm->rightHit_Counter, used);
  ParticleSystem* ps = pm->Ball_RightHit_Particles_Array[static_cast<size_t>(used)].get();
  EXPECT_EQ(ps->renderer.mesh, mesh);
  // The green channel rounds up as well: 0.25 × 255 = 63.75 becomes 64.
  EXPECT_EQ(ps->main.startColor.min, Color::FromBytes(128, 64, 255, 255));
  EXPECT_NEAR(ps->main.startRotation.min, 40 * 0.017453292f, 1e-4f);
  ExpectNear(ps->node()->position(), {1, -1.75f, 6});
  ExpectNear(ps->node()->localScale(), {1.5f, 1, 1.5f});
  // The burst is read before this frame and the arc after it, since the arc's removal is only
  // expected once a frame has run.
  game.Step(1);
  EXPECT_FALSE(arcRef);  // the arc itself goes
}

TEST_F(BallParticles, ExplosiveContactBlowsTheTntAtTheBall) {
  Ready();
  Supply(5);
  Particles_Manager* pm = Particles_Manager::instance;
  sf::Node* crate = sf::Node::Create("TNT", sf::Node::Create("Slot", sf::Node::Create("Arc")));
  sf::Node* explosive = sf::Node::Create("TNTCollider", crate);
  explosive->tag = "TNT";
  auto* box = explosive->AddComponent<sf::BoxCollider>();
  // The ball is moved away from the crate, which was never positioned, so the check below can tell
  // the ball's place from the crate's.
  Ball(0)->node()->SetPosition({3, -1.75f, 7});
  Ball(0)->CheckCollistion(*box);
  ASSERT_TRUE(pm->TNTParticle->node()->activeSelf());
  ExpectNear(pm->TNTParticle->node()->position(), {3, -1.75f, 7});
  EXPECT_TRUE(pm->TNTParticle->isPlaying());
}

}  // namespace
