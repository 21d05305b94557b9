// Particle effects of the play area.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/render/mesh.h"

class Particles_Manager : public sf::Behaviour<Particles_Manager> {
 public:
  static Particles_Manager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "Particles_Manager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Node> CubeParticleRef = nullptr;  // its mesh is the cube of the chest's hit bursts

  void Play_SnowFallParticle();
  void Stop_SnowParticle();
  void ClearSplashLongParticle();
  // _angle in degrees (the burst's start rotation); _pos world position.
  void Play_RightHit_Particle(const sf::MeshPtr& _mesh, sf::Color _col, float _angle, sf::Vector3 _pos,
                              sf::Vector3 _scale);
  void Play_DiamondCollect(sf::Vector3 _pos);
  // One burst at each node of _pos.
  void Play_ConfettiParticles(const std::vector<sf::Ref<sf::Node>>& _pos, bool isAngleIncluded);
  void Play_SingleConffetiParticle(sf::Node* _pos);
  void Play_SingleConffetiParticleBombs(sf::Node* _pos);
  void Play_DestroyTank(sf::Vector3 _pos, sf::Color _col, bool _isAnimated);
  void ClearPlayerTankParticle();
  void PlayBoostEffect(bool _isEnable);
  void PlayGatherFeverPaticles(bool _isEnable);
};
