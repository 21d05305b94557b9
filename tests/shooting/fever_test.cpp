// The fever variants through the real scene, each switched on by its flag
// as a script would (`set GameManager.<flag> true` after start): the
// sequence of per-frame handlers from the full bar back to normal firing,
// and what a fever leaves behind — nothing: no shake, no pulsing label, no
// boost colours, no gather waiting to fire.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/tween/tween.h"
#include "engine/ui/text.h"
#include "presentation/camera_manager.h"
#include "presentation/color_manager.h"
#include "presentation/hud_manager.h"
#include "presentation/shake_effect.h"
#include "services/prefs_keys.h"
#include "tests/shooting/shooting_fixture.h"
#include "tower/stack_manager.h"

namespace {

using Flag = bool GameManager::*;

struct Variant {
  const char* name;
  Flag flag;
  bool button;                        // offered by the fireball button
  bool tap;                           // released by a press after the gather
  bool stream;                        // a fever stream (else one fireball or the swallow)
  std::vector<std::string> handlers;  // from the full bar back to normal firing
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

const std::vector<Variant>& Variants() {
  static const std::vector<Variant> kVariants = {
      {"V16",
       &GameManager::isV16_FeverMode,
       false,
       false,
       true,
       {"GetInput", "StartFiring_Fever", "", "PowerBallsFire_Auto", "GetInput"}},
      {"Auto",
       &GameManager::isV17_FeverMode_Auto,
       false,
       false,
       true,
       {"GetInput", "StartFiring_Fever", "", "PowerBallsFire_Auto", "GetInput"}},
      {"AutoExtended",
       &GameManager::isV17_FeverMode_AutoExtended,
       false,
       false,
       true,
       {"GetInput", "StartFiring_Fever", "", "PowerBallsFire_Auto", "GetInput"}},
      {"Trigger",
       &GameManager::isV17_FeverMode_Trigger,
       true,
       false,
       true,
       {"GetInput", "StartFiring_Fever", "", "PowerBallsFire_Auto", "GetInput"}},
      {"TapBtn",
       &GameManager::isV18_SingleFireTrigger_Tap_Btn,
       true,
       true,
       false,
       {"GetInput", "StartFiring_Fever", "", "GetInput"}},
      {"Instant",
       &GameManager::isV18_SingleFireTrigger_Instant,
       true,
       false,
       false,
       {"GetInput", "StartFiring_Fever", "", "GetInput"}},
      {"Tap",
       &GameManager::isV18_SingleFireTrigger_Tap,
       false,
       true,
       false,
       {"GetInput", "LiftFinger_FireBall", "StartFiring_Fever", "", "GetInput"}},
      {"InstantAuto",
       &GameManager::isV18_SingleFireTrigger_Instant_Auto,
       false,
       false,
       false,
       {"GetInput", "StartFiring_Fever", "", "GetInput"}},
      {"Golden",
       &GameManager::isV110_FeverMode_GoldenBall,
       false,
       false,
       true,
       {"GetInput", "PowerBallsFire_Auto", "GetInput"}},
      {"GoldenFixedCount",
       &GameManager::isV110_FeverMode_GoldenBallFixedCount,
       false,
       false,
       true,
       {"GetInput", "PowerBallsFire_Auto", "GetInput"}},
      {"Swallow", &GameManager::isV112_SwallowFever, false, false, false, {"GetInput", "", "GetInput"}},
  };
  return kVariants;
}

class Fever : public ShootingTest {
 protected:
  void ReadyFor(const Variant& v, int level = 1) {
    Ready(level);
    // The tower has risen (its arrival switches shooting on) and the camera
    // has arrived at its play view.
    for (int f = 0; f < 600 && !StackManager::instance->isStackOut; ++f) game.Step(1);
    ASSERT_TRUE(StackManager::instance->isStackOut);
    game.Wait(0.2);
    cameraRest = Camera()->localPosition();
    baseColor = ColorManager::instance->CurrentColorObj.BaseColor;
    Supply(60);
    flow()->isV112_NoFever = false;
    flow()->isV17_FeverMode_Trigger = false;
    flow()->*v.flag = true;
    // Every ball ends on the tower; a stream meets an arc (PlaceArc).
    PlaceTrigger("Base", 8);
  }

  // The stream's first fireball breaks this arc and flies on. Placed when
  // the stream starts: an ordinary ball may leave as a gather begins.
  void PlaceArc() {
    sf::Node* arc = sf::Node::Create("Arc");
    PlaceTrigger("Border", 4, 0.3f, sf::Node::Create("Mid", arc));
    arcPlaced_ = true;
  }

  // Full bar and the start of the fever: the button variants are offered
  // the button and pressed, the others start on the hold.
  void StartFever(const Variant& v) {
    if (v.button) {
      balls()->barCounter = 1;
      balls()->ActivateFireBtn(true, false);
      EXPECT_TRUE(HUD_Manager::instance->FireBallBarObj->activeSelf()) << "the fireball bar slid in";
      Record();
      balls()->FireBtnClick();
    } else {
      Record();
      balls()->barCounter = 0.995f;
      FingerDown();
    }
  }

  // Steps until `done`, at most `seconds`, recording the handlers; the tap
  // variants get their finger lifted and pressed again on the way.
  bool RunUntil(const Variant& v, const std::function<bool()>& done, double seconds) {
    const int limit = static_cast<int>(seconds / TestGame::kFrame);
    for (int f = 0; f < limit; ++f) {
      game.Step(1);
      Record();
      const std::string h = balls()->HandlerName();
      if (v.stream && !arcPlaced_ && h == "PowerBallsFire_Auto") PlaceArc();
      if (v.tap && !pressed_ && (h == "LiftFinger_FireBall" || h == "StartFiring_Fever")) {
        if (sf::Input::touchCount() > 0) {
          FingerUp();
        } else if (h == "StartFiring_Fever") {
          FingerDown();  // the releasing press
          pressed_ = true;
        }
      }
      if (done()) return true;
    }
    return false;
  }

  void Record() {
    const std::string h = balls()->HandlerName();
    if (handlers.empty() || handlers.back() != h) handlers.push_back(h);
  }

  // Nothing of a fever may be left once it is over.
  void ExpectNothingLeft() {
    ShakeEffect* shake = Shake();
    EXPECT_FALSE(shake->enabled()) << "the camera is still shaking";
    EXPECT_FALSE(shake->shakeUnlimited);
    EXPECT_EQ(Camera()->localPosition(), cameraRest);
    sf::Text* label = HUD_Manager::instance->FeverText.get();
    EXPECT_FALSE(label->node()->activeSelf());
    EXPECT_FALSE(sf::DOTween::IsTweening(label));
    EXPECT_FALSE(sf::DOTween::IsTweening(label->node()));
    EXPECT_FALSE(sf::DOTween::IsTweening("Fever"));  // the cannon's gather pose
    EXPECT_EQ(ColorManager::instance->CurrentColorObj.BaseColor, baseColor);
    EXPECT_EQ(game.Get("BallsManager.isGathering"), "false");
  }

  sf::Node* Camera() { return CameraManager::instance->node(); }
  ShakeEffect* Shake() { return Camera()->GetComponent<ShakeEffect>(); }

  std::vector<std::string> handlers;
  sf::Vector3 cameraRest;
  sf::Color baseColor;
  bool pressed_ = false;
  bool arcPlaced_ = false;
};

class FeverVariant : public Fever, public ::testing::WithParamInterface<Variant> {};

TEST_P(FeverVariant, RunsToItsEndAndReturnsToNormalFiringOnce) {
  {
    const Variant& v = GetParam();
    ReadyFor(v);
    const int slabs = static_cast<int>(StackManager::instance->stackList.size());
    StartFever(v);
    if (v.flag == &GameManager::isV112_SwallowFever) {
      // The swallow needs no hold past the full bar: lift, so that what the
      // tower loses is the swallow's alone.
      game.Step(1);
      Record();
      FingerUp();
    }
    bool feverSeen = false;
    ASSERT_TRUE(RunUntil(
        v,
        [&] {
          if (balls()->HandlerName() != "GetInput") feverSeen = true;
          return feverSeen && balls()->HandlerName() == "GetInput";
        },
        6.0))
        << "never back to normal firing";
    FingerUp();
    // A second ending (or a second start) would show in the handlers now.
    RunUntil(
        v, [] { return false; }, 1.5);
    EXPECT_EQ(handlers, v.handlers);
    EXPECT_TRUE(flow()->canAcceptCall) << "the fever failed the attempt";
    EXPECT_FALSE(balls()->isPrevEnable) << "the bar could never offer the next fever";
    ExpectNothingLeft();
    if (v.flag == &GameManager::isV112_SwallowFever) {
      EXPECT_EQ(static_cast<int>(StackManager::instance->stackList.size()), std::max(0, slabs - 8));
    }
  }
}

TEST_P(FeverVariant, AFailDuringItLeavesNoShakeTweenOrGatherBehind) {
  {
    const Variant& v = GetParam();
    if (v.flag == &GameManager::isV112_SwallowFever) GTEST_SKIP() << "no ball can fail during a swallow";
    ReadyFor(v);
    StartFever(v);
    // Into the gather (or the stream, for the golden balls), then an
    // ordinary ball meets an obstacle, as the ball resolution reports it.
    ASSERT_TRUE(RunUntil(
        v, [&] { return balls()->HandlerName() != "GetInput"; }, 3.0));
    game.Step(5);
    balls()->ActivateFireBtn(false, true);
    flow()->LevelFail();
    FingerUp();
    game.Wait(2.5);
    EXPECT_EQ(balls()->HandlerName(), "") << "something switched shooting on after the fail";
    ExpectNothingLeft();
    flow()->ContinueGame();
    game.Step(1);
    EXPECT_EQ(balls()->HandlerName(), "GetInput");
    EXPECT_FALSE(balls()->isPrevEnable) << "the next full bar would offer nothing";
  }
}

// A skip (a successful skip video) while a fever runs ends the attempt like
// any other ending: nothing of the fever outlives it, and the next level
// fires while held and can start its own fever when its bar fills.
TEST_P(FeverVariant, ASkipDuringItEndsItAndTheNextLevelPlays) {
  {
    const Variant& v = GetParam();
    ReadyFor(v, 3);  // past level 1, whose clear opens the cannon selection
    StartFever(v);
    ASSERT_TRUE(RunUntil(
        v, [&] { return balls()->HandlerName() != "GetInput" || balls()->IsInvoking("SwallowOver"); }, 3.0));
    if (v.stream)
      RunUntil(
          v, [&] { return balls()->HandlerName() == "PowerBallsFire_Auto"; }, 3.0);
    game.Step(3);
    HUD_Manager::instance->RewardedVideoSuccessSkipLevel(true);
    FingerUp();
    EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 4) << "the skip did not clear the level";
    game.Wait(1.5);
    EXPECT_FALSE(balls()->isPrevEnable) << "the fever switch outlived the attempt";
    EXPECT_EQ(balls()->HandlerName(), "");
    EXPECT_FALSE(balls()->IsInvoking("SwallowOver"));
    EXPECT_FALSE(Shake()->enabled()) << "the gather's shake outlived the attempt";
    sf::Text* label = HUD_Manager::instance->FeverText.get();
    EXPECT_FALSE(label->node()->activeSelf()) << "FEVER! stays up";
    EXPECT_FALSE(sf::DOTween::IsTweening(label->node()));
    EXPECT_FALSE(sf::DOTween::IsTweening("Fever"));
    EXPECT_FALSE(HUD_Manager::instance->FireBallBarObj->activeSelf());
    EXPECT_EQ(game.Get("BallsManager.isGathering"), "false");

    // The next level: play, let the tower rise, hold.
    game.Call("Menu.PlayBtn");
    for (int f = 0; f < 900 && balls()->HandlerName() != "GetInput"; ++f) game.Step(1);
    ASSERT_EQ(balls()->HandlerName(), "GetInput") << "the next level never took input";
    const int before = balls()->counter;
    FingerDown();
    game.Step(10);
    EXPECT_GT(balls()->counter, before) << "no ball left within 10 steps of the hold";
    balls()->barCounter = 0.995f;
    game.Step(3);
    if (v.flag == &GameManager::isV112_SwallowFever) {
      EXPECT_TRUE(balls()->IsInvoking("SwallowOver") || balls()->isPrevEnable)
          << "the next fever never starts";
    } else if (v.button) {
      EXPECT_TRUE(HUD_Manager::instance->FireBallBarObj->activeSelf()) << "the next fever is never offered";
    } else {
      EXPECT_NE(balls()->HandlerName(), "GetInput") << "the next fever never starts";
    }
    FingerUp();
  }
}

// A single fireball stops input until it lands. On the boss's sub-level its
// landing (the boss's base or a pillar) must give input back while the boss
// still stands, or the attempt could neither fail nor clear.
TEST_P(FeverVariant, ASingleFireballOnTheBossSubLevelGivesInputBackWhenItLands) {
  {
    const Variant& v = GetParam();
    if (v.stream || v.flag == &GameManager::isV112_SwallowFever) GTEST_SKIP() << "not a single fireball";
    ReadyFor(v);
    flow()->isV118_BossLevel = true;
    flow()->is_BossLevelAtSubLevel = true;
    StartFever(v);
    bool fired = false;
    ASSERT_TRUE(RunUntil(
        v,
        [&] {
          for (const auto& b : balls()->BallsList)
            if (BallElement* e = b ? b->GetComponent<BallElement>() : nullptr;
                e && e->isFireBall && e->isBallFired)
              fired = true;
          return fired;
        },
        5.0))
        << "no fireball left";
    FingerUp();
    ASSERT_TRUE(RunUntil(
        v, [&] { return balls()->HandlerName() == "GetInput"; }, 3.0))
        << "input never came back after the fireball landed";
    EXPECT_TRUE(flow()->canAcceptCall);
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, FeverVariant, ::testing::ValuesIn(Variants()),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                           return std::string(info.param.name);
                         });

class FeverTap : public Fever, public ::testing::WithParamInterface<bool> {};

TEST_P(FeverTap, ReleasesWithoutANewTouchAfterAWhile) {
  {
    const bool button = GetParam();
    Variant v{
        "tap",
        button ? &GameManager::isV18_SingleFireTrigger_Tap_Btn : &GameManager::isV18_SingleFireTrigger_Tap,
        button,
        false,
        false,
        {}};
    ReadyFor(v);
    StartFever(v);
    FingerUp();  // and never pressed again
    ASSERT_TRUE(RunUntil(
        v, [&] { return balls()->HandlerName() == "GetInput"; }, 5.0))
        << "the fireball waited for ever for a press";
    game.Wait(0.5);  // the light shake of the release
    ExpectNothingLeft();
  }
}

INSTANTIATE_TEST_SUITE_P(ButtonOrNot, FeverTap, ::testing::Bool());

class FeverGoldenCount : public Fever, public ::testing::WithParamInterface<int> {};

TEST_P(FeverGoldenCount, StreamEndsEvenWhenTheHoldCountIsPastFifteen) {
  {
    const int countAtStart = GetParam();
    Variant v{"golden", &GameManager::isV110_FeverMode_GoldenBallFixedCount, false, false, true, {}};
    ReadyFor(v);
    balls()->perfectCount = countAtStart;
    StartFever(v);
    ASSERT_TRUE(RunUntil(
        v, [&] { return balls()->HandlerName() == "PowerBallsFire_Auto"; }, 1.0));
    const int firedBefore = balls()->counter;
    ASSERT_TRUE(RunUntil(
        v, [&] { return balls()->HandlerName() == "GetInput"; }, 4.0))
        << "the stream never ended";
    // Up to 15 the count of the hold decides; past it, fifteen more balls.
    const int streamed = balls()->counter - firedBefore;
    EXPECT_EQ(streamed, countAtStart < 15 ? 15 - countAtStart : 15);
  }
}

INSTANTIATE_TEST_SUITE_P(PerfectCountAtTheFullBar, FeverGoldenCount, ::testing::Values(0, 5, 15, 40));

struct SwallowCase {
  int slabs;
  int inTheAir;
  int towerLoses;
  int suppliesRemoved;  // unfired balls taken out besides the ones in the air
};

void PrintTo(const SwallowCase& c, std::ostream* os) {
  *os << c.slabs << " slabs, " << c.inTheAir << " in the air";
}

class FeverSwallow : public Fever, public ::testing::WithParamInterface<SwallowCase> {};

TEST_P(FeverSwallow, TakesUpToEightSlabsAndTheBallsInTheAir) {
  {
    const SwallowCase& c = GetParam();
    Ready(4);
    game.Wait(0.6);
    StackManager* stack = StackManager::instance;
    while (static_cast<int>(stack->stackList.size()) > c.slabs) stack->RemoveLast();
    ASSERT_EQ(static_cast<int>(stack->stackList.size()), c.slabs);
    Supply(c.slabs + 1, 0);
    for (int i = 0; i < c.inTheAir; ++i) {
      Ball(i)->Fire(i);
      balls()->counter += 1;
    }
    game.Step(1);
    flow()->isV112_NoFever = false;
    flow()->isV17_FeverMode_Trigger = false;
    flow()->isV112_SwallowFever = true;
    const int hitsBefore = HUD_Manager::instance->hitCount;
    const int64_t scoreBefore = flow()->score;
    const int counterBefore = balls()->counter;

    balls()->ActivateFireBtn(true, false);  // the full bar
    game.Step(1);
    for (int i = 0; i < c.inTheAir; ++i)
      EXPECT_FALSE(balls()->BallsList[static_cast<size_t>(i)]) << "ball " << i;
    EXPECT_EQ(HUD_Manager::instance->hitCount, hitsBefore - c.towerLoses);
    EXPECT_EQ(balls()->counter - counterBefore, c.suppliesRemoved);
    EXPECT_EQ(flow()->score - scoreBefore, 4 * c.towerLoses);
    EXPECT_EQ(balls()->HandlerName(), "");
    game.Wait(0.8);
    EXPECT_EQ(static_cast<int>(stack->stackList.size()), c.slabs - c.towerLoses);
    game.Wait(0.25);
    EXPECT_EQ(balls()->HandlerName(), "GetInput") << "shooting resumes 1 s later";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FeverSwallow,
                         ::testing::Values(SwallowCase{20, 0, 8, 7}, SwallowCase{3, 2, 3, 0},
                                           SwallowCase{8, 3, 8, 4}));

}  // namespace
