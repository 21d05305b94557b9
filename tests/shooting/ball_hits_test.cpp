// What a fired ball does on contact, through the real scene: the points of a
// near miss and a tower hit, the single fail of a ball on an arc with its
// jump back and the cannon's explosion, the explosive's blast, and contacts
// that must count once or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "presentation/hud_manager.h"
#include "services/prefs_keys.h"
#include "tests/shooting/shooting_fixture.h"
#include "tower/rings_manager.h"
#include "tower/stack_manager.h"

namespace {

class BallHits : public ShootingTest {
 protected:
  // Fires ball i and runs until it stops or is gone (at most `seconds`).
  void FireAndFly(int i, double seconds = 0.6) {
    Ball(i)->Fire(0);
    game.Wait(seconds);
  }
  int Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
};

TEST_F(BallHits, NearMissThenTowerScoresElevenTimesTheLevel) {
  Ready(3);
  Supply(20);
  PlaceTrigger("NearMissPart", 4);
  PlaceTrigger("Base", 7);
  const int64_t score = flow()->score;
  const int nearMisses = SavedKeys::NearMissCounter.Get();
  const size_t slabs = StackManager::instance->stackList.size();

  FireAndFly(0);

  EXPECT_EQ(flow()->score - score, 10 * 3 + 1 * 3);
  EXPECT_EQ(SavedKeys::NearMissCounter.Get(), nearMisses + 1);
  EXPECT_EQ(HUD_Manager::instance->hitCount, 19);
  EXPECT_EQ(StackManager::instance->stackList.size(), slabs > 0 ? slabs - 1 : 0);
  EXPECT_FALSE(balls()->BallsList[0]);  // consumed
}

TEST_F(BallHits, BallWithNothingInItsWayStopsAtTheEndOfItsPath) {
  Ready();
  Supply(5);
  FireAndFly(0, 1.0);
  sf::Node* ball = balls()->BallsList[0].get();
  ASSERT_TRUE(ball);
  EXPECT_EQ(ball->localPosition(), (sf::Vector3{0, 0, 11}));
  EXPECT_EQ(HUD_Manager::instance->hitCount, 5);
}

TEST_F(BallHits, BallOnAnArcFailsOnceJumpsBackAndTheCannonExplodes) {
  Ready();
  Supply(20);
  // Two overlapping arc colliders: the ball meets both in the same frame.
  PlaceTrigger("Border", 5, 0.4f);
  PlaceTrigger("Border", 5.2f, 0.4f);
  game.Events();
  const int fails = SavedKeys::GetDestroyedCounter.Get();

  Ball(0)->Fire(0);
  game.Step(3);
  Ball(1)->Fire(1);  // still in the air when the first one fails
  int frames = 0;
  while (flow()->canAcceptCall && frames++ < 120) game.Step(1);
  ASSERT_FALSE(flow()->canAcceptCall) << "the ball never met the arc";

  EXPECT_EQ(SavedKeys::GetDestroyedCounter.Get(), fails + 1);
  EXPECT_EQ(Count(game.Events(), "sdk OnGameFinished false 0"), 1);
  EXPECT_EQ(balls()->HandlerName(), "");  // input stopped
  // The other ball vanished behind the cannon at once.
  EXPECT_EQ(balls()->BallsList[1]->localPosition(), (sf::Vector3{0, 0, -10}));

  // The failing ball flies back for 0.7 s, then the cannon blows up.
  sf::Node* failing = balls()->BallsList[0].get();
  ASSERT_TRUE(failing);
  game.Wait(0.65);
  EXPECT_FALSE(TankAnimation::instance->isDestroyTankCalled);
  EXPECT_NE(failing->localPosition(), (sf::Vector3{0, 0, -10}));
  game.Wait(0.1);
  EXPECT_TRUE(TankAnimation::instance->isDestroyTankCalled);
  EXPECT_EQ(failing->localPosition(), (sf::Vector3{0, 0, -10}));
  EXPECT_EQ(SavedKeys::GetDestroyedCounter.Get(), fails + 1);
  EXPECT_EQ(HUD_Manager::instance->hitCount, 20);
}

TEST_F(BallHits, TwoTowerContactsInOneFrameCountOnce) {
  Ready(2);
  Supply(20);
  PlaceTrigger("Base", 6, 0.4f);
  PlaceTrigger("Base", 6.1f, 0.4f);
  const int64_t score = flow()->score;
  FireAndFly(0);
  EXPECT_EQ(HUD_Manager::instance->hitCount, 19);
  EXPECT_EQ(flow()->score - score, 2);
}

TEST_F(BallHits, OnABossSubLevelTowerContactsOnlyUseUpBalls) {
  Ready();
  Supply(0, 8);
  flow()->is_BossLevelAtSubLevel = true;
  PlaceTrigger("Base", 6);
  const int64_t score = flow()->score;
  FireAndFly(0);
  EXPECT_FALSE(balls()->BallsList[0]);
  EXPECT_EQ(HUD_Manager::instance->hitCount, 8);
  EXPECT_EQ(flow()->score, score);
}

TEST_F(BallHits, NearMissesNeverConsumeAndFireballsIgnoreThem) {
  Ready(4);
  Supply(10);
  PlaceTrigger("NearMissPart", 3);
  PlaceTrigger("NearMissPart", 5);
  const int64_t score = flow()->score;
  FireAndFly(0, 1.0);
  EXPECT_EQ(flow()->score - score, 2 * 10 * 4);
  ASSERT_TRUE(balls()->BallsList[0]);
  EXPECT_EQ(balls()->BallsList[0]->localPosition(), (sf::Vector3{0, 0, 11}));

  Ball(1)->isFireBall = true;
  FireAndFly(1, 1.0);
  EXPECT_EQ(flow()->score - score, 2 * 10 * 4);
}

// The explosive takes its own arc and, from every ring, the first arc that
// has a collider within 1 unit of it.
TEST_F(BallHits, ExplosiveBlastsItsArcAndOneNearArcPerRing) {
  Ready();
  Supply(5);
  sf::Node* holder = RingsManager::instance->node();
  RingsManager::instance->ClearRings();
  const sf::Vector3 at = balls()->node()->TransformPoint({0, 0, 6});

  // ring → arc → collider slot → trigger, the trigger `offset` from the explosive.
  auto ring = [&](const char* name) { return sf::Node::Create(name, holder); };
  auto arc = [&](sf::Node* r, const char* name, float offset) {
    sf::Node* a = sf::Node::Create(name, r);
    sf::Node* slot = sf::Node::Create("Slot", a);
    sf::Node* trigger = sf::Node::Create("Collider", slot);
    trigger->SetPosition(at + sf::Vector3{offset, 0, 0});
    return a;
  };
  sf::Node* ring0 = ring("Ring0");
  sf::Node* own = sf::Node::Create("OwnArc", ring0);
  sf::Node* ownSlot = sf::Node::Create("Slot", own);
  sf::Node* crate = sf::Node::Create("TNT", ownSlot);
  sf::Node* explosive = sf::Node::Create("TNTCollider", crate);
  explosive->tag = "TNT";
  explosive->SetPosition(at);
  auto* box = explosive->AddComponent<sf::BoxCollider>();
  sf::Node* near0 = arc(ring0, "Near0", 0.8f);
  sf::Node* far0 = arc(ring0, "Far0", 3.0f);
  sf::Node* ring1 = ring("Ring1");
  sf::Node* far1 = arc(ring1, "Far1", 1.5f);
  sf::Node* near1 = arc(ring1, "Near1", -1.0f);  // exactly at the reach: taken
  sf::Node* second1 = arc(ring1, "Second1", 0.1f);
  sf::Node* ring2 = ring("Ring2");
  sf::Node* bare = sf::Node::Create("Bare", ring2);  // an arc without colliders
  sf::Node* far2 = arc(ring2, "Far2", 2.0f);

  std::vector<sf::Ref<sf::Node>> gone{own, near0, near1},
      kept{far0, far1, second1, bare, far2, ring0, ring1, ring2};
  Ball(0)->CheckCollistion(*box);
  game.Step(1);
  for (auto& n : gone) EXPECT_FALSE(n);
  for (auto& n : kept) EXPECT_TRUE(n);
  // The ball is not used up by the explosive.
  ASSERT_TRUE(balls()->BallsList[0]);
  EXPECT_TRUE(Ball(0)->canAcceptCall);
}

TEST_F(BallHits, FailedAttemptSendsEveryFlyingBallBehindTheCannon) {
  Ready();
  Supply(20);
  Ball(0)->Fire(0);
  Ball(1)->Fire(1);
  game.Step(10);
  flow()->LevelFail();
  game.Step(1);
  for (int i : {0, 1})
    EXPECT_EQ(balls()->BallsList[static_cast<size_t>(i)]->localPosition(), (sf::Vector3{0, 0, -10}));
  // Parked balls that were never fired stay where they are.
  EXPECT_EQ(balls()->BallsList[2]->localPosition(), (sf::Vector3{0, -50, -10}));
  game.Wait(1.0);
  EXPECT_FALSE(TankAnimation::instance->isDestroyTankCalled);
}

}  // namespace
