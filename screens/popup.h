// Pop-ups over the play area and the menu, two kinds:
//   ReadyForBossLevel — the notice at the start of a level's boss sub-level;
//                       its button asks the flow for the interstitial.
//   CrossPromo        — the publisher's cross-promotion, offered by the cannon
//                       selection as a way to unlock the centred skin; while
//                       it is up the selection's BackbtnBlockObj covers its
//                       back button (hidden again whenever the pop-up hides).
// The pop-up hides itself at creation. `velmoraCrossPromo_Obj` stands for the
// rectangle of the SDK's own cross-promotion view, which the pop-up re-anchors
// into its frame while shown and back to the screen edge afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

// Kinds of pop-up; the value is stored as a 32-bit integer.
enum class PopUpEnum : int32_t { None = 0, CrossPromo = 1, ReadyForBossLevel = 2 };

class Popup : public sf::Behaviour<Popup> {
 public:
  static Popup* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "Popup"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  PopUpEnum popUpEnum = PopUpEnum::None;
  sf::Ref<sf::Node> CanvasObj;              // the pop-up: shown = active
  sf::Ref<sf::Node> ReadyBossObj;           // boss-level notice
  sf::Ref<sf::Node> CrossPromoObj;          // cross-promotion content; its parent is the frame
  sf::Ref<sf::Node> velmoraCrossPromo_Obj;  // the SDK view's rectangle

  void EnableObj(bool _isEnable, PopUpEnum _popupEnum);
  void DisableObj();
  void OkBtn();
  void BossLevelBtnClick();
  void CrossPromoBtnClick();
  void DisableCrossPromoPopup();
  void HideVelmoraCrossPromo();
  bool IsShown() const;

 private:
  void Hide();
};

// Builds the pop-up's canvas, the boss notice and the cross-promotion frame.
void BuildPopup();
