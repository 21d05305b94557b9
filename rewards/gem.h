// A reward object on top of a tower: a gem (every base but the last), a chest
// (the last base) or the boss (the last base of a world's last level). Balls
// that reach it count its hitCount down; at zero it pays out:
//   gem    +1 gem, destroyed, the sub-level ends at once;
//   chest  spins up, drops, opens its lid and pays 5–9 gems; the sub-level
//          ends 1 s after the pay-out;
//   boss   (8 pillars) its balloon bobs and flies away, the balloon chest
//          pops and the slot machine takes over, which ends the sub-level.
//
// Boss structure (the ball resolution relies on it): boss (this component) →
// first child "BossBody" → "Pillars" → pillar nodes tagged "BossPillar"
// carrying the colliders, so a pillar's great-grandparent holds the Gem.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"

enum class GemType : int32_t { Gem = 0, Chest = 1, Boss = 2 };

class Gem : public sf::Behaviour<Gem> {
 public:
  const char* TypeName() const override { return "Gem"; }
  void Awake() override;
  void Reflect(sf::Reflector& r) override;

  GemType gemType = GemType::Gem;
  // The chest's mesh parts; DoorSkeleton is the lid's frame, which swings open.
  sf::Ref<sf::MeshRenderer> DoorSkeleton = nullptr;
  sf::Ref<sf::MeshRenderer> DoorMiddle = nullptr;
  sf::Ref<sf::MeshRenderer> DoorInside = nullptr;
  sf::Ref<sf::MeshRenderer> BodySkeleton = nullptr;
  sf::Ref<sf::MeshRenderer> BodyMiddle = nullptr;
  int32_t hitCount = 0;
  std::vector<sf::Ref<sf::Node>> GemsForAnimArray = {};  // the gems inside the chest, one parent
  std::vector<sf::Color> particleColorArray = {};        // chest hit bursts, alpha 200/255
  int32_t colorCounter = 0;
  sf::Ref<sf::Node> BalloonChestObj = nullptr;
  sf::Ref<sf::Node> BalloonObj = nullptr;
  sf::Ref<sf::Node> ChestPlatform = nullptr;

  // One ball hit (for the boss, one pillar destroyed). Once the count has
  // run out and the pay-out has started, the object is down and further
  // hits do nothing.
  void Hit();
  bool IsDown() const { return isDown_; }
  // The tower's slab materials for the chest: frames take [0], panels [1].
  void AssignMat(const std::vector<sf::MaterialPtr>& _matArray);

  // Chest sequence stages (tween completions and the named timer).
  void ChestLanded();
  void ChestPayOut();
  // Boss balloon sequence stages.
  void BalloonDrop();
  void BalloonBounce();
  void BalloonFlyAway();
  void BalloonChestOpened();
  void EnterCashMachine();

 private:
  void HitParticles();
  void PayGem();
  void StartChestSequence();
  void StartBalloonSequence();

  bool isDown_ = false;
};
