// Test screens for the makers of test builds.
//
// ABTestScreen: five switches for the map-screen and skin variants. Opened
// by the main menu's test button (ABTestScreen::instance->EnableScreen(true)),
// it shows each switch from its saved key; SaveBtnClick writes the switches
// back and reloads the scene, so the game starts again with them.
//
// A switch the tester changed takes effect at the next start through
// ApplySavedSwitches, which the flow calls right after forcing its feature
// flags:
//   "HomeBtnToggle"    → isV112_MapScreen_HomeBtn
//   "AsMainMenuToggle" → isV112_MapScreen_AsMainMenu
//   "CloudAnimToggle"  → isV112_MapScreen_WorldOver_CloundAnimation
//   "FirstWorldToggle" → isV112_MapScreen_CompleteFirstWorld
//   "NewSkinsToggle"   → isV112_NewSkins
// Save writes every switch to its key, as it must, but only a switch turned
// from what the screen showed is marked as changed ("ABTestChangedSwitches",
// one bit a switch, kept from save to save); the others leave their flags as
// the flow forced them. The screen shows the keys, which on a fresh install
// are all off while two flags are on, so an untouched Save & Restart changes
// nothing.
//
// CreativeTestApp: a panel of authored references for staging the game's
// look; it registers and hides itself and has no behaviour of its own.
// ActivateCreativeApp is an empty marker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/ui/toggle.h"

struct GameState;

class ABTestScreen : public sf::Behaviour<ABTestScreen> {
 public:
  static ABTestScreen* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "ABTestScreen"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Toggle> HomeBtnToggle;
  sf::Ref<sf::Toggle> AsMainMenuToggle;
  sf::Ref<sf::Toggle> CloudAnimToggle;
  sf::Ref<sf::Toggle> FirstWorldToggle;
  sf::Ref<sf::Toggle> NewSkinsToggle;
  sf::Ref<sf::Node> CanvasObj;  // the panel: shown = active

  void EnableScreen(bool _isEnable);
  void SaveBtnClick();
  bool IsShown() const;

  // Overrides the forced map-screen and skin flags with the switches a
  // tester changed.
  static void ApplySavedSwitches(GameState& game);

 private:
  int shownOn_ = 0;  // bits of the switches shown on by the last EnableScreen
};

class CreativeTestApp : public sf::Behaviour<CreativeTestApp> {
 public:
  static CreativeTestApp* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "CreativeTestApp"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  bool isCreativeWorkOn = false;
  bool isNewColorSet = false;
  sf::Ref<sf::Node> ScoreObj, GemsObj, LevelNumberObj;
  sf::Ref<sf::Node> ScoreToggle, GemsToggle, LevelNumberToggle, LevelDotsToggle;
  sf::Ref<sf::Node> LevelNumberField, SubLevelNumberField, GemsField;
  sf::Ref<sf::Node> SmallPopup, CameraPopup, TowerColorPopup, SmallPopupUpBtnObj;
  sf::Ref<sf::Node> xCameraPosSlider, yCameraPosSlider, zCameraPosSlider, xCameraRotSlider, yCameraRotSlider,
      zCameraRotSlider, cameraFieldOfViewSlider;
  sf::Ref<sf::Node> xCameraPosText, yCameraPosText, zCameraPosText, xCameraRotText, yCameraRotText,
      zCameraRotText, cameraFieldOfViewText;
  sf::Ref<sf::Node> mainCamera;
  sf::Vector3 cameraDefaultPos{0, 8.9f, -16.84f};
  sf::Vector3 cameraDefaultRot{35, 0, 0};
  sf::Ref<sf::Node> WaterToggle, RocksToggle, FogToggle, GroundToggle, BossLevelTextToggle, PlayerToggle,
      PowerBtnToggle, GiftBoxToggle, FeverToggle, SplashToggle, NearMissToggle;
  sf::Ref<sf::Node> ThemeSelectorDropDown;
  sf::Ref<sf::Node> WaterObj, GroundObj, PlayerObj, PlayerBarObj;
  std::vector<sf::Ref<sf::Node>> RocksObjArray;
  sf::Ref<sf::Node> TowerValueText, ThemeValueText;
  int32_t towerCounter = 0, themeCounter = 0;
  sf::MaterialPtr WaterMat, GroundMat, ColliderMat, PlayerMat, PlayerBallMat;
  sf::Ref<sf::Light> DirectionalLight;
  sf::Ref<sf::Node> PickerObj;
  sf::Ref<sf::Node> Stack1Image, Stack2ValueImage, BackgroundImageValueImage, WaterImageValueImage,
      BallImageValueImage, LightValueImage, ObstacleValueImage, GroundValueImage, PlayerValueImage;
  bool isCameraMoved = false;
  int32_t subLevelCount = 0;
};

class ActivateCreativeApp : public sf::Behaviour<ActivateCreativeApp> {
 public:
  const char* TypeName() const override { return "ActivateCreativeApp"; }
};

// Builds the test screen's panel under the scene's ABTestScreen node, and the
// creative panel's node, before they wake.
void BuildTestScreens();
