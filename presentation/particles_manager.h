// Particle effects of the play area: fire-and-forget bursts for hits, gems,
// confetti, explosions and splashes, plus the fever and snow emitters that
// are only shown and hidden. Callers pass a position (and a colour where the
// burst takes one); nothing is reported back.
//
// The emitters are children of the manager's node, built in code by
// BuildParticleTemplates (presentation/particle_templates.h) before the node
// wakes. Every emitter draws its randomness from its own generator, so an
// effect never changes a game outcome.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/particles/particle_system.h"
#include "engine/render/mesh.h"

class Particles_Manager : public sf::Behaviour<Particles_Manager> {
 public:
  static constexpr int kRightHitPoolSize = 10;
  // Copies kept for the short bursts that used to be instantiated per play.
  static constexpr int kFeverExplosionPoolSize = 16;  // one a chest hit, 0.5 s each
  static constexpr int kBossPiecePoolSize = 12;       // one a boss piece, 2 s each

  static Particles_Manager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "Particles_Manager"; }
  // Builds the hit-burst pool and hides every one-shot emitter.
  void Awake() override;
  void OnDestroy() override;
  // Hides the pooled bursts whose time is up and keeps the snow above the
  // play area while it falls.
  void Update() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::ParticleSystem> Ball_RightHit_Particle_Prefab = nullptr;
  std::vector<sf::Ref<sf::ParticleSystem>> Ball_RightHit_Particles_Array = {};
  int32_t rightHit_Counter = 0;  // pool entry used last
  sf::Ref<sf::ParticleSystem> DiamondCollectParticle = nullptr;
  sf::Ref<sf::Node> CubeParticleRef = nullptr;  // its mesh is the cube of the chest's hit bursts
  std::vector<sf::Ref<sf::ParticleSystem>> ConfettiParticles = {};
  std::vector<sf::Ref<sf::ParticleSystem>> ConfettiParticlesBombs = {};
  sf::Ref<sf::ParticleSystem> FireBallParticle = nullptr;
  sf::Ref<sf::ParticleSystem> TankDestroyParticle = nullptr;
  sf::Ref<sf::ParticleSystem> CharacterDestroyParticle = nullptr;
  sf::Ref<sf::ParticleSystem> RingBoostParticle = nullptr;
  sf::Ref<sf::Node> FeverModeParticle = nullptr;
  sf::Ref<sf::ParticleSystem> FeverFireParticle = nullptr;
  sf::Ref<sf::ParticleSystem> FeverExplosionParticle = nullptr;
  sf::Ref<sf::ParticleSystem> SplashParticle = nullptr;       // child of the node that is placed
  sf::Ref<sf::ParticleSystem> SplashParticle_Long = nullptr;  // likewise
  sf::Ref<sf::ParticleSystem> TNTParticle = nullptr;
  sf::Ref<sf::Node> FeverModeGatherParticle = nullptr;
  sf::Ref<sf::ParticleSystem> SnowFallParticle = nullptr;
  sf::Ref<sf::ParticleSystem> GemBomb = nullptr;

  void Play_SnowFallParticle();
  void Stop_SnowParticle();
  void ClearSplashLongParticle();
  // The next pool entry, drawn with _mesh in _col: _angle in degrees (the
  // start rotation about the vertical), _pos world position, _scale the
  // emitter's local scale (the hit shape's own, so the mesh matches it).
  void Play_RightHit_Particle(const sf::MeshPtr& _mesh, sf::Color _col, float _angle, sf::Vector3 _pos,
                              sf::Vector3 _scale);
  void Play_DiamondCollect(sf::Vector3 _pos);
  void Play_GemBomb(sf::Vector3 _pos);
  void Play_TNTParticle(sf::Vector3 _pos);
  // One burst at each node of _pos (up to the number of confetti emitters).
  void Play_ConfettiParticles(const std::vector<sf::Ref<sf::Node>>& _pos, bool isAngleIncluded);
  // Three bursts one unit below the node, on the confetti render layer.
  void Play_SingleConffetiParticle(sf::Node* _pos);
  // Three confetti-bomb bursts at the node.
  void Play_SingleConffetiParticleBombs(sf::Node* _pos);
  // The character burst in _col with animal skins and an animated cannon,
  // else the cannon explosion in its own colours.
  void Play_DestroyTank(sf::Vector3 _pos, sf::Color _col, bool _isAnimated);
  void ClearPlayerTankParticle();
  // A copy of the cannon explosion in _col, destroyed after 2 s.
  void Play_DestoryBossSingleObject(sf::Vector3 _pos, sf::Color _col);
  // With a fever flag: a copy of the fever explosion at the ball, destroyed after 0.5 s.
  void PlayFireExplosionParticle(sf::Node* _ballTransform);
  // A copy of the fire trail (fever or plain) attached to the ball; it dies with it.
  void PlayFireBallParticle(sf::Node* _ballTransform);
  // The splash emitter chosen by the splash flags (none when both are off),
  // its parent at _pos facing _forward tipped slightly down.
  void PlaySplashParticle(sf::Vector3 _pos, sf::Vector3 _forward);
  void PlayBoostEffect(bool _isEnable);
  void PlayGatherFeverPaticles(bool _isEnable);

 private:
  static constexpr float kBossPieceLifetime = 2.0f;  // seconds
  static constexpr float kFeverExplosionLifetime = 0.5f;
  static constexpr float kSnowAbove = 7.0f;   // units over the camera
  static constexpr float kSnowAhead = 10.0f;  // units in front of it, level

  bool AnyFeverFlag() const;
  void FollowSnow();

 private:
  struct BurstPool {
    std::vector<sf::Ref<sf::ParticleSystem>> entries;
    std::vector<double> hideAt;  // game time each shown copy is hidden again
    size_t next = 0;
    float lifetime = 0;  // seconds a copy stays shown
    int shown = 0;
  };
  void FillPool(BurstPool& pool, const sf::ParticleSystem* templ, int size, float lifetime);
  // The pool's next copy shown at pos and restarted; null without a template.
  sf::ParticleSystem* PlayPooled(BurstPool& pool, sf::Vector3 pos);
  static void HideExpired(BurstPool& pool);
  BurstPool feverExplosions_, bossPieces_;
};
