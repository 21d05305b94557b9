// Internal to the tween layer: the record behind a Tween handle and the pool
// holding them. Game code uses tween.h and never this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/tween/animation_curve.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_eval.h"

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
  // Move-constructs this binding at `place` (a BindingSlot's buffer).
  virtual Binding* MoveTo(void* place) = 0;
};

// A binding kept inside its tween's record: starting a colour, alpha, fill
// or value tween allocates nothing (its getter and setter are std::function,
// which keep small captures in place too). The concrete bindings are checked
// to fit at compile time.
class BindingSlot {
 public:
  static constexpr size_t kBytes = 128;
  BindingSlot() = default;
  BindingSlot(const BindingSlot&) = delete;
  BindingSlot& operator=(const BindingSlot&) = delete;
  BindingSlot(BindingSlot&& o) noexcept { Take(o); }
  BindingSlot& operator=(BindingSlot&& o) noexcept {
    if (this != &o) {
      reset();
      Take(o);
    }
    return *this;
  }
  ~BindingSlot() { reset(); }

  template <class T, class... Args>
  void emplace(Args&&... args) {
    static_assert(sizeof(T) <= kBytes && alignof(T) <= alignof(std::max_align_t),
                  "binding too large for its slot");
    reset();
    binding_ = new (buffer_) T(std::forward<Args>(args)...);
  }
  void reset() {
    if (binding_) binding_->~Binding();
    binding_ = nullptr;
  }
  Binding* operator->() const { return binding_; }
  explicit operator bool() const { return binding_ != nullptr; }

 private:
  void Take(BindingSlot& o) {
    if (!o.binding_) return;
    binding_ = o.binding_->MoveTo(buffer_);
    o.reset();
  }
  alignas(std::max_align_t) unsigned char buffer_[kBytes];
  Binding* binding_ = nullptr;
};

// Fields are ordered by use: the step reads the first group for every tween
// each frame, the second by property; the rest is read at the start, by the
// handle's setters and queries, or at the end.
struct TweenState {
  // Every step.
  bool live = false;  // neither finished nor killed
  bool paused = false;
  bool started = false;  // start value read (first advance after the delay)
  Property property = Property::Custom;
  RotateMode rotateMode = RotateMode::Fast;
  RotationGoal rotationGoal = RotationGoal::Euler;
  uint8_t axisMask = 7;  // vector components written: x 1, y 2, z 4
  LoopType loopType = LoopType::Restart;
  Ease ease = kDefaultEase;
  int loops = 1;       // −1 endless
  float duration = 0;  // seconds per loop, fixed when the tween starts
  float delay = 0;     // seconds before the start
  double elapsed = 0;  // seconds advanced while playing, delay included
  ObjectId target;     // bound object; index 0 when unbound
  ObjectId nodeId;
  Node* node = nullptr;                         // written by node properties; valid while nodeId resolves
  std::shared_ptr<const AnimationCurve> curve;  // replaces ease when set
  std::function<void()> onUpdate;

  // Captured at the start; which ones depends on the property.
  Vector3 startV, changeV;  // vectors and jumps
  int numJumps = 1;
  float jumpPower = 0;                // peak height of each hop above the straight path
  Quaternion startQ;                  // rotations
  Vector3 axis{0, 1, 0};              // Fast: startQ turned about axis by angle × c
  Quaternion axisStartQ{0, 0, 0, 0};  // Fast: (axis, 0) × startQ; startQ is unit
  double angle = 0;                   // degrees
  tween_eval::FullAngleTurn turn;     // FastBeyond360 / LocalAxisAdd (its changeE only)
  BindingSlot binding;

  // Set up, queries and the end.
  uint32_t serial = 0;  // the handle's serial; 0 while the slot is free
  bool speedBased = false;
  bool relative = false;
  float durationArg = 0;  // seconds per loop, or a speed when speedBased
  // End value as given: position, scale, Euler angles or look-at point.
  Vector3 endArg;
  Quaternion endQuat;   // RotationGoal::Quaternion
  Vector3 up{0, 1, 0};  // RotationGoal::LookAt
  TweenId id;
  std::function<void()> onComplete;
};

// The object lives and is not being destroyed; an unset id counts as alive.
inline bool ObjectAlive(ObjectId id) {
  if (id.index == 0) return true;
  const Object* o = Object::Resolve(id);
  return o && !o->destroyQueued();
}

// Tween records in blocks of fixed size: a record never moves (callbacks add
// tweens while the step holds references), and an index finds its record
// with a shift and a mask.
class SlotArray {
 public:
  TweenState& operator[](size_t i) { return blocks_[i >> kShift][i & (kBlock - 1)]; }
  size_t size() const { return size_; }
  void push_back(TweenState&& s) {
    if (size_ == blocks_.size() * kBlock) blocks_.push_back(std::make_unique<TweenState[]>(kBlock));
    (*this)[size_++] = std::move(s);
  }
  void clear() {
    blocks_.clear();
    size_ = 0;
  }

 private:
  static constexpr size_t kShift = 6, kBlock = size_t{1} << kShift;
  std::vector<std::unique_ptr<TweenState[]>> blocks_;
  size_t size_ = 0;
};

struct Pool {
  // Slots are recycled only by the sweep after a step.
  SlotArray slots;
  std::vector<uint32_t> active;  // live (or just-dead) slots in creation order
  std::vector<uint32_t> freeSlots;
  // Per object slot (ObjectId::index): how many tween slots, live or
  // awaiting the sweep, have a target of that index, and the latest of them.
  // A call by target (every new slab of a tower is DOKilled, a tower's slabs
  // are stopped one by one) then skips the scan of every tween when the
  // target has none or one. Fixed size, so counting never allocates (pages
  // are touched as objects use them); objects beyond it are always scanned.
  struct TargetTweens {
    uint32_t count;
    uint32_t slot;
  };
  static constexpr size_t kCountedTargets = 32768;
  std::unique_ptr<TargetTweens[], void (*)(void*)> byTarget{
      static_cast<TargetTweens*>(std::calloc(kCountedTargets, sizeof(TargetTweens))), std::free};
  bool stepping = false;
  bool dirty = false;  // some tween in `active` died since the last sweep
  int busy = 0;        // > 0 while stepping or running callbacks: no slot may be freed

  // A tween slot takes (+1) or leaves (−1) this target.
  void CountTarget(ObjectId target, int delta, uint32_t slot = 0) {
    if (target.index == 0 || target.index >= kCountedTargets || !byTarget) return;
    TargetTweens& c = byTarget[target.index];
    c.count = static_cast<uint32_t>(static_cast<int64_t>(c.count) + delta);
    if (delta > 0) c.slot = slot;
  }
  // The only tween slot that can have this target, or null when a scan is
  // needed (*none set when no slot can have it).
  TweenState* OnlySlotOf(ObjectId target, bool* none);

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

inline TweenState* Pool::OnlySlotOf(ObjectId target, bool* none) {
  *none = target.index == 0;
  if (*none || target.index >= kCountedTargets || !byTarget) return nullptr;
  const TargetTweens& c = byTarget[target.index];
  *none = c.count == 0;
  if (c.count != 1 || c.slot >= slots.size()) return nullptr;
  TweenState& t = slots[c.slot];
  // A freed slot reads serial 0; a reused one, another target.
  return t.serial != 0 && t.target.index == target.index ? &t : nullptr;
}

}  // namespace sf::tween_detail
