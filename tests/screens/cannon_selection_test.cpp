// The cannon selection through the real scene: the carousel built from the
// active skin set, the rules per cohort, buying and selecting with the real
// buttons, goal unlocks as the menu checks them, the refusals, the level-1
// path, and the authored rules checked at load.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/content/json.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_rect.h"
#include "flow/game_manager.h"
#include "screens/cannon_selection_screen.h"
#include "screens/coming_soon_screen.h"
#include "screens/cover_flow_unit.h"
#include "screens/level_clear_screen.h"
#include "screens/menu.h"
#include "screens/popup.h"
#include "services/prefs_keys.h"
#include "shooting/skins/cannon_skins.h"
#include "shooting/tank_animation.h"
#include "tests/support/test_game.h"

namespace {

// Matches whole strings, so an event that carries extra text after the name is not counted. Tests
// call `game.Events()` beforehand to throw away what was reported earlier, since a read empties
// the list.
int Count(const std::vector<std::string>& events, const std::string& e) {
  return static_cast<int>(std::count(events.begin(), events.end(), e));
}

}  // namespace

// gtest builds the fixture anew for each test, so `game` starts without a scene. The test calls
// `StartAndInitiate` itself, which leaves room to set saved keys first when the start has to read
// them.
class CannonSelectionTest : public ::testing::Test {
 protected:
  CannonSelectionScreen* screen() { return CannonSelectionScreen::instance; }

  // Needs a started scene. The short wait lets the opened screen run some frames before a test
  // reads which skin is centred.
  void Open() {
    game.Call("CannonSelectionScreen.ActivateCannonSelection", {"true"});
    game.Wait(0.1);
  }
  // Centres the item of that skin, as a swipe that ends on it would.
  CannonElement_Selection* CentreOn(const std::string& name) {
    // Looks the skin up by name, so tests don't depend on its place in the carousel. The index
    // travels as text because `Call` takes string arguments.
    for (size_t i = 0; i < screen()->CannonElementsArray.size(); ++i)
      if (screen()->CannonElementsArray[i]->Name() == name) {
        game.Call("CannonSelectionScreen.CenterOn", {std::to_string(i)});
        game.Step(1);
        return screen()->CannonElementsArray[i].get();
      }
    // `ADD_FAILURE` doesn't stop the test, and the caller gets null. A test that dereferences the
    // result must therefore name a skin of the active set.
    ADD_FAILURE() << "no item " << name;
    return nullptr;
  }
  // A finger tap on the centre of a UI node.
  void Tap(const sf::Node* node) {
    // The point is read once, before the press, so the release lands on the same spot even if the
    // node moves or rescales meanwhile. Press and release are queued in separate frames.
    const sf::Vector2 at = node->GetComponent<sf::UIRect>()->ScreenCenter();
    sf::Input::Queue({sf::PointerInput::Kind::Down, 0, at});
    game.Step(1);
    sf::Input::Queue({sf::PointerInput::Kind::Up, 0, at});
    game.Step(2);
  }
  // `Select` is one face of the action button. Its parent is the tap target whichever face is
  // showing, so the same helper buys, selects, starts a video or opens the promotion.
  void TapAction() { Tap(screen()->Select->parent()); }
  // Which of the action button's faces is shown.
  std::string Shown() {
    // Joins the names of the active faces with spaces, in the order of the table below. Expected
    // strings must keep that order: "Select ExplainObj", not "ExplainObj Select". `activeSelf`
    // looks at the node's own switch, so a hidden parent does not change the answer.
    std::string s;
    for (const auto& [name, ref] : std::vector<std::pair<const char*, sf::Node*>>{
             {"Select", screen()->Select.get()},
             {"Gem", screen()->Gem.get()},
             {"Lock", screen()->Lock.get()},
             {"WatchVideoObj", screen()->WatchVideoObj.get()},
             {"CrossPromoBtnObj", screen()->CrossPromoBtnObj.get()},
             {"ExplainObj", screen()->ExplainObj.get()},
             {"AchivementText", screen()->AchivementText->node()}})
      if (ref->activeSelf()) {
        if (!s.empty()) s += ' ';
        s += name;
      }
    return s;
  }
  std::string Playing() {
    // With no cannon in play this gives an empty name, so a comparison fails with a readable
    // message instead of dereferencing null.
    TankElement* t = TankAnimation::instance->CurrentTank.get();
    return t ? t->myName : "";
  }

  TestGame game;
};

// Builds the scene twice, once as authored and once with the new skins switched off through the
// scene values, and expects 12 and 6 items. The flag goes in with the start because the carousel
// is built from the set that is active then.
TEST(CannonSelectionSets, TheCarouselHoldsTheActiveSkinSetInTheCannonsOrder) {
  const struct {
    const char* sceneValues;
    size_t count;
  } cases[] = {
      {"", 12},
      {R"({"GameManager": {"isV112_NewSkins": false}})", 6},
  };
  for (const auto& c : cases) {
    TestGame g;
    g.StartAndInitiate(c.sceneValues);
    CannonSelectionScreen* s = CannonSelectionScreen::instance;
    // Both sizes are asserted because the loop below indexes the two arrays up to `count`; a
    // shorter one would be read past its end.
    ASSERT_EQ(s->CannonElementsArray.size(), c.count) << c.sceneValues;
    const auto& cannons = TankAnimation::instance->AllTankArray;
    ASSERT_EQ(cannons.size(), c.count);
    for (size_t i = 0; i < c.count; ++i) {
      CannonElement_Selection* item = s->CannonElementsArray[i].get();
      // Item and cannon are compared index by index, not as sets: an item's number has to lead to
      // the same skin in both arrays.
      EXPECT_EQ(item->Name(), cannons[i]->myName) << "item " << i;
      EXPECT_EQ(item->myNumber, static_cast<int>(i));
      // Items lie one cell of 175 apart, so item 3 sits at 525 and item 11 at 1925. These products
      // are exact in a float, which is why plain equality works.
      EXPECT_EQ(item->node()->localPosition().x, 175.0f * static_cast<float>(i));
      EXPECT_EQ(item->node()->GetSiblingIndex(), static_cast<int>(i));
      EXPECT_EQ(item->tankElement->multiplier, 55);
      // The item's own number is an int, while its preview cannon carries a string: item 3 holds
      // "CharacterScreen_3".
      EXPECT_EQ(item->tankElement->myNumber, "CharacterScreen_" + std::to_string(i));
    }
    EXPECT_FALSE(s->IsShown());
  }
}

// A skin can have several rules for different cohorts. "cheap_skins" gets its own prices, while a
// cohort the rules don't know ends up with the default ones, 200 and 300.
TEST(CannonSelectionSets, TheLastRuleOfThePlayersCohortIsInForce) {
  const struct {
    const char* cohort;
    int bunny, cat;
  } cases[] = {{"default", 200, 300}, {"cheap_skins", 120, 180}, {"someone_else", 200, 300}};
  for (const auto& c : cases) {
    TestGame g;
    // Set before the start, so the scene is built with the cohort already known.
    g.services().sdk.SetCohort(c.cohort);
    g.StartAndInitiate();
    for (const auto& item : CannonSelectionScreen::instance->CannonElementsArray) {
      if (item->Name() == "Bunny") {
        EXPECT_EQ(item->currentObj.GemCount, c.bunny) << c.cohort;
      }
      if (item->Name() == "Cat") {
        EXPECT_EQ(item->currentObj.GemCount, c.cat) << c.cohort;
      }
    }
  }
}

// A fresh player holds 100 gems: Pony (50) is bought from the carousel,
// selected, and is the cannon of the next level.
TEST_F(CannonSelectionTest, BuyingWithGemsThenSelectingPutsTheSkinInPlay) {
  game.StartAndInitiate();
  // Fatal, because the sums below rest on it: 100 − 50 leaves 50.
  ASSERT_EQ(SavedKeys::Gem.Get(), 100);
  Open();
  EXPECT_EQ(screen()->curr_CannonElement->Name(), "DefaultSkin");
  EXPECT_EQ(Shown(), "Select");
  EXPECT_EQ(screen()->TotalGemText->text, "100");

  CannonElement_Selection* pony = CentreOn("Pony");
  EXPECT_EQ(Shown(), "Gem");
  EXPECT_EQ(screen()->GemText->text, "X 50");
  // Drops what opening and centring reported, so the counts below cover the purchase alone.
  game.Events();
  TapAction();
  EXPECT_EQ(SavedKeys::Gem.Get(), 50);
  EXPECT_EQ(screen()->TotalGemText->text, "50");
  EXPECT_TRUE(pony->isUnlocked);
  EXPECT_EQ(SavedKeys::UnlockCannon("Pony").Get(), 1);
  // Buying already saves the skin as the chosen one. The "selected" event and the `SelectedOnce`
  // mark come with the second tap, checked further down.
  EXPECT_EQ(SavedKeys::SelectedCannon.Get(), "Pony");
  EXPECT_EQ(Shown(), "Select ExplainObj");
  std::vector<std::string> events = game.Events();
  EXPECT_EQ(Count(events, "design Pony_unlocked"), 2) << "the unlock and the purchase each report it";
  EXPECT_EQ(Count(events, "design Pony_selected"), 0);

  // The same button now shows its Select face, so this tap selects the bought skin and closes the
  // screen.
  TapAction();
  EXPECT_FALSE(screen()->IsShown());
  EXPECT_EQ(SavedKeys::SelectedOnce("Pony").Get(), 1);
  EXPECT_EQ(Count(game.Events(), "design Pony_selected"), 1);
  EXPECT_EQ(Playing(), "Pony");
  EXPECT_TRUE(TankAnimation::instance->CurrentTank->node()->activeSelf());

  // Starting the next level must keep the chosen cannon and must not charge for it again.
  game.Call("GameManager.InitiateGame");
  game.Wait(0.5);
  EXPECT_EQ(Playing(), "Pony");
  EXPECT_EQ(SavedKeys::Gem.Get(), 50);
}

// A finger swipe across the carousel: the item it ends on is centred, poses
// and sets the buttons, and the items shrink with their distance.
TEST_F(CannonSelectionTest, ASwipeCentresTheNextSkin) {
  game.StartAndInitiate();
  Open();
  const sf::Vector2 start = screen()->centerOnChild->node()->GetComponent<sf::UIRect>()->ScreenCenter();
  sf::Vector2 p = start;
  sf::Input::Queue({sf::PointerInput::Kind::Down, 0, p});
  game.Step(1);
  for (int i = 0; i < 20; ++i) {
    // Twenty moves of 17.5 add up to 350 screen units to the left, which brings the item on the
    // right, index 1, to the centre.
    p.x -= 350.0f / 20;  // one item, at the carousel's scale on this screen
    sf::Input::Queue({sf::PointerInput::Kind::Move, 0, p});
    game.Step(1);
  }
  // The finger rests for 20 frames before it lifts, so the release does not follow straight on a
  // move.
  game.Step(20);
  sf::Input::Queue({sf::PointerInput::Kind::Up, 0, p});
  game.Wait(2.0);
  ASSERT_EQ(screen()->curr_CannonElement->Name(), "Pony");
  EXPECT_EQ(Shown(), "Gem");
  EXPECT_NEAR(screen()->curr_CannonElement->node()->localScale().x, 1.0f, 1e-4f);
  // Away from the centre the scale is 175 − 175 · 0.6 = 70, over 175, which is 0.4. Item 0 is one
  // cell away and item 3 two cells, yet both show 0.4, because the shrinking stops there.
  EXPECT_NEAR(screen()->CannonElementsArray[0]->node()->localScale().x, 0.4f, 1e-4f);
  EXPECT_NEAR(screen()->CannonElementsArray[3]->node()->localScale().x, 0.4f, 1e-4f);
  EXPECT_TRUE(sf::DOTween::IsTweening(screen()->curr_CannonElement->tankElement->node()))
      << "it does not pose";
}

TEST_F(CannonSelectionTest, BackAfterBuyingPlaysTheSkinThatIsSaved) {
  game.StartAndInitiate();
  // Collects the culling masks of the cameras other than the selection's own stage camera, in
  // component order. `dynamic_cast` turns a null entry into null, so empty slots in the component
  // list are skipped along with non-cameras.
  auto masks = [&] {
    std::vector<int32_t> m;
    for (sf::Component* c : game.engine().components())
      if (auto* cam = dynamic_cast<sf::Camera*>(c); cam && cam != screen()->StageCamera.get())
        m.push_back(cam->cullingMask);
    return m;
  };
  // Taken before the selection opens. The comparison at the end then checks that the same cameras
  // are there, in the same order, with their old masks back.
  const std::vector<int32_t> before = masks();
  Open();
  // A mask of 0 selects no layer, so the camera draws nothing.
  for (int32_t m : masks()) EXPECT_EQ(m, 0) << "a camera draws under the selection";
  CentreOn("Pony");
  TapAction();  // bought, not selected
  ASSERT_EQ(SavedKeys::SelectedCannon.Get(), "Pony");
  Tap(screen()->UiRootObj->GetChild(0));  // BackBtn
  EXPECT_FALSE(screen()->IsShown());
  EXPECT_EQ(Playing(), "Pony") << "the saved choice and the cannon in play differ";
  EXPECT_TRUE(Menu::instance->IsShown());
  EXPECT_EQ(masks(), before);
}

// Buying and the menu's mark compare the balance with Pony's price of 50 differently. 49 gives
// neither, 50 buys and leaves 0 but raises no mark, and 51 does both and leaves 1.
TEST(CannonSelectionSets, PriceEqualToTheBalanceBuysButRaisesNoMark) {
  const struct {
    int gems;
    bool bought;
    bool mark;  // the menu's exclamation mark, for Pony, before buying
  } cases[] = {{49, false, false}, {50, true, false}, {51, true, true}};
  for (const auto& c : cases) {
    TestGame g;
    g.StartAndInitiate();
    SavedKeys::Gem.Set(c.gems);
    CannonSelectionScreen* s = CannonSelectionScreen::instance;
    // Read before the purchase, since buying changes both the balance and the lock. Index 1 is
    // Pony in this and the calls below.
    const std::vector<bool> marks = s->CheckForUnlock();
    EXPECT_EQ(marks[1], c.mark) << c.gems << " gems";
    g.Call("CannonSelectionScreen.ActivateCannonSelection", {"true"});
    g.Wait(0.1);
    g.Call("CannonSelectionScreen.CenterOn", {"1"});
    g.Call("CannonSelectionScreen.SelectBtnClick");
    EXPECT_EQ(s->CannonElementsArray[1]->isUnlocked, c.bought) << c.gems << " gems";
    // A refused purchase must leave the balance as it was; an accepted one takes exactly the
    // price, so 51 becomes 1.
    EXPECT_EQ(SavedKeys::Gem.Get(), c.bought ? c.gems - 50 : c.gems) << c.gems << " gems";
    if (!c.bought) {
      EXPECT_EQ(SavedKeys::SelectedCannon.Get(), "DefaultSkin");
    }
  }
}

// The menu checks at every show and hide: a goal reached before the
// selection is ever opened unlocks then, reports once, and is centred first.
TEST_F(CannonSelectionTest, AGoalReachedUnlocksAtTheNextCheckAndReportsOnce) {
  SavedKeys::CurrentLevel.Set(10);  // Octopus needs level 10 cleared
  game.StartAndInitiate();
  game.Events();
  // "CurrentLevel" holds the level being played. At 10 the player has cleared 9, so the goal
  // "level 10 cleared" is met only once the key reads 11.
  std::vector<bool> marks = screen()->CheckForUnlock();
  EXPECT_FALSE(marks[3]) << "level 10 not yet cleared";
  EXPECT_EQ(SavedKeys::UnlockCannon("Octopus").Get(), 0);

  SavedKeys::CurrentLevel.Set(11);
  // Emptied so that the size check below can pass only if the menu's own show and hide ran the
  // check; the direct call above would otherwise have left it filled.
  screen()->achievementsArray.clear();
  // Four switches in a row run the check repeatedly. The single "Octopus_unlocked" event counted
  // below shows that the repeats don't report the unlock again.
  for (bool show : {false, true, false, true}) {
    Menu::instance->EnableObj(show);
    game.Step(1);
  }
  marks = screen()->achievementsArray;
  ASSERT_EQ(marks.size(), screen()->CannonElementsArray.size()) << "the menu's show and hide ran no check";
  EXPECT_TRUE(marks[3]);
  EXPECT_TRUE(screen()->AnyUnlockable());
  EXPECT_EQ(SavedKeys::UnlockCannon("Octopus").Get(), 1);
  EXPECT_EQ(Count(game.Events(), "design Octopus_unlocked"), 1);

  Open();
  EXPECT_EQ(screen()->curr_CannonElement->Name(), "Octopus");
  EXPECT_EQ(Shown(), "Select ExplainObj");
  TapAction();
  EXPECT_EQ(Playing(), "Octopus");
  // Selecting the skin clears its mark, and this further check must neither raise it again nor
  // report the unlock a second time.
  marks = screen()->CheckForUnlock();
  EXPECT_FALSE(marks[3]) << "a selected skin keeps no mark";
  EXPECT_EQ(Count(game.Events(), "design Octopus_unlocked"), 0);
}

TEST_F(CannonSelectionTest, GoalTextNamesTheGoalValueAndABadIndexShowsNone) {
  game.StartAndInitiate();
  Open();
  // Cat can be bought or earned, so its price face appears together with the goal text. Octopus
  // has the goal alone and shows the lock instead.
  CannonElement_Selection* cat = CentreOn("Cat");
  EXPECT_EQ(Shown(), "Gem AchivementText");
  EXPECT_EQ(screen()->AchivementText->text, "CLEAR LEVEL 21");
  CannonElement_Selection* octopus = CentreOn("Octopus");
  EXPECT_EQ(Shown(), "Lock AchivementText");
  EXPECT_EQ(screen()->AchivementText->text, "CLEAR LEVEL 10");

  // Breaks the rule in the running scene, after loading has accepted it. The button refresh must
  // cope with an index that has no text: the lock stays and the goal text is hidden.
  octopus->currentObj.AchvmentArrayNumber = 99;
  // Empties the log, so the line looked for below comes from the refresh.
  game.LogLines();
  game.Call("CannonSelectionScreen.ActivateBtnAccordingly");
  EXPECT_EQ(Shown(), "Lock");
  const std::vector<std::string> log = game.LogLines();
  // One single line has to name both the skin and the bad index, so that the faulty entry can be
  // found from the log.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.find("Octopus") != std::string::npos && l.find("99") != std::string::npos;
  }));
  (void)cat;
}

TEST_F(CannonSelectionTest, RefusedActionsChangeNothing) {
  game.StartAndInitiate();
  // Set after the start and before opening, so both refusals are tried with the same low balance.
  SavedKeys::Gem.Set(10);
  Open();
  for (const char* name : {"Whale", "Octopus"}) {  // too few gems; a goal not reached
    CannonElement_Selection* item = CentreOn(name);
    // The tap goes through the real button. A refusal leaves the lock, the balance and the saved
    // choice untouched and keeps the screen open.
    TapAction();
    EXPECT_FALSE(item->isUnlocked) << name;
    EXPECT_EQ(SavedKeys::Gem.Get(), 10) << name;
    EXPECT_EQ(SavedKeys::SelectedCannon.Get(), "DefaultSkin") << name;
    EXPECT_TRUE(screen()->IsShown());
  }
}

TEST_F(CannonSelectionTest, AVideoUnlocksOnlyWhenTheRewardIsEarned) {
  game.StartAndInitiate();
  Open();
  CannonElement_Selection* seahorse = CentreOn("Seahorse");
  EXPECT_EQ(Shown(), "WatchVideoObj AchivementText");
  // The two taps differ just in how the video ends. The second follows without centring the skin
  // again, so a failed video must also leave the button usable.
  game.services().sdk.Configure("rewarded fail");
  TapAction();
  // The result of the video comes later than the tap, so the test waits before it looks at the
  // lock.
  game.Wait(3.0);
  EXPECT_FALSE(seahorse->isUnlocked);
  game.services().sdk.Configure("rewarded success");
  TapAction();
  game.Wait(3.0);
  EXPECT_TRUE(seahorse->isUnlocked);
  EXPECT_EQ(SavedKeys::UnlockCannon("Seahorse").Get(), 1);
  EXPECT_EQ(Shown(), "Select ExplainObj");
}

TEST_F(CannonSelectionTest, AnUnknownSavedChoiceFallsBackToTheFirstSkin) {
  // Saved before the start, which picks the cannon from this key. No skin has that name, so both
  // the cannon in play and the item centred on opening must fall back to the first one.
  SavedKeys::SelectedCannon.Set("Dragon");
  game.StartAndInitiate();
  EXPECT_EQ(Playing(), "DefaultSkin");
  Open();
  EXPECT_EQ(screen()->curr_CannonElement->Name(), "DefaultSkin");
}

// The promoted game's pop-up unlocks the centred skin when its game is tapped.
TEST_F(CannonSelectionTest, TheCrossPromotionUnlocksTheCentredSkin) {
  game.StartAndInitiate();
  Open();
  CannonElement_Selection* bee = CentreOn("Bee");
  EXPECT_EQ(Shown(), "CrossPromoBtnObj AchivementText");
  EXPECT_EQ(screen()->AchivementText->text, "PLAY OUR OTHER GAME TO UNLOCK");
  TapAction();  // opens the pop-up; nothing is unlocked by the tap itself
  EXPECT_FALSE(bee->isUnlocked);
  game.Events();
  // Calls the unlock directly, without the pop-up's button, so this test covers the unlock itself.
  // Like a purchase, it also saves the skin as the chosen one.
  game.Call("CannonSelectionScreen.UnlockParticularCharacter");
  EXPECT_TRUE(bee->isUnlocked);
  EXPECT_EQ(SavedKeys::SelectedCannon.Get(), "Bee");
  EXPECT_EQ(Count(game.Events(), "design Bee_unlocked"), 1);
}

TEST_F(CannonSelectionTest, ClearingTheFirstLevelOpensTheSelection) {
  game.StartAndInitiate();
  game.Call("Menu.PlayBtn");
  game.Wait(1.0);
  game.Call("GameManager.EnableLevelClearScreeen");  // level 1 cleared: "CurrentLevel" becomes 2
  // Fatal, because the detour to the selection depends on the first level having just been
  // cleared.
  ASSERT_EQ(SavedKeys::CurrentLevel.Get(), 2);
  game.Call("LevelClearScreen.NextLevelBtn");
  game.Wait(0.5);
  EXPECT_TRUE(screen()->IsShown());
  EXPECT_FALSE(Menu::instance->CanvasObj->activeSelf());
  // Leaving the selection has to bring back the menu, whose canvas was hidden while the selection
  // was open.
  game.Call("CannonSelectionScreen.BackBtn");
  EXPECT_TRUE(Menu::instance->IsShown());

  // Later levels go straight on.
  game.Call("GameManager.EnableLevelClearScreeen");
  // This is the second clear, with level 2 finished, so the same button must not open the
  // selection any more.
  game.Call("LevelClearScreen.NextLevelBtn");
  game.Wait(0.5);
  EXPECT_FALSE(screen()->IsShown());
}

// Level end goes through the menu's skins button, its flag check included:
// without the animal skins the first clear shows the coming-soon notice.
TEST_F(CannonSelectionTest, ClearingTheFirstLevelWithoutAnimalSkinsShowsTheComingSoonNotice) {
  game.StartAndInitiate();
  game.Call("Menu.PlayBtn");
  game.Wait(1.0);
  // Switched off in the running scene, after the menu was built, so the flag has to be read when
  // the button is used.
  game.Set("GameManager.isV17_AnimalSkins", "false");
  game.Call("GameManager.EnableLevelClearScreeen");
  // Leaves the "HideCrossPromo" count below to the next-level button alone.
  game.Events();
  game.Call("LevelClearScreen.NextLevelBtn");
  EXPECT_TRUE(ComingSoonScreen::instance->IsShown());
  EXPECT_FALSE(screen()->IsShown());
  EXPECT_EQ(Count(game.Events(), "sdk HideCrossPromo"), 1);
}

// The scale is 175 − |offset| · 0.6, rounded to a whole number and divided by 175. An offset of 50
// gives 145/175 and −0.4 gives 174.76, rounded to 175, so 1. From one cell outwards it stays at
// 70/175, as the 900 case shows.
TEST(CoverFlowUnit, ItemsShrinkWithDistanceAndRoundHalvesToEven) {
  const struct {
    float offset, scale;
  } cases[] = {
      {0, 1.0f},
      {-0.4f, 1.0f},
      {175, 70 / 175.0f},
      {-175, 70 / 175.0f},
      {900, 70 / 175.0f},
      // 175 − 87.5 · 0.6 = 122.5, which rounds to the even 122, not 123.
      {87.5f, 122 / 175.0f},
      {50, 145 / 175.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(coverFlowUnit::ScaleFor(c.offset, 175, 0.6f), c.scale) << "offset " << c.offset;
}

TEST(SkinUnlockContent, BrokenRulesNameTheFileAndTheEntry) {
  // The skins the rules must cover. A file that leaves one out, adds an unknown one or repeats one
  // is refused.
  const std::vector<std::string_view> names = {"DefaultSkin", "Pony"};
  const std::string okPony = R"({"name": "Pony", "unlock": [{"lockBase": "GemBased", "GemCount": 5}]})";
  auto doc = [](const std::string& skins, const std::string& extra = "") {
    return R"({"cellWidth": 175, "achievementTextKeys": ["A", "B"], "skins": [)" + skins + "]" + extra + "}";
  };
  const std::string okDefault = R"({"name": "DefaultSkin", "unlock": [{"lockBase": "AlwaysUnlocked"}]})";
  // Pairs a broken file with a fragment its message must contain. There are two goal texts, so
  // index 2 is the first one past the end. "/skins/1/unlock/0" points to the first rule of the
  // second skin, counting from 0.
  const struct {
    std::string text;
    const char* mentions;
  } cases[] = {
      {doc(okDefault), "Pony"},  // missing skin
      {doc(okDefault + "," + okPony + R"(,{"name": "Dragon", "unlock": [{"lockBase": "AlwaysUnlocked"}]})"),
       "Dragon"},
      {doc(okDefault + "," + okPony + "," + okPony), "second"},
      {doc(okDefault + R"(,{"name": "Pony", "unlock": []})"), "at least one"},
      {doc(okDefault + R"(,{"name": "Pony", "unlock": [{"lockBase": "Gems"}]})"), "Gems"},
      {doc(okDefault + R"(,{"name": "Pony", "unlock": [{"lockBase": "GemBased"}]})"), "GemCount"},
      {doc(okDefault + R"(,{"name": "Pony", "unlock": [{"lockBase": "GemBased", "GemCount": -5}]})"),
       "GemCount"},
      {doc(okDefault +
           R"(,{"name": "Pony", "unlock": [{"lockBase": "AchievementBased", "AchvmentArrayNumber": 2}]})"),
       "AchvmentArrayNumber"},
      {doc(okDefault +
           R"(,{"name": "Pony", "unlock": [{"lockBase": "WatchVideo", "AchvmentArrayNumber": 7}]})"),
       "/skins/1/unlock/0"},
      {R"({"cellWidth": 0, "achievementTextKeys": [], "skins": []})", "cellWidth"},
  };
  for (const auto& c : cases) {
    SkinUnlockContent out;
    // A value no valid file would give, so a parse that fails halfway and still writes to `out` is
    // noticed.
    out.cellWidth = -1;
    std::string error;
    EXPECT_FALSE(ParseSkinUnlocks(c.text, "content/skins_test.json", names, &out, &error)) << c.text;
    EXPECT_NE(error.find("skins_test.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    EXPECT_EQ(out.cellWidth, -1) << "a refused file changed the rules";
  }
  SkinUnlockContent out;
  std::string error;
  // The same wrapper with two good skins must pass, which shows that the refusals above come from
  // the broken entries and not from the wrapper.
  EXPECT_TRUE(ParseSkinUnlocks(doc(okDefault + "," + okPony), "x.json", names, &out, &error)) << error;
  ASSERT_EQ(out.skins.size(), 2u);
  EXPECT_EQ(out.skins[1].rules[0].GemCount, 5);
}

// Checks the real content file against the skin names in the code, so adding a skin on one side
// alone fails here.
TEST(SkinUnlockContent, TheShippedRulesCoverEveryAuthoredSkin) {
  std::vector<std::string_view> names = CannonSkinNames();
  SkinUnlockContent out;
  std::string error;
  ASSERT_TRUE(LoadSkinUnlocks(sf::ContentPath("skins.json"), names, &out, &error)) << error;
  ASSERT_EQ(out.skins.size(), 12u);
  // The first skin is what an unknown saved choice falls back to, so it must be usable without any
  // unlock.
  EXPECT_EQ(out.skins[0].rules[0].lockBase, LockBased::AlwaysUnlocked);
  for (const auto& skin : out.skins) EXPECT_FALSE(skin.rules.empty()) << skin.name;
}

// The cross-promotion skin: its button opens the promotion pop-up, and the
// pop-up's button unlocks the skin in the centre and closes itself.
TEST_F(CannonSelectionTest, TheCrossPromotionPopupUnlocksTheCentredSkin) {
  game.StartAndInitiate();
  Open();
  CannonElement_Selection* bee = CentreOn("Bee");
  ASSERT_NE(bee, nullptr);
  EXPECT_EQ(Shown(), "CrossPromoBtnObj AchivementText");
  TapAction();
  ASSERT_TRUE(Popup::instance->IsShown());
  // Goes through the pop-up's own button, so one press must both unlock the centred skin and close
  // the pop-up.
  game.Call("Popup.CrossPromoBtnClick");
  EXPECT_EQ(SavedKeys::UnlockCannon("Bee").Get(), 1);
  game.Wait(0.1);
  EXPECT_FALSE(Popup::instance->IsShown());
}

// While the cross-promotion pop-up is open the selection's back button does
// nothing, whatever way the pop-up then closes; afterwards it works again.
TEST(CannonSelectionBackBlock, TheCrossPromotionPopupBlocksTheBackButtonUntilItCloses) {
  // Lists the ways the pop-up can close. The lambdas capture nothing, so they convert to plain
  // function pointers and are handed the game of their own round.
  const struct {
    const char* how;
    void (*close)(TestGame&);
  } cases[] = {
      {"back key", [](TestGame&) { sf::Input::QueueBack(); }},
      {"close button", [](TestGame& g) { g.Call("Popup.DisableCrossPromoPopup"); }},
      {"promoted game", [](TestGame& g) { g.Call("Popup.CrossPromoBtnClick"); }},
      {"hidden outright", [](TestGame& g) { g.Call("Popup.DisableObj"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    TestGame game;
    game.StartAndInitiate();
    CannonSelectionScreen* screen = CannonSelectionScreen::instance;
    Popup* popup = Popup::instance;
    game.Call("CannonSelectionScreen.ActivateCannonSelection", {"true"});
    game.Wait(0.1);
    sf::Node* back = screen->UiRootObj->Find("BackBtn");
    sf::Node* block = screen->BackbtnBlockObj.get();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(block->activeInHierarchy()) << "blocked before any pop-up";
    // Measured once, while the button is free, and used for the taps below, so blocked and
    // unblocked taps hit the same spot.
    const sf::Vector2 at = back->GetComponent<sf::UIRect>()->ScreenCenter();
    // Uses real touches because the block works on input: calling `BackBtn` by name would go past
    // it and prove nothing.
    auto tapBack = [&] {
      sf::Input::Queue({sf::PointerInput::Kind::Down, 0, at});
      game.Step(1);
      sf::Input::Queue({sf::PointerInput::Kind::Up, 0, at});
      game.Step(2);
    };

    const auto& items = screen->CannonElementsArray;
    const auto bee =
        std::find_if(items.begin(), items.end(), [](const auto& i) { return i->Name() == "Bee"; });
    ASSERT_NE(bee, items.end());  // the cross-promotion skin
    // The distance from the start of the array is the item's index, which is what `CenterOn`
    // expects.
    game.Call("CannonSelectionScreen.CenterOn", {std::to_string(bee - items.begin())});
    game.Step(1);
    game.Call("CannonSelectionScreen.SelectBtnClick");
    ASSERT_TRUE(popup->IsShown());
    EXPECT_TRUE(block->activeInHierarchy());
    // The block alone keeps the button from the finger: with the pop-up's
    // canvas taking no touches, a tap on the back button still does nothing.
    auto* popupCanvas = popup->CanvasObj->GetComponent<sf::Canvas>();
    popupCanvas->SetEnabled(false);
    tapBack();
    popupCanvas->SetEnabled(true);
    EXPECT_TRUE(screen->IsShown()) << "the back button worked under the pop-up";
    // Second tap with the pop-up's canvas taking touches again, as a player would meet it.
    tapBack();
    EXPECT_TRUE(screen->IsShown());

    c.close(game);
    game.Wait(0.1);
    EXPECT_FALSE(popup->IsShown());
    // Matters most for the back key, which must close the pop-up on top and not the selection
    // beneath it as well.
    EXPECT_TRUE(screen->IsShown()) << "closing the pop-up closed the selection too";
    EXPECT_FALSE(block->activeInHierarchy());
    // The same tap now closes the selection. This also shows that the earlier taps were aimed at
    // the button and failed because of the block.
    tapBack();
    EXPECT_FALSE(screen->IsShown()) << "the back button stayed blocked";
  }
}

// The menu's mark on the skins button is right from the first frame: a skin
// priced under the gems held, or a goal already reached, raises it; a price
// above the gems held does not. (Pony costs 50 gems; Frog's goal is 20 near
// misses; a returning player has had the first-start gems.)
TEST(SkinsButtonMark, IsRightFromTheFirstFrame) {
  struct Case {
    int gems;
    int nearMisses;
    bool mark;
  };
  for (const Case c : {Case{0, 0, false}, Case{49, 0, false}, Case{51, 0, true}, Case{0, 25, true}}) {
    SCOPED_TRACE("gems " + std::to_string(c.gems) + ", near misses " + std::to_string(c.nearMisses));
    TestGame game;
    SavedKeys::FirstTimer_Gem.Set(1);
    SavedKeys::Gem.Set(c.gems);
    SavedKeys::NearMissCounter.Set(c.nearMisses);
    game.Start();
    game.Step(1);
    ASSERT_NE(Menu::instance->ExclimationObj, nullptr);
    EXPECT_EQ(Menu::instance->ExclimationObj->activeInHierarchy(), c.mark);
  }
}

// A goal reached after the menu last looked (during the level the player
// has just won) is checked as the selection opens: the skin is offered to
// select, not locked.
TEST_F(CannonSelectionTest, AGoalReachedSinceTheMenuLookedUnlocksOnOpening) {
  game.StartAndInitiate();
  game.Wait(0.5);
  SavedKeys::NearMissCounter.Set(25);  // Frog's goal: 20 near misses
  Open();
  CannonElement_Selection* frog = CentreOn("Frog");
  ASSERT_NE(frog, nullptr);
  EXPECT_TRUE(frog->isUnlocked) << "the goal was not checked";
  EXPECT_EQ(SavedKeys::UnlockCannon("Frog").Get(), 1);
}

// The card names the centred character in a label of its own, in the
// player's language, and puts "or" between a goal and a price only where
// either unlocks it.
TEST_F(CannonSelectionTest, TheCardNamesTheCharacterAndSaysOrWhereEitherUnlocksIt) {
  game.StartAndInitiate();
  Open();
  struct Case {
    const char* skin;
    const char* name;
    bool either;  // goal or price
  };
  for (const Case& c :
       {Case{"DefaultSkin", "BUDDY", false}, Case{"Pig", "PIG", true}, Case{"Cat", "CAT", true},
        Case{"Pony", "PONY", false}, Case{"Octopus", "OCTOPUS", false}}) {
    SCOPED_TRACE(c.skin);
    CentreOn(c.skin);
    ASSERT_NE(screen()->NameText, nullptr);
    EXPECT_TRUE(screen()->NameText->node()->activeSelf());
    EXPECT_EQ(screen()->NameText->text, c.name);
    EXPECT_EQ(screen()->OrText->node()->activeSelf(), c.either);
    EXPECT_EQ(screen()->OrText->text, "OR");
    if (c.either) {
      EXPECT_EQ(Shown(), "Gem AchivementText");
    }
  }
  // Every character has its name, no key shows through.
  for (const auto& item : screen()->CannonElementsArray) {
    CentreOn(item->Name());
    EXPECT_EQ(screen()->NameText->text.find("NAME_"), std::string::npos) << item->Name();
    EXPECT_FALSE(screen()->NameText->text.empty()) << item->Name();
  }
}
