// Trigger contacts and scene queries.
//
// Contact pass (frame stage 5, after tweens): every trigger body (a node with
// a Rigidbody and a collider: the balls) is swept as a sphere from where its
// collider stood at the end of the previous pass to where it stands now, and
// OnTriggerEnter is reported once for each collider it begins to overlap, so
// a fast ball cannot pass through a thin arc at a low frame rate. The
// colliders are taken where they stand now. Events are collected first, then
// dispatched in order of time of impact (over all bodies; ties by creation
// order); an event whose collider or body has been disabled, deactivated or
// queued for destruction by an earlier handler of the same pass is dropped.
// A body stays "inside" a collider while it still overlaps it at the end of a
// pass; leaving and coming back reports again. Bodies never touch bodies.
// Setting a node's position directly (Node::SetLocalPosition / SetPosition on
// it or on an ancestor) or reparenting it restarts its sweep where it now
// stands; tweens move nodes without that, so they are swept.
//
// Queries see the scene as it stands when called. Every collider is a
// trigger and is hit by queries; a ray or sphere that starts inside or
// touching a collider does not report that collider. Inactive nodes and
// disabled colliders take no part in anything.
#pragma once

#include <initializer_list>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace sf {

class Collider;
class Rigidbody;

struct RaycastHit {
  Vector3 point;       // world point on the collider's surface
  Vector3 normal;      // surface normal there, pointing back toward the cast
  float distance = 0;  // along the cast's direction from its origin
  Ref<Collider> collider;
  Node* node() const;  // the collider's node, nullptr once it is gone
};

// Layer bit masks (32-bit signed, as game data stores them).
namespace LayerMask {
constexpr int Bit(int layer) { return static_cast<int>(1u << layer); }
// Mask of the named layers; unknown names add nothing.
int GetMask(std::initializer_list<std::string_view> layerNames);
inline int NameToLayer(std::string_view name) { return Layers::FromName(name); }
inline const char* LayerToName(int layer) { return Layers::Name(layer); }
}  // namespace LayerMask

class Physics final : public EngineModule {
 public:
  static constexpr int kAllLayers = -1;
  // Everything but layer 2, "Ignore Raycast".
  static constexpr int kDefaultRaycastLayers = ~LayerMask::Bit(Layers::kIgnoreRaycast);
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // Nearest collider on the ray within maxDistance. Either argument order:
  // (origin, direction, maxDistance, layerMask, hit) or (origin, direction, hit, maxDistance, layerMask).
  static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                      int layerMask = kDefaultRaycastLayers, RaycastHit* hit = nullptr);
  static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hit, float maxDistance = kInfinity,
                      int layerMask = kDefaultRaycastLayers);
  // Every collider on the ray, nearest first.
  static std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                                            int layerMask = kDefaultRaycastLayers);
  // Nearest collider touched by a sphere of `radius` moved along direction.
  static bool SphereCast(Vector3 origin, float radius, Vector3 direction, float maxDistance = kInfinity,
                         int layerMask = kDefaultRaycastLayers, RaycastHit* hit = nullptr);
  static bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit* hit,
                         float maxDistance = kInfinity, int layerMask = kDefaultRaycastLayers);
  // Colliders within radius of position (touching counts), in creation order.
  static std::vector<Collider*> OverlapSphere(Vector3 position, float radius, int layerMask = kAllLayers);

  // Module hooks. The engine makes the module on first use
  // (Engine::Get().Module<Physics>()); the first collider to wake does so.
  void Step(FrameStage stage) override;
  void OnNodeDestroyed(Node* node) override;
  void Reset() override;

  // The contact pass on its own (Step runs it at FrameStage::Physics).
  void RunContactPass();
  // What the last pass found: narrow-phase pairs tested and events dispatched.
  struct PassStats {
    int colliders = 0;  // live ones, bodies included
    int bodies = 0;
    int shortlisted = 0;  // static colliders near enough to a body for an exact test
    int pairsTested = 0;
    int eventsDispatched = 0;
  };
  const PassStats& lastPass() const { return stats_; }

  Physics();
  ~Physics() override;

 private:
  friend class Collider;
  friend class Rigidbody;
  void Register(Collider* c);
  void Unregister(Collider* c);
  void Register(Rigidbody* rb);
  void Unregister(Rigidbody* rb);

  struct State;  // registry, per-pass scratch and the algorithms (physics.cpp)
  std::unique_ptr<State> s_;
  PassStats stats_;
};

}  // namespace sf
