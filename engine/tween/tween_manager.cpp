// Design note.
//
// Storage. Tween records live in a deque of slots; a handle is {slot,
// serial} with a process-wide serial that never repeats, so a handle from an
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
// Values. Every property is start + change × c, where c is the eased progress
// of the current loop plus, for Incremental loops, the number of loops done.
// Rotations keep their angles in double precision and reduce them modulo 360
// before building a quaternion, so an incremental turn of many revolutions
// stays exact.
#include "engine/tween/tween_manager.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/core/node.h"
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

double Wrap360(double degrees) { return std::fmod(degrees, 360.0); }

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

constexpr double kDeg2RadD = 3.14159265358979323846 / 180.0;

// sin and cos of half an angle in degrees; no trigonometry for the common 0.
void HalfSinCos(double degrees, double& s, double& c) {
  if (degrees == 0) {
    s = 0;
    c = 1;
    return;
  }
  double h = Wrap360(degrees) * kDeg2RadD * 0.5;
  s = std::sin(h);
  c = std::cos(h);
}

// Quaternion::Euler (z, then x, then y) in double precision from angles of
// any size: the same rotation, without building three axis rotations.
Quaternion EulerQ(double ex, double ey, double ez) {
  double sx, cx, sy, cy, sz, cz;
  HalfSinCos(ex, sx, cx);
  HalfSinCos(ey, sy, cy);
  HalfSinCos(ez, sz, cz);
  // a = qy * qx, then a * qz.
  double ax = cy * sx, ay = sy * cx, az = -sy * sx, aw = cy * cx;
  return {static_cast<float>(ax * cz + ay * sz), static_cast<float>(ay * cz - ax * sz),
          static_cast<float>(aw * sz + az * cz), static_cast<float>(aw * cz - az * sz)};
}

// Turn of `degrees` (any size) about a unit axis.
Quaternion AxisTurn(Vector3 axis, double degrees) {
  double s, c;
  HalfSinCos(degrees, s, c);
  return {static_cast<float>(axis.x * s), static_cast<float>(axis.y * s), static_cast<float>(axis.z * s),
          static_cast<float>(c)};
}

// The shortest turn from `from` to `to` as an axis and an angle.
void SetUpArc(TweenState& t, Quaternion from, Quaternion to) {
  t.startQ = from;
  Quaternion d = (to * from.inverse()).normalized();
  if (d.w < 0) d = {-d.x, -d.y, -d.z, -d.w};
  double vx = d.x, vy = d.y, vz = d.z;
  double s = std::sqrt(vx * vx + vy * vy + vz * vz);
  if (s < 1e-9) {
    t.angle = 0;
    t.axis = {0, 1, 0};
    return;
  }
  t.angle = 2.0 * std::atan2(s, static_cast<double>(d.w)) * (180.0 / 3.14159265358979323846);
  t.axis = {static_cast<float>(vx / s), static_cast<float>(vy / s), static_cast<float>(vz / s)};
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
        Vector3 e = cur.eulerAngles();
        t.startQ = cur;
        for (int i = 0; i < 3; ++i) {
          t.startE[i] = e[i];
          bool add = t.relative || t.rotateMode == RotateMode::LocalAxisAdd;
          t.changeE[i] = add ? static_cast<double>(t.endArg[i]) : static_cast<double>(t.endArg[i]) - e[i];
        }
        distance = Magnitude(t.changeE);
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

void Apply(TweenState& t, double c) {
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
      WriteVector(t, v);
      break;
    }
    case Property::LocalJump:
    case Property::Jump: {
      Vector3 v = t.startV + t.changeV * static_cast<float>(c);
      double phase = c * t.numJumps;
      double p = phase - std::floor(phase);
      v.y += static_cast<float>(t.jumpPower * 4.0 * p * (1.0 - p));
      WriteVector(t, v);
      break;
    }
    case Property::LocalRotation:
    case Property::Rotation: {
      Quaternion q;
      if (t.rotationGoal != RotationGoal::Euler || t.rotateMode == RotateMode::Fast) {
        q = AxisTurn(t.axis, t.angle * c) * t.startQ;
      } else if (t.rotateMode == RotateMode::FastBeyond360) {
        q = EulerQ(t.startE[0] + t.changeE[0] * c, t.startE[1] + t.changeE[1] * c,
                   t.startE[2] + t.changeE[2] * c);
      } else {
        q = t.startQ * EulerQ(t.changeE[0] * c, t.changeE[1] * c, t.changeE[2] * c);
      }
      WriteRotation(t, q.normalized());
      break;
    }
    case Property::Custom:
      t.binding->Apply(c);
      break;
  }
}

float EaseAt(const TweenState& t, double u) {
  if (t.curve) return t.curve->Evaluate(static_cast<float>(u) * t.curve->endTime());
  return EaseValue(t.ease, static_cast<float>(u));
}

// Progress c for loop k (0-based) at in-loop progress u.
double Coefficient(const TweenState& t, int64_t k, double u) {
  switch (t.loopType) {
    case LoopType::Restart:
      return EaseAt(t, u);
    case LoopType::Yoyo:
      return (k % 2) ? EaseAt(t, 1.0 - u) : EaseAt(t, u);
    case LoopType::Incremental:
      return static_cast<double>(k) + EaseAt(t, u);
  }
  return EaseAt(t, u);
}

// The loop that ends the tween: the last one, or for endless loops the one
// being played.
int64_t FinalLoop(const TweenState& t) {
  if (t.loops >= 0) return std::max(t.loops, 1) - 1;
  if (t.duration <= 0) return 0;
  return static_cast<int64_t>(std::floor(std::max(0.0, t.elapsed - t.delay) / t.duration));
}

}  // namespace

TweenManager::TweenManager() : pool_(std::make_unique<Pool>()) { current_ = this; }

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

void TweenManager::Advance(TweenState& t, double dt) {
  if (!pool_->Alive(t)) return;
  t.elapsed += dt;
  if (!t.started) {
    if (t.elapsed < t.delay) return;
    StartTween(t);
  }
  const double local = t.elapsed - t.delay;
  if (t.duration <= 0) {
    if (t.loops < 0) {
      Log::Error("Tween " + t.id.ToString() + ": endless loops of zero duration; stopped after one");
      Apply(t, Coefficient(t, 0, 1.0));
      pool_->Die(t);
      return;
    }
    Finish(t, true);
    return;
  }
  if (t.loops >= 0 && local >= static_cast<double>(t.duration) * std::max(t.loops, 1)) {
    Finish(t, true);
    return;
  }
  const double x = local / t.duration;
  const double k = std::floor(x);
  Apply(t, Coefficient(t, static_cast<int64_t>(k), x - k));
  if (t.onUpdate) {
    ++pool_->busy;
    t.onUpdate();
    --pool_->busy;
  }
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
  }
  p.active.push_back(idx);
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
