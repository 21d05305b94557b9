#include "presentation/particles_manager.h"

Particles_Manager* Particles_Manager::instance = nullptr;

void Particles_Manager::Awake() {
  if (!instance) instance = this;
}

void Particles_Manager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void Particles_Manager::Reflect(sf::Reflector& r) {
  r.Field("CubeParticleRef", CubeParticleRef);
  r.Call("Play_SnowFallParticle", [this] { Play_SnowFallParticle(); });
  r.Call("Stop_SnowParticle", [this] { Stop_SnowParticle(); });
  r.Call("ClearSplashLongParticle", [this] { ClearSplashLongParticle(); });
  r.Call("ClearPlayerTankParticle", [this] { ClearPlayerTankParticle(); });
  r.Call("PlayBoostEffect", [this](const sf::CallArgs& a) { PlayBoostEffect(a.Bool(0)); });
  r.Call("PlayGatherFeverPaticles", [this](const sf::CallArgs& a) { PlayGatherFeverPaticles(a.Bool(0)); });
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

void Particles_Manager::Play_RightHit_Particle(const sf::MeshPtr& /*_mesh*/, sf::Color /*_col*/,
                                               float /*_angle*/, sf::Vector3 /*_pos*/,
                                               sf::Vector3 /*_scale*/) {
  // Not built yet: the next emitter of the hit-burst pool, drawn with _mesh in _col.
}

void Particles_Manager::Play_DiamondCollect(sf::Vector3 /*_pos*/) {
  // Not built yet: the gem-collect burst at _pos.
}

void Particles_Manager::Play_ConfettiParticles(const std::vector<sf::Ref<sf::Node>>& /*_pos*/,
                                               bool /*isAngleIncluded*/) {
  // Not built yet: a confetti burst at each of the base's confetti points.
}

void Particles_Manager::Play_SingleConffetiParticle(sf::Node* /*_pos*/) {
  // Not built yet: three confetti bursts just below the node.
}

void Particles_Manager::Play_SingleConffetiParticleBombs(sf::Node* /*_pos*/) {
  // Not built yet: three confetti-bomb bursts at the node.
}

void Particles_Manager::Play_DestroyTank(sf::Vector3 /*_pos*/, sf::Color /*_col*/, bool /*_isAnimated*/) {
  // Not built yet: the cannon (or character) explosion at _pos.
}

void Particles_Manager::ClearPlayerTankParticle() {
  // Not built yet: clear and hide the cannon explosion.
}

void Particles_Manager::PlayBoostEffect(bool /*_isEnable*/) {
  // Not built yet: show or hide the fever particles around the tower.
}

void Particles_Manager::PlayGatherFeverPaticles(bool /*_isEnable*/) {
  // Not built yet: show or hide the fever-gathering particles.
}
