// Particle effects of the play area.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class Particles_Manager : public sf::Behaviour<Particles_Manager> {
 public:
  static Particles_Manager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "Particles_Manager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  void Play_SnowFallParticle();
  void Stop_SnowParticle();
  void ClearSplashLongParticle();
};
