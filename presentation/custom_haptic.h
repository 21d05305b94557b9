// Haptic pulses: light, medium and heavy impacts through the platform's
// haptics plugin, each sent only while the "Haptic" setting is not 0 (read at
// every pulse, so switching it takes effect at once). Which events pulse is
// the callers' choice.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class CustomHaptic : public sf::Behaviour<CustomHaptic> {
 public:
  // Reading `instance` gives the registered component, first making a scene
  // object "CustomHaptic" with one when none is registered (nullptr only with
  // no engine running). Reads like a pointer:
  //   CustomHaptic::instance->Trigger_Light();
  class Instance {
   public:
    CustomHaptic* get() const;
    operator CustomHaptic*() const { return get(); }
    CustomHaptic* operator->() const { return get(); }
  };
  static Instance instance;
  static CustomHaptic* m_instance;  // the registered component, or nullptr
  // Read from the store when a component is created; nothing consults it later.
  static int32_t HapticStatus;

  const char* TypeName() const override { return "CustomHaptic"; }
  // Registers this component, or destroys its object when one is registered.
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  // Set for this launch by the slow-device rule: no pulses, whatever the
  // "Haptic" setting says (the setting itself is the player's and is kept).
  bool slowDevice = false;

  void Trigger_Light();
  void Trigger_Medium();
  void Trigger_Heavy();
};
