// Internal to the tween layer: the record behind a Tween handle and the pool
// holding them. Game code uses tween.h and never this header.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/tween/animation_curve.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"

namespace sf {
class Node;
}

namespace sf::tween_detail {

// What a tween writes.
enum class Property : uint8_t {
  LocalPosition,
  Position,
  LocalScale,
  LocalJump,
  Jump,
  LocalRotation,
  Rotation,
  Custom,  // a Binding (generic, colour, alpha, fill)
};

// How a rotation's end value was given.
enum class RotationGoal : uint8_t { Euler, Quaternion, LookAt };

// A value read and written through callbacks. Values follow
// start + change × c, with c the loop-adjusted eased progress.
class Binding {
 public:
  virtual ~Binding() = default;
  virtual void Start(bool relative) = 0;
  virtual void Apply(double c) = 0;
  // Size of the change, for speed-based durations.
  virtual float Distance() const = 0;
};

struct TweenState {
  uint32_t serial = 0;  // the handle's serial; 0 while the slot is free
  bool live = false;    // neither finished nor killed
  bool paused = false;
  bool started = false;  // start value read (first advance after the delay)
  bool speedBased = false;
  bool relative = false;
  Property property = Property::Custom;
  RotateMode rotateMode = RotateMode::Fast;
  RotationGoal rotationGoal = RotationGoal::Euler;
  uint8_t axisMask = 7;  // vector components written: x 1, y 2, z 4
  LoopType loopType = LoopType::Restart;
  Ease ease = kDefaultEase;
  int loops = 1;  // −1 endless
  int numJumps = 1;
  float durationArg = 0;  // seconds per loop, or a speed when speedBased
  float duration = 0;     // seconds per loop, fixed when the tween starts
  float delay = 0;        // seconds before the start
  float jumpPower = 0;    // peak height of each hop above the straight path
  double elapsed = 0;     // seconds advanced while playing, delay included

  ObjectId target;       // bound object; index 0 when unbound
  Node* node = nullptr;  // written by node properties; valid while nodeId resolves
  ObjectId nodeId;

  // End value as given: position, scale, Euler angles or look-at point.
  Vector3 endArg;
  Quaternion endQuat;   // RotationGoal::Quaternion
  Vector3 up{0, 1, 0};  // RotationGoal::LookAt

  // Captured at the start.
  Vector3 startV, changeV;                 // vectors and jumps
  Quaternion startQ;                       // rotations
  Vector3 axis{0, 1, 0};                   // Fast: startQ turned about axis by angle × c
  double angle = 0;                        // degrees
  double startE[3] = {}, changeE[3] = {};  // FastBeyond360 / LocalAxisAdd, degrees

  std::unique_ptr<Binding> binding;
  std::shared_ptr<const AnimationCurve> curve;  // replaces ease when set
  TweenId id;
  std::function<void()> onComplete, onUpdate;
};

// The object lives and is not being destroyed; an unset id counts as alive.
inline bool ObjectAlive(ObjectId id) {
  if (id.index == 0) return true;
  const Object* o = Object::Resolve(id);
  return o && !o->destroyQueued();
}

struct Pool {
  // A deque keeps every record at its address while callbacks add tweens
  // during a step. Slots are recycled only by the sweep after a step.
  std::deque<TweenState> slots;
  std::vector<uint32_t> active;  // live (or just-dead) slots in creation order
  std::vector<uint32_t> freeSlots;
  bool stepping = false;
  bool dirty = false;  // some tween in `active` died since the last sweep
  int busy = 0;        // > 0 while stepping or running callbacks: no slot may be freed

  void Die(TweenState& t) {
    t.live = false;
    dirty = true;
  }
  // Live, with its target and node alive. A tween whose target has been
  // destroyed dies here, silently, the first time anyone looks at it.
  bool Alive(TweenState& t) {
    if (!t.live) return false;
    if (ObjectAlive(t.target) && (t.nodeId == t.target || ObjectAlive(t.nodeId))) return true;
    Die(t);
    return false;
  }
};

}  // namespace sf::tween_detail
