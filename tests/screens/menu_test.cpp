// The main menu in the real scene: launch bookkeeping under a set clock, the
// settings panel and its switches tapped as a finger would, the layouts the
// two switches select, the free-gems video, the test buttons, back, and the
// pop-ups and coming-soon notice.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/input/input.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "flow/game_manager.h"
#include "presentation/hud_manager.h"
#include "screens/cannon_selection_screen.h"
#include "screens/coming_soon_screen.h"
#include "screens/map_screen.h"
#include "screens/menu.h"
#include "screens/menu_dates.h"
#include "screens/popup.h"
#include "screens/skin_screen.h"
#include "services/localization_manager.h"
#include "services/prefs_keys.h"
#include "tests/support/test_game.h"

namespace {

using sf::Node;
using TimePoint = MenuDates::TimePoint;

// Matches whole lines exactly, so "sdk ShowBanner" is not found inside a longer line. Position and
// repeats don't matter: one hit is enough.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// "YYYY-MM-DDTHH:MM:SSZ".
bool IsIsoUtc(const std::string& t) {
  // In the shape a 'd' stands for one digit and every other character for itself. At 20 characters
  // it leaves no room for a fraction of a second or an offset such as +02:00. Only the form is
  // checked: month 99 would pass here, and reading the value is left to ParseStoredDate.
  const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
  if (t.size() != shape.size()) return false;
  // The cast to unsigned char is needed because std::isdigit is undefined for negative values,
  // which a plain char can hold.
  for (size_t i = 0; i < t.size(); ++i)
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != shape[i]) return false;
  return true;
}

// A local civil time (the player's clock), whatever the machine's zone.
TimePoint Local(int y, int mo, int d, int h, int mi = 0) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so March 2026 goes in as 126 and 2. The day
  // of the month is the one date field taken as it is.
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  // A negative value makes mktime work out for itself whether summer time applies on that date. A
  // fixed 0 would put summer dates an hour off in zones that change their clocks.
  tm.tm_isdst = -1;
  // mktime reads the fields in the machine's zone, so expected values built here move with that
  // zone just as the player's clock does. Seconds stay 0; a case that needs them adds them to the
  // result.
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// GoogleTest builds a new fixture for each TEST_F, so each test gets its own game. Keys and
// services set before Start() are in place when the launch reads them. Tests that need another
// screen size, or a new game per table row, use plain TEST and build their own TestGame.
class MenuTest : public ::testing::Test {
 protected:
  Menu& menu() { return *Menu::instance; }

  // The discarded Events() call takes the launch's events out of the way, so a later
  // Contains(game.Events(), ...) speaks of what the test itself did.
  void Start(std::string_view sceneValues = {}) {
    game.StartAndInitiate(sceneValues);
    game.Events();
  }

  // A finger down and up on the centre of the node, which must be on screen.
  void Tap(Node* n) {
    // A failed ASSERT leaves only this helper, not the test that called it, which then runs on
    // without the tap. The path in the messages tells which node was meant.
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(n->activeInHierarchy()) << n->path() << " is not shown";
    ASSERT_NE(n->GetComponent<sf::Button>(), nullptr) << n->path();
    // The press goes in as a screen position and not as a call to the button's handler, so input
    // and layout are tested along with the button.
    game.Hold(1, n->GetComponent<sf::UIRect>()->ScreenCenter());
  }

  // The back press is only queued; the step that follows lets the game handle it before the test
  // looks at the result.
  void Back() {
    sf::Input::QueueBack();
    game.Step();
  }

  TestGame game;
};

// ---- launch history -------------------------------------------------------------------

TEST_F(MenuTest, FirstStartRecordsTheOpeningAndSwitchesVibrationOff) {
  Start();
  EXPECT_EQ(SavedKeys::FirstTimeGameOpen.Get(), 1);
  EXPECT_EQ(SavedKeys::Haptic.Get(), 0);
  EXPECT_FALSE(SavedKeys::Sound.Exists()) << "sound is absent and counts as on";
  const std::string stored = SavedKeys::LastDateTime.Get();
  EXPECT_TRUE(IsIsoUtc(stored)) << stored;
  // The stored text has whole seconds only, so the clock is floored before comparing. Without
  // that, a start at 12:00:00.4 would differ from its own record by 0.4 s.
  EXPECT_EQ(MenuDates::ParseStoredDate(stored),
            std::chrono::floor<std::chrono::seconds>(sf::Engine::Get().Now()));
  EXPECT_EQ(SavedKeys::PlayDaysInRow.Get(), 1);
  // The active layout's crosses: vibration off shows its cross, sound on does not.
  GameManager& gm = *GameManager::instance;
  // Both layouts have their own pair of crosses in the scene. Following the flag keeps the check
  // on the pair in use, whichever layout the flow selects.
  Node* haptic = gm.isV110_PositionsOfButton ? menu().HapticCrossAB.get() : menu().HapticCross.get();
  Node* volume = gm.isV110_PositionsOfButton ? menu().VolumeCrossAB.get() : menu().VolumeCross.get();
  ASSERT_NE(haptic, nullptr);
  ASSERT_NE(volume, nullptr);
  EXPECT_TRUE(haptic->activeSelf());
  EXPECT_FALSE(volume->activeSelf());
}

TEST_F(MenuTest, ASecondStartLeavesVibrationAsThePlayerSetIt) {
  // With this key already set the launch does not count as the first one. A first start would
  // write 0 over the vibration setting.
  SavedKeys::FirstTimeGameOpen.Set(1);
  SavedKeys::Haptic.Set(1);
  Start();
  EXPECT_EQ(SavedKeys::Haptic.Get(), 1);
}

// The start times are the player's local clock; a day in a row is a calendar day.
TEST(MenuDates, DaysInARowFollowCalendarDays) {
  struct Case {
    const char* what;
    TimePoint last, now;
    int expected;  // from 1
  };
  // Dates decide, not hours: of the two 47-hour gaps, 00:30 on the 10th to 23:30 on the 11th adds
  // a day, while 23:30 on the 10th to 22:30 on the 12th does not. A gap or a clock set back leaves
  // the count where it was; the launch table further down shows this from 3, where a reset to 1
  // would be visible.
  const Case cases[] = {
      {"same day, morning and night", Local(2026, 3, 10, 8), Local(2026, 3, 10, 23), 1},
      {"next day, 1 hour later", Local(2026, 3, 10, 23, 30), Local(2026, 3, 11, 0, 30), 2},
      {"next day, 47 hours later", Local(2026, 3, 10, 0, 30), Local(2026, 3, 11, 23, 30), 2},
      {"a skipped day, 47 hours later", Local(2026, 3, 10, 23, 30), Local(2026, 3, 12, 22, 30), 1},
      {"a skipped day, 3 days later", Local(2026, 3, 10, 12), Local(2026, 3, 13, 12), 1},
      {"clock set back a day", Local(2026, 3, 11, 12), Local(2026, 3, 10, 12), 1},
      {"across a month's end", Local(2026, 1, 31, 20), Local(2026, 2, 1, 9), 2},
      {"across a year's end", Local(2025, 12, 31, 22), Local(2026, 1, 1, 7), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MenuDates::NextPlayDaysInRow(1, c.last, c.now), c.expected);
  }
  // Without a last date there is nothing to compare with, so the count comes back as it was, here
  // 4.
  EXPECT_EQ(MenuDates::NextPlayDaysInRow(4, std::nullopt, Local(2026, 3, 10, 8)), 4);
}

TEST(MenuDates, StoredDatesReadInTheIsoAndTheOldLocalForms) {
  // Built from sys_days, this is noon in UTC on every machine, while Local() gives a different
  // instant in each zone. The forms with a Z or an offset are compared with this one.
  const TimePoint noonUtc = std::chrono::sys_days{std::chrono::year{2026} / 1 / 1} + std::chrono::hours{12};
  EXPECT_EQ(MenuDates::FormatIso8601Utc(noonUtc), "2026-01-01T12:00:00Z");
  struct Case {
    const char* text;
    std::optional<TimePoint> expected;
  };
  // The zoned forms all name one instant: the fraction is dropped and 14:00 at +02:00 is 12:00
  // UTC. With slashes the month comes first, so 1/2/2026 is 2 January; with dots the day does, so
  // 02.01.2026 is the same date. 12:30 AM is half past midnight. A day that doesn't exist, such as
  // 30 February, gives no date and does not roll over into March.
  const Case cases[] = {
      {"2026-01-01T12:00:00Z", noonUtc},
      {"2026-01-01T12:00:00.250Z", noonUtc},
      {"2026-01-01T14:00:00+02:00", noonUtc},
      {"1/2/2026 3:04:05 PM", Local(2026, 1, 2, 15, 4) + std::chrono::seconds{5}},
      {"1/2/2026 12:30:00 AM", Local(2026, 1, 2, 0, 30)},
      {"25/12/2025 18:00:00", Local(2025, 12, 25, 18)},  // day first when it cannot be a month
      {"02.01.2026 09:15:00", Local(2026, 1, 2, 9, 15)},
      {"2026-01-02 09:15:00", Local(2026, 1, 2, 9, 15)},
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {"2026-02-30T12:00:00Z", std::nullopt},
      {"13/13/2026 10:00:00", std::nullopt},
      {"2026-01-01T12:00:00", std::nullopt},  // no zone: not the stored form
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Comparing optionals checks presence as well as value: an unreadable text passes only where
    // the table has nullopt.
    EXPECT_EQ(MenuDates::ParseStoredDate(c.text), c.expected);
  }
}

// Through the real menu with the game's clock set: the key moves as the table
// says and is rewritten in the ISO form, an old local-form date included.
TEST(MenuLaunch, StartsUnderASetClockCountDaysAndRewriteTheDate) {
  struct Case {
    const char* what;
    std::string stored;
    TimePoint now;
    int expected;  // from 3
  };
  // The old-form row depends on reading the month first: 5/4/2026 as 4 May is the day before the
  // start and gives 4, while as 5 April it would be a skipped stretch and give 3. An unreadable
  // date acts like a missing one and keeps the 3.
  const Case cases[] = {
      {"same day", MenuDates::FormatIso8601Utc(Local(2026, 5, 4, 9)), Local(2026, 5, 4, 21), 3},
      {"next day", MenuDates::FormatIso8601Utc(Local(2026, 5, 4, 21)), Local(2026, 5, 5, 8), 4},
      {"skipped day", MenuDates::FormatIso8601Utc(Local(2026, 5, 4, 23)), Local(2026, 5, 6, 20), 3},
      {"clock set back", MenuDates::FormatIso8601Utc(Local(2026, 5, 6, 12)), Local(2026, 5, 5, 12), 3},
      {"old local form, next day", "5/4/2026 9:00:00 PM", Local(2026, 5, 5, 8), 4},
      {"unreadable", "not a date", Local(2026, 5, 5, 8), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row has a game of its own. The keys and the clock must be set before Start(), since the
    // launch reads the old date, counts the day and writes the new date in one go.
    TestGame game;
    SavedKeys::FirstTimeGameOpen.Set(1);
    SavedKeys::PlayDaysInRow.Set(3);
    SavedKeys::LastDateTime.Set(c.stored);
    game.engine().wallClockOverride = c.now;
    game.Start();
    EXPECT_EQ(SavedKeys::PlayDaysInRow.Get(), c.expected);
    // The date is rewritten in every row, also where the count stands still or the clock went
    // back, so the next start is compared with this one.
    EXPECT_EQ(SavedKeys::LastDateTime.Get(), MenuDates::FormatIso8601Utc(c.now));
  }
}

// ---- settings panel ------------------------------------------------------------------------

TEST_F(MenuTest, SettingsOpenChildByChildAndCloseToScaleZero) {
  Start();
  Node* panel = menu().ActiveSettingsPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->childCount(), 4);  // sound, vibration, motion, rate
  Node* gear = GameManager::instance->isV114_MainMenuUI ? menu().NewUISettingsBtnObj.get()
                                                        : menu().OldUISettingsBtnObj.get();
  Tap(gear);
  EXPECT_TRUE(panel->activeSelf());
  // The children start growing 0.08 s apart, so the fourth begins after 3 × 0.08 = 0.24 s. Half a
  // second is enough for all of them to reach their full size.
  game.Wait(0.5);
  for (int i = 0; i < 4; ++i) {
    Node* c = panel->children()[static_cast<size_t>(i)].get();
    EXPECT_NEAR(c->localPosition().y, -40.0f * static_cast<float>(i + 1), 1e-4f) << c->name();
    EXPECT_NEAR(c->localScale().x, 1.0f, 1e-4f) << c->name();
  }
  Tap(gear);  // the second press closes
  EXPECT_FALSE(panel->activeSelf());
  // Checked straight after the tap, with no wait: closing sets the scales to exactly 0 at once,
  // where the next opening starts to grow them.
  for (const auto& c : panel->children()) EXPECT_EQ(c->localScale().x, 0.0f) << c->name();
}

// What the menu shows with its settings open, on a phone and in a landscape
// window: no two parts overlap, all lie inside the screen and clear of the
// top 6 % a notch may hide, and the title's see-through backdrop leaves the
// gem counter alone.
TEST(MenuLayout, OpenSettingsAndTheMenuPartsNeverOverlap) {
  struct Size {
    int w, h;
  };
  // The browser page's panel has a fourth switch, which saves the replay.
  for (bool replay : {false, true})
    for (bool mapUnder : {true, false})
      for (Size size : {Size{1080, 2280}, Size{1600, 900}, Size{540, 1170}, Size{1280, 720}}) {
        // The replay switch is tried over the map only. That leaves three combinations on four
        // screen sizes, twelve layouts in all.
        if (replay && !mapUnder) continue;
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) +
                     (mapUnder ? " over the map" : "") + (replay ? " with the replay switch" : ""));
        TestGame game({.screenWidth = size.w, .screenHeight = size.h});
        // The saver must be set before the start, because the panel has its fifth child only if
        // one is there at launch. An empty function will do, as this test never presses the
        // switch.
        if (replay) game.services().bugReport.SetReplaySaver([] {});
        game.StartAndInitiate();
        game.Wait(0.3);
        if (!mapUnder) {
          // The menu over the play area: the HUD's level label names the level.
          GameManager::instance->isV112_MapScreen_AsMainMenu = false;
          MapScreen::instance->DeactivateMapScreen();
          HUD_Manager::instance->EnableScreen(true);
          game.Step();
          ASSERT_TRUE(HUD_Manager::instance->NewUILevelNumberText->node()->activeInHierarchy());
        }
        Menu& m = *Menu::instance;
        m.SettingsBtn();
        game.Wait(1);
        std::vector<Node*> parts = {m.PlayBtnObj.get(), m.WhiteGradientObj.get(), m.FreeGemsBtnObj.get(),
                                    HUD_Manager::instance->gemText->node()->parent(),
                                    MapScreen::instance->CurrentLevelText->node()->parent()};
        // Which of these exist and show depends on the layout flags, so all candidates go into the
        // list and the loop below drops those that are null or inactive.
        for (Node* n : {m.SkinsBtnObj.get(), m.SkinsBtnObjAB.get(), m.NewUISkinBtnObj.get(),
                        m.OldUISkinBtnObj.get(), m.NewUISettingsBtnObj.get(), m.OldUISettingsBtnObj.get(),
                        m.MapBtn.get(), HUD_Manager::instance->NewUILevelNumberText->node()->parent()})
          parts.push_back(n);
        for (const auto& child : m.ActiveSettingsPanel()->children()) parts.push_back(child.get());
        std::vector<std::pair<Node*, sf::Rect>> shown;
        for (Node* n : parts)
          if (n && n->activeInHierarchy()) shown.emplace_back(n, n->GetComponent<sf::UIRect>()->ScreenRect());
        // Guards against an empty pass: if the menu failed to open, the loops below would have
        // little or nothing to compare and would find no overlap.
        ASSERT_GE(shown.size(), 10u) << "the menu, its switches, the counter and a level label are up";
        // Screen rectangles are measured from the top edge downward, so a part must start at or
        // below this value. On a screen 2280 high that is 136.8.
        const float top = 0.06f * static_cast<float>(size.h);
        for (size_t i = 0; i < shown.size(); ++i) {
          const sf::Rect& a = shown[i].second;
          const std::string name = shown[i].first->path();
          EXPECT_GE(a.x, 0) << name;
          EXPECT_LE(a.xMax(), static_cast<float>(size.w)) << name;
          EXPECT_GE(a.y, top) << name << " reaches into the top of the screen";
          EXPECT_LE(a.yMax(), static_cast<float>(size.h)) << name;
          // Starting at i + 1 takes each pair once and never compares a part with itself.
          for (size_t j = i + 1; j < shown.size(); ++j) {
            const sf::Rect& b = shown[j].second;
            // Two rectangles are apart when one ends before the other begins on at least one axis.
            // Touching counts as apart: one from x 0 to 100 and one from 100 to 200 pass.
            const bool apart = a.xMax() <= b.x || b.xMax() <= a.x || a.yMax() <= b.y || b.yMax() <= a.y;
            EXPECT_TRUE(apart) << name << " overlaps " << shown[j].first->path();
          }
        }
        // The coming-soon notice covers none of them either.
        ComingSoonScreen::instance->EnableScreen(true);
        const sf::Rect notice =
            ComingSoonScreen::instance->CanvasObj->Find("Card")->GetComponent<sf::UIRect>()->ScreenRect();
        for (const auto& [n, b] : shown) {
          const bool apart =
              notice.xMax() <= b.x || b.xMax() <= notice.x || notice.yMax() <= b.y || b.yMax() <= notice.y;
          EXPECT_TRUE(apart) << "the coming-soon notice overlaps " << n->path();
        }
      }
}

// Where the platform can hand over the play session's replay (the browser
// page), the settings panel offers it as a fourth switch below the others.
TEST_F(MenuTest, WhereAReplayCanBeSavedTheSettingsOfferIt) {
  int saved = 0;
  game.services().bugReport.SetReplaySaver([&saved] { ++saved; });
  Start();
  Node* panel = menu().ActiveSettingsPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->childCount(), 5);
  Node* replay = panel->children()[4].get();
  EXPECT_EQ(replay->name(), "ReplayBtn");
  Tap(GameManager::instance->isV114_MainMenuUI ? menu().NewUISettingsBtnObj.get()
                                               : menu().OldUISettingsBtnObj.get());
  game.Wait(0.5);
  // The fifth switch starts a second column, beside the fourth.
  EXPECT_NEAR(replay->localPosition().y, -160.0f, 1e-4f);
  // The second column may lie left or right of the first, so only its distance of 40 is checked.
  EXPECT_NEAR(std::abs(replay->localPosition().x), 40.0f, 1e-4f);
  Tap(replay);
  EXPECT_EQ(saved, 1);
  const std::vector<std::string> events = game.Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "bugreport SaveReplay"), events.end());
}

TEST_F(MenuTest, AnInactiveSettingsChildKeepsItsPlaceButCountsInTheDelay) {
  Start();
  Node* panel = menu().ActiveSettingsPanel();
  ASSERT_NE(panel, nullptr);
  Node* middle = panel->children()[1].get();
  const float before = middle->localPosition().y;
  // Switched off before the panel opens, because opening is what assigns places and delays. The
  // third child then takes the second place, y -80, but still waits its own two steps, 0.16 s.
  middle->SetActive(false);
  menu().SettingsBtn();
  game.Wait(0.16);  // the first child has grown, the third has not started
  EXPECT_NEAR(panel->children()[0]->localPosition().y, -40, 1e-4f);
  EXPECT_NEAR(panel->children()[2]->localPosition().y, -80, 1e-4f) << "the inactive child uses no step";
  EXPECT_EQ(middle->localPosition().y, before);
  EXPECT_NEAR(panel->children()[0]->localScale().x, 1.0f, 1e-4f);
  EXPECT_LT(panel->children()[2]->localScale().x, 0.1f) << "its delay is 2 × 0.08 s";
}

TEST_F(MenuTest, SoundAndVibrationSwitchesFlipTheirKeysAndCrosses) {
  Start();
  menu().SettingsBtn();
  game.Wait(0.5);
  Node* panel = menu().ActiveSettingsPanel();
  Node* sound = panel->Find("SoundBtn");
  Node* haptic = panel->Find("HapticBtn");
  // The sound key is absent after a first start and counts as on, so the first tap writes 0 and
  // does not switch sound on.
  Tap(sound);
  EXPECT_EQ(SavedKeys::Sound.Get(), 0);
  EXPECT_TRUE(sound->Find("Cross")->activeSelf());
  Tap(sound);
  EXPECT_EQ(SavedKeys::Sound.Get(), 1);
  EXPECT_FALSE(sound->Find("Cross")->activeSelf());
  Tap(haptic);  // off at the first start: on now
  EXPECT_EQ(SavedKeys::Haptic.Get(), 1);
  EXPECT_FALSE(haptic->Find("Cross")->activeSelf());
}

// ---- layouts ------------------------------------------------------------------------------

TEST(MenuLayout, SwitchesPickButtonsAndTheExclamationMark) {
  struct Case {
    bool positions, newUi;
    const char* skins;  // the node the exclamation mark belongs to
  };
  const Case cases[] = {
      {true, true, "TowerSkinBtnNew"}, {true, false, "SkinsBtnAB"}, {false, false, "SkinsBtn"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.skins));
    TestGame game;
    // Puts together scene values such as {"GameManager": {"isV114_MainMenuUI": true}}, so the flag
    // already holds when the menu chooses its buttons.
    game.Start(std::string(R"({"GameManager": {"isV114_MainMenuUI": )") + (c.newUi ? "true" : "false") +
               "}}");
    Menu& m = *Menu::instance;
    // The flow forces isV110_PositionsOfButton on; the other layout is set by hand and re-applied.
    if (!c.positions) {
      GameManager::instance->isV110_PositionsOfButton = false;
      m.Awake();
    }
    ASSERT_NE(m.ExclimationObj.get(), nullptr);
    EXPECT_EQ(m.ExclimationObj->parent()->name(), c.skins);
    // The expected state is asked of the cannon selection itself, so the test holds whether or not
    // a skin can be unlocked in a new game.
    const std::vector<bool> unlockable = CannonSelectionScreen::Instance()->CheckForUnlock();
    EXPECT_EQ(m.ExclimationObj->activeSelf(),
              std::find(unlockable.begin(), unlockable.end(), true) != unlockable.end())
        << "the mark says whether the cannon selection has a skin to unlock";
    EXPECT_FALSE(m.LeaderboardBtnObj->activeSelf());
    EXPECT_FALSE(m.LeaderboardBtnObjAB->activeSelf());
    EXPECT_EQ(m.SkinsBtnObjAB->activeSelf(), c.positions);
    EXPECT_EQ(m.SkinsBtnObj->activeSelf(), !c.positions);
    EXPECT_EQ(m.NewUIPlayBtnObj->activeSelf(), c.newUi);
    EXPECT_EQ(m.OldUIPlayBtnObj->activeSelf(), !c.newUi);
    EXPECT_EQ(m.WhiteGradientObj->activeSelf(), c.newUi);
    EXPECT_FALSE(m.MapBtn->activeSelf()) << "no home-button variant is on";
    EXPECT_FALSE(m.ABTestBtn->activeSelf()) << "the release build hides the test buttons";
  }
}

TEST(MenuLayout, PrivacyButtonShowsOnlyWhereTheRulesApply) {
  for (bool applies : {true, false}) {
    TestGame game;
    game.services().sdk.SetGdprApplies(applies);
    game.Start();
    game.Step(2);
    EXPECT_EQ(Menu::instance->GDPRBtnObjAB->activeSelf(), applies);
    EXPECT_FALSE(Menu::instance->GDPRBtnObj->activeSelf()) << "the other layout's button";
  }
}

TEST_F(MenuTest, BannerIsRequestedASecondAfterCreation) {
  // Calls the game's own Start(), not the fixture's, so no events are thrown away and the first
  // check covers everything since creation. The waits of 0.9 s and then 0.2 s put the one-second
  // mark between the two checks.
  game.Start();
  game.Wait(0.9);
  EXPECT_FALSE(Contains(game.Events(), "sdk ShowBanner"));
  game.Wait(0.2);
  EXPECT_TRUE(Contains(game.Events(), "sdk ShowBanner"));
  game.Step(2);
  EXPECT_TRUE(Contains(game.LogLines(), "Banner Displayed"));
}

// ---- buttons --------------------------------------------------------------------------------

TEST_F(MenuTest, FreeGemsVideoPaysFiftyOnlyWhenEarned) {
  Start();
  Node* gems = menu().CanvasObj->Find("FreeGemsBtn");
  const int before = SavedKeys::Gem.Get();
  // The refused video comes first, so the balance must still equal the starting one when the
  // second tap is made, and the 50 can only come from the earned video.
  game.services().sdk.SetRewardedSuccess(false);
  Tap(gems);
  game.Wait(3);
  EXPECT_EQ(SavedKeys::Gem.Get(), before);
  game.services().sdk.SetRewardedSuccess(true);
  Tap(gems);
  game.Wait(3);
  EXPECT_EQ(SavedKeys::Gem.Get(), before + 50);
}

TEST_F(MenuTest, TestButtonsStepTheLevelButNeverBelowOne) {
  // This identifier replaces the scene's own and makes the menu show its test buttons, which are
  // hidden otherwise.
  Start(R"({"Menu": {"applicationIdentifier": "com.slabfall.game.dev"}})");
  ASSERT_TRUE(menu().ABTestBtn->activeSelf());
  Node* left = menu().ABTestBtn->Find("LeftBtn");
  Node* right = menu().ABTestBtn->Find("RightBtn");
  Tap(left);
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 1) << "level 1 stays level 1";
  Tap(right);
  Tap(right);
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 3);
  game.Wait(0.2);
  // A part of the map holds seven levels, so levels 1 to 7 all lie in part 0 and two steps up from
  // level 1 stay there.
  EXPECT_EQ(game.Get("MapScreen.currentPartNumber"), "0");
  Tap(left);
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 2);
  SavedKeys::CurrentLevel.Set(0);  // a store written by an older build
  menu().LeftBtnClick();
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 0) << "nothing below 1 is lowered further";
}

TEST_F(MenuTest, TheMarkedSkinsButtonOpensTheCannonSelectionTheOtherTheTowerPreview) {
  Start();
  ASSERT_NE(menu().ExclimationObj.get(), nullptr);
  sf::Node* marked = menu().ExclimationObj->parent();
  // The mark's parent may be either of the two skins buttons, depending on the layout; whichever
  // it is not is the other one.
  sf::Node* other =
      marked == menu().SkinsBtnObjAB.get() ? menu().NewUISkinBtnObj.get() : menu().SkinsBtnObjAB.get();
  ASSERT_TRUE(other->activeInHierarchy()) << "both skins buttons are on screen in the forced layout";
  auto caption = [](sf::Node* b) { return b->Find("Label")->GetComponent<sf::Text>()->text; };
  EXPECT_EQ(caption(marked), LocalizationManager::Lookup("SKINS"));
  EXPECT_EQ(caption(other), LocalizationManager::Lookup("TOWERS"));

  game.Events();
  Tap(marked);
  EXPECT_TRUE(CannonSelectionScreen::Instance()->IsShown());
  EXPECT_FALSE(menu().CanvasObj->activeSelf()) << "the selection takes the screen";
  EXPECT_TRUE(Contains(game.Events(), "sdk HideCrossPromo"));
}

TEST_F(MenuTest, TheUnmarkedSkinsButtonOpensTheTowerPreview) {
  Start();
  sf::Node* marked = menu().ExclimationObj->parent();
  sf::Node* other =
      marked == menu().SkinsBtnObjAB.get() ? menu().NewUISkinBtnObj.get() : menu().SkinsBtnObjAB.get();
  Tap(other);
  EXPECT_TRUE(SkinScreen::instance->IsShown());
  EXPECT_FALSE(CannonSelectionScreen::Instance()->IsShown());
}

TEST_F(MenuTest, BallSkinsWithoutAnimalSkinsShowComingSoonForASecond) {
  Start();
  GameManager::instance->isV17_AnimalSkins = false;
  menu().BallSkinBtn();
  ComingSoonScreen& soon = *ComingSoonScreen::instance;
  EXPECT_TRUE(soon.IsShown());
  // Empties the event list while the notice is still up, so the ShowCrossPromo found at the end
  // belongs to its closing.
  game.Events();
  game.Wait(0.9);
  EXPECT_TRUE(soon.IsShown());
  game.Wait(0.2);
  EXPECT_FALSE(soon.IsShown());
  EXPECT_TRUE(Contains(game.Events(), "sdk ShowCrossPromo"));
}

// ---- back -------------------------------------------------------------------------------------

TEST_F(MenuTest, BackClosesTheTopmostThingAndDoesNothingOnTheBareMenu) {
  Start();
  const std::string before = game.Get("GameManager.canAcceptCall");
  Back();  // bare menu: nothing changes
  EXPECT_TRUE(menu().IsShown());
  EXPECT_TRUE(MapScreen::instance->IsShown());
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 1);
  EXPECT_EQ(game.Get("GameManager.canAcceptCall"), before);

  // Three layers are stacked here, the pop-up over the settings over the menu, and each Back() may
  // remove only the top one. The checks after each press show that the layer below is still there.
  menu().SettingsBtn();
  Popup::instance->EnableObj(true, PopUpEnum::ReadyForBossLevel);
  Back();
  EXPECT_FALSE(Popup::instance->IsShown()) << "the pop-up is on top";
  EXPECT_TRUE(menu().IsSettingsOpen());
  Back();
  EXPECT_FALSE(menu().IsSettingsOpen());
  EXPECT_TRUE(menu().IsShown());
}

TEST_F(MenuTest, BackFromAMapOpenedByTheMapButtonReturnsToTheMenu) {
  Start();
  // Opened this way the map takes the menu's place, so back swaps the two. In the test above the
  // map is the menu's backdrop and back leaves both up.
  menu().MapScreenBtn();
  EXPECT_FALSE(menu().IsShown());
  EXPECT_TRUE(MapScreen::instance->IsShown());
  Back();
  EXPECT_TRUE(menu().IsShown());
  EXPECT_FALSE(MapScreen::instance->IsShown());
}

// ---- pop-ups ------------------------------------------------------------------------------------

TEST_F(MenuTest, BossNoticeButtonAsksForTheInterstitial) {
  Start();
  Popup& popup = *Popup::instance;
  popup.EnableObj(true, PopUpEnum::ReadyForBossLevel);
  EXPECT_TRUE(popup.ReadyBossObj->activeSelf());
  EXPECT_FALSE(popup.CrossPromoObj->parent()->activeSelf());
  EXPECT_TRUE(Contains(game.Events(), "sdk HideCrossPromo"));
  Tap(popup.ReadyBossObj->Find("OkBtn"));
  EXPECT_FALSE(popup.IsShown());
  EXPECT_TRUE(Contains(game.Events(), "sdk ShowInterstitial"));
}

TEST_F(MenuTest, CrossPromotionReanchorsTheSdkViewAndHidesItAfterClosing) {
  Start();
  Popup& popup = *Popup::instance;
  popup.EnableObj(true, PopUpEnum::CrossPromo);
  // The same view is used inside the pop-up and outside it, so this pointer stays good for the
  // checks after closing, which look for its usual anchor and offset.
  auto* view = popup.velmoraCrossPromo_Obj->GetComponent<sf::UIRect>();
  EXPECT_EQ(view->anchorMin.x, 0.5f);
  // Inside the card, clear of its edges, its message and its GET button.
  const sf::Rect v = view->ScreenRect();
  const sf::Rect card = popup.CrossPromoObj->GetComponent<sf::UIRect>()->ScreenRect();
  EXPECT_GT(v.x, card.x + 20);
  EXPECT_LT(v.xMax(), card.xMax() - 20);
  EXPECT_GT(v.y, card.y + 20);
  EXPECT_LT(v.yMax(), card.yMax() - 20);
  for (const char* part : {"Title", "CrossPromoBtn"}) {
    const sf::Rect o = popup.CrossPromoObj->Find(part)->GetComponent<sf::UIRect>()->ScreenRect();
    // Only the vertical extent is compared: the view has to lie wholly above or below each part,
    // and being beside it would not pass.
    EXPECT_TRUE(v.yMax() <= o.y || o.yMax() <= v.y) << "the view overlaps " << part;
  }
  EXPECT_TRUE(Contains(game.Events(), "sdk ShowCrossPromo"));
  // Closing works in two stages: the view goes back to its right-hand anchor at once, while the
  // pop-up and the promotion are hidden within the next three steps.
  popup.DisableCrossPromoPopup();
  EXPECT_EQ(view->anchorMin.x, 1.0f);
  EXPECT_EQ(view->anchoredPosition().x, -412);
  EXPECT_EQ(view->anchoredPosition().y, 65);
  EXPECT_TRUE(popup.IsShown()) << "hidden a moment later";
  game.Step(3);
  EXPECT_FALSE(popup.IsShown());
  EXPECT_TRUE(Contains(game.Events(), "sdk HideCrossPromo"));
}

}  // namespace
