// Fire input and ball supply through the real scene: the frame pattern of an
// accelerating hold, what lifting resets, touches on controls, the supply per
// sub-level and the refill after a continue.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_rect.h"
#include "presentation/hud_manager.h"
#include "rewards/base_manager.h"
#include "tests/shooting/shooting_fixture.h"
#include "tower/rings_manager.h"

namespace {

// Shot frames of one hold: 11 gaps of 5 frames, 10 of 4, then 3.
std::vector<int> ExpectedShotFrames(int upToFrame) {
  // A hold fires in its very first frame, so the list starts at 1. Eleven gaps of 5 lead to 56,
  // ten of 4 to 96, and from there the steps are 99, 102, 105 and so on.
  std::vector<int> frames{1};
  for (int gap = 0; frames.back() < upToFrame; ++gap)
    frames.push_back(frames.back() + (gap < 11 ? 5 : gap < 21 ? 4 : 3));
  // The loop stops at the first frame that reaches or passes the limit. For 110 it ends on 111,
  // which is dropped here and leaves 108 last; a shot exactly on the limit stays.
  if (frames.back() > upToFrame) frames.pop_back();
  return frames;
}

class FireInput : public ShootingTest {};

TEST_F(FireInput, FreshHoldAcceleratesFromFiveToThreeFrameGaps) {
  Ready();
  Supply(200);
  // Long enough to run well past the twentieth shot: the gap stays at 3.
  const std::vector<int> shots = HoldAndRecordShots(200);
  EXPECT_EQ(shots, ExpectedShotFrames(200));
  // Spot checks of the pattern named by the design: …, 56, 60, …, 96, 99, 102.
  for (int frame : {1, 6, 11, 56, 60, 64, 96, 99, 102})
    EXPECT_TRUE(std::count(shots.begin(), shots.end(), frame)) << "no shot in frame " << frame;
  EXPECT_FLOAT_EQ(balls()->fireRateDecrease, 5.0f);  // reset by the free frames after the hold
}

// A window hidden while a finger is down lifts it: the touch comes back as
// cancelled, and no ball may leave for it, whatever the hold's length (the
// shot timer then stands anywhere in its gap).
TEST_F(FireInput, AHiddenWindowLiftsTheFingerAndNoBallLeavesAfterIt) {
  // A 60 Hz display as a window measures it: not exactly two steps a frame,
  // so the step the window hides on moves through the shot gap.
  constexpr double kFrameSeconds = 0.0166667;
  Ready();
  Supply(400);
  int extra = 0;
  for (int hold = 150; hold < 190; ++hold) {
    FingerDown();
    for (int f = 0; f < hold; ++f) game.DisplayFrame(kFrameSeconds);
    const int before = balls()->counter;
    game.app().SetPaused(true);
    for (int f = 0; f < 120; ++f) game.DisplayFrame(kFrameSeconds);
    game.app().SetPaused(false);
    for (int f = 0; f < 60; ++f) game.DisplayFrame(kFrameSeconds);
    if (balls()->counter != before) ++extra;
    balls()->counter = 0;  // the same supply for the next hold
  }
  EXPECT_EQ(extra, 0) << "holds after which a ball left with no finger down";
}

TEST_F(FireInput, LiftingRestartsTheSlowPaceAndThePerfectCount) {
  Ready();
  Supply(200);
  const std::vector<int> first = HoldAndRecordShots(80);
  // Twelve shots still fit the 5-frame gaps (1 to 56); a thirteenth proves that a 4-frame gap was
  // reached, without which a restart of the pace would show nothing. An 80-frame hold gives 18.
  ASSERT_GT(first.size(), 12u);  // well into the faster gaps
  EXPECT_EQ(balls()->perfectCount, 0);

  // The counter is also the index in BallsList of the next ball to leave, so reading it between
  // the holds tells the last ball of the first hold from the first ball of the second.
  const int firstOfSecondHold = balls()->counter;
  const std::vector<int> second = HoldAndRecordShots(30);
  EXPECT_EQ(second, (std::vector<int>{1, 6, 11, 16, 21, 26}));
  // The hit sound's pitch counter: the hold's count at firing, from 0 again.
  EXPECT_EQ(Ball(firstOfSecondHold)->perfectCounter, 0);
  EXPECT_EQ(Ball(firstOfSecondHold + 1)->perfectCounter, 1);
  EXPECT_EQ(Ball(firstOfSecondHold - 1)->perfectCounter, static_cast<int>(first.size()) - 1);
}

TEST_F(FireInput, TouchOnAControlFiresNothingAndGathersNoEnergy) {
  Ready();
  Supply(50);
  // A control covering the whole screen, over everything else.
  sf::Node* canvas = sf::UI::CreateCanvas("Blocker", 1000);
  sf::Node* panel = sf::UI::CreateNode("Panel", canvas);
  panel->GetComponent<sf::UIRect>()->Stretch();
  panel->AddComponent<sf::Image>();
  game.Step(1);
  game.LogLines();

  const float energy = balls()->barCounter;
  const std::vector<int> shots = HoldAndRecordShots(20);
  EXPECT_TRUE(shots.empty());
  EXPECT_EQ(balls()->counter, 0);
  EXPECT_FLOAT_EQ(balls()->barCounter, energy);
  const std::vector<std::string> log = game.LogLines();
  // One line is expected for each of the 20 held frames. The bound is a minimum because the frame
  // in which the lift lands may log as well. The trailing space belongs to the compared string.
  EXPECT_GE(std::count(log.begin(), log.end(), "In over GUI "), 20);

  // With the panel gone, the same touch at the same point fires at once, so it was the control
  // that held the shots back and not a lack of balls or a stopped handler.
  canvas->SetActive(false);
  EXPECT_EQ(HoldAndRecordShots(1), std::vector<int>{1});
}

TEST_F(FireInput, EnergyCountsWhileTheBarStaysHidden) {
  Ready();
  Supply(50);
  ASSERT_TRUE(balls()->V16Canvas);
  EXPECT_FALSE(balls()->V16Canvas->activeSelf());  // no fever in play: the bar is never shown
  balls()->ResetBar();

  FingerDown();
  // The expected value is summed frame by frame, as float rounding adds up and the comparison
  // allows only a few units in the last place. Thirty held frames give about 0.3, the lift frame
  // 0.31, and ten free frames bring it down to about 0.277, so the floor at 0 is not reached.
  float expected = 0;
  for (int f = 0; f < 30; ++f) {
    game.Step(1);
    expected += 0.01f;
  }
  EXPECT_FLOAT_EQ(balls()->barCounter, expected);
  FingerUp();
  game.Step(1);  // the frame the lift lands still counts as touching
  expected += 0.01f;
  for (int f = 0; f < 10; ++f) {
    game.Step(1);
    expected = std::max(0.0f, expected - 0.0033f);
  }
  EXPECT_FLOAT_EQ(balls()->barCounter, expected);
  EXPECT_FALSE(balls()->isPrevEnable);  // the full-bar switch never engages
}

TEST_F(FireInput, SupplyHoldsOneBallPerHit) {
  Ready();
  struct Case {
    int tower, reward;
    bool boss;
    size_t balls;
  };
  // The supply is tower plus reward hits, as in 12 + 8 = 20, except on a boss sub-level, where 400
  // balls are made whatever the sum. The order matters too: 20 after 51 and 0 after 400 show that
  // a new supply replaces the old one.
  for (const Case& c :
       {Case{50, 1, false, 51}, Case{12, 8, false, 20}, Case{0, 8, true, 400}, Case{0, 0, false, 0}}) {
    // Set before Supply, which generates the balls straight away and would otherwise size them for
    // the previous case.
    flow()->is_BossLevelAtSubLevel = c.boss;
    Supply(c.tower, c.reward);
    EXPECT_EQ(balls()->BallsList.size(), c.balls) << c.tower << " + " << c.reward;
    EXPECT_EQ(balls()->node()->childCount(), static_cast<int>(c.balls));
    EXPECT_EQ(balls()->counter, 0);
    EXPECT_FLOAT_EQ(balls()->fireRateDecrease, 5.0f);
    // The last case has no balls, and back() on an empty vector is undefined.
    if (c.balls > 0) {
      sf::Node* parked = balls()->BallsList.back().get();
      EXPECT_EQ(parked->localPosition(), (sf::Vector3{0, -50, -10}));
      EXPECT_EQ(parked->layer, 0);
    }
  }
}

TEST_F(FireInput, ContinueAppendsTheHitsLeftAndFiresTheFirstOfThem) {
  Ready();
  Supply(29, 1);  // 30 hits
  // Must stand in the path before the hold starts: the loop below ends only after hits on this
  // trigger have brought the count from 30 to 12.
  PlaceTrigger("Base", 6);
  FingerDown();
  while (HUD_Manager::instance->hitCount > 12) game.Step(1);
  FingerUp();
  game.Step(1);
  const int fired = balls()->counter;
  // Eighteen hits have landed, so a higher counter means that some fired balls have not hit yet.
  // They are what makes the refill interesting, since the counter has to go back to 18.
  ASSERT_GT(fired, 18);  // some balls are still in the air

  flow()->LevelFail();
  game.Step(1);
  flow()->ContinueGame();
  game.Step(1);

  // The size is 18 emptied slots plus 12 new balls. Keeping the empty slots lets the counter, now
  // 18, still serve as the index of the next ball.
  ASSERT_EQ(balls()->BallsList.size(), 30u);
  EXPECT_EQ(balls()->counter, 18);
  for (int i = 0; i < 18; ++i) EXPECT_FALSE(balls()->BallsList[static_cast<size_t>(i)]) << i;
  for (int i = 18; i < 30; ++i) {
    sf::Node* b = balls()->BallsList[static_cast<size_t>(i)].get();
    ASSERT_TRUE(b) << i;
    EXPECT_FALSE(b->GetComponent<BallElement>()->isBallFired);
    EXPECT_EQ(b->localPosition(), (sf::Vector3{0, 0, -10}));
  }
  // Twelve children mean that neither the balls in the air nor the old unfired ones remain under
  // the holder.
  EXPECT_EQ(balls()->node()->childCount(), 12);
  EXPECT_EQ(HUD_Manager::instance->hitCount, 12);

  EXPECT_EQ(HoldAndRecordShots(1), std::vector<int>{1});
  EXPECT_TRUE(Ball(18)->isBallFired);
  EXPECT_FALSE(Ball(19)->isBallFired);
}

TEST_F(FireInput, LayerEightObjectsUnderTheHolderSurviveARefill) {
  Ready();
  Supply(10);
  sf::Node* keep = sf::Node::Create("SceneObject", balls()->node());
  keep->layer = sf::Layers::kSceneObjects;
  HUD_Manager::instance->hitCount = 10;
  balls()->GenerateBalls_Continue();
  game.Step(1);
  EXPECT_TRUE(sf::Ref<sf::Node>(keep));
  EXPECT_EQ(balls()->BallsList.size(), 10u);
  EXPECT_EQ(balls()->counter, 0);
  // Ten fresh balls plus the kept node. The ten unfired balls of the first supply are gone,
  // otherwise there would be 21.
  EXPECT_EQ(balls()->node()->childCount(), 11);
}

TEST_F(FireInput, StopInputSilencesTheFinger) {
  Ready();
  Supply(20);
  balls()->StopInput();
  EXPECT_EQ(balls()->HandlerName(), "");
  EXPECT_TRUE(HoldAndRecordShots(20).empty());
  balls()->StartInput();
  EXPECT_EQ(balls()->HandlerName(), "GetInput");
  // Shots in frames 1 and 6 show that the hold made while input was stopped left no trace on the
  // pace.
  EXPECT_EQ(HoldAndRecordShots(6), (std::vector<int>{1, 6}));
}

// The variants switched off in play, switched on here on the real layout.
TEST_F(FireInput, AimingPathDullsTheArrowsWhileAnObstacleBlocksIt) {
  // Ready is not used here because it moves the cannon to an empty stretch, while this test needs
  // the real line from the cannon to the base.
  SavedKeys::CurrentLevel.Set(1);
  game.StartAndInitiate();
  game.Wait(0.2);
  game.Call("Menu.PlayBtn");
  flow()->isV110_ShowPath = true;
  balls()->StartInput();
  Base* base = BaseManager::instance->BaseArray[0].get();
  ASSERT_TRUE(base && base->ArrowsImage && base->StaticCollider);
  std::vector<sf::MeshRenderer*> arrows;
  base->ArrowsImage->GetComponentsInChildren<sf::MeshRenderer>(arrows, true);
  ASSERT_FALSE(arrows.empty());
  // A reference into the shared material, so each later check reads the current colour without
  // fetching it again.
  const sf::Color& shown = arrows.front()->sharedMaterial->color;

  // Rings could block the path themselves, so they go before the unobstructed case is checked.
  RingsManager::instance->ClearRings();
  game.Step(2);
  EXPECT_EQ(shown, base->Arrow_HighlightColor);
  EXPECT_FALSE(balls()->hit.collider);

  // An obstacle collider halfway along the path, on the obstacles' layer.
  TankElement* tank = TankAnimation::instance->CurrentTank.get();
  sf::Vector3 from = tank->FirePos->position(), to = base->StaticCollider->position();
  // Both ends are put at the height of the aiming path, checked below through firePos.y, so that
  // the midpoint lies on the path and the box really crosses it.
  from.y = to.y = -1.8f;
  sf::Node* block = sf::Node::Create("Block");
  block->layer = sf::Layers::kIgnoreRaycast;
  block->SetPosition((from + to) * 0.5f);
  block->AddComponent<sf::BoxCollider>()->size = {1, 1, 0.3f};
  game.Step(2);
  EXPECT_EQ(shown, base->Arrow_DullColor);
  EXPECT_EQ(balls()->hit.node(), block);
  EXPECT_FLOAT_EQ(balls()->firePos.y, -1.8f);

  block->SetActive(false);
  game.Step(2);
  EXPECT_EQ(shown, base->Arrow_HighlightColor);
}

TEST_F(FireInput, DraggingMovesTheCannonSidewaysWithTheFinger) {
  Ready();
  Supply(100);
  flow()->isV110_CharacterMove = true;
  sf::Node* tank = TankAnimation::instance->CurrentTank->node();
  const float rest = tank->localPosition().x;
  FingerDown();
  game.Step(2);
  for (int f = 0; f < 10; ++f) {
    // The finger goes from the centre to 80 pixels right in steps of 8. The second loop then takes
    // it back in steps of 16, ending 80 pixels left of the centre.
    sf::Input::Queue({sf::PointerInput::Kind::Move, 0, Centre() + sf::Vector2{8.0f * (f + 1), 0}});
    game.Step(1);
  }
  const float right = tank->localPosition().x;
  EXPECT_GT(right, rest);  // to the right of the screen is to the cannon's right
  for (int f = 0; f < 10; ++f) {
    sf::Input::Queue({sf::PointerInput::Kind::Move, 0, Centre() + sf::Vector2{80.0f - 16.0f * (f + 1), 0}});
    game.Step(1);
  }
  // Compared with the rightmost position and not with the rest position: the test asks only that
  // the cannon turns back with the finger.
  EXPECT_LT(tank->localPosition().x, right);
  FingerUp();
  game.Step(2);
}

}  // namespace
