// Main menu: the overlay between attempts, drawn over the world map when the
// map serves as the main menu. It holds the title, play, the settings panel
// (sound, vibration and privacy switches), the skins buttons with their
// exclamation mark, the free-gems video, the map button and the test buttons.
//
// Two layout switches of the flow pick among authored variants of the same
// buttons: isV110_PositionsOfButton the "AB" set of skins button, crosses,
// panels and privacy button; isV114_MainMenuUI the new-style play, skin and
// settings buttons and panels.
//
// At creation it keeps the launch history ("FirstTimeGameOpen",
// "LastDateTime", "PlayDaysInRow"; see menu_dates.h), reads the privacy
// applicability from the publisher SDK and asks for the banner a second later.
//
// Back (Escape, the browser's back) is taken here every frame and closes the
// screen on top, whichever it is (screens/back_key.h holds the table). On the
// bare menu and in play it does nothing.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/ui/text.h"

class Menu : public sf::Behaviour<Menu> {
 public:
  static Menu* instance;  // first one created wins; cleared when it is destroyed
  // The menu, looked up in the scene while instance is still empty.
  static Menu* Instance();

  // The store release's application identifier; the test-screen button is
  // hidden when the build's identifier equals it.
  static constexpr const char* kReleaseIdentifier = "com.slabfall.game";

  const char* TypeName() const override { return "Menu"; }
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  // Scene objects (built by BuildMenu).
  sf::Ref<sf::Node> VolumeCross, VolumeCrossAB;
  sf::Ref<sf::Node> HapticCross, HapticCrossAB;
  sf::Ref<sf::Node> SettingsPanel, SettingsPanelAB;
  sf::Ref<sf::Node> GDPRBtnObj, GDPRBtnObjAB;
  sf::Ref<sf::Node> LeaderboardBtnObj, LeaderboardBtnObjAB;
  sf::Ref<sf::Node> SkinsBtnObj, SkinsBtnObjAB;
  sf::Ref<sf::Node> PlayBtnObj;
  sf::Ref<sf::Node> CanvasObj;
  sf::Ref<sf::Node> ExclimationObj;
  sf::Ref<sf::Node> ABTestBtn;
  sf::Ref<sf::Node> MapBtn;
  sf::Ref<sf::Node> OldUIPlayBtnObj, OldUISettingsBtnObj, OldUISkinBtnObj;
  sf::Ref<sf::Node> NewUIPlayBtnObj, NewUISettingsBtnObj, NewUISkinBtnObj;
  sf::Ref<sf::Node> NewUISettingsPanel, NewUISettingsPanelAB;
  sf::Ref<sf::Node> WhiteGradientObj;
  sf::Ref<sf::Node> TitleObj;  // the game's name at the top
  sf::Ref<sf::Node> FreeGemsBtnObj;

  // This build's application identifier (scene value; see kReleaseIdentifier).
  std::string applicationIdentifier = kReleaseIdentifier;

  // Shows or hides the menu; refreshes the exclamation mark; the publisher's
  // cross-promotion follows it.
  void EnableObj(bool isEnable);
  void PlayBtn();
  void SettingsBtn();
  void CloseSettingsBtn();
  void VolumeBtn();
  void SetVolumeBtn();
  void HapticBtn();
  void SetHapticBtn();
  // The motion switch: flips "ReduceMotion"; its cross shows while motion is
  // reduced (the switch crossed out like sound or vibration turned off).
  void MotionBtn();
  void SetMotionBtn();
  void SkinBtn();
  void BallSkinBtn();
  // Every skins button: the one carrying the active exclamation mark opens the
  // cannon selection, any other the tower preview.
  void SkinsButtonClick(const sf::Node* pressed);
  void LeaderboardBtn();
  void RateBtn();
  // The settings panel's last switch where the platform can hand over the
  // play session's replay (the browser page downloads it).
  void ReplayBtn();
  void GDPRBtn();
  void EnableBanner();
  void ShowRewardedVideoAdForGems();
  void SuccessRewardedVideoAd(bool _isSuccess);
  void MapScreenBtn();
  void RightBtnClick();
  void LeftBtnClick();
  void ABTestBtnClick();
  void AssignInstance();
  // Escape / browser back; true when something was closed.
  bool BackBtn();

  // Whether it is on screen (the flow holds input back while it is).
  bool IsShown();
  // The settings panel of the active layout (SettingsPanelAB or SettingsPanel).
  sf::Node* ActiveSettingsPanel() const;
  bool IsSettingsOpen() const;

 private:
  void RecordLaunch();
  void ApplyLayout();
  void AssignSkinsButtonRoles();
  // Places what moves between a tall and a wide canvas, with or without the
  // world map under the menu; again whenever either changes.
  void PlaceForCanvasShape();
  int CanvasShape() const;
  bool IsCanvasWide() const;
  void PlaceSettingsPanel(sf::Node* panel) const;
  bool AnySkinUnlockable();
  bool shown_ = false;
  int placedShape_ = -1;  // CanvasShape() when last placed; -1: not yet
};

// Builds the menu's canvas and every authored variant of its buttons under
// the scene's Menu node, before it wakes.
void BuildMenu();
