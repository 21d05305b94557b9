// The HUD through the real scene: the progression bar designs (layout,
// numbers, fills, colours, which one is in play), the gem balance after a
// chest, the near-miss, fever and fireball labels, the skip-level video, the
// main-menu variant, the first level's hint and the base labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "presentation/hud_manager.h"
#include "screens/countinue_screen.h"
#include "screens/level_clear_screen.h"
#include "screens/map_screen.h"
#include "services/localization_manager.h"
#include "shooting/balls_manager.h"
#include "tests/rewards/rewards_fixture.h"

namespace {

using Type = ProgressionBarTypes;

// The tests work on the real scene's singletons. Many set a level value or flag directly and then
// call the HUD method that reads it, because a changed field alone does not redraw anything they
// check.
class Hud : public RewardsTest {
 protected:
  // The waits let the menu come up before play is pressed and the HUD settle after it. They do not
  // guarantee that the cannon takes input yet: a test that needs that waits for the "GetInput"
  // handler itself. sceneValues is a JSON set of overrides applied as the scene starts.
  void Play(int level, std::string_view sceneValues = {}) {
    StartLevel(level, sceneValues);
    game.Wait(0.2);
    game.Call("Menu.PlayBtn");
    game.Wait(0.1);
  }
  static HUD_Manager* hud() { return HUD_Manager::instance; }
  // The enum value is the index, so ProgressionBarArray must stay in the order of
  // ProgressionBarTypes. The bar returned need not be the one in play.
  static ProgressionBar* Bar(Type t) { return hud()->ProgressionBarArray[static_cast<size_t>(t)].get(); }
  // Gives the x of every dot in the list, the parked ones too, so an expected row has to name the
  // off-screen places as well.
  static std::vector<float> DotXs(ProgressionBar* bar) {
    std::vector<float> xs;
    for (const auto& d : bar->DotsList) xs.push_back(d->localPosition().x);
    return xs;
  }
  static std::vector<float> CircleXs(ProgressionBar* bar) {
    std::vector<float> xs;
    for (const auto& c : bar->CirclesList) xs.push_back(c->localPosition().x);
    return xs;
  }
  // Reads the child's own flag, not whether it can be seen, so it also works on a bar that is not
  // in play. The child must exist, since the result of Find is not checked.
  static bool Shown(sf::Node* circle, const char* child) { return circle->Find(child)->activeSelf(); }
};

// ---- progression bar ---------------------------------------------------------------

struct Layout {
  Type type;
  int subLevels;
  std::vector<float> dots;     // every authored dot
  std::vector<float> circles;  // every authored circle
};

TEST_F(Hud, BarsLayOutTheirDotsAndCirclesAroundTheCentre) {
  Play(1);
  // Dots and circles a level does not need stay in their lists and are parked at this x.
  constexpr float off = ProgressionBar::kOffScreenX;
  // Dots stand a fixed step apart round 0, at step * (k - (n - 1) / 2): design C with a step of 15
  // and 4 sub-levels starts at 15 * -1.5 = -22.5. Designs with circles use a step of 45 and one
  // circle more than dots, each half a step from its dots: B with 3 sub-levels has dots from -45
  // and circles from -67.5.
  const std::vector<Layout> layouts = {
      {Type::C, 4, {-22.5f, -7.5f, 7.5f, 22.5f, off}, {}},
      {Type::C, 3, {-15, 0, 15, off, off}, {}},
      {Type::Default, 2, {-7.5f, 7.5f, off, off, off}, {}},
      {Type::B, 3, {-45, 0, 45, off, off}, {-67.5f, -22.5f, 22.5f, 67.5f, off, off}},
      {Type::E, 2, {-22.5f, 22.5f, off, off, off}, {-45, 0, 45, off, off, off}},
      {Type::F, 5, {-90, -45, 0, 45, 90}, {-112.5f, -67.5f, -22.5f, 22.5f, 67.5f, 112.5f}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE("design " + std::to_string(static_cast<int>(l.type)) + ", " + std::to_string(l.subLevels) +
                 " sub-levels");
    // CreateDots lays the row out from this count, so it is set first. C is laid out with 4 and
    // then with 3, so the second pass must also park the fourth dot, which the first left at 22.5.
    levels()->subLevelCount = l.subLevels;
    ProgressionBar* bar = Bar(l.type);
    bar->CreateDots();
    EXPECT_EQ(DotXs(bar), l.dots);
    EXPECT_EQ(CircleXs(bar), l.circles);
    if (l.type != Type::Default) {
      // One fill image for each sub-level, all empty. For C's second layout the size must be 3, so
      // the list is built afresh and not added to the 4 of the first.
      ASSERT_EQ(bar->ForgroundImages.size(), static_cast<size_t>(l.subLevels));
      for (const auto& fore : bar->ForgroundImages) EXPECT_EQ(fore->fillAmount(), 0.0f);
    }
  }
}

TEST_F(Hud, NumbersIconsAndLevelTextsSitWhereEachDesignPutsThem) {
  SavedKeys::CurrentLevel.Set(7);
  Play(7);
  levels()->subLevelCount = 3;
  for (Type t : {Type::Default, Type::A, Type::B, Type::C, Type::E, Type::F}) Bar(t)->CreateDots();

  // C has no circles, so its numbers sit in the first and last dots in use: with 3 sub-levels that
  // is index 2, not the parked dots after it. B has 3 + 1 circles, which puts its next-level
  // number in circle 3.
  EXPECT_EQ(Bar(Type::C)->LevelText->node()->parent(), Bar(Type::C)->DotsList[0].get());
  EXPECT_EQ(Bar(Type::C)->NextLevelText->node()->parent(), Bar(Type::C)->DotsList[2].get());
  EXPECT_EQ(Bar(Type::B)->LevelText->node()->parent(), Bar(Type::B)->CirclesList[0].get());
  EXPECT_EQ(Bar(Type::B)->NextLevelText->node()->parent(), Bar(Type::B)->CirclesList[3].get());
  EXPECT_EQ(Bar(Type::F)->LevelText->node()->parent(), Bar(Type::F)->CirclesList[0].get());
  EXPECT_EQ(Bar(Type::C)->LevelText->node()->localPosition(), sf::Vector3::zero());
  // A: the numbers' holders just beyond the row's ends.
  EXPECT_FLOAT_EQ(Bar(Type::A)->LevelText->node()->parent()->localPosition().x, 15 * (-1.0f - 1) - 3.5f);
  // With 3 sub-levels the row's ends are at steps -1 and 1. The holders stand one step of 15
  // further out and 3.5 more: -30 - 3.5 = -33.5 on the left and 33.5 on the right.
  EXPECT_FLOAT_EQ(Bar(Type::A)->NextLevelText->node()->parent()->localPosition().x, 15 * 2.0f + 3.5f);

  // E: a gem on every circle before the last, the chest on the last; F: the chest only.
  for (int k = 0; k <= 3; ++k) {
    SCOPED_TRACE("circle " + std::to_string(k));
    EXPECT_EQ(Shown(Bar(Type::E)->CirclesList[static_cast<size_t>(k)].get(), "Gem"), k < 3);
    EXPECT_EQ(Shown(Bar(Type::E)->CirclesList[static_cast<size_t>(k)].get(), "Chest"), k == 3);
    EXPECT_FALSE(Shown(Bar(Type::F)->CirclesList[static_cast<size_t>(k)].get(), "Gem"));
    EXPECT_EQ(Shown(Bar(Type::F)->CirclesList[static_cast<size_t>(k)].get(), "Chest"), k == 3);
  }

  for (Type t : {Type::Default, Type::A, Type::B, Type::C, Type::E, Type::F}) Bar(t)->SetLevelText();
  // The word goes through the same lookup the game uses, so the check does not depend on the
  // language in use.
  EXPECT_EQ(Bar(Type::Default)->LevelText->text, LocalizationManager::Lookup("LEVEL") + " 7");
  for (Type t : {Type::A, Type::B, Type::C}) {
    EXPECT_EQ(Bar(t)->LevelText->text, "7");
    EXPECT_EQ(Bar(t)->NextLevelText->text, "8");
  }
  EXPECT_EQ(Bar(Type::F)->LevelText->text, "7");
}

TEST_F(Hud, CurrentDotFillsAsTheTowerIsShotAndCirclesTurnWhenReached) {
  // The scene has C switched on, so it is turned off here to bring E into play, a design with both
  // dots to fill and circles to turn.
  Play(1, R"({"GameManager": {"isV114_ProgressionBar_C": false, "isV114_ProgressionBar_E": true}})");
  ProgressionBar* bar = hud()->currentProgressionBar.get();
  ASSERT_EQ(bar->progressionBarType, Type::E);
  const int n = levels()->subLevelCount;
  // The first sub-level's total is the tower's hits plus its reward's: 12 + 1 = 13.
  // SetHitCountValues has to run after the change for the bar to take it up.
  levels()->HitValuesArray[0] = 12;
  levels()->RewardHitValuesArray[0] = 1;
  hud()->SetHitCountValues();
  EXPECT_EQ(bar->totalHit, 13);
  auto circleColor = [&](int k) {
    return bar->CirclesList[static_cast<size_t>(k)]->GetComponent<sf::Image>()->color;
  };
  EXPECT_EQ(circleColor(0), bar->CurrentLevelColor);
  EXPECT_EQ(circleColor(1), bar->NextLevelColor);

  hud()->BallHit(4);
  // After 4 of 13 hits 9 are left, so the fill is 1 - 9/13, about 0.31. The second dot must not
  // move with it.
  EXPECT_FLOAT_EQ(bar->ForgroundImages[0]->fillAmount(), 1.0f - 9.0f / 13.0f);
  EXPECT_EQ(bar->ForgroundImages[1]->fillAmount(), 0.0f);

  // The end circle turns only when the last sub-level's reward opens.
  hud()->MainLevelClear();
  // There are n + 1 circles, so index n is the end one. The call above came in the first sub-level
  // and must leave it alone; the same call from the last sub-level turns it.
  EXPECT_EQ(circleColor(n), bar->NextLevelColor);
  ReachLastSubLevel();
  EXPECT_EQ(circleColor(n - 1), bar->CurrentLevelColor);
  hud()->MainLevelClear();
  EXPECT_EQ(circleColor(n), bar->CurrentLevelColor);
}

// The flow's end of a sub-level moves the bar on: the circle of the
// sub-level now reached turns (the bar's own operation is tested above; this
// is the flow calling it).
TEST_F(Hud, TheFlowsSubLevelClearTurnsTheCircleReached) {
  Play(1, R"({"GameManager": {"isV114_ProgressionBar_C": false, "isV114_ProgressionBar_E": true}})");
  ProgressionBar* bar = hud()->currentProgressionBar.get();
  ASSERT_EQ(bar->progressionBarType, Type::E);
  // With a single sub-level circle 1 would be the end circle, which follows another rule.
  ASSERT_GE(levels()->subLevelCount, 2);
  auto circleColor = [&](int k) {
    return bar->CirclesList[static_cast<size_t>(k)]->GetComponent<sf::Image>()->color;
  };
  ASSERT_EQ(circleColor(1), bar->NextLevelColor);
  // The sub-level is cleared only once the flow accepts calls. StepUntil gives a negative number
  // when the time runs out, hence the check against 0.
  ASSERT_GE(StepUntil([&] { return flow()->canAcceptCall; }, 5.0), 0);
  game.Call("GameManager.SubLevelClear");
  EXPECT_EQ(levels()->currentPatternNo, 1);
  EXPECT_EQ(circleColor(1), bar->CurrentLevelColor);
}

struct BarChoice {
  const char* sceneValues;
  Type expected;
};
// GoogleTest finds this by argument type and uses it to name the case in its messages; without it
// the struct would be printed as raw bytes. The pointer must not be null, as its first character
// is read.
void PrintTo(const BarChoice& c, std::ostream* os) {
  *os << (*c.sceneValues ? c.sceneValues : "as authored");
}

// Hud already brings in the test base class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in that base a second time.
class HudBarChoice : public Hud, public ::testing::WithParamInterface<BarChoice> {};

// The choice is checked before play is pressed, then the bars' active flags after it, over the
// whole array, so a second bar left on fails too. Among the cases, asking for A still gives C, and
// E wins when both E and F are on.
TEST_P(HudBarChoice, TheBarInPlayFollowsTheBarFlags) {
  StartLevel(1, GetParam().sceneValues);
  ASSERT_TRUE(hud()->currentProgressionBar);
  EXPECT_EQ(hud()->currentProgressionBar->progressionBarType, GetParam().expected);
  game.Call("Menu.PlayBtn");
  for (const auto& bar : hud()->ProgressionBarArray)
    EXPECT_EQ(bar->node()->activeSelf(), bar->progressionBarType == GetParam().expected);
}

// The scene authors C; A and B are cleared at start whatever the scene says.
INSTANTIATE_TEST_SUITE_P(
    Flags, HudBarChoice,
    ::testing::Values(
        BarChoice{"", Type::C}, BarChoice{R"({"GameManager": {"isV114_ProgressionBar_A": true}})", Type::C},
        BarChoice{R"({"GameManager": {"isV114_ProgressionBar_C": false, "isV114_ProgressionBar_E": true}})",
                  Type::E},
        BarChoice{R"({"GameManager": {"isV114_ProgressionBar_C": false, "isV114_ProgressionBar_F": true}})",
                  Type::F},
        BarChoice{R"({"GameManager": {"isV114_ProgressionBar_C": false, "isV114_ProgressionBar_E": true,
                                                   "isV114_ProgressionBar_F": true}})",
                  Type::E}));

// The row in play stands on its pill: drawn first, round every shown dot,
// circle and end image with a margin of 16 canvas units, whatever the design
// and the number of sub-levels.
TEST_F(Hud, TheBarsRowStandsOnAPillFittedRoundIt) {
  Play(3);
  // Screen pixels, which is why the margin of 16 canvas units is multiplied by the canvas's scale
  // factor before it is compared.
  auto rectOf = [](const sf::Node* n) { return n->GetComponent<sf::UIRect>()->ScreenRect(); };
  for (Type t : {Type::A, Type::B, Type::C, Type::E, Type::F}) {
    for (int n : {2, 5}) {
      SCOPED_TRACE("design " + std::to_string(static_cast<int>(t)) + ", " + std::to_string(n) +
                   " sub-levels");
      levels()->subLevelCount = n;
      // Only the bar under test is left on; the pill could not be active in the hierarchy under a
      // bar that is off.
      for (const auto& bar : hud()->ProgressionBarArray) bar->node()->SetActive(bar.get() == Bar(t));
      ProgressionBar* bar = Bar(t);
      bar->CreateDots();
      sf::Node* pill = bar->BackingObj.get();
      ASSERT_NE(pill, nullptr);
      EXPECT_TRUE(pill->activeInHierarchy());
      EXPECT_EQ(pill->GetSiblingIndex(), 0) << "the pill draws over the row";
      // The pill covers a strip of the screen and is only a backing, so it must not take pointer
      // hits.
      EXPECT_FALSE(pill->GetComponent<sf::Image>()->raycastTarget);
      std::vector<sf::Node*> parts;
      // Only the dots in use are measured: a parked one would stretch the expected box far off the
      // screen.
      for (int k = 0; k < n; ++k) parts.push_back(bar->DotsList[static_cast<size_t>(k)].get());
      // A and C show no circles in their rows. The others use n + 1 of them, hence k <= n: B with
      // 2 sub-levels gives 2 dots and 3 circles.
      for (int k = 0; t != Type::A && t != Type::C && k <= n; ++k)
        parts.push_back(bar->CirclesList[static_cast<size_t>(k)].get());
      // A's row ends in its two level images, so the pill has to reach round them too.
      if (t == Type::A)
        parts.insert(parts.end(), {bar->CurrentLevelImage->node(), bar->NextLevelImage->node()});
      const sf::Rect p = rectOf(pill);
      const float margin = 16 * hud()->ScreenObj->GetComponent<sf::Canvas>()->scaleFactor();
      float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
      for (const sf::Node* part : parts) {
        const sf::Rect r = rectOf(part);
        left = std::min(left, r.x), right = std::max(right, r.x + r.width);
        top = std::min(top, r.y), bottom = std::max(bottom, r.y + r.height);
      }
      EXPECT_NEAR(p.x, left - margin, 0.5f);
      EXPECT_NEAR(p.x + p.width, right + margin, 0.5f);
      EXPECT_NEAR(p.y, top - margin, 0.5f);
      EXPECT_NEAR(p.y + p.height, bottom + margin, 0.5f);
    }
  }
}

// ---- gems, labels ----------------------------------------------------------------

TEST_F(Hud, GemLabelShowsTheSavedBalanceAfterAChestPays) {
  Play(1);
  EXPECT_EQ(hud()->gemText->text, std::to_string(SavedKeys::Gem.Get()));
  ReachLastSubLevel();
  Gem* chest = Reward(levels()->subLevelCount - 1);
  ASSERT_TRUE(chest);
  const int before = SavedKeys::Gem.Get();
  // One hit left, so the single Hit below opens the chest.
  chest->hitCount = 1;
  chest->Hit();
  ASSERT_GE(StepUntil([&] { return SavedKeys::Gem.Get() != before; }, 4.0), 0);
  const std::string balance = std::to_string(SavedKeys::Gem.Get());
  // Get returns a string value in its quotes, so a balance of 25 is compared with "25", quotes
  // included.
  EXPECT_EQ(game.Get("HUD_Manager.gemText.text"), std::string(1, '"').append(balance).append(1, '"'));
  // Gems fly from the chest to the label and are gone once there.
  int flying = 0;
  for (const auto& g : hud()->FlyingGemPool) flying += g->activeSelf() ? 1 : 0;
  // One gem flies for each gem paid, counted as soon as the balance changes and before the first
  // can arrive.
  EXPECT_EQ(flying, SavedKeys::Gem.Get() - before);
  game.Wait(1.5);
  for (const auto& g : hud()->FlyingGemPool) EXPECT_FALSE(g->activeSelf());
}

TEST_F(Hud, NearMissLabelShowsPlusTenTimesTheLevelFadesAndIsReused) {
  Play(7);
  // Counted before the first label is asked for, so a child added by any of the eleven requests
  // below would show.
  const int children = hud()->ScreenObj->childCount();
  game.Call("HUD_Manager.GenerateNearMissObj", {"0", "0", "0", "70"});
  NearMissEffect* first = hud()->NearMissPool[0].get();
  EXPECT_TRUE(first->isShown);
  EXPECT_EQ(first->text->color.a, 1.0f);
  EXPECT_EQ(first->scoreText->text, "+70");
  EXPECT_EQ(first->text->text, LocalizationManager::Lookup("NEARMISS"));
  // The label was asked for at the origin and stands 80 above it.
  EXPECT_EQ(first->node()->localPosition(), (sf::Vector3{0, 80, 0}));
  game.Wait(1.2);
  EXPECT_LT(first->text->color.a, 1.0f);
  EXPECT_GT(first->text->node()->localPosition().y, first->textRestPos.y);
  // 1.2 + 0.35 = 1.55 s in all, just past the label's 1.5 s.
  game.Wait(0.35);
  EXPECT_FALSE(first->isShown) << "gone 1.5 s after it appeared";
  EXPECT_EQ(first->text->color.a, 0.0f);
  EXPECT_EQ(first->scoreText->color.a, 0.0f);
  // A stream of near misses builds nothing new.
  for (int i = 0; i < 10; ++i) hud()->GenerateNearMissObj(0, 0, 0, 70);
  EXPECT_EQ(hud()->ScreenObj->childCount(), children);
}

TEST_F(Hud, FeverLabelPulsesWhileOnAndLeavesNoTweenWhenOff) {
  Play(1);
  sf::Text* label = hud()->FeverText.get();
  hud()->ActivateFeverText(true);
  EXPECT_TRUE(label->node()->activeSelf());
  EXPECT_EQ(label->color, hud()->FeverTextStartColor);
  game.Wait(0.25);
  EXPECT_GT(label->node()->localScale().x, 1.0f);
  EXPECT_NE(label->color, hud()->FeverTextStartColor);
  hud()->ActivateFeverText(false);
  EXPECT_FALSE(label->node()->activeSelf());
  // Tweens are looked up by target, and the text and its node are two targets, so both are asked.
  // One left running would go on changing a hidden label.
  EXPECT_FALSE(sf::DOTween::IsTweening(label));
  EXPECT_FALSE(sf::DOTween::IsTweening(label->node()));
}

TEST_F(Hud, FireballBarSlidesInBySixtySixAndOutAgain) {
  Play(1);
  sf::Node* bar = hud()->FireBallBarObj.get();
  const sf::Vector3 rest = hud()->DefaultPosFireBallBtn;
  hud()->SetFireBallBarObj(true);
  EXPECT_TRUE(bar->activeSelf());
  game.Wait(0.31);
  EXPECT_EQ(bar->localPosition(), (rest + sf::Vector3{66, 0, 0}));
  // The bar must stay active while it slides out: it is still on after 0.15 s and off only at 0.32
  // s, once back at its rest place.
  hud()->SetFireBallBarObj(false);
  game.Wait(0.15);
  EXPECT_TRUE(bar->activeSelf());
  game.Wait(0.17);
  EXPECT_EQ(bar->localPosition(), rest);
  EXPECT_FALSE(bar->activeSelf());
}

TEST_F(Hud, AnOfferedFireballButtonSlidesInAndPulsesWithoutStoppingTheSlide) {
  Play(1);
  flow()->isV112_NoFever = false;
  flow()->isV17_FeverMode_Trigger = true;
  // The offer depends on this state, so the flags and the counter are set before ActivateFireBtn
  // is called.
  BallsManager::instance->barCounter = 1;
  BallsManager::instance->ActivateFireBtn(true, false);
  game.Wait(0.31);
  EXPECT_EQ(hud()->FireBallBarObj->localPosition(), (hud()->DefaultPosFireBallBtn + sf::Vector3{66, 0, 0}));
  sf::Node* button = BallsManager::instance->FireBallBtnImage->node();
  // The slide moves the bar and the pulse scales a different node, so neither has to end the
  // other's tween.
  EXPECT_NE(button, hud()->FireBallBarObj.get());
  EXPECT_GT(button->localScale().x, 1.0f) << "the button does not pulse";
}

// ---- skip level ------------------------------------------------------------------

TEST_F(Hud, SkipButtonShowsOnlyWithItsFlagAndAnAvailableVideo) {
  struct Case {
    bool flag, available, shown;
  };
  Play(1);
  for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    SCOPED_TRACE(std::string("flag ") + (c.flag ? "on" : "off") + ", video " +
                 (c.available ? "ready" : "none"));
    flow()->isV119_SkipLevelGamePlayBtn = c.flag;
    // Starting from the opposite state shows whether the call did anything. In the flag-off case
    // the button starts on and must still be on afterwards, although the case says shown is false.
    hud()->SkipLevelBtn->SetActive(!c.shown);  // from the other state
    game.services().sdk.SetRewardedAvailable(c.available);
    hud()->EnableSkipLevelButton(true);
    // With the flag off the HUD leaves the button as it is.
    EXPECT_EQ(hud()->SkipLevelBtn->activeSelf(), c.flag ? c.shown : !c.shown);
  }
}

TEST_F(Hud, AWatchedVideoSkipsTheLevelAndAFailedOneChangesNothing) {
  Play(1);
  game.services().sdk.SetRewardedAvailable(true);
  game.services().sdk.SetRewardedSuccess(false);
  // The failed video comes first: it must leave the level at 1 and the flow still accepting calls,
  // or the second click would not start from a clean state.
  hud()->SkipLevelBtnClick();
  game.Wait(0.5);
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 1);
  EXPECT_TRUE(flow()->canAcceptCall);

  game.services().sdk.SetRewardedSuccess(true);
  hud()->SkipLevelBtnClick();
  game.Wait(0.5);
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 2);
}

TEST_F(Hud, AVideoThatClosesAfterAFailKeepsTheSkipForTheNextAttempt) {
  Play(1);
  flow()->LevelFail();
  const int subLevel = levels()->currentPatternNo;
  // Calling the video's callback directly places its end exactly after the fail. The skip cannot
  // be carried out then, so it is held in pendingSkipReward until ContinueGame uses it and takes
  // the level from 1 to 2.
  hud()->RewardedVideoSuccessSkipLevel(true);
  EXPECT_EQ(levels()->currentPatternNo, subLevel) << "the sub-level index ran past the end";
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 1);
  EXPECT_TRUE(hud()->pendingSkipReward);
  flow()->ContinueGame();
  game.Wait(0.2);
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 2) << "the earned skip was lost";
  EXPECT_FALSE(hud()->pendingSkipReward);
}

// A video that closes once the level is won (in the second before the
// level-clear screen, or with it up) has nothing left to skip: the next
// level is played.
class HudLateSkip : public Hud, public ::testing::WithParamInterface<double> {};

TEST_P(HudLateSkip, AVideoThatClosesAfterTheLevelIsWonSkipsNothing) {
  Play(3);
  // From the last sub-level, SubLevelClear wins the whole level.
  levels()->currentPatternNo = levels()->subLevelCount - 1;
  flow()->SubLevelClear();
  game.Wait(GetParam());
  hud()->RewardedVideoSuccessSkipLevel(true);
  EXPECT_FALSE(hud()->pendingSkipReward);
  // Long enough for the win to be saved as level 4 in both cases, 1.8 s or 3 s after the clear.
  game.Wait(1.5);
  ASSERT_EQ(SavedKeys::CurrentLevel.Get(), 4);
  LevelClearScreen::instance->NextLevelBtn();
  game.Call("Menu.PlayBtn");
  // A skip wrongly kept would be spent once the next level is under way, so the check waits until
  // the cannon takes input; the level would then read 5.
  ASSERT_TRUE(StepUntil([] { return BallsManager::instance->HandlerName() == "GetInput"; }, 5.0) >= 0);
  game.Wait(0.2);
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 4) << "the next level was skipped unplayed";
  EXPECT_TRUE(flow()->canAcceptCall);
}

INSTANTIATE_TEST_SUITE_P(SecondsAfterTheClear, HudLateSkip, ::testing::Values(0.3, 1.5));

// ---- menu variant, hint, base labels ---------------------------------------------

TEST_F(Hud, MainMenuVariantSwapsTheBarForTheLevelPanelUntilPlay) {
  SavedKeys::CurrentLevel.Set(3);
  StartLevel(3, R"({"GameManager": {"isV114_MainMenuUI": true}})");
  game.Wait(0.2);
  sf::Node* panel = hud()->NewUILevelNumberText->node()->parent();
  // The world map under the menu names the level itself: no second label.
  ASSERT_TRUE(flow()->isV112_MapScreen_AsMainMenu);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_TRUE(MapScreen::instance->MapScreen_MainMenuObj->activeSelf());
  // Without the map under it the panel is the menu's level label.
  flow()->isV112_MapScreen_AsMainMenu = false;
  // The panel is set when the screen is enabled, so the changed flag needs this call to take
  // effect.
  hud()->EnableScreen(true);
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_EQ(hud()->NewUILevelNumberText->text, LocalizationManager::Lookup("LEVEL") + " 3");
  EXPECT_FALSE(hud()->currentProgressionBar->node()->activeSelf());
  EXPECT_FALSE(hud()->scoreText->node()->activeSelf());
  EXPECT_FALSE(hud()->DotParent->activeSelf());
  game.Call("Menu.PlayBtn");
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_TRUE(hud()->currentProgressionBar->node()->activeSelf());
  EXPECT_TRUE(hud()->currentProgressionBar->LevelText->node()->activeSelf());
  EXPECT_TRUE(hud()->scoreText->node()->activeSelf());
  EXPECT_TRUE(hud()->DotParent->activeSelf());
}

TEST_F(Hud, FirstLevelShowsTheHoldHintUntilTheFirstHold) {
  Play(1);
  ASSERT_TRUE(StepUntil([] { return BallsManager::instance->HandlerName() == "GetInput"; }, 4.0) >= 0);
  EXPECT_TRUE(hud()->HoldHintObj->activeSelf());
  game.Hold(3);
  EXPECT_FALSE(hud()->HoldHintObj->activeSelf());
  EXPECT_TRUE(hud()->hasHeldOnce);
  // The hint must stay away here because hasHeldOnce is remembered from the first attempt.
  hud()->EnableSkipLevelButton(true);  // the next attempt
  EXPECT_FALSE(hud()->HoldHintObj->activeSelf());
}

TEST_F(Hud, LaterLevelsShowNoHoldHint) {
  Play(2);
  game.Wait(3.0);
  // The same state in which level 1 shows its hint, so a missing hint is not just a check made too
  // early.
  EXPECT_EQ(BallsManager::instance->HandlerName(), "GetInput");
  EXPECT_FALSE(hud()->HoldHintObj->activeSelf());
}

TEST_F(Hud, OnlyTheCurrentBaseShowsItsCountAndNoneBehindTheContinueScreen) {
  Play(1);
  auto hitLabel = [](int i) {
    return BaseManager::instance->BaseArray[static_cast<size_t>(i)]->HitText->node();
  };
  const int n = levels()->subLevelCount;
  EXPECT_TRUE(hitLabel(0)->activeSelf());
  for (int i = 1; i < n; ++i)
    EXPECT_FALSE(hitLabel(i)->activeSelf()) << "base " << i << " shows a stray count";
  flow()->LevelFail();
  ASSERT_GE(StepUntil([] { return CountinueScreen::instance->IsShown(); }, 3.0), 0);
  // The labels follow the covering screen on a frame update, so a frame has to pass before they
  // are read.
  game.Step(1);
  EXPECT_FALSE(hitLabel(0)->activeSelf());
  flow()->ContinueGame();
  CountinueScreen::instance->EnablePopup(false);
  game.Step(2);
  EXPECT_TRUE(hitLabel(0)->activeSelf());
  // The last hit takes the count to 0: no "0" is left over the empty base.
  hud()->BallHit(hud()->hitCount);
  EXPECT_FALSE(hitLabel(0)->activeSelf());
  EXPECT_FALSE(hud()->hitCountText->node()->activeSelf());
  // The next base's tower brings its count back.
  levels()->currentPatternNo = 1;
  // Moving the index alone does not bring the label over; this call takes up the new sub-level's
  // count.
  hud()->SetHitCountValues();
  EXPECT_TRUE(hitLabel(1)->activeSelf());
  EXPECT_FALSE(hitLabel(0)->activeSelf());
}

// "BOSS LEVEL" stands over the last base of a world's last level only, and
// only while the cannon is on its way there with nothing covering the world.
TEST_F(Hud, TheBossLabelAnnouncesTheBossOnTheWayThereOnly) {
  // Lists each base whose label can really be seen, parents included, so one comparison proves
  // both that the last base shows it and that no other does.
  auto shown = [] {
    std::vector<int> on;
    const auto& array = BaseManager::instance->BaseArray;
    for (size_t i = 0; i < array.size(); ++i)
      if (array[i]->BossLevelText->node()->activeInHierarchy()) on.push_back(static_cast<int>(i));
    return on;
  };
  StartLevel(7);
  ASSERT_TRUE(flow()->isThemesLastLevel);
  const int last = levels()->subLevelCount - 1;
  // The cannon must start at another base, or there would be no way to the boss to announce.
  ASSERT_GT(last, 0);
  game.Wait(0.2);
  EXPECT_EQ(shown(), std::vector<int>{}) << "over the menu";
  game.Call("Menu.PlayBtn");
  game.Step(2);
  EXPECT_EQ(shown(), std::vector<int>{last});
  flow()->LevelFail();
  ASSERT_GE(StepUntil([] { return CountinueScreen::instance->IsShown(); }, 3.0), 0);
  game.Step(1);
  EXPECT_EQ(shown(), std::vector<int>{}) << "behind the continue screen";
  flow()->ContinueGame();
  CountinueScreen::instance->EnablePopup(false);
  game.Step(2);
  EXPECT_EQ(shown(), std::vector<int>{last});
  levels()->currentPatternNo = last;  // the cannon at the boss
  hud()->SetHitCountValues();
  EXPECT_EQ(shown(), std::vector<int>{});
  // Not a world's last level: no label on any base, whatever the cover.
  flow()->isThemesLastLevel = false;
  levels()->currentPatternNo = 0;
  // The bases are set up again after the flag changes, so that their labels are worked out from
  // the new value.
  BaseManager::instance->SetAllBase();
  hud()->SetHitCountValues();
  EXPECT_EQ(shown(), std::vector<int>{});
}

TEST_F(Hud, StepsBackBehindTheLevelEndScreensAndReturnsAfter) {
  Play(1);
  // The HUD is hidden through its group's alpha, so its objects keep their own active flags and
  // come back as they were.
  auto* group = hud()->ScreenObj->GetComponent<sf::CanvasGroup>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->alpha, 1.0f);
  flow()->LevelFail();
  ASSERT_GE(StepUntil([] { return CountinueScreen::instance->IsShown(); }, 3.0), 0);
  game.Step(1);
  EXPECT_EQ(group->alpha, 0.0f) << "score and gems show through the continue screen";
  // Being transparent is not enough: the hidden buttons must not take touches meant for the screen
  // in front.
  EXPECT_FALSE(group->blocksRaycasts);
  CountinueScreen::instance->EnablePopup(false);
  game.Step(1);
  EXPECT_EQ(group->alpha, 1.0f);
  EXPECT_TRUE(group->blocksRaycasts);
  LevelClearScreen::instance->EnableObj(true);
  game.Step(1);
  EXPECT_EQ(group->alpha, 0.0f) << "score and gems show through the level-clear screen";
  LevelClearScreen::instance->EnableObj(false);
  game.Step(1);
  EXPECT_EQ(group->alpha, 1.0f);
}

}  // namespace
