// The balls as authored content, built in code, and their trail.
//
//   dotPrefab    glossy white sphere, radius 0.12, tag "Ball"
//   RugbyPrefab  brown ellipsoid with white end stripes and a lace, for the
//                stadium world
// Each carries a BallElement, a trigger SphereCollider of the ball's size
// (switched on when fired, so parked balls cost the contact pass nothing), a
// Rigidbody that makes it a trigger body, a MeshRenderer and a BallTrail.
// Balls stay on layer 0: layer 8 under the holder is for scene objects that
// a continue refill must leave alone.
//
// The energy bar's presentation (V16Canvas with its "Bar" fill image and
// percentage label) is built here too; with the fever switched off it stays
// hidden while the energy still counts.
#pragma once

#include <array>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/material.h"
#include "engine/render/scene_render.h"

class BallsManager;

inline constexpr float kBallRadius = 0.12f;  // world units: the collider
// The drawn ball is larger than its collider so it reads at a glance on every
// ground; what it hits is decided by kBallRadius alone.
inline constexpr float kBallLookRadius = 0.17f;
// The dot's dark rim (child "Rim"): a back-face shell this much larger.
inline constexpr float kBallRimScale = 1.16f;
inline constexpr const char* kBallRimName = "Rim";
inline constexpr sf::Color kBallRimColor = sf::Color::FromBytes(46, 52, 84);

// A short fading trail: the last few positions of a moving ball drawn as soft
// discs that shrink and fade toward the tail. A parked or stopped ball draws
// nothing; a jump (a teleport) starts the trail afresh.
class BallTrail : public sf::Behaviour<BallTrail>, public sf::RenderContributor {
 public:
  static constexpr int kPoints = 8;             // discs behind the ball
  static constexpr float kJumpDistance = 3.0f;  // units between frames that count as a teleport

  // At the head; alpha falls to 0 at the tail. A cool white that reads on warm ground.
  sf::Color color = sf::Color::FromBytes(196, 226, 255, 225);
  float headSize = 2.0f * kBallLookRadius;
  sf::MaterialPtr material;  // shared by every trail, so they batch into one draw

  const char* TypeName() const override { return "BallTrail"; }
  void Update() override;
  void Reflect(sf::Reflector& r) override;
  void CollectDraws(std::vector<sf::DrawItem>& items, std::vector<sf::BillboardBatch>& billboards) override;

  void Clear() { count_ = 0; }
  int pointCount() const { return count_; }

 private:
  // The last positions, newest first, in a fixed ring: a flying ball never
  // allocates.
  sf::Vector3 Point(int i) const { return points_[static_cast<size_t>((head_ + i) % kPoints)]; }
  std::array<sf::Vector3, kPoints> points_{};
  int head_ = 0;   // index of the newest point
  int count_ = 0;  // points held
};

// Builds both ball templates (outside the live scene) and the bar
// presentation, and assigns them to the manager. Call before the manager wakes.
void BuildBallTemplates(BallsManager& manager);
