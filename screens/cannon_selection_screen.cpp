// Section index: items (rule in force, goal checks) · the screen (open and
// close, centring, buttons, unlocks) · covering the world · the character
// stage · reflection · construction.
#include "screens/cannon_selection_screen.h"

#include <algorithm>
#include <cmath>

#include "engine/content/json.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/mesh_renderer.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_rect.h"
#include "platform/services/services.h"
#include "presentation/hud_manager.h"
#include "presentation/low_poly.h"
#include "presentation/ui_look.h"
#include "screens/cover_flow_unit.h"
#include "screens/menu.h"
#include "screens/popup.h"
#include "services/custom_analytics.h"
#include "services/localization_manager.h"
#include "services/prefs_keys.h"
#include "shooting/skins/cannon_skins.h"
#include "shooting/tank_animation.h"

using sf::Color;
using sf::Node;
using sf::Vector2;
using sf::Vector3;

// Set by Awake or, for a caller that comes earlier, by the scene search in Instance().
CannonSelectionScreen* CannonSelectionScreen::instance = nullptr;

namespace {

constexpr int kSortingOrder = 25;             // above the menu (20), under the level-end screens (30)
constexpr int kDisplayMultiplier = 55;        // display characters' squash and jump factor
constexpr float kItemSpacing = 175.0f;        // content units between items
constexpr float kContentScale = 2.0f;         // content units to canvas units
constexpr double kCenterDelay = 0.02;         // seconds
constexpr int kStageLayer = 11;               // drawn only by the stage camera
constexpr Vector3 kStageOrigin{0, -5000, 0};  // far below the world, outside its camera's reach
constexpr float kStageDepth = 1000;           // characters in front of the stage camera
constexpr float kCharacterSize = 3.3f;        // rotator scale per canvas unit
constexpr float kCharacterDrop = 0.45f;       // of the item height: feet below the item's centre
constexpr float kModelHeight = 1.2f;          // model units, the tallest character with its jump squash
const Color kStageColor = Color::FromBytes(132, 200, 255);
const Color kLockedTint = Color::FromBytes(92, 100, 130);
// A locked skin the balance pays for shows it: its lock badge in gem cyan
// and its price on the orange button; one out of reach keeps the dark badge
// and a greyed button.
const Color kLockBadgeColor = Color::FromBytes(48, 58, 110, 220);
const Color kAffordableBadgeColor = Color::FromBytes(30, 190, 240, 240);
const Color kGemButtonColor = Color::FromBytes(255, 168, 32);
const Color kShortButtonColor = Color::FromBytes(168, 170, 186);
const Color kShortPriceColor = Color::FromBytes(236, 238, 244);

// Both rules put a price on the button; with GemOrAchievement the goal is a second way to the same
// skin.
bool HasGemPrice(const UnlockValues& r) {
  return r.lockBase == LockBased::GemBased || r.lockBase == LockBased::GemOrAchievement;
}

// An equal balance is enough, as in SelectBtnClick: 150 gems against a price of 150 give the
// bright button and buy the skin.
bool Affordable(const UnlockValues& r) { return HasGemPrice(r) && SavedKeys::Gem.Get() >= r.GemCount; }

void DesignEvent(const std::string& name) {
  if (Custom_Analytics* a = Custom_Analytics::Instance()) a->SendDesignEvent(name);
}

}  // namespace

// ---- items ----------------------------------------------------------------------

void CannonElement_Selection::Awake() { ChooseRule(); }

// Settles once which rule holds for this player: the first one is the default, and a rule whose
// ABTestName equals the cohort replaces it (the last match, if there are several). An empty list
// returns before the flag is set, so an Awake that ran before the rules were assigned leaves the
// choice open for the next call.
void CannonElement_Selection::ChooseRule() {
  if (ruleChosen_ || UnlockValuesArray.empty()) return;
  ruleChosen_ = true;
  currentObj = UnlockValuesArray.front();
  const std::string cohort = sf::Services::Get().sdk.GetPlayerCohort();
  for (const UnlockValues& v : UnlockValuesArray)
    if (v.ABTestName == cohort) currentObj = v;
}

std::string CannonElement_Selection::Name() const { return tankElement ? tankElement->myName : ""; }

// Tells whether the item deserves the menu's mark. For a gem price this only compares numbers, but
// for the two goal rules it also saves the unlock through OpenCharacter. A skin with both a price
// and a goal is judged by its goal alone, however large the balance.
bool CannonElement_Selection::CheckForUnlock() {
  switch (currentObj.lockBase) {
    case LockBased::GemBased:
      // Strictly more gems than the price: an equal balance buys it but raises no mark.
      return !isUnlocked && currentObj.GemCount < SavedKeys::Gem.Get();
    case LockBased::AchievementBased:
    case LockBased::GemOrAchievement:
      return CheckForAchievements();
    // Always unlocked, video and cross-promotion skins never raise a mark.
    default:
      return false;
  }
}

// AchvmentArrayNumber picks the saved counter to hold against the goal. The same number picks the
// goal's text in ActivateBtnAccordingly, so the two must agree. A number without a case here
// leaves the goal unreached for good.
bool CannonElement_Selection::CheckForAchievements() {
  const int goal = currentObj.AchvmentValue;
  bool reached = false;
  switch (currentObj.AchvmentArrayNumber) {
    case 4:
      reached = SavedKeys::PlayDaysInRow.Get() >= goal;
      break;
    case 6:
    case 12:
      // The saved level has to pass the goal, not just equal it: with a goal of 10, level 10 is
      // not enough and 11 is. The counters in the other cases are satisfied by 10 itself.
      reached = SavedKeys::CurrentLevel.Get() > goal;  // level `goal` cleared
      break;
    case 7:
      reached = SavedKeys::NearMissCounter.Get() >= goal;
      break;
    case 8:
      reached = SavedKeys::GetDestroyedCounter.Get() >= goal;
      break;
    case 10:
      reached = SavedKeys::ReviveCounter.Get() >= goal;
      break;
    default:
      break;
  }
  // The order matters: && stops at an unreached goal, so OpenCharacter saves nothing for it.
  return reached && OpenCharacter();
}

// Saves the unlock and returns whether the skin still counts as new. It writes the saved key but
// not isUnlocked; the item learns of it at the next SyncItemStates, which is why a refresh has to
// follow a check.
bool CannonElement_Selection::OpenCharacter() {
  const std::string name = Name();
  // Once the player has selected the skin it is no longer news: the mark goes off and the saved
  // unlock is left as it is.
  if (SavedKeys::SelectedOnce(name).Get() == 1) {
    isRecentlyUnlocked = false;
    return false;
  }
  isRecentlyUnlocked = true;
  // Reported once per skin: the check runs at every menu show and hide until
  // the skin is selected, but the saved unlock changes only the first time.
  const bool firstTime = SavedKeys::UnlockCannon(name).Get() != 1;
  // firstTime has to be read before this write; read afterwards it would be false every time and
  // the event would never be sent.
  SavedKeys::UnlockCannon(name).Set(1);
  if (firstTime) DesignEvent(name + "_unlocked");
  return true;
}

void CannonElement_Selection::CurrentSelected() {
  if (tankElement) tankElement->PoseCharacter();
}

void CannonElement_Selection::Deselect() {
  if (tankElement) tankElement->AllignedToPerfectPos_CharacterScreen();
}

// ---- the screen -------------------------------------------------------------------

CannonSelectionScreen* CannonSelectionScreen::Instance() {
  // A caller may come before Awake, so the scene is searched and the result kept. It stays null
  // when there is no engine or no such screen, and callers have to test for that.
  if (!instance && sf::Engine::instance)
    instance = sf::Engine::Get().FindObjectOfType<CannonSelectionScreen>();
  return instance;
}

// Cuts the full list of built items down to the active skin set, in that set's order, and destroys
// the others. From here on an index into CannonElementsArray is a place in the carousel, not a
// skin number: a set of {2, 0} over three items leaves item 2 in place 0, item 0 in place 1, and
// item 1 is destroyed.
void CannonSelectionScreen::Awake() {
  if (!instance) instance = this;
  // The authored items, one per authored skin; the active skin set picks its own.
  const std::vector<sf::Ref<CannonElement_Selection>> authored = CannonElementsArray;
  // All items go off first; only the ones the set names are switched on again below.
  for (const auto& item : authored)
    if (item) item->node()->SetActive(false);
  const std::vector<int32_t>* list = nullptr;
  // TankAnimation has to be in place before this runs. Without it there is no list, nothing is
  // picked, and the carousel ends up empty.
  if (TankAnimation::instance) list = &TankAnimation::instance->ActiveSkinList();
  CannonElementsArray.clear();
  std::vector<bool> picked(authored.size(), false);
  if (list) {
    for (int32_t index : *list) {
      // The test for a negative index comes first because the cast to size_t would turn -1 into a
      // huge number. A bad index costs only its own item; the loop goes on with the rest.
      if (index < 0 || index >= static_cast<int32_t>(authored.size()) ||
          !authored[static_cast<size_t>(index)]) {
        sf::Log::Error("CannonSelectionScreen: skin index " + std::to_string(index) + " is outside the " +
                       std::to_string(authored.size()) + " authored items; skipped");
        continue;
      }
      picked[static_cast<size_t>(index)] = true;
      CannonElementsArray.push_back(authored[static_cast<size_t>(index)]);
      authored[static_cast<size_t>(index)]->node()->SetActive(true);
    }
  }
  for (size_t i = 0; i < authored.size(); ++i) {
    if (picked[i] || !authored[i]) continue;
    // The turntable stands under the stage, not under the item, so destroying the item's node
    // alone would leave the character behind on the stage.
    if (Node* r = authored[i]->Rotator.get()) sf::Destroy(r);
    sf::Destroy(authored[i]->node());
  }
  // Numbers, positions and sibling order all follow the shortened list. The order of the list is
  // fixed after this, so the refresh at opening and closing passes false.
  RefreshItems(true);
  shown_ = false;
  if (UiRootObj) UiRootObj->SetActive(false);
  if (StageObj) StageObj->SetActive(false);
}

void CannonSelectionScreen::OnDestroy() {
  // Awake does not replace an existing instance, so the end of a second screen must not clear the
  // pointer to the first.
  if (instance == this) instance = nullptr;
}

bool CannonSelectionScreen::IsShown() const { return shown_; }

// Answers from the last CheckForUnlock and computes nothing itself; before the first check the
// array is empty and the answer is false.
bool CannonSelectionScreen::AnyUnlockable() const {
  return std::find(achievementsArray.begin(), achievementsArray.end(), true) != achievementsArray.end();
}

// Copies the saved unlocks into the items. It only ever raises isUnlocked: clearing a saved key
// while the items are alive does not lock a skin again.
void CannonSelectionScreen::SyncItemStates() {
  for (const auto& ref : CannonElementsArray) {
    CannonElement_Selection* item = ref.get();
    if (!item) continue;
    item->ChooseRule();  // items under a hidden screen have not woken yet
    if (SavedKeys::UnlockCannon(item->Name()).Get() == 1 ||
        item->currentObj.lockBase == LockBased::AlwaysUnlocked)
      item->isUnlocked = true;
  }
}

// Brings every item in line with its place in the list and with the saved state. SyncItemStates
// runs first because TintCharacter reads isUnlocked.
void CannonSelectionScreen::RefreshItems(bool setSiblingOrder) {
  SyncItemStates();
  for (size_t i = 0; i < CannonElementsArray.size(); ++i) {
    CannonElement_Selection* item = CannonElementsArray[i].get();
    if (!item) continue;
    const int n = static_cast<int>(i);
    item->myNumber = n;
    if (TankElement* e = item->tankElement.get()) {
      e->multiplier = kDisplayMultiplier;
      e->myNumber = "CharacterScreen_" + std::to_string(n);
    }
    // In content units, before the carousel's content scale of 2: item 3 stands at 175 × 3 = 525,
    // which is 1050 canvas units from item 0.
    item->node()->SetLocalPosition({kItemSpacing * static_cast<float>(n), 0, 0});
    if (setSiblingOrder) item->node()->SetSiblingIndex(n);
    TintCharacter(*item);
  }
}

// Shows the lock state on the character and on its badge. It reads isUnlocked and the gem balance
// as they are now, so it has to run after either of them changes.
void CannonSelectionScreen::TintCharacter(const CannonElement_Selection& item) {
  // Locked skins stand in the shade; the material is the character's own.
  TankElement* e = item.tankElement.get();
  auto* mr = e ? e->node()->GetComponentInChildren<sf::MeshRenderer>(true) : nullptr;
  if (mr && mr->sharedMaterial) mr->sharedMaterial->color = item.isUnlocked ? Color::white() : kLockedTint;
  if (item.LockBadgeObj) {
    item.LockBadgeObj->SetActive(!item.isUnlocked);
    if (Node* disc = item.LockBadgeObj->Find("Disc"))
      if (auto* image = disc->GetComponent<sf::Image>())
        image->color = Affordable(item.currentObj) ? kAffordableBadgeColor : kLockBadgeColor;
  }
}

// Opens or closes the screen as a whole: both roots, the cover over the world, the item states,
// the carousel listener and the delayed centring. The same steps serve both directions, and a call
// for the state it is already in only centres again.
void CannonSelectionScreen::ActivateCannonSelection(bool _isEnable) {
  // A second opening must not reach CoverTheWorld. It would clear the saved camera masks, find
  // every camera already at 0 and save none, so closing could no longer bring the world back.
  if (_isEnable == shown_) {
    if (_isEnable) Invoke("CenterOnObj", kCenterDelay);
    return;
  }
  shown_ = _isEnable;
  // A goal reached since the menu last checked (the level just won) unlocks
  // its skin before the screen offers it for a price.
  if (_isEnable) CheckForUnlock();
  if (UiRootObj) UiRootObj->SetActive(_isEnable);
  if (StageObj) StageObj->SetActive(_isEnable);
  CoverTheWorld(_isEnable);
  if (TankAnimation::instance && TankAnimation::instance->CurrentTank)
    TankAnimation::instance->CurrentTank->DoKillEverything();
  // After CheckForUnlock, which syncs the items before it looks at the goals: an unlock it has
  // just saved reaches isUnlocked, the tint and the badge only through this refresh.
  RefreshItems(false);
  if (_isEnable)
    for (const auto& item : CannonElementsArray)
      if (item && item->tankElement) item->tankElement->AllginedComplete_CharacterScreen();
  if (TotalGemText) TotalGemText->text = std::to_string(SavedKeys::Gem.Get());
  if (centerOnChild) {
    // A negative listenerId_ means no listener is attached. That keeps it to one listener per
    // opening, and closing removes it by the id it was given. While the screen is closed, the
    // carousel cannot change the current item.
    if (_isEnable && listenerId_ < 0) {
      sf::Ref<CannonSelectionScreen> self(this);
      listenerId_ = centerOnChild->onCenter.AddListener([self](Node* child, int) {
        if (self) self->CenterOn(child);
      });
    } else if (!_isEnable && listenerId_ >= 0) {
      centerOnChild->onCenter.RemoveListener(listenerId_);
      listenerId_ = -1;
    }
  }
  if (_isEnable) {
    Invoke("CenterOnObj", kCenterDelay);
  } else {
    // A screen closed within the short delay would otherwise still be centred after it was hidden.
    CancelInvoke("CenterOnObj");
  }
}

// The saved choice may name a skin that the active set leaves out; the first item then stands in
// for it. An empty list gives null.
CannonElement_Selection* CannonSelectionScreen::GetCurrentCannon() {
  const std::string selected = SavedKeys::SelectedCannon.Get();
  for (const auto& item : CannonElementsArray)
    if (item && item->Name() == selected) return item.get();
  return CannonElementsArray.empty() ? nullptr : CannonElementsArray.front().get();
}

// Picks the item to open on: the first newly unlocked one in carousel order, or else the selected
// skin. The method's name is also used as a string in Invoke and CancelInvoke, so a rename has to
// cover those too.
void CannonSelectionScreen::CenterOnObj() {
  CannonElement_Selection* target = nullptr;
  for (const auto& item : CannonElementsArray)
    if (item && item->isRecentlyUnlocked) {
      target = item.get();
      break;
    }
  if (!target) target = GetCurrentCannon();
  if (!target) return;
  // With a carousel, CenterOn is reached through the onCenter listener attached at opening;
  // without one it is called directly.
  if (centerOnChild)
    centerOnChild->CenterOn(target->node(), true);
  else
    CenterOn(target->node());
}

CannonElement_Selection* CannonSelectionScreen::ItemOf(const Node* g) const {
  for (const auto& item : CannonElementsArray)
    if (item && item->node() == g) return item.get();
  return nullptr;
}

// Makes the item that owns this node the current one, which the button then acts on. A node that
// belongs to no item is ignored and the current item stays.
void CannonSelectionScreen::CenterOn(Node* g) {
  CannonElement_Selection* item = ItemOf(g);
  if (!item) return;
  curr_CannonElement = item;
  item->CurrentSelected();
  // The comparison keeps a repeated centring of the same item from deselecting it right after it
  // was posed. prev_CannonElement may change only after this line, or the old item would never be
  // deselected.
  if (prev_CannonElement && prev_CannonElement.get() != item) prev_CannonElement->Deselect();
  prev_CannonElement = curr_CannonElement;
  ActivateBtnAccordingly();
}

// Hides every face and text, then shows what the current item calls for. At most one face of the
// action button is left on, and SelectBtnClick takes its meaning from that face, so a new kind of
// lock needs a branch in both methods.
void CannonSelectionScreen::ActivateBtnAccordingly() {
  for (Node* n :
       {Select.get(), Gem.get(), Lock.get(), ExplainObj.get(), WatchVideoObj.get(), CrossPromoBtnObj.get()})
    if (n) n->SetActive(false);
  if (AchivementText) AchivementText->node()->SetActive(false);
  if (OrText) OrText->node()->SetActive(false);
  CannonElement_Selection* c = curr_CannonElement.get();
  if (NameText) NameText->node()->SetActive(c != nullptr);
  if (!c) return;
  const std::string name = c->Name();
  if (NameText) NameText->text = LocalizationManager::Lookup("NAME_" + name);
  if (c->isUnlocked) {
    if (Select) Select->SetActive(true);
    // The note stays until the skin has been selected once. It shares its place on the card with
    // the goal text; the return below keeps the two from showing together.
    if (ExplainObj && (c->isRecentlyUnlocked || SavedKeys::SelectedOnce(name).Get() == 0))
      ExplainObj->SetActive(true);
    return;
  }
  const UnlockValues& r = c->currentObj;
  // Only locked skins get here, and each kind of lock turns on its own face.
  switch (r.lockBase) {
    case LockBased::GemBased:
    case LockBased::GemOrAchievement:
      if (Gem) {
        Gem->SetActive(true);
        if (auto* face = Gem->GetComponent<sf::Panel>())
          face->color = Affordable(r) ? kGemButtonColor : kShortButtonColor;
      }
      if (GemText) {
        GemText->text = "X " + std::to_string(r.GemCount);
        GemText->color = Affordable(r) ? Color::white() : kShortPriceColor;
      }
      break;
    case LockBased::AchievementBased:
      if (Lock) Lock->SetActive(true);
      break;
    case LockBased::WatchVideo:
      if (WatchVideoObj) WatchVideoObj->SetActive(true);
      break;
    case LockBased::CrossPromo:
      if (CrossPromoBtnObj) CrossPromoBtnObj->SetActive(true);
      break;
    // SyncItemStates marks these skins as unlocked, so they normally leave at the return above.
    case LockBased::AlwaysUnlocked:
      break;
  }
  if (!ShowsGoalText(r.lockBase) || !AchivementText) return;
  // The index comes from content: one outside the table shows no goal text.
  if (r.AchvmentArrayNumber < 0 ||
      r.AchvmentArrayNumber >= static_cast<int32_t>(AchivementTextKeysArray.size())) {
    sf::Log::Error("CannonSelectionScreen: \"" + name + "\" names goal text " +
                   std::to_string(r.AchvmentArrayNumber) + ", but there are " +
                   std::to_string(AchivementTextKeysArray.size()));
    return;
  }
  std::string text =
      LocalizationManager::Lookup(AchivementTextKeysArray[static_cast<size_t>(r.AchvmentArrayNumber)]);
  const std::string value = std::to_string(r.AchvmentValue);
  // The texts carry 10 as a placeholder: with a goal of 3, "PLAY 10 DAYS" becomes "PLAY 3 DAYS".
  // The search goes on behind the inserted value, because a goal of 10 or 100 contains "10" itself
  // and would be found again without end. Every "10" is replaced, so a text must not use those
  // digits for anything else.
  for (size_t at = text.find("10"); at != std::string::npos; at = text.find("10", at + value.size()))
    text.replace(at, 2, value);
  AchivementText->text = text;
  AchivementText->node()->SetActive(true);
  // Both unlock it: the goal above, the price below, "or" between.
  if (OrText && r.lockBase == LockBased::GemOrAchievement) OrText->node()->SetActive(true);
}

// One listener serves all the faces: whichever face is on decides what the press does. It
// therefore relies on ActivateBtnAccordingly having run for the current item.
void CannonSelectionScreen::SelectBtnClick() {
  CannonElement_Selection* c = curr_CannonElement.get();
  if (!c) return;
  const std::string name = c->Name();
  // Asks for the face's own switch, the one ActivateBtnAccordingly sets, and not whether its
  // parents are active too.
  auto shown = [](const sf::Ref<Node>& n) { return n && n->activeSelf(); };
  if (shown(Select)) {
    // Saved before BackBtn runs, which compares the cannon in play with this key.
    SavedKeys::SelectedCannon.Set(name);
    if (TankAnimation::instance) {
      TankAnimation::instance->SetTankTemporary();
      TankAnimation::instance->PoseCharacter();
    }
    // Ends the skin's time as new: OpenCharacter returns false from now on, the note stays hidden,
    // and CenterOnObj no longer prefers this item.
    SavedKeys::SelectedOnce(name).Set(1);
    c->isRecentlyUnlocked = false;
    DesignEvent(name + "_selected");
    BackBtn();
  } else if (shown(Gem)) {
    const int price = c->currentObj.GemCount;
    // The price is taken only after this test: 150 gems pay for a price of 150 and leave 0, while
    // 149 change nothing and only shake the stage.
    if (SavedKeys::Gem.Get() >= price) {
      SavedKeys::Gem.Add(-price);
      if (TotalGemText) TotalGemText->text = std::to_string(SavedKeys::Gem.Get());
      if (HUD_Manager::instance) HUD_Manager::instance->UpdateGemText();
      // After the gems are taken, because it colours the badges by the balance that is left. With
      // 200 gems and a price of 150, 50 remain, and a skin for 100 has to turn from cyan to dark.
      UnlockParticularCharacter();
      DesignEvent(name + "_unlocked");
    } else if (shakeCamera) {
      shakeCamera->EnableShake_Small();
    }
  } else if (shown(Lock)) {
    // A skin locked by its goal alone cannot be bought, so the press gets the same shake as a
    // purchase the balance cannot cover.
    if (shakeCamera) shakeCamera->EnableShake_Small();
  } else if (shown(WatchVideoObj)) {
    ShowRewardedVideoAdForUnlockCharacter();
  } else if (shown(CrossPromoBtnObj)) {
    if (Popup::instance) Popup::instance->EnableObj(true, PopUpEnum::CrossPromo);
  }
}

// The common end of a purchase and of a watched video. It saves the skin as unlocked and also as
// the selected one, but leaves the screen open and SelectedOnce untouched, so a skin never
// selected before now shows the Select face with the new-character note.
void CannonSelectionScreen::UnlockParticularCharacter() {
  CannonElement_Selection* c = curr_CannonElement.get();
  if (!c) return;
  const std::string name = c->Name();
  SavedKeys::SelectedCannon.Set(name);
  SavedKeys::UnlockCannon(name).Set(1);
  // Set directly, without waiting for a sync: the badges and the button below both read it.
  c->isUnlocked = true;
  // A purchase lowers the balance: every badge shows again what it buys.
  for (const auto& item : CannonElementsArray)
    if (item) TintCharacter(*item);
  ActivateBtnAccordingly();
  DesignEvent(name + "_unlocked");
}

// The answer may arrive after the screen is gone, so the callback holds a Ref and tests it before
// use.
void CannonSelectionScreen::ShowRewardedVideoAdForUnlockCharacter() {
  sf::Ref<CannonSelectionScreen> self(this);
  sf::Services::Get().sdk.ShowRewardedVideo([self](bool success) {
    if (self) self->SuccessRewardedVideoAd(success);
  });
}

void CannonSelectionScreen::SuccessRewardedVideoAd(bool _isSuccess) {
  // A video that failed or was broken off changes nothing, and the button keeps its video face.
  if (_isSuccess) UnlockParticularCharacter();
}

// Leaves the screen for the menu. Both the button and the Back key end here, and so does choosing
// a skin.
void CannonSelectionScreen::BackBtn() {
  // Comes first so that the cameras and canvases taken at opening are given back before the menu
  // is turned on.
  ActivateCannonSelection(false);
  if (TankAnimation* tank = TankAnimation::instance) {
    // An unlock makes the skin the saved choice; the cannon in play follows
    // it, or the next start would bring a different cannon than the one seen.
    if (!tank->CurrentTank || tank->CurrentTank->myName != SavedKeys::SelectedCannon.Get())
      tank->SetTankTemporary();
    tank->PoseCharacter();
  }
  if (Menu::instance) {
    if (Menu::instance->CanvasObj) Menu::instance->CanvasObj->SetActive(true);
    Menu::instance->EnableObj(true);
  }
  for (const auto& item : CannonElementsArray)
    if (item && item->tankElement) item->tankElement->DoKillEverything();
  sf::Services::Get().sdk.ShowCrossPromo();
}

// Syncs the items, lets each one check its rule and records the answers. This can save unlocks, so
// it is more than a query. The result is a reference to the member and changes with the next call;
// a caller that needs the old answers has to copy them.
const std::vector<bool>& CannonSelectionScreen::CheckForUnlock() {
  // Right from the first menu: every item with its own rule and its saved state.
  SyncItemStates();
  achievementsArray.clear();
  achievementsArray.reserve(CannonElementsArray.size());
  // Every item adds one entry, a null one adds false, so index i here always means item i in
  // CannonElementsArray.
  for (const auto& item : CannonElementsArray) achievementsArray.push_back(item && item->CheckForUnlock());
  return achievementsArray;
}

// ---- covering the world -------------------------------------------------------------

void CannonSelectionScreen::CoverTheWorld(bool cover) {
  if (cover) {
    // Every other camera's picture (the world, the world map) is hidden
    // behind the stage: they draw nothing meanwhile.
    mutedCameras_.clear();
    for (sf::Component* comp : sf::Engine::Get().components()) {
      auto* cam = dynamic_cast<sf::Camera*>(comp);
      // The stage camera must go on drawing. A camera whose mask is already 0 is left out, so
      // closing does not touch what something else had switched off.
      if (!cam || cam == StageCamera.get() || cam->cullingMask == 0) continue;
      mutedCameras_.push_back({cam, cam->cullingMask});
      cam->cullingMask = 0;
    }
    const sf::Canvas* own = UiRootObj ? UiRootObj->GetComponent<sf::Canvas>() : nullptr;
    // True means the canvas is silenced. A world-space canvas goes whatever its order; any other
    // goes only below 25, so the menu at 20 is silenced while the level-end screens at 30 still
    // show. The screen's own canvas is excepted by its address.
    silenced_ = sf::DisableCanvases([own](const sf::Canvas& c) {
      return &c != own &&
             (c.renderMode == sf::CanvasRenderMode::kWorldSpace || c.sortingOrder < kSortingOrder);
    });
  } else {
    for (const MutedCamera& m : mutedCameras_)
      if (m.camera) m.camera->cullingMask = m.mask;
    mutedCameras_.clear();
    sf::EnableCanvases(silenced_);
  }
}

// ---- the character stage ---------------------------------------------------------------

void CannonSelectionScreen::Update() {
  // Goal unlocks are checked whenever the main menu shows or hides.
  const bool menuShown = Menu::instance && Menu::instance->IsShown();
  // Compared with the state of the frame before, so the check and its saved-key reads run once per
  // change and not every frame.
  if (menuShown != menuWasShown_) {
    menuWasShown_ = menuShown;
    CheckForUnlock();
  }
}

void CannonSelectionScreen::LateUpdateStage() { PlaceCharacters(); }

// Makes the 3D characters follow their flat carousel items: each item's place and scale on the
// screen is turned into a position and scale on the stage. It runs every frame while the screen is
// shown, since both dragging and a new window size move the items.
void CannonSelectionScreen::PlaceCharacters() {
  if (!shown_ || !StageCamera) return;
  const auto& d = sf::Engine::Get().device;
  const float w = static_cast<float>(d.screenWidth), h = static_cast<float>(d.screenHeight);
  // Half the screen's height makes one stage unit equal one pixel, so pixel positions can be used
  // on the stage with no further scaling.
  StageCamera->orthographicSize = h * 0.5f;
  const Vector3 eye = StageCamera->node()->position();
  // On a short band (a landscape window) the characters shrink to fit it.
  float fit = 1.0f;
  sf::Affine2D viewToScreen;
  sf::Rect band;
  if (centerOnChild &&
      sf::NodeToScreen(centerOnChild->node(), d.screenWidth, d.screenHeight, &viewToScreen, &band)) {
    // The height in pixels of the tallest character on an unscaled item: 2 × 3.3 × 55 × 1.2 =
    // 435.6 canvas units, times the view's scale.
    const float tallest =
        viewToScreen.ScaleY() * kContentScale * kCharacterSize * kDisplayMultiplier * kModelHeight;
    // Feet stand below the band's middle (items are 0.9 of their spacing
    // square): a character rises from them to the band's top.
    const float feetBelowMiddle = kCharacterDrop * kItemSpacing * 0.9f * kContentScale;
    // Five percent is kept free at the top. For a band 500 units high, the half of 250 plus 141.75
    // from feet to middle gives 391.75, and 0.95 of that is about 372.
    const float room = (band.height * 0.5f + feetBelowMiddle) * viewToScreen.ScaleY() * 0.95f;
    // It only ever shrinks. In the example, 372 / 435.6 gives a fit of about 0.85. The view's
    // scale is in both numbers and cancels out, so the fit depends on the band's height in canvas
    // units. The test against 0 keeps a view of zero scale out of the division.
    if (tallest > room && tallest > 0) fit = room / tallest;
  }
  for (const auto& ref : CannonElementsArray) {
    CannonElement_Selection* item = ref.get();
    if (!item || !item->Rotator) continue;
    sf::Affine2D toScreen;
    sf::Rect rect;
    // An item that cannot be mapped to the screen leaves its character where it was the frame
    // before.
    if (!sf::NodeToScreen(item->node(), d.screenWidth, d.screenHeight, &toScreen, &rect)) continue;
    // Local y points up, so the feet lie at a negative offset: 0.45 of an item 157.5 units high is
    // about 70.9 units under its centre.
    const Vector2 feet = toScreen.Apply({0, -rect.height * kCharacterDrop});
    const float pixels = toScreen.ScaleX();  // screen pixels per item unit, scale included
    Node* rotator = item->Rotator.get();
    // Screen pixels count from the top left with y down, the stage from the camera's middle with y
    // up. On a 1080 × 1920 screen, feet at (540, 1200) come to (0, -240) from the camera.
    rotator->SetPosition(eye + Vector3{feet.x - w * 0.5f, h * 0.5f - feet.y, kStageDepth});
    // The item's own scale is part of pixels, so a character grows and shrinks with its item; fit
    // is the same for all of them.
    const float s = pixels * kCharacterSize * fit;
    rotator->SetLocalScale({s, s, s});
  }
}

namespace {

// Runs after the carousel and its items have moved this frame (it is created
// after them), so the characters follow their items without a frame's lag.
class CharacterStageFollow : public sf::Behaviour<CharacterStageFollow> {
 public:
  const char* TypeName() const override { return "CharacterStageFollow"; }
  void Reflect(sf::Reflector&) override {}
  void Update() override {
    // The pointer is null once the screen is destroyed, and PlaceCharacters itself returns while
    // the screen is hidden.
    if (CannonSelectionScreen::instance) CannonSelectionScreen::instance->LateUpdateStage();
  }
};

}  // namespace

// ---- reflection -------------------------------------------------------------------------

void CannonElement_Selection::Reflect(sf::Reflector& r) {
  r.Field("tankElement", tankElement);
  r.Field("Rotator", Rotator);
  r.Field("LockBadgeObj", LockBadgeObj);
  r.Field("myNumber", myNumber);
  r.Field("isUnlocked", isUnlocked);
  r.Field("isRecentlyUnlocked", isRecentlyUnlocked);
  r.Field("currentObj.ABTestName", currentObj.ABTestName);
  r.Field("currentObj.GemCount", currentObj.GemCount);
  r.Field("currentObj.AchvmentArrayNumber", currentObj.AchvmentArrayNumber);
  r.Field("currentObj.AchvmentValue", currentObj.AchvmentValue);
  r.Computed("currentObj.lockBase", [this] { return std::string(LockBasedName(currentObj.lockBase)); });
  r.Computed("UnlockValuesArray.length", [this] { return std::to_string(UnlockValuesArray.size()); });
  r.Computed("name", [this] { return Name(); });
  // This runs the real check: for a goal rule it can save the unlock and send its event.
  r.Call("CheckForUnlock", [this] { CheckForUnlock(); });
  r.Call("CurrentSelected", [this] { CurrentSelected(); });
  r.Call("Deselect", [this] { Deselect(); });
}

void CannonSelectionScreen::Reflect(sf::Reflector& r) {
  r.Field("UiRootObj", UiRootObj);
  r.Field("centerOnChild", centerOnChild);
  r.Field("curr_CannonElement", curr_CannonElement);
  r.Field("prev_CannonElement", prev_CannonElement);
  r.Field("CannonElementsArray", CannonElementsArray);
  r.Field("AchivementText", AchivementText);
  r.Field("NameText", NameText);
  r.Field("OrText", OrText);
  r.Field("GemText", GemText);
  r.Field("TotalGemText", TotalGemText);
  r.Field("Gem", Gem);
  r.Field("Lock", Lock);
  r.Field("Select", Select);
  r.Field("ExplainObj", ExplainObj);
  r.Field("WatchVideoObj", WatchVideoObj);
  r.Field("CrossPromoBtnObj", CrossPromoBtnObj);
  r.Field("AchivementTextKeysArray", AchivementTextKeysArray);
  r.Field("shakeCamera", shakeCamera);
  r.Field("BackbtnBlockObj", BackbtnBlockObj);
  // The flags are built into one string, such as "[true, false]", in carousel order.
  r.Computed("achievementsArray", [this] {
    std::string s = "[";
    for (size_t i = 0; i < achievementsArray.size(); ++i)
      s += (i ? ", " : "") + std::string(achievementsArray[i] ? "true" : "false");
    return s + "]";
  });
  r.Field("StageObj", StageObj);
  r.Field("StageCamera", StageCamera);
  r.Field("cellWidth", cellWidth);
  r.Computed("isShown", [this] { return std::string(shown_ ? "true" : "false"); });
  r.Computed("curr_CannonElement.name",
             [this] { return curr_CannonElement ? curr_CannonElement->Name() : std::string(); });
  r.Call("ActivateCannonSelection", [this](const sf::CallArgs& a) { ActivateCannonSelection(a.Bool(0)); });
  r.Call("SelectBtnClick", [this] { SelectBtnClick(); });
  r.Call("BackBtn", [this] { BackBtn(); });
  r.Call("CheckForUnlock", [this] { CheckForUnlock(); });
  r.Call("UnlockParticularCharacter", [this] { UnlockParticularCharacter(); });
  r.Call("ShowRewardedVideoAdForUnlockCharacter", [this] { ShowRewardedVideoAdForUnlockCharacter(); });
  r.Call("SuccessRewardedVideoAd", [this](const sf::CallArgs& a) { SuccessRewardedVideoAd(a.Bool(0)); });
  r.Call("GetCurrentCannon", [this] { GetCurrentCannon(); });
  r.Call("CenterOnObj", [this] { CenterOnObj(); });
  r.Call("ActivateBtnAccordingly", [this] { ActivateBtnAccordingly(); });
  // Driver form: the item's index in the carousel.
  r.Call("CenterOn", [this](const sf::CallArgs& a) {
    // Counts only the skins that Awake kept, in their carousel order. An index out of range or an
    // empty entry is ignored.
    const int i = a.Int(0);
    if (i < 0 || i >= static_cast<int>(CannonElementsArray.size()) ||
        !CannonElementsArray[static_cast<size_t>(i)])
      return;
    Node* g = CannonElementsArray[static_cast<size_t>(i)]->node();
    if (centerOnChild)
      centerOnChild->CenterOn(g, true);
    else
      CenterOn(g);
  });
}

// ---- construction -------------------------------------------------------------------------

namespace {

const Color kCardColor = Color::FromBytes(255, 255, 255);
const Color kCaptionOutline{0.12f, 0.1f, 0.25f, 0.45f};
const Color kSelectColor = Color::FromBytes(76, 200, 92);
const Color kLockColor = Color::FromBytes(150, 150, 170);
const Color kVideoColor = Color::FromBytes(160, 96, 240);
const Color kPromoColor = Color::FromBytes(52, 150, 255);
const Color kGemCyan = Color::FromBytes(64, 220, 255);
const Color kTitleColor = Color::white();
// With the content scale of 2, the badge's lower edge lies (92 + 34 / 2) × 2 = 218 canvas units
// under the item's centre. Moving or enlarging the badge changes the room the wide layout has to
// leave.
constexpr Vector2 kLockBadgeAt{0, -92};  // item units from the item's centre: on the pedestal
constexpr float kLockBadgeSize = 34;
// Where the card's parts stand, centres in canvas units from the middle of
// its bottom edge. A tall screen stacks them: name, goal (or the
// new-character note), "or", the action button. A wide one has room across
// and none to spare in height: the name on top, then goal, "or" and button
// in one row that reads "PLAY 3 DAYS IN A ROW  or  [X 150]".
struct CardLayout {
  float width, height;
  Vector2 button, orLabel, goal, name;
  float goalWidth;
};
// The rows fit without touching: the button covers 25 to 195, "or" 205 to 255, the goal 275 to 365
// and the name 395 to 485, inside a height of 520. A taller row needs the ones above it moved.
constexpr CardLayout kTallCard{900, 520, {0, 110}, {0, 230}, {0, 320}, {0, 440}, 820};
// Half the card is 850 units. The goal runs from -790 to -90 and the button from 130 to 750, with
// "or" centred at 40 between them.
constexpr CardLayout kWideCard{1700, 330, {440, 130}, {40, 130}, {-440, 130}, {0, 262}, 700};
constexpr float kCardBottom = 70;  // canvas units above the bottom edge (clear of a gesture bar)
constexpr float kCardHeight = kTallCard.height;
constexpr float kTitleDown = 335, kCarouselDown = 380;
// A wide canvas is short (1176 units at 1600 × 900, 1080 at 2280 × 1080):
// the title joins the top row between the back button and the balance, and
// a lower card leaves the carousel room for the centred skin's pedestal and
// lock badge (218 units under the item's centre) above the card.
constexpr float kWideCardBottom = 40, kWideCardHeight = kWideCard.height;
constexpr float kWideTitleDown = 200, kWideTitleWidth = 860, kWideCarouselDown = 280;
// The carousel's lower edge is the card's bottom plus its height plus this gap: 70 + 520 + 30 =
// 620 on a tall screen and 40 + 330 + 30 = 400 on a wide one.
constexpr float kCardGap = 30;  // carousel bottom over the card's top

// Both anchors lie on one point, so the size is the full size and does not stretch with the
// parent, and the position is an offset from that point.
sf::RectSpec At(Vector2 anchor, Vector2 size, Vector2 position = {}) {
  return {.anchorMin = anchor, .anchorMax = anchor, .position = position, .size = size};
}

sf::Image* Shape(const std::string& name, Node* parent, const sf::RectSpec& rect, sf::SpriteKind kind,
                 Color color, float turn = 0) {
  Node* n = sf::UI::CreateNode(name, parent, rect);
  if (turn != 0) n->SetLocalEulerAngles({0, 0, turn});
  auto* img = n->AddComponent<sf::Image>();
  img->sprite = kind;
  img->color = color;
  // Shapes are decoration: they must not take a press or a drag meant for the button or the
  // carousel around them.
  img->raycastTarget = false;
  return img;
}

// A cut gem: a turned square with a lighter facet.
Node* GemIcon(const std::string& name, Node* parent, Vector2 position, float size) {
  Node* root = sf::UI::CreateNode(name, parent, {.position = position, .size = {size, size}});
  // A square of 0.7 turned by 45 degrees measures 0.7 × 1.41, or about 0.99, from corner to
  // corner, so the gem just fills its size.
  Shape("Body", root, {.size = {size * 0.7f, size * 0.7f}}, sf::SpriteKind::kSolid, kGemCyan, 45);
  Shape("Facet", root, {.position = {-size * 0.1f, size * 0.1f}, .size = {size * 0.25f, size * 0.25f}},
        sf::SpriteKind::kSolid, Color::FromBytes(210, 250, 255), 45);
  return root;
}

// A padlock: a ring for the shackle over a rounded body.
Node* LockIcon(const std::string& name, Node* parent, Vector2 position, float size, Color color) {
  Node* root = sf::UI::CreateNode(name, parent, {.position = position, .size = {size, size}});
  sf::Image* shackle =
      Shape("Shackle", root, {.position = {0, size * 0.18f}, .size = {size * 0.6f, size * 0.6f}},
            sf::SpriteKind::kRing, color);
  shackle->ringWidth = size * 0.12f;
  // Made after the shackle so that it covers the lower part of the ring: the body's top edge is at
  // 0.12 of the size, while the ring reaches down to -0.12. What stays visible looks like a bow.
  sf::Image* body = Shape("Body", root, {.position = {0, -size * 0.18f}, .size = {size * 0.85f, size * 0.6f}},
                          sf::SpriteKind::kRoundedRect, color);
  body->cornerRadius = size * 0.12f;
  Shape("Keyhole", root, {.position = {0, -size * 0.16f}, .size = {size * 0.14f, size * 0.14f}},
        sf::SpriteKind::kCircle, Color::FromBytes(60, 60, 80));
  return root;
}

// One face of the action button: a coloured pill with its caption, shown alone.
Node* ActionFace(const std::string& name, Node* button, Color color, const std::string& caption,
                 float fontSize) {
  Node* face = sf::UI::CreateNode(name, button);
  face->GetComponent<sf::UIRect>()->Stretch();
  auto* panel = face->AddComponent<sf::Panel>();
  panel->color = color;
  panel->cornerRadius = 90;
  panel->shadow = true;
  panel->shadowOffset = {0, -12};
  // The clear image on the button itself takes the press, so all the faces can share one listener.
  panel->raycastTarget = false;
  if (!caption.empty()) {
    Node* label =
        UiLook::CreateLabel("Caption", face, {.anchorMin = {0, 0}, .anchorMax = {1, 1}, .size = {-60, 0}},
                            caption, fontSize, Color::white(), kCaptionOutline, 6);
    if (auto* t = label->GetComponent<sf::Text>()) UiLook::FitOnOneLine(t);
  }
  // Every face fills the same button, so all start hidden and ActivateBtnAccordingly turns on the
  // one that applies.
  face->SetActive(false);
  return face;
}

void SetLayerRecursive(Node* n, int layer) {
  n->layer = layer;
  for (int i = 0; i < n->childCount(); ++i) SetLayerRecursive(n->GetChild(i), layer);
}

}  // namespace

// Builds the canvas, the stage and one item with a turntable for each known skin, and fills the
// screen's fields with them. It has to run before the screen's Awake, which takes
// CannonElementsArray as the full list and cuts it down to the active set; on an empty list Awake
// would reject every index.
void BuildCannonSelection() {
  auto* screen = sf::Engine::Get().FindObjectOfType<CannonSelectionScreen>();
  if (!screen) {
    sf::Log::Error("BuildCannonSelection: no CannonSelectionScreen in the scene; no cannon selection built");
    return;
  }
  std::vector<std::string_view> names = CannonSkinNames();
  SkinUnlockContent content;
  std::string error;
  // Content that fails to load does not stop the build: the fallback supplies rules for the same
  // names, and the error is logged.
  if (!LoadSkinUnlocks(sf::ContentPath("skins.json"), names, &content, &error)) {
    sf::Log::Error(error + "; every skin but the first stays locked behind its saved state");
    content = FallbackSkinUnlocks(names);
  }
  screen->AchivementTextKeysArray = content.achievementTextKeys;
  screen->cellWidth = content.cellWidth;

  // The canvas.
  Node* canvas = sf::Node::Create("CannonSelectionCanvas", screen->node());
  canvas->layer = sf::Layers::kUI;
  canvas->AddComponent<sf::Canvas>()->sortingOrder = kSortingOrder;
  screen->UiRootObj = canvas;

  // Top bar: back, title, gem balance.
  sf::Button* back =
      UiLook::CreateButton("BackBtn", canvas, At({0.13f, 1}, {230, 120}, {0, -200}), kPromoColor,
                           LocalizationManager::Lookup("BACK"), 50, kCaptionOutline);
  if (auto* t = back->node()->GetComponentInChildren<sf::Text>()) UiLook::FitOnOneLine(t);
  // Both button listeners below capture this Ref and test it, so a press after the screen is gone
  // does nothing.
  sf::Ref<CannonSelectionScreen> self(screen);
  back->onClick.AddListener([self] {
    if (self) self->BackBtn();
  });
  // Over the back button while the cross-promotion pop-up is open: a clear
  // raycast target a little larger than the button, made after it so it is
  // hit first.
  Node* block = sf::UI::CreateNode("BackbtnBlockObj", canvas, At({0.13f, 1}, {270, 160}, {0, -200}));
  block->AddComponent<sf::Image>()->color = Color::clear();
  block->SetActive(false);
  // BackKey looks at the same node, so the Back key and the button on the screen are blocked
  // together.
  screen->BackbtnBlockObj = block;
  Node* title = UiLook::CreateLabel("Title", canvas, At({0.5f, 1}, {1000, 130}, {0, -kTitleDown}),
                                    LocalizationManager::Lookup("CHARACTERS"), 100, kTitleColor);
  if (auto* t = title->GetComponent<sf::Text>()) UiLook::FitOnOneLine(t);
  Node* balance = sf::UI::CreateNode("GemBalance", canvas, At({0.84f, 1}, {270, 110}, {0, -200}));
  auto* pill = balance->AddComponent<sf::Panel>();
  pill->color = {0.1f, 0.12f, 0.3f, 0.35f};
  pill->cornerRadius = 55;
  pill->raycastTarget = false;
  GemIcon("GemIcon", balance, {-85, 0}, 80);
  Node* total = UiLook::CreateLabel("TotalGemText", balance, At({0.5f, 0.5f}, {160, 100}, {35, 0}), "0", 64);
  screen->TotalGemText = total->GetComponent<sf::Text>();
  if (screen->TotalGemText) UiLook::FitOnOneLine(screen->TotalGemText.get());

  // The carousel.
  Node* view = sf::UI::CreateNode("Carousel", canvas, {.anchorMin = {0, 0}, .anchorMax = {1, 1}});
  view->GetComponent<sf::UIRect>()->Stretch({0, kCardBottom + kCardHeight + kCardGap}, {0, -kCarouselDown});
  view->AddComponent<sf::Image>()->color = Color::clear();  // takes the drags between items
  Node* items = sf::UI::CreateNode("Content", view, {.size = {0, 0}});
  // Everything under this node is measured in content units: a spacing of 175 becomes 350 on the
  // canvas.
  items->SetLocalScale({kContentScale, kContentScale, 1});

  // The stage: camera and one turntable per skin.
  Node* stage = Node::Create("CharacterStage", screen->node());
  stage->SetPosition(kStageOrigin);
  stage->layer = kStageLayer;
  Node* eye = Node::Create("StageCamera", stage);
  auto* cam = eye->AddComponent<sf::Camera>();
  cam->orthographic = true;
  cam->nearClipPlane = 1;
  // The characters stand at a depth of 1000 and, with one unit per pixel, can be hundreds of units
  // deep themselves. The far plane at 2000 leaves as much room behind them as in front.
  cam->farClipPlane = kStageDepth * 2;
  cam->depth = 10;
  cam->cullingMask = 1 << kStageLayer;
  cam->backgroundColor = kStageColor;
  cam->clearFlags = sf::ClearFlags::kColorAndDepth;
  screen->StageCamera = cam;
  screen->StageObj = stage;
  screen->shakeCamera = eye->AddComponent<ShakeEffect>();

  lowpoly::Kit kit;
  // One material and one mesh serve all the pedestals, so a change to either shows under every
  // character.
  sf::MaterialPtr pedestalMat = kit.Lit(Color::FromBytes(255, 255, 255), 0.2f);
  pedestalMat->fog = false;
  sf::MeshPtr pedestal = lowpoly::MakeFrustum(0.62f, 0.55f, 0.16f, 24);

  screen->CannonElementsArray.clear();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string name(names[i]);
    // At 0.9 of the spacing an item is 157.5 units square, which leaves 17.5 between neighbours.
    // PlaceCharacters repeats the 0.9 when it works out where the feet stand, so the two have to
    // change together.
    Node* item =
        sf::UI::CreateNode("Item_" + name, items, {.size = {kItemSpacing * 0.9f, kItemSpacing * 0.9f}});
    auto* cover = item->AddComponent<coverFlowUnit>();
    cover->cellWidth = content.cellWidth;
    auto* element = item->AddComponent<CannonElement_Selection>();
    // Rules are matched to skins by position: content.skins needs an entry for every name, in the
    // order of names.
    element->UnlockValuesArray = content.skins[i].rules;
    Node* badge = sf::UI::CreateNode("LockBadge", item,
                                     {.position = kLockBadgeAt, .size = {kLockBadgeSize, kLockBadgeSize}});
    Shape("Disc", badge, {.size = {kLockBadgeSize, kLockBadgeSize}}, sf::SpriteKind::kCircle,
          kLockBadgeColor);
    LockIcon("Lock", badge, {0, 0}, kLockBadgeSize * 0.62f, Color::white());
    element->LockBadgeObj = badge;

    Node* rotator = Node::Create("Rotator_" + name, stage);
    rotator->SetLocalEulerAngles({8, 25, 0});  // a little from above, a little turned
    Node* base = Node::Create("Pedestal", rotator);
    // Lowered by half its height of 0.16, scaled like the mesh itself: 0.08 × 55 = 4.4 units of
    // the rotator.
    base->SetLocalPosition({0, -0.08f * kDisplayMultiplier, 0});
    base->SetLocalScale({kDisplayMultiplier, kDisplayMultiplier, kDisplayMultiplier});
    base->AddComponent<sf::MeshRenderer>(pedestal, pedestalMat);
    TankElement* display = BuildDisplaySkin(name, rotator);
    // Only after the pedestal and the character are both attached, since it reaches just the nodes
    // that exist now. The stage camera draws this layer alone, so a part added later without it
    // would not be seen.
    SetLayerRecursive(rotator, kStageLayer);
    element->tankElement = display;
    element->Rotator = rotator;
    screen->CannonElementsArray.push_back(element);
  }
  auto* carousel = view->AddComponent<sf::ScrollCarousel>();
  carousel->content = items;
  screen->centerOnChild = carousel;

  // The card under the carousel: goal text, note and the one action button.
  Node* card = sf::UI::CreateNode("Card", canvas,
                                  {.anchorMin = {0.5f, 0},
                                   .anchorMax = {0.5f, 0},
                                   .pivot = {0.5f, 0},
                                   .position = {0, kCardBottom},
                                   .size = {kTallCard.width, kCardHeight}});
  auto* cardPanel = card->AddComponent<sf::Panel>();
  cardPanel->color = kCardColor;
  cardPanel->cornerRadius = 60;
  cardPanel->shadow = true;
  cardPanel->shadowOffset = {0, -14};
  cardPanel->shadowSoftness = 26;
  cardPanel->raycastTarget = false;
  Node* nameLabel = UiLook::CreateLabel("NameText", card, At({0.5f, 0}, {820, 90}, kTallCard.name), "", 70,
                                        Color::FromBytes(60, 64, 110), Color::clear(), 0);
  screen->NameText = nameLabel->GetComponent<sf::Text>();
  if (screen->NameText) UiLook::FitOnOneLine(screen->NameText.get());
  Node* orLabel = UiLook::CreateLabel("OrText", card, At({0.5f, 0}, {240, 50}, kTallCard.orLabel),
                                      LocalizationManager::Lookup("OR"), 42, Color::FromBytes(130, 134, 170),
                                      Color::clear(), 0);
  screen->OrText = orLabel->GetComponent<sf::Text>();
  if (screen->OrText) UiLook::FitOnOneLine(screen->OrText.get());
  orLabel->SetActive(false);
  Node* goal =
      UiLook::CreateLabel("AchivementText", card, At({0.5f, 0}, {kTallCard.goalWidth, 90}, kTallCard.goal),
                          "", 54, Color::FromBytes(60, 64, 110), Color::clear(), 0);
  screen->AchivementText = goal->GetComponent<sf::Text>();
  if (screen->AchivementText) UiLook::FitOnOneLine(screen->AchivementText.get());
  Node* explain = UiLook::CreateLabel(
      "ExplainObj", card, At({0.5f, 0}, {kTallCard.goalWidth, 90}, kTallCard.goal),
      LocalizationManager::Lookup("NEWCHARACTER"), 70, Color::FromBytes(255, 150, 30), Color::clear(), 0);
  if (auto* t = explain->GetComponent<sf::Text>()) UiLook::FitOnOneLine(t);
  screen->ExplainObj = explain;

  Node* action = sf::UI::CreateNode("SelectBtn", card, At({0.5f, 0}, {620, 170}, kTallCard.button));
  // A clear image gives the button a surface to press across its whole size, whichever face is
  // showing.
  auto* hit = action->AddComponent<sf::Image>();
  hit->color = Color::clear();
  auto* button = action->AddComponent<sf::Button>();
  button->targetGraphic = hit;
  button->onClick.AddListener([self] {
    if (self) self->SelectBtnClick();
  });
  screen->Select = ActionFace("Select", action, kSelectColor, LocalizationManager::Lookup("SELECT"), 80);
  // No caption here: the gem icon and the price label are added to the face by hand, because
  // ActivateBtnAccordingly rewrites the price for each skin.
  Node* gemFace = ActionFace("Gem", action, kGemButtonColor, "", 80);
  GemIcon("GemIcon", gemFace, {-120, 0}, 110);
  Node* price = UiLook::CreateLabel("GemText", gemFace, At({0.5f, 0.5f}, {300, 150}, {60, 0}), "X 0", 80,
                                    Color::white(), kCaptionOutline, 6);
  screen->GemText = price->GetComponent<sf::Text>();
  if (screen->GemText) UiLook::FitOnOneLine(screen->GemText.get());
  screen->Gem = gemFace;
  Node* lockFace = ActionFace("Lock", action, kLockColor, "", 80);
  LockIcon("LockIcon", lockFace, {0, 0}, 120, Color::white());
  screen->Lock = lockFace;
  screen->WatchVideoObj =
      ActionFace("WatchVideoObj", action, kVideoColor, LocalizationManager::Lookup("WATCHVIDEO"), 66);
  screen->CrossPromoBtnObj =
      ActionFace("CrossPromoBtnObj", action, kPromoColor, LocalizationManager::Lookup("TRYGAME"), 66);

  sf::Ref<Node> titleRef(title), viewRef(view), cardRef(card);
  // The order has to match places in the callback below, which pairs the two by index. Entries 2
  // and 3, the goal and the new-character note, share one place and one width.
  sf::Ref<Node> rows[] = {action, orLabel, goal, explain, nameLabel};
  // The card is built with the tall numbers; this callback sets the title, carousel, card and rows
  // for the shape it is given. It sets every value in both directions, so a window can change from
  // tall to wide and back without keeping anything of the other layout.
  UiLook::OnCanvasShape(canvas, [titleRef, viewRef, cardRef, rows](bool wide) {
    if (!titleRef || !viewRef || !cardRef) return;
    const CardLayout& at = wide ? kWideCard : kTallCard;
    const Vector2 places[] = {at.button, at.orLabel, at.goal, at.goal, at.name};
    for (size_t i = 0; i < std::size(rows); ++i) {
      if (!rows[i]) continue;
      auto* rect = rows[i]->GetComponent<sf::UIRect>();
      rect->SetAnchoredPosition(places[i]);
      // Only these two texts change width, 820 on the tall card and 700 on the wide one, where
      // they share a row with the button.
      if (i == 2 || i == 3) rect->sizeDelta.x = at.goalWidth;
    }
    auto* t = titleRef->GetComponent<sf::UIRect>();
    t->SetAnchoredPosition({0, wide ? -kWideTitleDown : -kTitleDown});
    t->sizeDelta.x = wide ? kWideTitleWidth : 1000;
    const float bottom = wide ? kWideCardBottom : kCardBottom;
    const float height = wide ? kWideCardHeight : kCardHeight;
    // The carousel's lower edge has to move with the card: at 620 units on a tall canvas and 400
    // on a wide one.
    viewRef->GetComponent<sf::UIRect>()->Stretch({0, bottom + height + kCardGap},
                                                 {0, wide ? -kWideCarouselDown : -kCarouselDown});
    auto* c = cardRef->GetComponent<sf::UIRect>();
    // The card's pivot is the middle of its bottom edge, so this sets the distance from the
    // screen's edge and the height below grows upwards only.
    c->SetAnchoredPosition({0, bottom});
    c->sizeDelta = {at.width, height};
  });

  // Created last: runs after the carousel and the items every frame.
  Node* follow = Node::Create("CharacterStageFollow", screen->node());
  follow->AddComponent<CharacterStageFollow>();

  canvas->SetActive(false);
  stage->SetActive(false);
}
