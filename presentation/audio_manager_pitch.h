// Hit sounds that climb in pitch.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class AudioManager_Pitch : public sf::Behaviour<AudioManager_Pitch> {
 public:
  static AudioManager_Pitch* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "AudioManager_Pitch"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  void SetClipCounter();
};
