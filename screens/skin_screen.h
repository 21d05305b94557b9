// The tower-shape preview, opened from the main menu: the play area's rings,
// cannon, HUD and menu make way and a 10-slab tower of one design stands on
// the base; the arrows step through the designs (the old tower sinks away and
// the next rises, as at every sub-level start). Back rebuilds the level's own
// tower and brings the menu back 2 s later. The preview never changes which
// design the levels use.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class SkinScreen : public sf::Behaviour<SkinScreen> {
 public:
  static SkinScreen* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "SkinScreen"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Node> RingObj;     // hidden during the preview
  sf::Ref<sf::Node> CanvasObj;   // the menu's canvas, hidden during the preview
  sf::Ref<sf::Node> TankObj;     // the character in play, hidden during the preview
  sf::Ref<sf::Node> HudManager;  // the HUD's screen, hidden during the preview
  sf::Ref<sf::Node> LeftBtnObj;
  sf::Ref<sf::Node> RightBtnObj;
  sf::Ref<sf::Node> ScreenObj;  // the preview's own canvas
  int32_t counter = 0;          // index of the previewed design
  static constexpr int kPreviewSlabs = 10;
  static constexpr double kMenuReturnDelay = 2.0;  // seconds

  void EnableScreen(bool _isEnable);
  void LeftBtn();
  void RightBtn();
  void BackBtn();
  void SetLeftRightBtn();
  void GenerateSelectedTower();
  void EnableMenu();
  bool IsShown() const;

 private:
  bool returning_ = false;  // the menu return is pending
};

// Builds the preview's canvas under the scene's SkinScreen node and points it
// at the play area's objects.
void BuildSkinScreen();
