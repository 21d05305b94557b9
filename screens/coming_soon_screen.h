// A one-second "coming soon" notice, shown when a skins button leads to a
// screen this build does not have; it restores the publisher's
// cross-promotion when it goes.
//
// The card stands next to the menu's play button, where nothing else is: on
// a tall screen just above it, under the world map's current base; on a wide
// one beside it on the left, since the base comes down close to the button
// there (above it when the canvas is too narrow for that).
#pragma once

#include "engine/core/component.h"
#include "engine/core/node.h"

class ComingSoonScreen : public sf::Behaviour<ComingSoonScreen> {
 public:
  static ComingSoonScreen* instance;  // first one created wins; cleared when it is destroyed
  static ComingSoonScreen* Instance();

  const char* TypeName() const override { return "ComingSoonScreen"; }
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Node> CanvasObj;  // shown = active
  sf::Ref<sf::Node> CardObj;    // the notice itself, placed beside the play button

  void EnableScreen(bool _isEnable);
  void DeactivateObj();
  bool IsShown() const;

 private:
  void PlaceCard();
  int placedShape_ = -1;  // 1 wide, 0 tall, -1 not placed yet
};

// Builds the notice's canvas under the scene's ComingSoonScreen node.
void BuildComingSoonScreen();
