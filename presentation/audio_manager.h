// The game's event sounds.
// Not built yet: the operations the game calls, doing nothing until sound is
// written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class AudioManager : public sf::Behaviour<AudioManager> {
 public:
  static AudioManager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "AudioManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  // _perfectCounter: the ball's place in its burst of fire, from 0.
  void PlayFireSound(int _perfectCounter);
  void PlayLevelFailSound();
  void PlayLevelClearSound();
  void PlayMapLevelClearSound();
};
