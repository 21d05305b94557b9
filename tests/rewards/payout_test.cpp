// What each reward object pays and when the sub-level ends, through the
// real scene: the gem at once, the chest about 1 s after it has opened, the
// boss after its balloon sequence hands over to the slot machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/math.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/tween/tween.h"
#include "presentation/color_manager.h"
#include "rewards/cash_machine.h"
#include "shooting/balls_manager.h"
#include "shooting/tank_animation.h"
#include "tests/rewards/rewards_fixture.h"

namespace {

using sf::Vector3;

class Payout : public RewardsTest {
 protected:
  bool FinishedEvent() {
    for (const std::string& e : game.Events())
      if (e.rfind("sdk OnGameFinished true", 0) == 0) return true;
    return false;
  }
};

// ---- gem --------------------------------------------------------------------

TEST_F(Payout, GemPaysOneGemAndEndsTheSubLevelAtOnce) {
  StartLevel(1);
  SavedKeys::Gem.Set(40);
  Gem* gem = Reward(0);
  ASSERT_TRUE(gem);
  ASSERT_EQ(gem->hitCount, 1);
  sf::Ref<sf::Node> node = gem->node();

  gem->Hit();

  EXPECT_EQ(SavedKeys::Gem.Get(), 41);
  EXPECT_FALSE(flow()->canAcceptCall);
  EXPECT_EQ(levels()->currentPatternNo, 1);  // the drive to base 1 has begun
  EXPECT_EQ(TankAnimation::instance->posGlobalArray.size(), 4u);
  game.Step(1);
  EXPECT_FALSE(node);  // gone at the end of the frame
}

// A gem pays on the hit that takes its count below 1, also when it had none
// left to begin with.
TEST_F(Payout, GemWithHitsLeftOnlyCountsDown) {
  StartLevel(1);
  SavedKeys::Gem.Set(0);
  struct Case {
    int hits;
    int paidAfterFirstHit;
  } cases[] = {{3, 0}, {1, 1}, {0, 1}, {-2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("hit count " + std::to_string(c.hits));
    bases()->SetAllBase();
    SavedKeys::Gem.Set(0);
    flow()->canAcceptCall = false;  // the flow ignores the clear: only the pay-out is looked at
    Gem* gem = Reward(0);
    gem->hitCount = c.hits;
    gem->Hit();
    EXPECT_EQ(SavedKeys::Gem.Get(), c.paidAfterFirstHit);
    EXPECT_EQ(gem->hitCount, c.hits - 1);
    game.Step(1);
  }
}

// ---- chest --------------------------------------------------------------------

TEST_F(Payout, ChestOpensPaysFiveToNineAndEndsTheSubLevelOneSecondLater) {
  StartLevel(1);
  ReachLastSubLevel();
  Gem* chest = Reward(levels()->subLevelCount - 1);
  ASSERT_TRUE(chest);
  ASSERT_EQ(chest->gemType, GemType::Chest);
  ASSERT_EQ(chest->hitCount, 20);
  SavedKeys::Gem.Set(100);
  game.Events();

  for (int i = 0; i < 19; ++i) chest->Hit();
  game.Wait(3.0);
  EXPECT_EQ(SavedKeys::Gem.Get(), 100) << "paid before the 20th hit";
  EXPECT_TRUE(flow()->canAcceptCall);

  const float restY = chest->node()->localPosition().y;
  chest->Hit();
  EXPECT_EQ(BallsManager::instance->HandlerName(), "");  // input stopped at once
  // Spin, rise 2.5, drop, open: paid 0.3 s after landing.
  const int paidAfter = StepUntil([] { return SavedKeys::Gem.Get() != 100; }, 4.0);
  ASSERT_GE(paidAfter, 0) << "the chest never paid";
  const int paid = SavedKeys::Gem.Get() - 100;
  EXPECT_GE(paid, 5);
  EXPECT_LE(paid, 9);
  EXPECT_NEAR(paidAfter * TestGame::kFrame, 1.47 + 0.05 + 0.3, 0.05);
  EXPECT_TRUE(flow()->canAcceptCall) << "the sub-level ended with the pay-out";
  // The heap inside jumps out, and is gone once it has shrunk away (below).
  EXPECT_TRUE(chest->GemsForAnimArray[0]->parent()->activeSelf());
  EXPECT_FALSE(chest->node()->GetComponent<sf::BoxCollider>()->enabled());
  EXPECT_NEAR(chest->node()->localPosition().y, restY, 1e-4f);

  const int endedAfter = StepUntil([&] { return !flow()->canAcceptCall; }, 3.0);
  ASSERT_GE(endedAfter, 0);
  EXPECT_NEAR(endedAfter * TestGame::kFrame, 1.0, 0.02);
  EXPECT_FALSE(chest->GemsForAnimArray[0]->parent()->activeSelf());
  EXPECT_TRUE(FinishedEvent());  // the last sub-level: the level is cleared

  // The lid ends open: its frame turned to (0, 0, 240).
  game.Wait(0.5);
  const sf::Quaternion lid = chest->DoorSkeleton->node()->localRotation();
  EXPECT_LT(sf::Quaternion::Angle(lid, sf::Quaternion::Euler(0, 0, 240)), 0.5f);
}

// The pay-out draw covers 5 to 9 and never 10.
TEST_F(Payout, ChestPayOutDrawsFiveToNine) {
  StartLevel(1);
  Gem* chest = Reward(levels()->subLevelCount - 1);
  std::set<int> seen;
  for (int i = 0; i < 300; ++i) {
    const int before = SavedKeys::Gem.Get();
    chest->ChestPayOut();
    seen.insert(SavedKeys::Gem.Get() - before);
  }
  EXPECT_EQ(seen, (std::set<int>{5, 6, 7, 8, 9}));
}

// The chest's hit bursts take the colour scheme's slab colours, at alpha 200/255.
TEST_F(Payout, ChestHitColoursAreTheSchemesSlabColours) {
  StartLevel(1);
  Gem* chest = Reward(levels()->subLevelCount - 1);
  ASSERT_EQ(chest->gemType, GemType::Chest);
  const std::vector<sf::Color>& scheme = ColorManager::instance->CurrentColorObj.StackArray;
  ASSERT_FALSE(scheme.empty());
  ASSERT_EQ(chest->particleColorArray.size(), scheme.size());
  for (size_t i = 0; i < scheme.size(); ++i) {
    sf::Color expected = scheme[i];
    expected.a = 200 / 255.0f;
    EXPECT_EQ(chest->particleColorArray[i], expected) << "colour " << i;
  }
}

TEST_F(Payout, ChestHitParticleColoursCycleAndWrap) {
  StartLevel(1);
  Gem* chest = Reward(levels()->subLevelCount - 1);
  chest->particleColorArray = {sf::Color::red(), sf::Color::white(), sf::Color::black()};
  chest->colorCounter = 0;
  chest->hitCount = 100;
  std::vector<int> counters;
  for (int i = 0; i < 4; ++i) {
    chest->Hit();
    counters.push_back(chest->colorCounter);
  }
  EXPECT_EQ(counters, (std::vector<int>{1, 2, 0, 1}));
}

// ---- boss ----------------------------------------------------------------------

TEST_F(Payout, BossTakesEightHitsThenItsBalloonSequenceBringsTheSlotMachine) {
  StartLevel(14);
  ReachLastSubLevel();
  ASSERT_TRUE(flow()->is_BossLevelAtSubLevel);
  Gem* boss = Reward(levels()->subLevelCount - 1);
  ASSERT_TRUE(boss);
  ASSERT_EQ(boss->gemType, GemType::Boss);
  EXPECT_TRUE(sf::DOTween::IsTweening(60));
  // It spins a full turn every 2 s: a quarter turn in half a second.
  const float yaw0 = boss->node()->localEulerAngles().y;
  game.Wait(0.5);
  EXPECT_NEAR(std::fabs(sf::Mathf::DeltaAngle(yaw0, boss->node()->localEulerAngles().y)), 90.0f, 2.0f);
  BallsManager::instance->StartInput();
  const Vector3 balloonStart = boss->BalloonObj->localPosition();
  const float platformStart = boss->ChestPlatform->localPosition().y;
  game.Events();

  for (int i = 1; i <= 7; ++i) {
    boss->Hit();
    EXPECT_EQ(boss->hitCount, 8 - i);
  }
  game.Wait(0.5);
  EXPECT_EQ(boss->BalloonObj->localPosition(), balloonStart);
  EXPECT_EQ(BallsManager::instance->HandlerName(), "GetInput");
  EXPECT_TRUE(flow()->canAcceptCall);

  boss->Hit();  // the eighth
  EXPECT_FALSE(sf::DOTween::IsTweening(60));
  EXPECT_EQ(BallsManager::instance->HandlerName(), "");
  // Rising, the balloon squashes along its height (its model is y-up).
  const sf::Vector3 balloonScale = boss->BalloonObj->localScale();
  game.Wait(0.2);
  EXPECT_LT(boss->BalloonObj->localScale().y, balloonScale.y);
  EXPECT_EQ(boss->BalloonObj->localScale().x, balloonScale.x);
  EXPECT_EQ(boss->BalloonObj->localScale().z, balloonScale.z);

  // Balloon bob (0.4 + 0.12 + 0.12 s), chest pop (0.2 s), 0.5 s to the slot
  // machine, which takes over; the sub-level ends only when it pays.
  const int entered = StepUntil([] { return CashMachine::instance->IsShown(); }, 4.0);
  ASSERT_GE(entered, 0) << "the boss sequence never brought the slot machine in";
  EXPECT_NEAR(entered * TestGame::kFrame + 0.2, 0.4 + 0.12 + 0.12 + 0.2 + 0.5, 0.06);  // 0.2 s waited above
  EXPECT_TRUE(flow()->canAcceptCall);
  EXPECT_FALSE(FinishedEvent());
  EXPECT_FALSE(boss->BalloonChestObj->activeSelf());
  EXPECT_FALSE(boss->ChestPlatform->activeSelf());
  game.Wait(2.0);
  // With the pillars gone the top fell to the base, the balloon with it; then
  // the balloon flew 10 up from there.
  const float fell = platformStart - boss->ChestPlatform->localPosition().y;
  EXPECT_GT(fell, 1.5f);
  EXPECT_NEAR(boss->BalloonObj->localPosition().y, balloonStart.y - fell + 10, 1e-3f);
  EXPECT_EQ(boss->BalloonChestObj->parent(), boss->node()->GetChild(0));
}

// The real cannon on the boss's base, firing along its path: the pillars
// facing it stand in front of the base's "Base" box and take the balls.
TEST_F(Payout, BossOnItsBaseTakesBallsFromTheCannon) {
  StartLevel(7);
  ReachLastSubLevel();
  Gem* boss = Reward(levels()->subLevelCount - 1);
  ASSERT_EQ(boss->gemType, GemType::Boss);
  game.Call("RingsManager.ClearRings");  // nothing but the boss in the way
  game.Call("Menu.PlayBtn");
  game.Wait(1.0);
  ASSERT_EQ(BallsManager::instance->HandlerName(), "GetInput");
  const sf::Vector2 centre{game.engine().device.screenWidth * 0.5f, game.engine().device.screenHeight * 0.5f};
  sf::Input::Queue({sf::PointerInput::Kind::Down, 0, centre});
  game.Wait(3.0);
  sf::Input::Queue({sf::PointerInput::Kind::Up, 0, centre});
  EXPECT_LE(boss->hitCount, 5) << "the boss's pillars are out of the balls' reach";
}

}  // namespace
