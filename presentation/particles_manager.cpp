#include "presentation/particles_manager.h"

Particles_Manager* Particles_Manager::instance = nullptr;

void Particles_Manager::Awake() {
  if (!instance) instance = this;
}

void Particles_Manager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void Particles_Manager::Reflect(sf::Reflector& r) {
  r.Call("Play_SnowFallParticle", [this] { Play_SnowFallParticle(); });
  r.Call("Stop_SnowParticle", [this] { Stop_SnowParticle(); });
  r.Call("ClearSplashLongParticle", [this] { ClearSplashLongParticle(); });
}

void Particles_Manager::Play_SnowFallParticle() {
  // not built yet
}

void Particles_Manager::Stop_SnowParticle() {
  // not built yet
}

void Particles_Manager::ClearSplashLongParticle() {
  // not built yet
}
