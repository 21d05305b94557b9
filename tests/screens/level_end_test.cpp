// The level-end screens in the real scene: the level-clear screen after the
// last base, the continue screen after a fail, their buttons tapped through
// the UI as a finger would, the best score in 64 bits, the countdown and the
// three ways off the continue screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/inspect.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/store/prefs.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_rect.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "presentation/hud_manager.h"
#include "screens/cannon_selection_screen.h"
#include "screens/countinue_screen.h"
#include "screens/level_clear_screen.h"
#include "screens/menu.h"
#include "services/custom_idn.h"
#include "services/prefs_keys.h"
#include "shooting/balls_manager.h"
#include "tests/support/test_game.h"
#include "tower/stack_manager.h"

namespace {

using sf::Node;
using sf::Vector3;

// The tests run against a whole TestGame: a saved level is loaded, PlayBtn is tapped, and a win or
// fail is then forced by calling a GameManager method by name. Time moves only through Wait, Step
// and the taps, so delays can be checked from both sides. Outcomes are read from the screens'
// nodes and texts, from the saved keys, and from the event lines the game logs. A call to
// game.Events() whose result is dropped clears earlier lines, so the next check sees just what the
// following action caused.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  // Whole lines are compared, so an expected event has to be spelled out in full, with its
  // arguments; a prefix does not match.
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
// Used instead of Contains where a repeat would be an error, such as a second interstitial or a
// second continue.
long Count(const std::vector<std::string>& lines, const std::string& line) {
  return std::count(lines.begin(), lines.end(), line);
}

// The first node of that name, active or not.
Node* FindNode(const std::string& name) {
  // A depth-first walk with its own stack. Roots and children are pushed in order and popped from
  // the back, so when two nodes share a name, the one under the last root or last sibling is found
  // first.
  std::vector<Node*> stack;
  for (const auto& r : sf::Engine::Get().roots()) stack.push_back(r.get());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->name() == name) return n;
    for (const auto& c : n->children()) stack.push_back(c.get());
  }
  return nullptr;
}

// The checks are non-fatal, so one failure reports every axis that is off. The tolerance absorbs
// the rounding a finished tween or layout leaves behind.
void ExpectNear(Vector3 actual, Vector3 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

// gtest builds a new fixture object for each test, so each one gets its own game member and cannot
// inherit nodes from the test before.
class LevelEndTest : public ::testing::Test {
 protected:
  // These accessors look the instance up at each call and dereference it without a check, so the
  // game must have been started first.
  LevelClearScreen& clear() { return *LevelClearScreen::instance; }
  CountinueScreen& countinue() { return *CountinueScreen::instance; }
  GameManager& flow() { return *GameManager::instance; }

  void StartAtLevel(int level) {
    // The level is saved before the start, because the game comes up on the saved level. Tests
    // that need lives save them before calling this for the same reason.
    SavedKeys::CurrentLevel.Set(level);
    game.StartAndInitiate();
    Tap("PlayBtn");  // in play, as a player would be when a level ends
    game.Events();
  }

  // A finger down and up on the centre of the named button, which must be on screen.
  void Tap(const std::string& name) {
    Node* n = FindNode(name);
    // A failed ASSERT returns from Tap only, and the test body carries on. The null check has to
    // come first, as the lines below use n.
    ASSERT_NE(n, nullptr) << name;
    ASSERT_TRUE(n->activeInHierarchy()) << name << " is not shown";
    // The named node must carry the Button itself; finding a label or container of that name is
    // not enough.
    ASSERT_NE(n->GetComponent<sf::Button>(), nullptr) << name;
    // Only a screen position is handed on, not the button, so the press has to find its target
    // through the UI. Tests that call Click() directly skip that path.
    game.Hold(1, n->GetComponent<sf::UIRect>()->ScreenCenter());
  }

  // The last base won: the level-clear screen comes up 1 s later.
  void ClearLevel() {
    // The pattern number counts from 0, so with 3 sub-levels the last is 2. Without this line
    // SubLevelClear would not be reached on the last base, and the level would not count as won.
    LevelManager::instance->currentPatternNo = LevelManager::instance->subLevelCount - 1;
    game.Call("GameManager.SubLevelClear");
    // Slightly more than the 1 s delay, so the screen is up whatever the rounding of the frame
    // times.
    game.Wait(1.01);
  }

  // A ball on an obstacle: the continue screen comes up 2 s later.
  void FailAndWaitForTheScreen() {
    game.Call("GameManager.LevelFail");
    game.Wait(2.0);
    ASSERT_TRUE(countinue().IsShown());
    // Drops the events of the fail itself, so that a test's next Events() holds only what the
    // player did on the screen.
    game.Events();
  }

  std::string Text(const sf::Ref<sf::Text>& t) { return t ? t->text : "<none>"; }

  TestGame game;
};

// ---- level-clear screen -------------------------------------------------------

TEST_F(LevelEndTest, ClearScreenShowsTheLevelJustWonAndTheScores) {
  StartAtLevel(4);
  flow().score = 1290;
  LevelManager::instance->currentPatternNo = LevelManager::instance->subLevelCount - 1;
  game.Call("GameManager.SubLevelClear");
  // 0.99 s and then 0.02 s more bracket the 1 s delay: still hidden before it, shown just after
  // it.
  game.Wait(0.99);
  EXPECT_FALSE(clear().IsShown());
  game.Wait(0.02);
  ASSERT_TRUE(clear().IsShown());
  // The saved level has already moved on to 5 while the caption below still names level 4, the one
  // just won. Reading the saved key for the caption without allowing for that would show the wrong
  // number.
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 5);
  EXPECT_EQ(Text(clear().LevelClearText), "LEVEL 4\nCLEARED!");
  EXPECT_EQ(Text(clear().scoreText), "1290");
  // No best score was stored here, so the score of this run becomes the best at once.
  EXPECT_EQ(Text(clear().BestScoreText), "BEST : 1290");
  EXPECT_TRUE(clear().RateBtn->activeSelf());
  EXPECT_FALSE(clear().LeaderboardBtn->activeSelf());
  EXPECT_FALSE(countinue().IsShown());
}

TEST_F(LevelEndTest, NextButtonBuildsTheNextLevelAndRequestsAnInterstitial) {
  StartAtLevel(1);
  flow().score = 300;
  ClearLevel();
  ASSERT_TRUE(clear().IsShown());
  game.Events();
  Tap("NextLevelBtn");
  const std::vector<std::string> events = game.Events();
  // Exactly one request: the level's end and the button must not both ask for an ad.
  EXPECT_EQ(Count(events, "sdk ShowInterstitial"), 1);
  EXPECT_FALSE(clear().IsShown());
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 2) << "the button does not raise the level again";
  EXPECT_EQ(game.Get("GameManager.canAcceptCall"), "true") << "level 2 is built and armed";
  EXPECT_EQ(game.Get("LevelManager.currentPatternNo"), "0");
  EXPECT_EQ(game.Get("GameManager.isLevelCleared"), "false") << "consumed by InitiateGame";
  EXPECT_EQ(flow().score, 300) << "the score carries into the next level";
  EXPECT_GT(StackManager::instance->stackList.size(), 0u);
  // The first level won opens the cannon selection; its back button brings the menu.
  EXPECT_TRUE(CannonSelectionScreen::instance->IsShown());
  game.Step();
  // The map plays the clear animation first; the menu follows the camera's glide.
  EXPECT_FALSE(Menu::instance->IsShown());
  EXPECT_EQ(game.Get("MapScreen.animating"), "true");
  // Long enough for the clear animation and the camera's glide to finish; the check before it
  // shows that the menu does not come up early.
  game.Wait(3.6);
  EXPECT_TRUE(Menu::instance->IsShown());
  EXPECT_TRUE(Contains(game.Events(), "progression Start Level_2"));
  CannonSelectionScreen::instance->BackBtn();
  EXPECT_TRUE(Menu::instance->IsShown());
}

TEST_F(LevelEndTest, MainMenuButtonRebuildsAtTheRaisedLevelWithoutTheClearAnimation) {
  StartAtLevel(1);
  ClearLevel();
  game.Events();
  Tap("MainMenuBtn");
  EXPECT_FALSE(clear().IsShown());
  // Checked with no Wait after the tap, unlike the next button, where the menu has to wait for the
  // map's animation.
  EXPECT_TRUE(Menu::instance->IsShown());
  EXPECT_TRUE(Contains(game.Events(), "sdk ShowInterstitial"));
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 2);
  EXPECT_EQ(game.Get("GameManager.canAcceptCall"), "true");
}

TEST_F(LevelEndTest, RateButtonOpensTheStoreLink) {
  StartAtLevel(1);
  game.services().urls.AllowUrl(Custom_IDN::GooglePlay_Store_Link);
  ClearLevel();
  game.Events();
  Tap("RateBtn");
  EXPECT_TRUE(Contains(game.Events(), "url open " + Custom_IDN::GooglePlay_Store_Link));
  EXPECT_TRUE(clear().IsShown()) << "the screen stays for the next button";
}

TEST_F(LevelEndTest, FullScreenAdsVariantRequestsNoInterstitialFromTheScreens) {
  StartAtLevel(1);
  // One game serves all three rounds. Each button leaves a freshly built level that accepts calls,
  // so the next win or fail can be forced without tapping PlayBtn again.
  for (const char* button : {"NextLevelBtn", "MainMenuBtn", "CloseBtn"}) {
    SCOPED_TRACE(button);
    // Set anew in each round and before the level ends, so the check does not depend on the flag
    // outliving a rebuild.
    flow().isV17_FSAds = true;
    if (std::string(button) == "CloseBtn")
      FailAndWaitForTheScreen();
    else
      ClearLevel();
    // ClearLevel does not empty the log itself, so this is what limits the check to the button's
    // own events.
    game.Events();
    Tap(button);
    EXPECT_FALSE(Contains(game.Events(), "sdk ShowInterstitial"));
  }
}

// The number is matched as plain text from left to right, not as a whole word. Inserted digits
// must be skipped over: with level 110, a rescan would find "10" inside "110", make it "1110", and
// never come to an end.
TEST(LevelClearLine, EveryTenIsTheLevelNumber) {
  struct Case {
    const char* levelTemplate;
    int level;
    const char* line;
  } cases[] = {
      {"LEVEL 10\nCLEARED!", 7, "LEVEL 7\nCLEARED!"},
      {"NIVEL 10 - 10", 12, "NIVEL 12 - 12"},  // twice
      {"WELL DONE", 3, "WELL DONE"},           // no number at all
      {"1010", 5, "55"},
      {"100", 9, "90"},              // "10" then "0"
      {"LEVEL 10", 10, "LEVEL 10"},  // the inserted digits are not rescanned
      {"LEVEL 10", 110, "LEVEL 110"},
      {"[missing text]", 4, "[missing text]"},  // a missing key's text shows unchanged
  };
  for (const Case& c : cases)
    EXPECT_EQ(LevelEnd::ReplaceLevelNumber(c.levelTemplate, c.level), c.line) << c.levelTemplate;
}

// ---- best score ---------------------------------------------------------------

TEST_F(LevelEndTest, BestScoreIsComparedAndStoredIn64Bits) {
  StartAtLevel(1);
  // Counts are held as text on both sides, so the exact stored digits are compared. The rows sit
  // on the edges of narrower types: 2147483647 is the largest 32-bit int, and 4294967296 cut to 32
  // bits would be 0, letting a score of 5 beat it.
  struct Case {
    const char* stored;  // nullptr: no key
    int64_t score;
    const char* storedAfter;
    const char* shown;
  } cases[] = {
      {nullptr, 0, "0", "BEST : 0"},
      {"2147483647", 2147483648LL, "2147483648", "BEST : 2147483648"},
      {"4294967296", 5, "4294967296", "BEST : 4294967296"},  // 2^32 is not 0
      {"9000000000", 8999999999LL, "9000000000", "BEST : 9000000000"},
      {"9000000000", 9000000001LL, "9000000001", "BEST : 9000000001"},
      {"0300", 300, "300", "BEST : 300"},   // equal counts: rewritten with the score's text
      {"0300", 299, "0300", "BEST : 300"},  // lower: the stored best stays
      {"9223372036854775807", 9223372036854775807LL, "9223372036854775807", "BEST : 9223372036854775807"},
      {"lots", 12, "12", "BEST : 12"},  // not a number: counts as 0, with an error
  };
  // Both screens work out the best score when they open, so the same rows run through each of them
  // and must give the same result.
  for (int screen = 0; screen < 2; ++screen) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(screen == 0 ? "level-clear" : "continue") + " stored " +
                   (c.stored ? c.stored : "none") + " score " + std::to_string(c.score));
      // Each row sets up the key from nothing; without the delete, the value the previous row
      // stored would stand in for "no key".
      if (c.stored)
        sf::PlayerPrefs::SetString("BestScore", c.stored);
      else
        sf::PlayerPrefs::DeleteKey("BestScore");
      flow().score = c.score;
      // Clears the log lines so far, so an error found below belongs to this row.
      game.LogLines();
      if (screen == 0) {
        // Opened directly, with no level played, since the texts are filled in on opening. It is
        // closed again below so that the next row opens it afresh.
        clear().EnableObj(true);
        EXPECT_EQ(Text(clear().scoreText), std::to_string(c.score));
        EXPECT_EQ(Text(clear().BestScoreText), c.shown);
        clear().EnableObj(false);
      } else {
        countinue().EnablePopup(true);
        EXPECT_EQ(Text(countinue().scoreText), std::to_string(c.score));
        EXPECT_EQ(Text(countinue().BestScoreText), c.shown);
        countinue().EnablePopup(false);
      }
      // The fallback "absent" tells a key that was never written from a stored value; the first
      // row expects even a score of 0 to be written.
      EXPECT_EQ(sf::PlayerPrefs::GetString("BestScore", "absent"), c.storedAfter);
      const std::vector<std::string> log = game.LogLines();
      // The error is recognised by the quoted key name in a log line, and must appear for the
      // unreadable value alone.
      const bool named = std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.find("\"BestScore\"") != std::string::npos;
      });
      // stored may be null, and building a std::string from a null pointer is undefined, hence the
      // empty string in its place.
      EXPECT_EQ(named, std::string(c.stored ? c.stored : "") == "lots");
    }
  }
}

TEST_F(LevelEndTest, BestScoreAboveTheIntRangeSurvivesARealClear) {
  StartAtLevel(1);
  sf::PlayerPrefs::SetString("BestScore", "3000000000");
  // One below the stored best, and both above 2147483647, so a comparison in 32 bits would not
  // give a dependable answer.
  flow().score = 2999999999LL;
  ClearLevel();
  EXPECT_EQ(Text(clear().BestScoreText), "BEST : 3000000000");
  EXPECT_EQ(SavedKeys::BestScore.Get(), "3000000000");
  // Builds the next level, which the second win needs. The score is then set above the best, so
  // this time the key must be replaced.
  Tap("NextLevelBtn");
  flow().score = 3000000005LL;
  ClearLevel();
  EXPECT_EQ(Text(clear().scoreText), "3000000005");
  EXPECT_EQ(SavedKeys::BestScore.Get(), "3000000005");
}

// ---- continue screen: the countdown ---------------------------------------------

TEST_F(LevelEndTest, CountdownWithLivesLeavesOnlyTheLivesOption) {
  SavedKeys::Lives.Set(2);
  StartAtLevel(1);
  FailAndWaitForTheScreen();
  EXPECT_EQ(Text(countinue().HeartText), "2");
  EXPECT_EQ(Text(countinue().UseText), "USE?");
  EXPECT_TRUE(countinue().UseLivesObj->activeSelf());
  // With both options on offer they stand side by side, 62 units either side of the centre.
  ExpectNear(countinue().VideoAdObj->localPosition(), {-62, -10, 0}, "video option");
  ExpectNear(countinue().LivesObj->localPosition(), {62, -10, 0}, "lives option");

  // Just short of the end. A ring that empties evenly over 4 s would stand at 0.1 / 4 = 0.025
  // here, inside the bounds below.
  game.Wait(3.9);
  EXPECT_GT(countinue().CircleFill->fillAmount(), 0.0f);
  EXPECT_LT(countinue().CircleFill->fillAmount(), 0.05f);
  ExpectNear(countinue().VideoAdObj->localScale(), {1, 1, 1}, "video before the end");

  game.Wait(0.4);  // the end of the countdown and the 0.25 s swap
  EXPECT_FLOAT_EQ(countinue().CircleFill->fillAmount(), 0.0f);
  ExpectNear(countinue().VideoAdObj->localScale(), {0, 0, 0}, "video gone");
  ExpectNear(countinue().LivesObj->localPosition(), {0, -10, 0}, "lives centred");
  ExpectNear(countinue().LivesObj->localScale(), {1.3f, 1.3f, 1}, "lives enlarged");
  EXPECT_TRUE(countinue().IsShown()) << "the player still chooses";
  // The attempt stays on hold until the player picks an option; the countdown running out neither
  // resumes nor restarts it.
  EXPECT_EQ(game.Get("GameManager.canAcceptCall"), "false");
  EXPECT_EQ(SavedKeys::Lives.Get(), 2) << "the end of the countdown spends nothing";
}

TEST_F(LevelEndTest, CountdownWithoutLivesChangesNothingAtItsEnd) {
  StartAtLevel(1);
  FailAndWaitForTheScreen();
  EXPECT_FALSE(countinue().LivesObj->activeSelf());
  EXPECT_FALSE(countinue().UseLivesObj->activeSelf());
  // With no lives the video option takes the centre and the larger size from the start, so there
  // is nothing left to swap when the ring runs out.
  ExpectNear(countinue().VideoAdObj->localPosition(), {0, -10, 0}, "video centred");
  ExpectNear(countinue().VideoAdObj->localScale(), {1.3f, 1.3f, 1}, "video enlarged");
  game.Wait(4.5);
  EXPECT_FLOAT_EQ(countinue().CircleFill->fillAmount(), 0.0f);
  EXPECT_TRUE(countinue().IsShown());
  ExpectNear(countinue().VideoAdObj->localScale(), {1.3f, 1.3f, 1}, "video still offered");
  EXPECT_TRUE(FindNode("CountinueBtn")->activeInHierarchy());
}

TEST_F(LevelEndTest, NoVideoToShowEndsTheCountdownAtOnce) {
  SavedKeys::Lives.Set(1);
  StartAtLevel(1);
  // Must be set before the fail, so that the screen already finds no video when it opens.
  game.services().sdk.SetRewardedAvailable(false);
  FailAndWaitForTheScreen();
  // Enough for the 0.25 s swap but far less than a full countdown, which shows that the swap did
  // not wait for the ring.
  game.Wait(0.3);
  EXPECT_FLOAT_EQ(countinue().CircleFill->fillAmount(), 1.0f) << "the ring stops full";
  ExpectNear(countinue().VideoAdObj->localScale(), {0, 0, 0}, "video gone");
  ExpectNear(countinue().LivesObj->localPosition(), {0, -10, 0}, "lives centred");
}

// With neither a life nor a video the player's one way on is to give up: the
// give-up button pulses from the moment that is so, and only then.
TEST(ContinueScreen, GiveUpPulsesWhenItIsTheOnlyWayOn) {
  struct Case {
    int lives;
    bool video;
    bool pulses;
  };
  // The three rows show that both conditions are needed: a video alone or a life alone keeps the
  // button still.
  for (const Case c : {Case{0, false, true}, Case{0, true, false}, Case{1, false, false}}) {
    SCOPED_TRACE(std::to_string(c.lives) + " lives, video " + (c.video ? "available" : "unavailable"));
    // Each row needs its own game, which is why this test does without the fixture and its single
    // game member.
    TestGame fresh;
    SavedKeys::Lives.Set(c.lives);
    SavedKeys::CurrentLevel.Set(1);
    fresh.StartAndInitiate();
    fresh.services().sdk.SetRewardedAvailable(c.video);
    fresh.Call("GameManager.LevelFail");
    fresh.Wait(2.0);
    ASSERT_TRUE(CountinueScreen::instance->IsShown());
    Node* close = CountinueScreen::instance->CloseBtnObj.get();
    ASSERT_NE(close, nullptr);
    // Starting values outside the expected range, so the first sample replaces both.
    float lowest = 10, highest = 0;
    // 120 steps of 0.05 s make 6 s, so a pulse that only began when the countdown ended would be
    // caught as well.
    for (int i = 0; i < 120; ++i) {  // the countdown and a little after
      fresh.Wait(0.05);
      lowest = std::min(lowest, close->localScale().x);
      highest = std::max(highest, close->localScale().x);
    }
    // Both bounds are needed: a high value alone could be a button enlarged once, while a low one
    // as well shows that it swings.
    if (c.pulses) {
      EXPECT_GT(highest, 1.1f);
      EXPECT_LT(lowest, 1.02f);
    } else {
      EXPECT_FLOAT_EQ(highest, 1.0f);
    }
    EXPECT_TRUE(close->activeInHierarchy());
    CountinueScreen::instance->EnablePopup(false);
    // Taken right at the close and compared with a reading 0.3 s later: the first shows the size
    // is reset at once, the second that no tween goes on changing it.
    const Vector3 after = close->localScale();
    fresh.Wait(0.3);
    ExpectNear(close->localScale(), {1, 1, 1}, "the pulse stops with the screen");
    ExpectNear(after, {1, 1, 1}, "and the button is back to its size");
  }
}

TEST_F(LevelEndTest, HeartsPulseWhileOpenAndStopWhenClosed) {
  StartAtLevel(1);
  FailAndWaitForTheScreen();
  // Fatal, because the next line indexes the list.
  ASSERT_EQ(countinue().HeartIcon.size(), 2u);
  Node* heart = countinue().HeartIcon[0]->node();
  // One beat is 0.45 s of growing and 0.45 s of shrinking, so the two waits land on its largest
  // and its normal size.
  game.Wait(0.45);
  EXPECT_GT(heart->localScale().x, 1.12f) << "grown (the in-expo ease is steep at its end)";
  game.Wait(0.45);
  EXPECT_NEAR(heart->localScale().x, 1.0f, 0.01f);
  // Moves into the next beat, so the close happens while a tween is running. The heart keeps
  // whatever size it had, unlike the give-up button, which goes back to 1.
  game.Wait(0.2);
  countinue().EnablePopup(false);
  const Vector3 frozen = heart->localScale();
  game.Wait(0.3);
  ExpectNear(heart->localScale(), frozen, "no tween left on the heart");
}

// ---- continue screen: the ways off it -----------------------------------------------

struct VideoCase {
  // The first two are what the SDK is told to report; the third is the expected outcome, whether
  // the attempt goes on.
  bool available, success, continues;
};

class VideoContinue : public LevelEndTest, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(VideoContinue, OnlyAWatchedVideoContinuesTheAttempt) {
  const VideoCase c = GetParam();
  StartAtLevel(3);
  game.services().sdk.SetRewardedAvailable(c.available);
  game.services().sdk.SetRewardedSuccess(c.success);
  flow().score = 840;
  flow().multiplier = 4;
  // Read before the fail, to prove afterwards that the tower was kept and not rebuilt.
  const std::string hits = game.Get("HUD_Manager.hitCount");
  FailAndWaitForTheScreen();
  // Pressed even in the row where no video is available; the SDK still answers there, with a fail,
  // and the game must treat it as one.
  Tap("CountinueBtn");
  game.Step();  // the SDK answers on the next frame
  const std::vector<std::string> events = game.Events();
  EXPECT_FALSE(countinue().IsShown());
  // True on both paths: either the attempt resumes or a rebuilt level is ready.
  EXPECT_EQ(game.Get("GameManager.canAcceptCall"), "true");
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 3);
  EXPECT_EQ(Count(events, "sdk RewardedVideoResult " + std::string(c.success ? "success" : "fail")), 1);
  if (c.continues) {
    EXPECT_EQ(Count(events, "sdk TrackCustomEvent CountinueBtnPress"), 1);
    EXPECT_EQ(SavedKeys::ReviveCounter.Get(), 1);
    EXPECT_EQ(flow().score, 840);
    EXPECT_EQ(flow().multiplier, 4);
    EXPECT_EQ(game.Get("HUD_Manager.hitCount"), hits) << "the same tower goes on";
    EXPECT_FALSE(Menu::instance->IsShown());
    EXPECT_FALSE(Contains(events, "sdk ShowInterstitial"));
  } else {
    // Not watched: the same as giving up.
    EXPECT_FALSE(Contains(events, "sdk TrackCustomEvent CountinueBtnPress"));
    EXPECT_EQ(SavedKeys::ReviveCounter.Get(), 0);
    EXPECT_EQ(flow().score, 0);
    EXPECT_EQ(flow().multiplier, 1);
    EXPECT_TRUE(Menu::instance->IsShown());
    EXPECT_TRUE(Contains(events, "sdk ShowInterstitial"));
  }
}

// The fourth combination, a video watched though none was available, cannot arise and is left out.
INSTANTIATE_TEST_SUITE_P(Rewarded, VideoContinue,
                         ::testing::Values(VideoCase{true, true, true}, VideoCase{true, false, false},
                                           VideoCase{false, false, false}),
                         [](const ::testing::TestParamInfo<VideoCase>& i) {
                           // gtest wants unique names made of letters, digits and underscores, so
                           // the flags are spelled out, as in AvailableNotWatched.
                           return std::string(i.param.available ? "Available" : "Unavailable") +
                                  (i.param.success ? "Watched" : "NotWatched");
                         });

TEST_F(LevelEndTest, ASecondVideoPressBeforeTheResultContinuesOnce) {
  StartAtLevel(1);
  FailAndWaitForTheScreen();
  auto* button = FindNode("CountinueBtn")->GetComponent<sf::Button>();
  // Both clicks come with no Step between them, so the second arrives while the first request is
  // still unanswered.
  button->Click();
  button->Click();
  // The answer takes one frame; the extra ones leave time for a second continue to show itself.
  game.Step(3);
  const std::vector<std::string> events = game.Events();
  EXPECT_EQ(Count(events, "sdk ShowRewardedVideo"), 1);
  EXPECT_EQ(Count(events, "sdk TrackCustomEvent CountinueBtnPress"), 1);
  EXPECT_EQ(SavedKeys::ReviveCounter.Get(), 1);
}

TEST_F(LevelEndTest, LifeContinueSpendsOneLifeAndResumesATenthOfASecondLater) {
  SavedKeys::Lives.Set(2);
  StartAtLevel(1);
  const std::string hits = game.Get("HUD_Manager.hitCount");
  FailAndWaitForTheScreen();
  auto* button = FindNode("CountinueLivesBtn")->GetComponent<sf::Button>();
  ASSERT_TRUE(button->Click());
  button->Click();  // a second press while the first is on its way spends nothing
  // The life is taken at the press, not when play resumes, and the caption follows it at once.
  EXPECT_EQ(SavedKeys::Lives.Get(), 1);
  EXPECT_EQ(Text(countinue().HeartText), "1");
  // 0.09 s and then 0.02 s more bracket the tenth of a second between the press and the resumed
  // attempt.
  game.Wait(0.09);
  EXPECT_TRUE(countinue().IsShown());
  EXPECT_EQ(game.Get("GameManager.canAcceptCall"), "false");
  game.Wait(0.02);
  EXPECT_FALSE(countinue().IsShown());
  EXPECT_EQ(game.Get("GameManager.canAcceptCall"), "true");
  EXPECT_EQ(Count(game.Events(), "sdk TrackCustomEvent CountinueBtnPress"), 1);
  EXPECT_EQ(SavedKeys::Lives.Get(), 1);
  EXPECT_EQ(SavedKeys::ReviveCounter.Get(), 1);
  EXPECT_EQ(game.Get("HUD_Manager.hitCount"), hits);
  EXPECT_GT(BallsManager::instance->BallsList.size(), 0u) << "fresh balls for the hits left";

  // The next fail offers the one life left, tapped this time.
  FailAndWaitForTheScreen();
  EXPECT_EQ(Text(countinue().HeartText), "1");
  Tap("CountinueLivesBtn");
  game.Wait(0.1);
  EXPECT_FALSE(countinue().IsShown());
  EXPECT_EQ(SavedKeys::Lives.Get(), 0);
  FailAndWaitForTheScreen();
  EXPECT_FALSE(FindNode("CountinueLivesBtn")->activeInHierarchy()) << "no lives, no lives option";
}

// What the level composer and the builders made of a level.
struct LevelBuild {
  // Kept as text dumps, so two builds can be compared without holding on to nodes that a rebuild
  // may replace.
  std::string hits, rewards, patterns, subLevels, rings, tower;
  bool operator==(const LevelBuild&) const = default;
};

// A node dump without the lines of the top `levels` levels: the ring holders
// and the tower itself still move in from where they were built.
std::string BelowTop(const std::string& dump, int levels) {
  std::string out;
  size_t start = 0;
  while (start < dump.size()) {
    size_t end = dump.find('\n', start);
    // The last line may lack a newline; it then ends at the end of the text, and start moves past
    // it, which stops the loop.
    if (end == std::string::npos) end = dump.size();
    const std::string line = dump.substr(start, end - start);
    // A level is two spaces of indentation, so levels = 2 keeps lines indented by 4 or more. A
    // blank line has no first character, gives npos, and is therefore kept.
    if (line.find_first_not_of(' ') >= static_cast<size_t>(2 * levels)) out += line + "\n";
    start = end + 1;
  }
  return out;
}

LevelBuild TakeBuild(TestGame& game) {
  LevelBuild b;
  b.hits = game.Get("LevelManager.HitValuesArray");
  b.rewards = game.Get("LevelManager.RewardHitValuesArray");
  b.patterns = game.Get("LevelManager.SelectedPatterns");
  b.subLevels = game.Get("LevelManager.subLevelCount");
  std::string error;
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_TRUE(slabfall::DumpTree("node:RingsManager", -1, &b.rings, &error)) << error;
  EXPECT_TRUE(slabfall::DumpTree("node:StackManager", 1, &b.tower, &error)) << error;
  b.rings = BelowTop(b.rings, 2);
  b.tower = BelowTop(b.tower, 1);
  return b;
}

TEST_F(LevelEndTest, GiveUpRebuildsTheSameLevelFromAScoreOfZero) {
  StartAtLevel(9);
  // Taken before time passes, as the reference for the rebuilt level.
  const LevelBuild first = TakeBuild(game);
  game.Wait(1.5);  // the rings turn and the tower rises meanwhile
  flow().score = 5000;
  flow().multiplier = 3;
  FailAndWaitForTheScreen();
  Tap("CloseBtn");
  const std::vector<std::string> events = game.Events();
  EXPECT_FALSE(countinue().IsShown());
  EXPECT_EQ(flow().score, 0);
  EXPECT_EQ(flow().multiplier, 1);
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 9);
  EXPECT_TRUE(Menu::instance->IsShown());
  EXPECT_TRUE(Contains(events, "sdk ShowInterstitial"));
  EXPECT_FALSE(Contains(events, "sdk TrackCustomEvent CountinueBtnPress"));
  EXPECT_EQ(game.Get("GameManager.canAcceptCall"), "true");
  // Taken without a Wait after the tap, so the new rings have not had time to turn away from their
  // built positions.
  const LevelBuild again = TakeBuild(game);
  // Compared part by part, so a failure tells which stage of the build came out differently.
  EXPECT_EQ(again.hits, first.hits);
  EXPECT_EQ(again.rewards, first.rewards);
  EXPECT_EQ(again.patterns, first.patterns);
  EXPECT_EQ(again.subLevels, first.subLevels);
  EXPECT_EQ(again.rings, first.rings);
  EXPECT_EQ(again.tower, first.tower);
}

TEST_F(LevelEndTest, AVideoResultAfterGivingUpIsIgnored) {
  StartAtLevel(1);
  FailAndWaitForTheScreen();
  FindNode("CountinueBtn")->GetComponent<sf::Button>()->Click();
  FindNode("CloseBtn")->GetComponent<sf::Button>()->Click();  // before the SDK answers
  // The SDK's answer to the first click arrives within these frames, when the screen has already
  // been given up; it must neither log a continue nor raise the revive counter.
  game.Step(2);
  EXPECT_FALSE(Contains(game.Events(), "sdk TrackCustomEvent CountinueBtnPress"));
  EXPECT_EQ(SavedKeys::ReviveCounter.Get(), 0);
}

}  // namespace
