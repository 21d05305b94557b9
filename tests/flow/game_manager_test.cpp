// The game flow through the real scene: start-up, the attempt guard, the
// delays, stored counters and the reports to the publisher SDK and analytics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/particles/particle_system.h"
#include "engine/store/prefs.h"
#include "engine/ui/ui_rect.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "presentation/camera_manager.h"
#include "presentation/display_settings.h"
#include "presentation/particles_manager.h"
#include "rewards/base_manager.h"
#include "rewards/gem.h"
#include "screens/countinue_screen.h"
#include "screens/map_screen.h"
#include "screens/menu.h"
#include "services/localization_manager.h"
#include "services/prefs_keys.h"
#include "shooting/balls_manager.h"
#include "shooting/tank_animation.h"
#include "shooting/tank_element.h"
#include "tests/support/test_game.h"
#include "tower/rings_manager.h"
#include "tower/rotate_ring_editor.h"
#include "tower/stack_manager.h"

namespace {

using sf::PlayerPrefs;

// Matches a whole line exactly, so a longer line that merely contains the text does not count. It
// also says nothing about repeats, which is why tests that must rule out a double report use
// std::count instead.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// ---- start-up ---------------------------------------------------------------

TEST(GameStart, ForcesTheFeatureFlags) {
  // No scene text is passed to Start here, so the values read back are what start-up leaves on the
  // default scene.
  TestGame game;
  game.Start();
  // Both columns are text because the driver's Get answers with text, so a flag is compared as
  // "true" or "false" and not as a bool.
  struct Flag {
    const char* name;
    const char* value;
  };
  const Flag flags[] = {
      {"isV15_Progression", "false"},
      {"isV15_NearMiss", "true"},
      {"isV15_3DShapes", "false"},
      {"isV15_NoBarrier_Boss", "false"},
      {"isV15_FireRate", "true"},
      {"isV15_RedoTapStart", "false"},
      {"isV15_RedBarrier", "true"},
      {"isV15_ExplodeCannon", "true"},
      {"isV17_TNT", "false"},
      {"isV17_Splash", "false"},
      {"isV17_FruitShapes", "false"},
      {"isV17_OtherShapes", "true"},
      {"isV17_SharpShapes", "true"},
      {"isV17_AnimalSkins", "true"},
      {"isV17_FSAds", "false"},
      {"isV17_Splash_StayLonger", "false"},
      {"isV17_FeverMode_AutoExtended", "false"},
      {"isV17_FeverMode_Auto", "false"},
      {"isV17_FeverMode_Trigger", "true"},
      {"isV18_SingleFireTrigger_Tap_Btn", "false"},
      {"isV18_SingleFireTrigger_Instant", "false"},
      {"isV18_SingleFireTrigger_Tap", "false"},
      {"isV18_SingleFireTrigger_Instant_Auto", "false"},
      {"isV110_CharacterMove", "false"},
      {"isV110_TowerDifferentDir", "false"},
      {"isV110_RandomTowerSize", "false"},
      {"isV110_NoFeverChest", "true"},
      {"isV110_BiggerBalls", "false"},
      {"isV110_MovementFaster", "false"},
      {"isV110_FeverMode_GoldenBall", "false"},
      {"isV110_FeverMode_GoldenBallFixedCount", "false"},
      {"isV110_DiffTowerLength", "true"},
      {"isV110_ShowPath", "false"},
      {"isV110_CameraSmoothMovement", "false"},
      {"isV110_PositionsOfButton", "true"},
      {"isV112_ReduceObstacle", "false"},
      {"isV112_NoFever", "true"},
      {"isV112_MapScreen_HomeBtn", "false"},
      {"isV112_MapScreen_AsMainMenu", "true"},
      {"isV112_MapScreen_WorldOver_CloundAnimation", "false"},
      {"isV112_MapScreen_CompleteFirstWorld", "false"},
      {"isV113_Skins", "false"},
      {"isV114_ProgressionBar_A", "false"},
      {"isV114_ProgressionBar_B", "false"},
      {"isV114_ProgressionBar_C", "true"},
      {"isV118_BossLevelWithObstacle", "true"},
      {"isV118_CounterABTest", "true"},
      {"isV119_SkipLevelGamePlayBtn", "true"},
  };
  // EXPECT rather than ASSERT keeps the loop going after a mismatch, so one run names each wrong
  // flag through the f.name message.
  for (const Flag& f : flags) EXPECT_EQ(game.Get(std::string("GameManager.") + f.name), f.value) << f.name;
  EXPECT_EQ(game.Get("GameManager.isFog"), "true");
  EXPECT_EQ(sf::Engine::Get().device.targetFrameRate, 120);
  EXPECT_EQ(sf::Engine::Get().device.qualityLevel, 2);
  EXPECT_TRUE(DisplaySettings::Get().exclusiveFullScreen);
}

TEST(GameStart, FlagsThatDependOnTheirSceneValues) {
  // One start-up run: the scene text overrides some GameManager fields, path is the field read
  // back afterwards, and value is the text expected there.
  struct Case {
    const char* scene;
    const char* path;
    const char* value;
  };
  // The rows show three kinds of rule. Some flags depend on another: the fever trigger ends up
  // false once isV112_SwallowFever is set, and progression bar C stays false only if E or F is on,
  // otherwise it is turned back to true. Some are forced whatever the scene says, such as
  // isV110_NoFeverChest. The last two rows pass through untouched, so fsAdsCounter stays 9.
  const Case cases[] = {
      {R"({"GameManager": {"isV112_SwallowFever": true, "isV110_NoFeverChest": false}})",
       "GameManager.isV17_FeverMode_Trigger", "false"},
      {R"({"GameManager": {"isV112_SwallowFever": true, "isV110_NoFeverChest": false}})",
       "GameManager.isV110_NoFeverChest", "true"},
      {R"({"GameManager": {"isV113_Skins": true, "isV112_NewSkins": true}})", "GameManager.isV112_NewSkins",
       "false"},
      {R"({"GameManager": {"isV113_Skins": true}})", "GameManager.isV113_Skins", "false"},
      {R"({"GameManager": {"isV114_ProgressionBar_E": true, "isV114_ProgressionBar_C": false}})",
       "GameManager.isV114_ProgressionBar_C", "false"},
      {R"({"GameManager": {"isV114_ProgressionBar_F": true, "isV114_ProgressionBar_C": false}})",
       "GameManager.isV114_ProgressionBar_C", "false"},
      {R"({"GameManager": {"isV114_ProgressionBar_C": false}})", "GameManager.isV114_ProgressionBar_C",
       "true"},
      {R"({"GameManager": {"isV16_FeverMode": true, "fsAdsCounter": 9, "multiplier": 3}})",
       "GameManager.isV16_FeverMode", "true"},
      {R"({"GameManager": {"fsAdsCounter": 9}})", "GameManager.fsAdsCounter", "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    // The game is built inside the loop, so it is destroyed before the next case starts and no
    // flag changed by one start-up reaches another.
    TestGame game;
    game.Start(c.scene);
    EXPECT_EQ(game.Get(c.path), c.value);
  }
}

TEST(GameStart, TallScreensGetAWiderFieldOfView) {
  struct Case {
    int width, height;
    float fov;
  };
  // The rows close in on the limit by height over width: 2280/1080 is about 2.11 and gets 65,
  // 1920/1080 is about 1.78 and gets 60. The last two pin the edge, as exactly 1.9 still gets 60
  // and 1.901 already gets 65.
  const Case cases[] = {{1080, 2280, 65.0f}, {1080, 1920, 60.0f}, {1000, 1900, 60.0f}, {1000, 1901, 65.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    TestGame game({.screenWidth = c.width, .screenHeight = c.height});
    game.Start();
    // Exact float comparison is fine here because 60 and 65 are both represented exactly.
    EXPECT_EQ(DisplaySettings::Get().mainCameraFieldOfView, c.fov);
  }
}

TEST(GameStart, MigratesNumberedSkinKeysOnce) {
  {
    // The inner block ends this game before the second one below is created, since only one engine
    // may exist at a time.
    TestGame game;
    // The old keys must be in the store before Start, because the migration runs during start-up.
    // Cannon 2 is stored as unlocked and should reappear under the name Whale, while cannon 4 is
    // stored as 0 and should produce no named key.
    SavedKeys::UnlockCannonNumbered(2).Set(1);
    SavedKeys::UnlockCannonNumbered(4).Set(0);
    SavedKeys::SelectedCannon.Set("2");
    game.Start();
    EXPECT_EQ(PlayerPrefs::GetInt("Unlock_Cannon_Whale", 0), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("SelectedOnce_Whale", 0), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("SkinSet", 0), 1);
    // HasKey tells a missing key from one stored as empty or 0, which a Get with a default could
    // not do.
    EXPECT_FALSE(PlayerPrefs::HasKey("SelectedCannon"));
    EXPECT_FALSE(PlayerPrefs::HasKey("Unlock_Cannon_Pig"));
    EXPECT_EQ(PlayerPrefs::GetInt("Unlock_Cannon_2", 0), 1) << "numbered keys stay";
    EXPECT_EQ(PlayerPrefs::GetInt("Unlock_Cannon_DefaultSkin", 0), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("SelectedOnce_DefaultSkin", 0), 1);
  }
  {
    // Already migrated: later numbered keys and the selection are left alone.
    TestGame game;
    // SkinSet is the marker the first run leaves behind. With it already at 1, unlocking number 3
    // must not create the Octopus key and the named selection must survive.
    SavedKeys::SkinSet.Set(1);
    SavedKeys::UnlockCannonNumbered(3).Set(1);
    SavedKeys::SelectedCannon.Set("Pony");
    game.Start();
    EXPECT_FALSE(PlayerPrefs::HasKey("Unlock_Cannon_Octopus"));
    EXPECT_EQ(PlayerPrefs::GetString("SelectedCannon", ""), "Pony");
  }
}

TEST(GameStart, GrantsTheFirstGemsOnlyOnce) {
  {
    TestGame game;
    // A balance other than zero shows that the grant overwrites instead of adding: the result is
    // 100, not 107.
    SavedKeys::Gem.Set(7);
    game.Start();
    EXPECT_EQ(SavedKeys::Gem.Get(), 100) << "the grant replaces any balance";
    EXPECT_EQ(SavedKeys::FirstTimer_Gem.Get(), 1);
    // A balance different from the grant makes a second grant visible: if FirstTimer_Gem were not
    // honoured, the next Awake would put 100 back in place of 30.
    SavedKeys::Gem.Set(30);
    GameManager::instance->Awake();  // a second creation over the same store
    EXPECT_EQ(SavedKeys::Gem.Get(), 30);
  }
  TestGame withoutNewSkins;  // one engine at a time
  // With the new-skins flag off the grant is skipped completely, so the Gem key is not even
  // created with a zero.
  withoutNewSkins.Start(R"({"GameManager": {"isV112_NewSkins": false}})");
  EXPECT_FALSE(PlayerPrefs::HasKey("Gem"));
}

TEST(GameStart, FirstLevelIsBuiltATenthOfASecondAfterCreation) {
  TestGame game;
  game.Start();
  // The two waits bracket the 0.1 s delay: at 0.09 s nothing is built yet, and at 0.11 s the level
  // has its two sub-levels and endings are accepted.
  game.Wait(0.09);
  EXPECT_EQ(game.Get("LevelManager.subLevelCount"), "0");
  game.Wait(0.02);
  EXPECT_EQ(game.Get("LevelManager.subLevelCount"), "2");
  EXPECT_EQ(game.Get("GameManager.canAcceptCall"), "true");
  game.Step();  // the SDK reports initialisation on the next pump
  std::vector<std::string> events = game.Events();
  // Counting instead of searching makes the test fail on a duplicate start report as well as on a
  // missing one.
  EXPECT_EQ(std::count(events.begin(), events.end(), "sdk OnGameStarted"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "progression Start Level_1"), 1);
}

// ---- one ending per attempt -------------------------------------------------

// What an ending call may change.
struct Snapshot {
  // The first two values are read from the live objects through the driver, and the next three are
  // saved counters turned into text, so a change in either the running level or the store shows up
  // as a difference.
  std::string subLevel, canAccept, level, fails, revives;
  size_t events;
  // The defaulted comparison covers each member, so a field added to the struct takes part in the
  // check without further code.
  bool operator==(const Snapshot&) const = default;
};

class Attempt : public ::testing::Test {
 protected:
  void SetUp() override {
    // The level is stored before the game starts because the first level is built from the saved
    // number.
    SavedKeys::CurrentLevel.Set(12);
    game.StartAndInitiate();
    // The step lets the SDK report its initialisation now. The Events call after it empties the
    // log, so start-up reports are not mistaken for effects of an ending.
    game.Step();
    game.Events();
  }
  Snapshot Take() {
    return {
        game.Get("LevelManager.currentPatternNo"),      game.Get("GameManager.canAcceptCall"),
        std::to_string(SavedKeys::CurrentLevel.Get()),  std::to_string(SavedKeys::GetDestroyedCounter.Get()),
        std::to_string(SavedKeys::ReviveCounter.Get()), pendingEvents.size()};
  }
  // Calls op, then checks that none of the endings changes anything after it.
  void ExpectEndingsIgnoredAfter(const char* op) {
    // The first ending is expected to count. Its events are kept in pendingEvents so that the
    // calling test can still examine them after the log has been emptied.
    game.Call(std::string("GameManager.") + op);
    pendingEvents = game.Events();
    Snapshot after = Take();
    // The list includes op itself, so repeating the same ending is tested along with the two
    // others.
    for (const char* second : {"SubLevelClear", "LevelFail", "DirectLevelClear"}) {
      SCOPED_TRACE(std::string(op) + " then " + second);
      game.Call(std::string("GameManager.") + second);
      // Reading the log empties it, so an event found here was caused by this second call alone,
      // and the trace above names the pair.
      EXPECT_TRUE(game.Events().empty());
      EXPECT_EQ(Take(), after);
    }
  }
  TestGame game;
  std::vector<std::string> pendingEvents;
};

TEST_F(Attempt, AfterSubLevelClearNoOtherEndingUntilTheNextSubLevel) {
  ExpectEndingsIgnoredAfter("SubLevelClear");
  EXPECT_EQ(game.Get("LevelManager.currentPatternNo"), "1");
  // Starting the sub-level is what arms the guard again after a clear.
  game.Call("GameManager.StartSubLevel");
  EXPECT_EQ(game.Get("GameManager.canAcceptCall"), "true");
  game.Call("GameManager.LevelFail");
  // The fail sent by the helper was ignored, so this is the first one counted. A value of 2 would
  // mean that the guard had let the earlier call through.
  EXPECT_EQ(SavedKeys::GetDestroyedCounter.Get(), 1);
}

TEST_F(Attempt, AfterLevelFailNoOtherEndingUntilContinue) {
  ExpectEndingsIgnoredAfter("LevelFail");
  EXPECT_EQ(SavedKeys::GetDestroyedCounter.Get(), 1);
  // The two values after the event name are the outcome and the score. No score was made in this
  // attempt, hence false and 0.
  EXPECT_TRUE(Contains(pendingEvents, "sdk OnGameFinished false 0"));
  EXPECT_TRUE(Contains(pendingEvents, "progression Fail Level_12"));

  game.Call("GameManager.ContinueGame");
  EXPECT_EQ(SavedKeys::ReviveCounter.Get(), 1);
  // Comparing the whole list also proves that continuing reports nothing else, such as a second
  // level start.
  EXPECT_EQ(game.Events(), std::vector<std::string>{"sdk TrackCustomEvent CountinueBtnPress"});
  EXPECT_EQ(game.Get("LevelManager.currentPatternNo"), "0") << "continuing does not rebuild or advance";
  // A fail is counted again at once, which shows that ContinueGame armed the guard for the revived
  // attempt.
  game.Call("GameManager.LevelFail");
  EXPECT_EQ(SavedKeys::GetDestroyedCounter.Get(), 2);
}

// The skip-level clear ends the attempt and, through the level-clear screen's
// next step, at once starts the next level: a new attempt, armed again.
TEST_F(Attempt, DirectLevelClearEndsTheLevelOnceAndStartsTheNext) {
  // The shared helper does not fit here: the guard is already armed again when this call returns,
  // so a following ending would rightly change things.
  game.Call("GameManager.DirectLevelClear");
  pendingEvents = game.Events();
  // The saved level has moved from 12 to 13, yet the completion below must carry 12, the level
  // that was ended. The later fail then reports 13.
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 13);
  EXPECT_EQ(std::count(pendingEvents.begin(), pendingEvents.end(), "sdk OnGameFinished true 0"), 1);
  EXPECT_EQ(std::count(pendingEvents.begin(), pendingEvents.end(), "progression Complete Level_12"), 1);
  EXPECT_EQ(game.Get("GameManager.canAcceptCall"), "true");
  game.Call("GameManager.LevelFail");
  EXPECT_TRUE(Contains(game.Events(), "progression Fail Level_13")) << "endings count for the new attempt";
}

// ---- what the flow's calls must bring about -------------------------------------

// Presses the main menu's play button as a finger would and lets the level
// come into play (tower risen, camera arrived, map and menu gone).
void PlayFromTheMenu(TestGame& game) {
  sf::Node* play = nullptr;
  // Depth-first search with an explicit stack, seeded with the scene's root nodes, so the button
  // is found wherever the menu places it.
  std::vector<sf::Node*> stack;
  for (const auto& r : sf::Engine::Get().roots()) stack.push_back(r.get());
  while (!stack.empty() && !play) {
    sf::Node* n = stack.back();
    stack.pop_back();
    // The name alone is not enough: a button with this name under a hidden parent cannot be
    // pressed, so the search passes over it.
    if (n->name() == "PlayBtn" && n->activeInHierarchy()) play = n;
    for (const auto& c : n->children()) stack.push_back(c.get());
  }
  // A fatal assertion needs a function that returns void, and it leaves only this helper, not the
  // test that called it.
  ASSERT_NE(play, nullptr);
  game.Hold(1, play->GetComponent<sf::UIRect>()->ScreenCenter());
  // Three seconds cover the tower's rise, the camera's travel and the closing screens. The gate
  // test below asserts that these states were really reached.
  game.Wait(3.0);
}

// Input starts only once the tower has risen, the camera has arrived and
// neither the map nor the menu is shown; each gate alone holds it back.
TEST(GameFlow, InputWaitsForTheTowerTheCameraAndTheScreens) {
  // The closing step is a function and not a value because the singletons it touches exist only
  // once the game of that case is running.
  struct Case {
    const char* gate;
    std::function<void()> close;  // makes just this gate hold
  };
  const Case cases[] = {
      {"none", [] {}},
      {"tower still rising", [] { StackManager::instance->isStackOut = false; }},
      {"camera still moving", [] { CameraManager::instance->isMovementComplete = false; }},
      {"menu shown", [] { Menu::instance->EnableObj(true); }},
      {"map shown", [] { MapScreen::instance->EnableScreen(SavedKeys::CurrentLevel.Get()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gate);
    TestGame game;
    game.StartAndInitiate();
    PlayFromTheMenu(game);
    // These four checks establish that each gate is open, so whatever the case then closes is the
    // only thing that can hold input back.
    ASSERT_TRUE(StackManager::instance->isStackOut);
    ASSERT_TRUE(CameraManager::instance->isMovementComplete);
    ASSERT_FALSE(MapScreen::instance->IsShown());
    ASSERT_FALSE(Menu::instance->IsShown());
    // The press on the play button has already led to input, so it is stopped first. A shot after
    // this point can come only from the StartGameFromMenu call below.
    BallsManager::instance->StopInput();
    c.close();
    // The counter rises as balls are fired, so comparing it with its value before the hold shows
    // whether a shot went off.
    const int before = BallsManager::instance->counter;
    game.Call("GameManager.StartGameFromMenu");
    game.Hold(60, {540, 1700});
    const bool fired = BallsManager::instance->counter > before;
    EXPECT_EQ(fired, std::string(c.gate) == "none");
  }
}

// A fail freezes the rings and takes the balls; continuing turns the rings
// again, shows the cannon that blew up and lets it fire.
TEST(GameFlow, FailFreezesTheRingsAndContinueBringsBackCannonAndRings) {
  TestGame game;
  game.StartAndInitiate();
  PlayFromTheMenu(game);
  // The first child of the rings' node stands for the whole tower here.
  sf::Node* ring = sf::Engine::Get().FindObjectOfType<RingsManager>()->node()->GetChild(0);
  ASSERT_NE(ring, nullptr);
  auto yaw = [&] { return ring->localEulerAngles().y; };
  // This check advances the game by a quarter of a second each time it is called. A turn past the
  // 360 degree wrap still counts, since going from 359 to 1 gives a difference of 358, well above
  // 0.5.
  auto turns = [&] {
    const float a = yaw();
    game.Wait(0.25);
    return std::abs(a - yaw()) > 0.5f;
  };
  ASSERT_TRUE(turns()) << "the rings turn in play";
  game.Call("GameManager.LevelFail");
  EXPECT_FALSE(turns()) << "a fail stops the rings";
  game.Call("TankAnimation.DestroyTankParticle");  // what the ball flying back does
  // The pointer is kept across the fail and the continue, so the later check shows that this same
  // cannon object is switched on again, not merely that some cannon exists.
  TankElement* tank = TankAnimation::instance->CurrentTank.get();
  ASSERT_NE(tank, nullptr);
  EXPECT_FALSE(tank->node()->activeSelf());
  // Together with the quarter second spent in turns, 2.25 s have passed since the fail, beyond the
  // 2 s after which the continue screen is due.
  game.Wait(2.0);
  game.Call("GameManager.ContinueGame");
  EXPECT_TRUE(tank->node()->activeSelf()) << "the cannon is back";
  EXPECT_TRUE(turns()) << "and the rings turn again";
}

// Every ending of a level reports its progression and, with character
// cannons, the cannon's design event, once.
TEST(GameFlow, LevelEndingsReportTheCannonsDesignEvent) {
  struct Case {
    const char* ending;
    const char* progression;
  };
  for (const Case& c : {Case{"LevelFail", "progression Fail Level_1"},
                        Case{"DirectLevelClear", "progression Complete Level_1"},
                        Case{"SubLevelClear", "progression Complete Level_1"}}) {
    SCOPED_TRACE(c.ending);
    TestGame game;
    game.StartAndInitiate();
    // Level 1 has two sub-levels, numbered from 0. Only a clear on the last one completes the
    // level, so the number is set to 1 to skip playing the first.
    if (std::string(c.ending) == "SubLevelClear")
      LevelManager::instance->currentPatternNo = 1;  // the last base
    // Empties the log of the start-up reports, so the counts below cover the ending alone.
    game.Events();
    game.Call(std::string("GameManager.") + c.ending);
    const std::vector<std::string> events = game.Events();
    // The expected event is built from the current cannon's own name, so the test does not depend
    // on which cannon is selected.
    const std::string design = "design " + TankAnimation::instance->CurrentTank->myName;
    EXPECT_EQ(std::count(events.begin(), events.end(), c.progression), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), design), 1) << design;
  }
}

// ---- delays -----------------------------------------------------------------

TEST(GameFlow, LastSubLevelClearRaisesTheLevelOneSecondLater) {
  TestGame game;
  // Level 7 closes the first world, which makes it a boss level. The boss flag belongs to the last
  // sub-level only, so it is false at first and becomes true after the clear and the next start.
  SavedKeys::CurrentLevel.Set(7);
  game.StartAndInitiate();
  EXPECT_EQ(game.Get("GameManager.isThemesLastLevel"), "true");
  EXPECT_EQ(game.Get("GameManager.is_BossLevelAtSubLevel"), "false");
  game.Call("GameManager.SubLevelClear");
  game.Call("GameManager.StartSubLevel");  // what the cannon's arrival does
  EXPECT_EQ(game.Get("GameManager.is_BossLevelAtSubLevel"), "true");
  game.Events();
  // A score other than zero shows that the number in the finish report is taken from the score.
  GameManager::instance->score = 1234;
  game.Call("GameManager.SubLevelClear");
  std::vector<std::string> events = game.Events();
  EXPECT_TRUE(Contains(events, "sdk OnGameFinished true 1234"));
  EXPECT_TRUE(Contains(events, "progression Complete Level_7"));
  // The reports go out at once but the saved level changes later: it is still 7 after 0.99 s and
  // is 8 after 1.01 s.
  game.Wait(0.99);
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 7);
  game.Wait(0.02);
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 8);

  // The next-level button: the map opens over level 8 of the next world.
  GameManager::instance->isLevelCleared = true;
  game.Call("GameManager.InitiateGame");
  // Themes count from 0, so level 8, the first level of the second world, has theme 1. The
  // previous theme has already caught up with it.
  EXPECT_EQ(game.Get("GameManager.currentTheme"), "1");
  EXPECT_EQ(game.Get("GameManager.prevTheme"), "1");
  EXPECT_EQ(game.Get("GameManager.isLevelCleared"), "false");
  EXPECT_EQ(game.Get("GameManager.isThemesLastLevel"), "false");
  EXPECT_EQ(game.Get("LevelManager.RewardHitValuesArray[1]"), "20");
}

TEST(GameFlow, ContinueScreenWaitsForTheExplosion) {
  TestGame game;
  game.StartAndInitiate();
  game.Call("GameManager.LevelFail");
  // The fail's timer is due at 2 s: still pending at 1.95 s and gone at 2.05 s.
  game.Wait(1.95);
  EXPECT_TRUE(GameManager::instance->IsInvoking("ShowCountinue"));
  game.Wait(0.1);
  EXPECT_FALSE(GameManager::instance->IsInvoking("ShowCountinue"));
}

TEST(GameFlow, SubLevelClearPulsesTheHapticTwice) {
  TestGame game;
  SavedKeys::FirstTimeGameOpen.Set(1);  // a returning player: vibration starts off only at the first launch
  game.StartAndInitiate();
  game.Events();
  // Each call empties the event log, so it counts only the pulses since the previous read. The
  // order of waits and reads below therefore matters.
  auto heavy = [&] {
    std::vector<std::string> e = game.Events();
    return std::count(e.begin(), e.end(), "haptic Heavy");
  };
  game.Call("GameManager.SubLevelClear");
  EXPECT_EQ(heavy(), 1) << "the first pulse comes at once";
  // The waits add up to 0.39 s and then 0.41 s, one on each side of the 0.4 s delay.
  game.Wait(0.39);
  std::vector<std::string> early = game.Events();
  EXPECT_EQ(std::count(early.begin(), early.end(), "haptic Heavy"), 0) << "not before 0.4 s";
  game.Wait(0.02);
  EXPECT_EQ(heavy(), 1) << "the second heavy pulse 0.4 s later";
  game.Wait(1.0);
  EXPECT_EQ(heavy(), 0) << "and no third";
}

// A chest opened just before a skip-level clear: its delayed sub-level clear
// belongs to the level that was skipped and must not end the next level's
// first sub-level. Every delayed ending of an attempt dies with it.
TEST(GameFlow, DelayedEndingsDieWithTheirAttempt) {
  TestGame game;
  SavedKeys::CurrentLevel.Set(12);
  game.StartAndInitiate();
  game.Step();
  BaseManager* bm = BaseManager::instance;
  ASSERT_FALSE(bm->GemList.empty());
  ASSERT_TRUE(bm->GemList[0]);
  // Paying out the chest leaves a sub-level clear pending. The skip comes 0.5 s later, while that
  // clear is still waiting.
  bm->GemList[0]->ChestPayOut();
  game.Wait(0.5);
  game.Call("GameManager.DirectLevelClear");
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 13);
  // By now 1.5 s have passed since the payout. Had the old clear survived, it would have moved the
  // new level on to sub-level 1 and disarmed the guard.
  game.Wait(1.0);
  EXPECT_EQ(game.Get("LevelManager.currentPatternNo"), "0") << "the new level keeps its first sub-level";
  EXPECT_EQ(game.Get("GameManager.canAcceptCall"), "true");

  // A fail's continue screen is due 2 s later; a rebuilt level cancels it.
  game.Call("GameManager.LevelFail");
  // The level is rebuilt 0.5 s after the fail and checked 2 s after that. At 2.5 s in total the
  // continue screen would be showing if its timer had not been cancelled.
  game.Wait(0.5);
  game.Call("GameManager.StartNewLevel");
  game.Wait(2.0);
  EXPECT_FALSE(CountinueScreen::instance->IsShown()) << "no continue screen over the new attempt";
}

// A supply spent with hits still needed (balls lost past an out-of-reach
// reward) ends the attempt as a fail a moment after the last ball, and the
// continue screen's way on refills the supply. A spent supply with nothing
// left to hit is no fail.
TEST(GameFlow, SpentSupplyWithHitsLeftEndsAsAFail) {
  TestGame game;
  game.StartAndInitiate();
  game.Step();
  // The counter holds how many balls are used up, so setting it to the list's length empties the
  // supply without firing anything.
  const std::string length = game.Get("BallsManager.BallsList.length");
  game.Set("BallsManager.counter", length);
  game.Events();
  // The fail must come between 1.1 s and 1.3 s after the supply runs out. The gap leaves the last
  // ball time to land a hit.
  game.Wait(1.1);
  EXPECT_EQ(SavedKeys::GetDestroyedCounter.Get(), 0) << "the last ball may still be flying";
  game.Wait(0.2);
  EXPECT_EQ(SavedKeys::GetDestroyedCounter.Get(), 1);
  EXPECT_TRUE(Contains(game.Events(), "progression Fail Level_1"));
  game.Wait(2.0);
  EXPECT_TRUE(CountinueScreen::instance->IsShown());
  // No obstacle burst happened: the screen says why the attempt failed.
  EXPECT_TRUE(CountinueScreen::instance->ReasonText->node()->activeInHierarchy()) << "a bare continue screen";
  // The text is compared with a lookup of the same key, so the test holds in whichever language is
  // active.
  EXPECT_EQ(CountinueScreen::instance->ReasonText->text, LocalizationManager::Lookup("OUTOFBALLS"));
  game.Call("CountinueScreen.ContinueGame");
  // A counter below the list's length means that balls are available again. Without a refill the
  // empty supply would end the revived attempt too, which the 3 s wait below would reveal.
  EXPECT_LT(std::stoi(game.Get("BallsManager.counter")), std::stoi(game.Get("BallsManager.BallsList.length")))
      << "balls to fire again";
  game.Wait(3.0);
  EXPECT_EQ(SavedKeys::GetDestroyedCounter.Get(), 1);

  // A fail on an obstacle shows its own burst and no reason line.
  game.Call("GameManager.LevelFail");
  game.Wait(2.5);
  ASSERT_TRUE(CountinueScreen::instance->IsShown());
  EXPECT_FALSE(CountinueScreen::instance->ReasonText->node()->activeInHierarchy());
  game.Call("CountinueScreen.ContinueGame");
  game.Wait(0.5);

  // Repeats the empty supply with no hits left to make. The count stays at 2, one for the spent
  // supply and one for the obstacle; a wrongly reported fail would make it 3.
  game.Set("HUD_Manager.hitCount", "0");
  game.Set("BallsManager.counter", game.Get("BallsManager.BallsList.length"));
  game.Wait(3.0);
  EXPECT_EQ(SavedKeys::GetDestroyedCounter.Get(), 2) << "nothing left to hit: no fail";
}

// Bases placed by hand: the sub-level start places the rings, the tower and
// the ball holder relative to them, and StopRings hides the current target.
TEST(GameFlow, SubLevelIsPlacedOnItsBase) {
  TestGame game;
  game.StartAndInitiate();
  // Builds a bare base with its four anchors as children. Their offsets are local, so moving the
  // base afterwards carries them along.
  auto makeBase = [](sf::Vector3 at) {
    sf::Node* n = sf::Node::Create("TestBase");
    Base* b = n->AddComponent<Base>();
    auto anchor = [&](const char* name, sf::Vector3 local) {
      sf::Node* a = sf::Node::Create(name, n);
      a->SetLocalPosition(local);
      return sf::Ref<sf::Node>(a);
    };
    n->SetPosition(at);
    b->StackPos = anchor("StackPos", {0, 0, 6});
    b->TankPos = anchor("TankPos", {0, 0, -4});
    b->MiddlePos = anchor("MiddlePos", {0, 0, -8});
    b->StaticCollider = anchor("StaticCollider", {0, 0, 3});
    return sf::Ref<Base>(b);
  };
  // The bases get different heights and depths from the origin so that world and local positions
  // cannot be confused: the first base's StackPos, local (0, 0, 6), lies at (0, -2, 6) in the
  // world.
  BaseManager::instance->BaseArray = {makeBase({0, -2, 0}), makeBase({10, -2, 20})};
  game.Call("GameManager.StartSubLevel");  // the first sub-level puts the cannon on the first base's TankPos
  // The rings sit half a unit below the world StackPos, at -2.5 instead of -2, while the tower's
  // default position matches it exactly.
  EXPECT_EQ(game.Get("node:RingsManager.position"), "(0, -2.5, 6)");
  EXPECT_EQ(game.Get("StackManager.defaultPos"), "(0, -2, 6)");
  // One unit behind the cannon (at TankPos (0, -2, -4)), at the ball height, facing the base's way.
  sf::Node* balls = BallsManager::instance->node();
  // Traced from the cannon at (0, -2, -4): one unit back gives z -5, and the ball height of 0.25
  // above the base gives y -1.75. A small tolerance absorbs rounding from the rotation.
  EXPECT_NEAR(balls->position().x, 0.0f, 1e-5f);
  EXPECT_NEAR(balls->position().y, -1.75f, 1e-5f);
  EXPECT_NEAR(balls->position().z, -5.0f, 1e-5f);
  EXPECT_NEAR(balls->forward().z, 1.0f, 1e-5f);

  game.Call("GameManager.StopRings");
  EXPECT_FALSE(BaseManager::instance->BaseArray[0]->StaticCollider->activeSelf());
}

// ---- services ---------------------------------------------------------------

TEST(GameServices, SlowDevicesDropQualityAndHaptics) {
  struct Case {
    float fps;
    int quality, qualityControl;
    bool hapticsPaused;
    const char* line;
  };
  // The limit is 50 frames per second and belongs to the slow side: exactly 50 lowers quality to
  // 1, while 50.5 keeps it at 2.
  const Case cases[] = {{50, 1, 1, true, "Decreasing Quality 50  2"},
                        {12.5f, 1, 1, true, "Decreasing Quality 12.5  2"},
                        {50.5f, 2, 2, false, "Increasing Quality 50.5  2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    TestGame game;
    SavedKeys::FirstTimeGameOpen.Set(1);  // a returning player: vibration stays as it was
    game.Start();
    // Reading the log empties it, so the lines checked below come from the performance call and
    // not from start-up.
    game.LogLines();
    game.Call("GameManager.SetDevicePerformance", {sf::FormatFloat(c.fps)});
    EXPECT_EQ(sf::Engine::Get().device.qualityLevel, c.quality);
    // The default of -1 is not a valid expectation in the table, so a key that was never written
    // fails the comparison.
    EXPECT_EQ(PlayerPrefs::GetInt("QualityControl", -1), c.qualityControl);
    // The player's haptics setting survives a slow start-up; pulses pause for this launch.
    EXPECT_FALSE(PlayerPrefs::HasKey("Haptic"));
    EXPECT_EQ(game.Get("CustomHaptic.slowDevice"), c.hapticsPaused ? "true" : "false");
    std::vector<std::string> lines = game.LogLines();
    EXPECT_TRUE(Contains(lines, "Average FPS ======  " + sf::FormatFloat(c.fps)));
    EXPECT_TRUE(Contains(lines, c.line));
  }
}

TEST(GameServices, InterstitialCheckRetriesEverySecondWhileCountsRemain) {
  TestGame game;
  // Each check uses up one count. With 3 counts and no ad available, checks run at 0, 1 and 2 s
  // and then stop, so five seconds produce three log lines and a counter of 0.
  game.Start(R"({"GameManager": {"fsAdsCounter": 3}})");
  game.services().sdk.SetInterstitialAvailable(false);
  game.LogLines();
  game.Call("GameManager.CheckForFSAds");
  game.Wait(5);
  EXPECT_EQ(game.Get("GameManager.fsAdsCounter"), "0");
  std::vector<std::string> lines = game.LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Is Interstitial Available : False"), 3);

  game.services().sdk.SetInterstitialAvailable(true);
  // The counter ran down to 0 above, so it is refilled. With an ad ready, a single check takes it
  // from 3 to 2, shows the ad and leaves no retry pending.
  game.Set("GameManager.fsAdsCounter", "3");
  game.Events();
  game.Call("GameManager.CheckForFSAds");
  // The step lets the SDK deliver its callbacks, which the log lines checked afterwards depend on.
  game.Step();
  EXPECT_EQ(game.Get("GameManager.fsAdsCounter"), "2");
  EXPECT_FALSE(GameManager::instance->IsInvoking("CheckForFSAds"));
  EXPECT_EQ(game.Events(), std::vector<std::string>{"sdk ShowInterstitial"});
  lines = game.LogLines();
  EXPECT_TRUE(Contains(lines, "Is Interstitial Available : True"));
  EXPECT_TRUE(Contains(lines, "Ad Show FS Start"));

  game.Call("GameManager.ShowInterstitial");
  game.Step();
  EXPECT_TRUE(Contains(game.LogLines(), "Interstitial Displayed"));
}

TEST(GameServices, CohortTestComparesTheWholeName) {
  TestGame game;
  game.Start();
  game.services().sdk.SetCohort("B");
  game.LogLines();
  // The comparison is exact: a different case or an extra character is another cohort, so "b" and
  // "B2" are refused although they resemble "B".
  EXPECT_TRUE(GameManager::instance->SetABTests("B"));
  EXPECT_FALSE(GameManager::instance->SetABTests("b"));
  EXPECT_FALSE(GameManager::instance->SetABTests("B2"));
  // One line in total means that only the match is logged; the two refusals leave no trace.
  EXPECT_EQ(game.LogLines(), std::vector<std::string>{" Cohort enabled ====================  B"});
}

}  // namespace

namespace {

// Gathers the names an object exposes through Reflect, so that the lists can be compared with the
// names the driver and timers use as text.
class NameCollector : public sf::Reflector {
 public:
  // The name arrives as a view and is copied into a string, so the list stays valid after the
  // visit ends. The field's handle is not needed.
  void Visit(std::string_view name, sf::FieldHandle) override { fields.emplace_back(name); }
  void VisitMethod(std::string_view name, const sf::Method&) override { methods.emplace_back(name); }
  // Asks for operations as well as fields; the test relies on both lists being filled.
  bool WantsMethods() const override { return true; }
  std::vector<std::string> fields, methods;
};

// Every field and operation of the two flow classes is reachable by name
// (driver get / set / call, timers).
TEST(FlowReflection, DriverReachesEveryFieldAndOperation) {
  TestGame game;
  game.Start();
  NameCollector gm, lm;
  GameManager::instance->Reflect(gm);
  LevelManager::instance->Reflect(lm);
  // The total of 70 is fixed on purpose: adding or removing a reflected field makes the test fail
  // until the matching group's number is updated here.
  EXPECT_EQ(gm.fields.size(), 9u + 58u + 3u)
      << "state fields (levelWon among them), the feature flags, per-level fields";
  // A field must also be readable through the driver, and an empty answer counts as a failure.
  for (const std::string& f : gm.fields) EXPECT_FALSE(game.Get("GameManager." + f).empty()) << f;
  // Names are matched letter by letter, unusual spellings included, because timers and driver
  // calls look operations up by this text. A rename has to be made in both places.
  for (const char* op : {"InitiateGame",
                         "StartNewLevel",
                         "StartSubLevel",
                         "StartGameFromMenu",
                         "StartInput",
                         "SubLevelClear",
                         "LevelClear",
                         "EnableLevelClearScreeen",
                         "DirectLevelClear",
                         "LevelFail",
                         "ContinueGame",
                         "StopRings",
                         "SetDevicePerformance",
                         "ShowInterstitial",
                         "CheckForFSAds",
                         "SetABTests",
                         "StartCameraRotation",
                         "ShowCountinue",
                         "DelayHapticTriggerHeavy",
                         "InitilizeTarvex",
                         "AdsShown",
                         "MyInterstitialCompleteCallback"})
    EXPECT_TRUE(Contains(gm.methods, op)) << op;
  for (const char* f :
       {"EasyPatterns", "MediumPatterns", "HardPatterns", "ExpertPatterns", "SelectedPatterns",
        "HitValuesArray", "RewardHitValuesArray", "subLevelCount", "currentPatternNo"})
    EXPECT_TRUE(Contains(lm.fields, f)) << f;
  for (const char* op : {"CreateNewLevel", "CreateSubLevelCount", "SetPatterns", "GetEasyPattern",
                         "GetMediumPattern", "GetHardPattern", "GetExpertPattern", "CheckLevelClear"})
    EXPECT_TRUE(Contains(lm.methods, op)) << op;
  // Nine billion does not fit in 32 bits, so the round trip proves that the score stays 64 bits
  // wide through the text conversion.
  game.Set("GameManager.score", "9000000000");
  EXPECT_EQ(GameManager::instance->score, 9000000000LL);
  game.Set("LevelManager.currentPatternNo", "1");
  EXPECT_EQ(LevelManager::instance->currentPatternNo, 1);
}

}  // namespace

// A skip ends the attempt at once: its rings stand still from that moment
// (the next level's rings are built in the same call and turn on their own).
TEST(LevelEnds, ASkipFreezesTheRingsOfTheAttempt) {
  TestGame game;
  SavedKeys::CurrentLevel.Set(5);
  game.StartAndInitiate();
  game.Wait(0.2);
  game.Call("Menu.PlayBtn");
  game.Wait(3.0);
  ASSERT_EQ(game.Get("GameManager.canAcceptCall"), "true");
  // The rings are collected before the skip because afterwards the manager's node also receives
  // the next level's rings, which are meant to turn.
  std::vector<sf::Ref<RotateRing_Editor>> rings;
  for (const auto& ring : RingsManager::instance->node()->children())
    if (auto* r = ring->GetComponent<RotateRing_Editor>()) rings.push_back(r);
  ASSERT_FALSE(rings.empty());
  // Baseline: each ring must be turning now, or finding it paused later would prove nothing about
  // the skip.
  for (const auto& r : rings) ASSERT_FALSE(r->RotationPaused());
  // Called directly, with no step before the checks, because the old rings exist only until the
  // frame ends.
  GameManager::instance->DirectLevelClear();
  // Still there until the end of the frame, and paused.
  for (const auto& r : rings) {
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->RotationPaused()) << "a ring of the skipped attempt kept turning";
  }
}

// Snow falls in the ice world (levels 15-21, 57-63, …) and nowhere else:
// it starts with an ice level and stops with the first level after it.
TEST(LevelEnds, SnowFallsOnlyInTheIceWorld) {
  struct Case {
    int level;
    bool snow;
  };
  // One game runs through the whole list, unlike the other tables, because the snow has to start
  // and stop as one level follows another.
  TestGame game;
  SavedKeys::CurrentLevel.Set(14);
  game.StartAndInitiate();
  // The levels sit on the edges of the seven-level worlds. Taking (level - 1) / 7 gives world 2
  // for 15 and 21, and 8 for 57, which have snow; 14, 22 and 64 fall in worlds 1, 3 and 9, which
  // have none.
  for (const Case c :
       {Case{14, false}, Case{15, true}, Case{21, true}, Case{22, false}, Case{57, true}, Case{64, false}}) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    // InitiateGame builds from the saved level, so the number has to be stored first.
    SavedKeys::CurrentLevel.Set(c.level);
    GameManager::instance->InitiateGame();
    game.Step(2);
    sf::ParticleSystem* snow = Particles_Manager::instance->SnowFallParticle.get();
    ASSERT_NE(snow, nullptr);
    // Both conditions are needed: a system that is playing under a hidden parent shows no snow.
    EXPECT_EQ(snow->isPlaying() && snow->node()->activeInHierarchy(), c.snow);
  }
}
