// The cannon selection: a horizontal carousel of every skin of the active
// skin set. The centred skin poses; the action button under it says what the
// skin takes (a gem price, a goal, a video, a tap on the promoted game) or
// selects it once it is unlocked.
//
// Unlock state lives in the saved settings ("Unlock_Cannon_" / "SelectedOnce_"
// + name, "SelectedCannon", "Gem"); isUnlocked only ever turns true while the
// game runs. Goal unlocks are checked by CheckForUnlock whenever the main menu
// shows or hides (the screen watches it); a skin so unlocked sends its "_unlocked"
// event once (the first check that reaches the goal) and keeps the menu's
// exclamation mark until it has been selected once.
//
// How it is drawn. The items are UI nodes (items at x = 0, 175, 350, … in the
// carousel's content) that coverFlowUnit shrinks away from the centre. Each
// item's display character is a 3D model on a stage of its own, far below the
// world, seen by an orthographic camera whose units are screen pixels; every
// frame the stage puts each character where its item is on screen, at its
// item's scale. While the screen is shown the other cameras draw nothing and
// the other canvases under this one are switched off (labels floating in the
// world would be drawn over the characters), and both are restored on close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/scroll_carousel.h"
#include "engine/ui/text.h"
#include "presentation/shake_effect.h"
#include "screens/cannon_selection_screen_content.h"
#include "shooting/tank_element.h"

class CannonElement_Selection : public sf::Behaviour<CannonElement_Selection> {
 public:
  const char* TypeName() const override { return "CannonElement_Selection"; }
  void Awake() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<TankElement> tankElement;  // the display character; its myName names the skin
  sf::Ref<sf::Node> Rotator;         // the character's stage node, placed every frame
  sf::Ref<sf::Node> LockBadgeObj;    // the padlock over a locked skin
  int32_t myNumber = 0;
  bool isUnlocked = false;
  bool isRecentlyUnlocked = false;
  UnlockValues currentObj;
  std::vector<UnlockValues> UnlockValuesArray;

  // Picks the rule in force: the first, replaced by every one for the
  // player's cohort (the last match wins).
  void ChooseRule();
  bool CheckForUnlock();
  bool CheckForAchievements();
  bool OpenCharacter();
  void CurrentSelected();
  void Deselect();
  std::string Name() const;

 private:
  bool ruleChosen_ = false;
};

class CannonSelectionScreen : public sf::Behaviour<CannonSelectionScreen> {
 public:
  static CannonSelectionScreen* instance;  // first one created wins; cleared when it is destroyed
  // The registered screen, looked up in the scene while none is.
  static CannonSelectionScreen* Instance();

  const char* TypeName() const override { return "CannonSelectionScreen"; }
  void Awake() override;
  void LateUpdateStage();  // places the characters after the carousel moved
  void Update() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Node> UiRootObj;
  sf::Ref<sf::ScrollCarousel> centerOnChild;
  sf::Ref<CannonElement_Selection> curr_CannonElement;
  sf::Ref<CannonElement_Selection> prev_CannonElement;
  std::vector<sf::Ref<CannonElement_Selection>> CannonElementsArray;
  sf::Ref<sf::Text> AchivementText;
  // The centred character's name ("NAME_" + its myName) at the card's top,
  // and "or" between its goal and its price when either unlocks it.
  sf::Ref<sf::Text> NameText;
  sf::Ref<sf::Text> OrText;
  sf::Ref<sf::Text> GemText;
  sf::Ref<sf::Text> TotalGemText;
  sf::Ref<sf::Node> Gem;
  sf::Ref<sf::Node> Lock;
  sf::Ref<sf::Node> Select;
  sf::Ref<sf::Node> ExplainObj;
  sf::Ref<sf::Node> WatchVideoObj;
  sf::Ref<sf::Node> CrossPromoBtnObj;
  std::vector<std::string> AchivementTextKeysArray;
  sf::Ref<ShakeEffect> shakeCamera;
  sf::Ref<sf::Node> BackbtnBlockObj;
  std::vector<bool> achievementsArray;
  // The character stage and its camera.
  sf::Ref<sf::Node> StageObj;
  sf::Ref<sf::Camera> StageCamera;
  float cellWidth = 175.0f;

  void ActivateCannonSelection(bool _isEnable);
  void SelectBtnClick();
  void BackBtn();
  const std::vector<bool>& CheckForUnlock();
  void UnlockParticularCharacter();
  void ShowRewardedVideoAdForUnlockCharacter();
  void SuccessRewardedVideoAd(bool _isSuccess);
  CannonElement_Selection* GetCurrentCannon();
  void CenterOnObj();
  void CenterOn(sf::Node* g);
  void ActivateBtnAccordingly();

  bool IsShown() const;
  // Whether the menu's skins button should carry its exclamation mark, from
  // the last CheckForUnlock.
  bool AnyUnlockable() const;

 private:
  // Each item's unlock rule (by cohort) chosen and its unlock read from the store.
  void SyncItemStates();
  void RefreshItems(bool setSiblingOrder);
  void TintCharacter(const CannonElement_Selection& item);
  void CoverTheWorld(bool cover);
  void PlaceCharacters();
  CannonElement_Selection* ItemOf(const sf::Node* g) const;

  bool shown_ = false;
  bool menuWasShown_ = false;
  int listenerId_ = -1;
  struct MutedCamera {
    sf::Ref<sf::Camera> camera;
    int32_t mask = -1;  // its culling mask before
  };
  std::vector<MutedCamera> mutedCameras_;
  std::vector<sf::Ref<sf::Canvas>> silenced_;  // canvases switched off while shown
};

// Builds the screen: its canvas, the carousel items for every authored skin
// with their rules from content/skins.json, the character stage and camera.
void BuildCannonSelection();
