// Main menu overlay: for now its play button. Pressing play hides the menu
// (and the world map it is drawn over), starts the camera's opening move and
// the character's jump into the play pose, and asks the flow to start input;
// input begins once the tower is up, the camera has arrived and no menu or
// map is shown.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class Menu : public sf::Behaviour<Menu> {
 public:
  static Menu* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "Menu"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Node> PlayBtnObj = nullptr;  // the play button ("PlayBtn")
  sf::Ref<sf::Node> CanvasObj = nullptr;   // the menu's canvas

  // Shows or hides the menu; the publisher's cross-promotion follows it.
  void EnableObj(bool isEnable);
  void PlayBtn();
  void CloseSettingsBtn();
  void AssignInstance();
  // Whether it is on screen (the flow holds input back while it is).
  bool IsShown();

 private:
  bool shown_ = false;
};

// Builds the menu's canvas and its play button under the scene's Menu node.
void BuildMenu();
