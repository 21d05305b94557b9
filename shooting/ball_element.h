// One ball. Fired from the cannon's muzzle, it flies straight to a point 10
// units ahead of the cannon (local (0, 0, 11) under the ball holder) at 30
// units per second; what it touches on the way decides the outcome, by the
// touched collider's tag, first match wins:
//
//   "Base"          tower hit: consumed, one slab off, 1 × level points
//   "Border"        obstacle arc: the attempt fails, the ball jumps back to
//                   the cannon (a fireball breaks the arc and flies on)
//   "NearMissPart"  a slot beside an arc: 10 × level points, flies on
//   "Gem"           the small reward: consumed, one hit on it
//   "BossPillar"    one pillar of the boss: consumed, pillar destroyed
//   "TreasureBox"   the chest: consumed, one hit on it
//   "TNT"           the explosive: blasts its arc and one near arc per ring
//
// A consuming contact happens once per ball (canAcceptCall), so a ball
// touching two colliders in one frame counts once.
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/render/material.h"

namespace sf {
class Collider;
class SphereCollider;
class Rigidbody;
}  // namespace sf
class BallTrail;

class BallElement : public sf::Behaviour<BallElement> {
 public:
  static constexpr float kSpeed = 30.0f;      // units per second, outward
  static constexpr float kBackSpeed = 20.0f;  // units per second, sent back
  static constexpr float kJumpBackSeconds = 0.7f;
  static constexpr float kBiggerBallScale = 0.65f;  // the balls' scale with isV110_BiggerBalls

  const char* TypeName() const override { return "BallElement"; }
  void Awake() override;
  void OnTriggerEnter(sf::Collider& other) override;
  void Reflect(sf::Reflector& r) override;

  bool canAcceptCall = true;  // may still resolve a consuming contact
  sf::Ref<sf::SphereCollider> circleCol;
  sf::Ref<BallTrail> trailRenderer;
  sf::Ref<sf::Rigidbody> rigidBody2D;  // a 3D trigger body; the name is historical
  bool isFireBall = false;
  int32_t perfectCounter = 0;  // the hold count at firing; the hit sound's pitch
  bool isBallFired = false;
  sf::MaterialPtr GoldenMat;

  void GetCircleCol();
  void Fire(int _perfectCouner);
  void CheckCollistion(sf::Collider& collideWith);
  void CollideAndBack();
  void StopBall();

 private:
  // Disables the collider and, unless a contact was already resolved,
  // destroys the ball. False when the contact must be ignored.
  bool Consume();
  void ScoreStep(int64_t k);
  void SplashStep();
  void TowerHit();
  void ObstacleHit(sf::Collider& collideWith);
  void NearMiss(sf::Collider& collideWith);
  void RewardHit(sf::Collider& collideWith);
  void BossPillarHit(sf::Collider& collideWith);
  void ChestHit(sf::Collider& collideWith);
  void ExplosiveHit(sf::Collider& collideWith);
};
