// The tower-shape preview, opened from the main menu: the play area's rings,
// cannon, HUD, menu and world map make way and a 10-slab tower of one design
// turns on a stage of its own, framed whole by the stage's camera at any
// screen shape; the arrows step through the designs (each rises into place).
// Back sinks the previewed tower and brings the menu back. The preview never
// touches the level: the level's tower, its reward, its state and the shared
// random generator are as they were, and the levels keep their design.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"

class SkinScreen : public sf::Behaviour<SkinScreen> {
 public:
  static SkinScreen* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "SkinScreen"; }
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Node> RingObj;     // hidden during the preview
  sf::Ref<sf::Node> CanvasObj;   // the menu's canvas, hidden during the preview
  sf::Ref<sf::Node> TankObj;     // the character in play, hidden during the preview
  sf::Ref<sf::Node> HudManager;  // the HUD's screen, hidden during the preview
  sf::Ref<sf::Node> LeftBtnObj;
  sf::Ref<sf::Node> RightBtnObj;
  sf::Ref<sf::Node> ScreenObj;  // the preview's own canvas
  sf::Ref<sf::Node> StageObj;   // the stage: turntable, tower and camera, far from the play area
  sf::Ref<sf::Node> TowerObj;   // the previewed tower's slabs, on the turntable
  int32_t counter = 0;          // index of the previewed design
  static constexpr int kPreviewSlabs = 10;
  static constexpr double kMenuReturnDelay = 0.5;  // seconds: the previewed tower sinks meanwhile

  void EnableScreen(bool _isEnable);
  void LeftBtn();
  void RightBtn();
  void BackBtn();
  void SetLeftRightBtn();
  void GenerateSelectedTower();
  void EnableMenu();
  bool IsShown() const;

 private:
  // Places the stage's camera so the whole tower fits the screen's shape.
  void FrameTower();

  bool returning_ = false;                    // the menu return is pending
  std::vector<sf::Ref<sf::Node>> mapHidden_;  // the map's nodes the open preview hides
  float framedAspect_ = 0;                    // screen width / height the camera was placed for
};

// Builds the preview's canvas under the scene's SkinScreen node and points it
// at the play area's objects.
void BuildSkinScreen();
