// A one-second "coming soon" notice, shown when a skins button leads to a
// screen this build does not have; it restores the publisher's
// cross-promotion when it goes.
#pragma once

#include "engine/core/component.h"
#include "engine/core/node.h"

class ComingSoonScreen : public sf::Behaviour<ComingSoonScreen> {
 public:
  static ComingSoonScreen* instance;  // first one created wins; cleared when it is destroyed
  static ComingSoonScreen* Instance();

  const char* TypeName() const override { return "ComingSoonScreen"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Node> CanvasObj;  // shown = active

  void EnableScreen(bool _isEnable);
  void DeactivateObj();
  bool IsShown() const;
};

// Builds the notice's canvas under the scene's ComingSoonScreen node.
void BuildComingSoonScreen();
