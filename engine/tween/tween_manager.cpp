// Design note.
//
// Storage. Tween records live in fixed blocks of slots (they never move);
// a handle is {slot, serial} with a process-wide serial that never repeats, so a handle from an
// earlier tween, scene or engine never resolves to a later tween. Slots are
// recycled only by the sweep that ends each step, never while a step or a
// callback is running, so a callback may create, kill or complete any tween.
//
// Order and time. Tweens advance in creation order. A step visits the tweens
// that existed when it began; tweens created by callbacks during the step wait
// for the next one. Each record keeps `elapsed` (double seconds, delay
// included) and derives the loop index and in-loop progress from it, so a
// loop boundary carries its leftover time over and an endless loop is exactly
// on schedule after any number of loops. A loop of zero length with endless
// loops cannot make progress; it is stopped with an error instead of hanging.
//
// Values (the functions of tween_eval.h). Every property is start + change × c, where c is the eased progress
// of the current loop plus, for Incremental loops, the number of loops done.
// Rotations keep their angles in double precision and reduce them modulo 360
// before building a quaternion, so an incremental turn of many revolutions
// stays exact.
//
// Cost. The step is the engine's busiest loop (bench/tween_bench.cpp), so
// its common path is inline and free of library calls: sines and cosines
// come from trig.h, eases from ease_eval.h, and whatever a tween can fix at
// its start (the constant half of a shortest turn, the axes of a full-angle
// turn that do not move) is fixed there.
#include "engine/tween/tween_manager.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/tween/ease_eval.h"
#include "engine/tween/trig.h"
#include "engine/tween/tween_state.h"

namespace sf {

using tween_detail::Pool;
using tween_detail::Property;
using tween_detail::RotationGoal;
using tween_detail::TweenState;

TweenManager* TweenManager::current_ = nullptr;

namespace {

uint32_t NextSerial() {
  static uint32_t serial = 0;
  if (++serial == 0) ++serial;
  return serial;
}

Vector3 ReadVector(const TweenState& t) {
  switch (t.property) {
    case Property::LocalPosition:
    case Property::LocalJump:
      return t.node->localPosition();
    case Property::Position:
    case Property::Jump:
      return t.node->position();
    case Property::LocalScale:
      return t.node->localScale();
    default:
      return {};
  }
}

void WriteVector(const TweenState& t, Vector3 v) {
  switch (t.property) {
    case Property::LocalPosition:
    case Property::LocalJump:
      t.node->MoveLocalPosition(v);
      break;
    case Property::Position:
    case Property::Jump:
      t.node->MovePosition(v);
      break;
    case Property::LocalScale:
      t.node->SetLocalScale(v);
      break;
    default:
      break;
  }
}

Vector3 Masked(Vector3 v, uint8_t mask) {
  return {(mask & 1) ? v.x : 0.0f, (mask & 2) ? v.y : 0.0f, (mask & 4) ? v.z : 0.0f};
}

bool IsLocal(const TweenState& t) { return t.property == Property::LocalRotation; }

Quaternion ReadRotation(const TweenState& t) {
  return IsLocal(t) ? t.node->localRotation() : t.node->rotation();
}

void WriteRotation(const TweenState& t, Quaternion q) {
  if (IsLocal(t))
    t.node->SetLocalRotation(q);
  else
    t.node->SetRotation(q);
}

using tween_eval::EulerQ;
using tween_eval::HalfSinCos;

// (axis, 0) × q in double, rounded once.
Quaternion PureTimes(Vector3 axis, Quaternion q) {
  const double ax = axis.x, ay = axis.y, az = axis.z;
  return {static_cast<float>(ax * q.w + ay * q.z - az * q.y),
          static_cast<float>(ay * q.w + az * q.x - ax * q.z),
          static_cast<float>(az * q.w + ax * q.y - ay * q.x),
          static_cast<float>(-(ax * q.x + ay * q.y + az * q.z))};
}

// The shortest turn from `from` to `to` as an axis and an angle. The step
// writes (axis sin h, cos h) × start = sin h · axisStartQ + cos h · startQ:
// with a unit start its two halves are orthogonal unit quaternions, so the
// sum is unit without normalising each frame.
void SetUpArc(TweenState& t, Quaternion from, Quaternion to) {
  t.startQ = from.normalized();
  Quaternion d = (to * from.inverse()).normalized();
  if (d.w < 0) d = {-d.x, -d.y, -d.z, -d.w};
  double vx = d.x, vy = d.y, vz = d.z;
  double s = std::sqrt(vx * vx + vy * vy + vz * vz);
  if (s < 1e-9) {
    t.angle = 0;
    t.axis = {0, 1, 0};
  } else {
    t.angle = 2.0 * std::atan2(s, static_cast<double>(d.w)) * (180.0 / 3.14159265358979323846);
    t.axis = {static_cast<float>(vx / s), static_cast<float>(vy / s), static_cast<float>(vz / s)};
  }
  t.axisStartQ = PureTimes(t.axis, t.startQ);
}

double Magnitude(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Reads the start value and fixes the change and the duration.
void StartTween(TweenState& t) {
  t.started = true;
  double distance = 0;
  switch (t.property) {
    case Property::LocalPosition:
    case Property::Position:
    case Property::LocalScale: {
      Vector3 cur = ReadVector(t);
      Vector3 end = t.relative ? cur + t.endArg : t.endArg;
      t.startV = cur;
      t.changeV = Masked(end - cur, t.axisMask);
      distance = t.changeV.magnitude();
      break;
    }
    case Property::LocalJump:
    case Property::Jump: {
      Vector3 cur = ReadVector(t);
      t.startV = cur;
      t.changeV = (t.relative ? cur + t.endArg : t.endArg) - cur;
      distance = t.changeV.magnitude();
      break;
    }
    case Property::LocalRotation:
    case Property::Rotation: {
      Quaternion cur = ReadRotation(t);
      if (t.rotationGoal == RotationGoal::Quaternion) {
        SetUpArc(t, cur, t.relative ? cur * t.endQuat : t.endQuat);
        distance = t.angle;
      } else if (t.rotationGoal == RotationGoal::LookAt) {
        Vector3 dir = t.endArg - t.node->position();
        Quaternion world =
            dir.sqrMagnitude() > 1e-12f ? Quaternion::LookRotation(dir, t.up) : t.node->rotation();
        if (IsLocal(t) && t.node->parent())
          world = (t.node->parent()->rotation().inverse() * world).normalized();
        SetUpArc(t, cur, world);
        distance = t.angle;
      } else if (t.rotateMode == RotateMode::Fast) {
        Vector3 e = t.relative ? cur.eulerAngles() + t.endArg : t.endArg;
        SetUpArc(t, cur, Quaternion::Euler(e));
        distance = t.angle;
      } else {
        // FastBeyond360 runs numerically from the current Euler angles;
        // LocalAxisAdd adds its angles on top of the start rotation.
        t.startQ = cur;
        t.turn.Start(cur, t.endArg, t.relative || t.rotateMode == RotateMode::LocalAxisAdd);
        distance = Magnitude(t.turn.changeE);
      }
      break;
    }
    case Property::Custom:
      t.binding->Start(t.relative);
      distance = t.binding->Distance();
      break;
  }
  if (!t.speedBased) {
    t.duration = std::max(0.0f, t.durationArg);
  } else if (t.durationArg > 0) {
    t.duration = static_cast<float>(distance / t.durationArg);
  } else {
    Log::Error("Tween " + t.id.ToString() + ": speed-based with a speed of " + std::to_string(t.durationArg) +
               "; it ends at once");
    t.duration = 0;
  }
}

void ApplyRotation(TweenState& t, double c) {
  Quaternion q;
  if (t.rotationGoal != RotationGoal::Euler || t.rotateMode == RotateMode::Fast) {
    // (axis sin h, cos h) × startQ (see SetUpArc).
    double hs, hc;
    HalfSinCos(t.angle * c, hs, hc);
    const Quaternion& p = t.axisStartQ;
    const Quaternion& q0 = t.startQ;
    q = {static_cast<float>(hs * p.x + hc * q0.x), static_cast<float>(hs * p.y + hc * q0.y),
         static_cast<float>(hs * p.z + hc * q0.z), static_cast<float>(hs * p.w + hc * q0.w)};
  } else if (t.rotateMode == RotateMode::FastBeyond360) {
    q = t.turn.At(c);
  } else {
    const double* ch = t.turn.changeE;
    q = (t.startQ * EulerQ(ch[0] * c, ch[1] * c, ch[2] * c)).normalized();
  }
  WriteRotation(t, q);
}

void ApplyJump(TweenState& t, double c) {
  Vector3 v = t.startV + t.changeV * static_cast<float>(c);
  double phase = c * t.numJumps;
  double p = phase - std::floor(phase);
  v.y += static_cast<float>(t.jumpPower * 4.0 * p * (1.0 - p));
  WriteVector(t, v);
}

// Writes the value at progress c. Moves and scales, the bulk of every frame,
// stay inline; the rest are calls.
inline void Apply(TweenState& t, double c) {
  switch (t.property) {
    case Property::LocalPosition:
    case Property::Position:
    case Property::LocalScale: {
      Vector3 v = t.startV + t.changeV * static_cast<float>(c);
      if (t.axisMask != 7) {
        Vector3 cur = ReadVector(t);
        for (int i = 0; i < 3; ++i)
          if (!(t.axisMask & (1 << i))) v[i] = cur[i];
      }
      if (t.property == Property::LocalPosition)
        t.node->MoveLocalPosition(v);
      else
        WriteVector(t, v);
      break;
    }
    case Property::LocalJump:
    case Property::Jump:
      ApplyJump(t, c);
      break;
    case Property::LocalRotation:
    case Property::Rotation:
      ApplyRotation(t, c);
      break;
    case Property::Custom:
      t.binding->Apply(c);
      break;
  }
}

inline float EaseAt(const TweenState& t, double u) {
  if (t.curve) [[unlikely]]
    return t.curve->Evaluate(static_cast<float>(u) * t.curve->endTime());
  return tween_eval::EaseAt(t.ease, u);
}

// Progress c for loop k (0-based) at in-loop progress u.
inline double Coefficient(const TweenState& t, int64_t k, double u) {
  return tween_eval::Coefficient(t.loopType, k, u, [&t](double v) { return EaseAt(t, v); });
}

// The loop that ends the tween: the last one, or for endless loops the one
// being played.
int64_t FinalLoop(const TweenState& t) {
  return tween_eval::FinalLoop(t.loops, t.duration, t.elapsed - t.delay);
}

}  // namespace

TweenManager::TweenManager() : pool_(std::make_unique<Pool>()) {
  current_ = this;
  // A busy scene's worth of bookkeeping up front (the slab tower alone runs hundreds).
  pool_->active.reserve(1024);
  pool_->freeSlots.reserve(1024);
}

TweenManager::~TweenManager() {
  if (current_ == this) current_ = nullptr;
}

TweenManager& TweenManager::Get() {
  if (current_) return *current_;
  return Engine::Get().Module<TweenManager>();
}

void TweenManager::Step(FrameStage stage) {
  if (stage == FrameStage::Tweens) Update(Engine::Get().time.deltaTime);
}

// The per-frame path of one tween, inlined into Update's loop; starting,
// ending and callbacks leave it.
inline void TweenManager::Advance(TweenState& t, double dt) {
  if (!pool_->Alive(t)) return;
  t.elapsed += dt;
  if (!t.started) [[unlikely]] {
    if (t.elapsed < t.delay) return;
    StartTween(t);
  }
  const tween_eval::Phase phase = tween_eval::PhaseAt(t.elapsed - t.delay, t.duration, t.loops);
  if (phase.ended) [[unlikely]] {
    End(t);
    return;
  }
  Apply(t, Coefficient(t, phase.loop, phase.u));
  if (t.onUpdate) [[unlikely]]
    RunOnUpdate(t);
}

void TweenManager::End(TweenState& t) {
  if (t.duration <= 0 && t.loops < 0) {
    Log::Error("Tween " + t.id.ToString() + ": endless loops of zero duration; stopped after one");
    Apply(t, Coefficient(t, 0, 1.0));
    pool_->Die(t);
    return;
  }
  Finish(t, true);
}

void TweenManager::RunOnUpdate(TweenState& t) {
  ++pool_->busy;
  t.onUpdate();
  --pool_->busy;
}

void TweenManager::Update(double dt) {
  Pool& p = *pool_;
  assert(!p.stepping && "TweenManager::Update is not re-entrant (called from a tween callback?)");
  if (p.stepping) return;
  p.stepping = true;
  ++p.busy;
  const size_t n = p.active.size();  // tweens added by callbacks wait for the next step
  for (size_t i = 0; i < n; ++i) {
    TweenState& t = p.slots[p.active[i]];
    if (!t.paused) Advance(t, dt);
  }
  --p.busy;
  p.stepping = false;
  Sweep();
}

void TweenManager::Finish(TweenState& t, bool complete) {
  if (!pool_->Alive(t)) return;
  if (!complete) {
    pool_->Die(t);
    return;
  }
  if (!t.started) StartTween(t);
  Apply(t, Coefficient(t, FinalLoop(t), 1.0));
  pool_->Die(t);
  // Callbacks may create, kill or complete tweens; no slot is freed meanwhile.
  ++pool_->busy;
  if (t.onUpdate) t.onUpdate();
  if (t.onComplete) t.onComplete();
  --pool_->busy;
}

void TweenManager::Sweep() {
  Pool& p = *pool_;
  if (p.busy > 0 || !p.dirty) return;
  size_t out = 0;
  for (uint32_t idx : p.active) {
    TweenState& t = p.slots[idx];
    if (p.Alive(t)) {
      p.active[out++] = idx;
    } else {
      p.CountTarget(t.target, -1);
      t = TweenState{};
      p.freeSlots.push_back(idx);
    }
  }
  p.active.resize(out);
  p.dirty = false;
}

void TweenManager::OnNodeDestroyed(Node* /*node*/) {
  // The node's subtree and its components are already marked as being
  // destroyed, and their ids stop resolving once they are freed. Every look
  // at a tween (the step, handles, DOTween queries) goes through
  // Pool::Alive, so the bound tweens are dead to all observers from this
  // moment without scanning the tween list once per destroyed node (a scene
  // teardown destroys thousands); the next step's sweep frees their slots.
  pool_->dirty = true;
}

void TweenManager::Reset() {
  Pool& p = *pool_;
  for (uint32_t idx : p.active) p.Die(p.slots[idx]);
  if (p.busy > 0) return;  // freed by the sweep after the running step
  for (uint32_t idx : p.active) p.CountTarget(p.slots[idx].target, -1);
  p.slots.clear();
  p.active.clear();
  p.freeSlots.clear();
}

Tween TweenManager::Add(TweenState&& state) {
  Pool& p = *pool_;
  state.serial = NextSerial();
  state.live = true;
  uint32_t idx;
  if (!p.freeSlots.empty()) {
    idx = p.freeSlots.back();
    p.freeSlots.pop_back();
    p.slots[idx] = std::move(state);
  } else {
    idx = static_cast<uint32_t>(p.slots.size());
    p.slots.push_back(std::move(state));
    // Every slot may be active or free at once: room for all of them now, so
    // starting and ending tweens allocates nothing until the pool grows again.
    if (p.active.capacity() < p.slots.size()) p.active.reserve(p.slots.size() * 2);
    if (p.freeSlots.capacity() < p.slots.size()) p.freeSlots.reserve(p.slots.size() * 2);
  }
  p.active.push_back(idx);
  p.CountTarget(p.slots[idx].target, +1, idx);
  return Tween(idx, p.slots[idx].serial);
}

TweenState* TweenManager::Find(const Tween& h) {
  if (h.serial_ == 0 || h.index_ >= pool_->slots.size()) return nullptr;
  TweenState& t = pool_->slots[h.index_];
  return t.serial == h.serial_ && pool_->Alive(t) ? &t : nullptr;
}

int TweenManager::activeCount() {
  int n = 0;
  for (uint32_t idx : pool_->active) n += pool_->Alive(pool_->slots[idx]) ? 1 : 0;
  return n;
}

int TweenManager::playingCount() {
  int n = 0;
  for (uint32_t idx : pool_->active) {
    TweenState& t = pool_->slots[idx];
    n += pool_->Alive(t) && !t.paused ? 1 : 0;
  }
  return n;
}

}  // namespace sf
