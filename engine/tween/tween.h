// Tweens: values animated over time by the tween manager (tween_manager.h).
//
// A tween is created by a node's DO* member (DOLocalMove, DORotate, DOScale,
// DOJump, ...; declared in engine/core/node.h) or by the generic DOTween::To /
// DOColor / DOFade / DOFillAmount below, and is configured through the
// returned handle before it first advances:
//
//   node->DOLocalRotate({0, 360, 0}, 18, RotateMode::FastBeyond360)
//       .SetEase(Ease::Linear).SetLoops(-1).SetId("Stack_2");
//
// Semantics (see tween_manager.cpp for the design note):
// - Time: a tween advances once per frame in the tween stage by the frame's
//   deltaTime. One created before that stage (in Update, a timer, between
//   frames) advances in the same frame's stage; one created inside the stage
//   (from an OnComplete or OnUpdate) first advances in the next frame.
// - The start value is read when the tween starts, i.e. on its first advance
//   after the delay ("from the current value").
// - Loops: Restart jumps back to the start, Yoyo plays back and forth (there
//   and back are two loops), Incremental continues from where the previous
//   loop ended. Time left over at a loop boundary carries into the next loop;
//   the position is derived from the total elapsed time in double precision,
//   so endless loops never drift.
// - Kill never fires OnComplete; Kill(true) / Complete() jump to the end value
//   and fire it. A tween bound to a target (a node, or a component) dies
//   silently when that target is destroyed. A dead handle ignores every call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/tween/animation_curve.h"
#include "engine/tween/ease.h"

namespace sf {

class Node;

enum class LoopType : uint8_t { Restart, Yoyo, Incremental };

enum class RotateMode : uint8_t {
  Fast,           // the shortest way to the target rotation (slerp)
  FastBeyond360,  // Euler angles interpolated from the current ones to the target: 1695 turns 4 × 360 + 255
  LocalAxisAdd,   // the given Euler angles added about the node's own axes over the tween
};

// A tween identifier: none, an integer or a string. Kinds never match each
// other: the string "1" and the integer 1 are different ids.
class TweenId {
 public:
  TweenId() = default;
  TweenId(int value) : kind_(Kind::Int), int_(value) {}
  TweenId(std::string value) : kind_(Kind::String), string_(std::move(value)) {}
  TweenId(const char* value) : TweenId(std::string(value ? value : "")) {}
  bool empty() const { return kind_ == Kind::None; }
  bool operator==(const TweenId& o) const {
    return kind_ == o.kind_ && (kind_ == Kind::Int ? int_ == o.int_ : string_ == o.string_);
  }
  // "Stack_2", "50", or "" (for logs).
  std::string ToString() const;

 private:
  enum class Kind : uint8_t { None, Int, String };
  Kind kind_ = Kind::None;
  int int_ = 0;
  std::string string_;
};

// A generation-checked handle to a tween. Copies refer to the same tween; a
// handle to a finished, killed or never-made tween reads as inactive and
// ignores every setter and command. Setters return the handle for chaining
// and only matter before the tween starts (speed, relative, ease may be
// changed later but apply from then on).
class Tween {
 public:
  Tween() = default;

  Tween SetEase(Ease ease) const;
  Tween SetEase(const AnimationCurve& curve) const;
  Tween SetDelay(float seconds) const;
  // count: number of loops (1 = play once), −1 for endless.
  Tween SetLoops(int count, LoopType type = LoopType::Restart) const;
  // The duration argument becomes a speed: units per second for moves,
  // scales, jumps and values, degrees per second for rotations. The duration
  // is computed from the start value when the tween starts.
  Tween SetSpeedBased(bool speedBased = true) const;
  // The end value is taken as an offset from the start value.
  Tween SetRelative(bool relative = true) const;
  Tween SetId(int id) const;
  Tween SetId(std::string id) const;
  Tween SetId(const char* id) const { return SetId(std::string(id ? id : "")); }
  // Binds the tween to target: it dies with it and DOTween::Kill(target) finds it.
  Tween SetTarget(const Object* target) const;
  Tween OnComplete(std::function<void()> callback) const;
  Tween OnUpdate(std::function<void()> callback) const;

  void Pause() const;
  void Play() const;
  // Stops the tween; with complete, first jumps to the end and fires OnComplete.
  void Kill(bool complete = false) const;
  // Jumps to the end value and fires OnComplete. For endless loops the end of
  // the loop being played counts as the end.
  void Complete() const;

  // Not yet finished nor killed.
  bool IsActive() const;
  // Active and not paused (a tween waiting for its delay is playing).
  bool IsPlaying() const;
  // Seconds played since the delay ended, loops included.
  double Elapsed() const;
  // Seconds of one loop; for speed-based tweens known once started (0 before).
  float Duration() const;
  // Loops finished so far.
  int CompletedLoops() const;
  const TweenId& id() const;

  bool operator==(const Tween& o) const { return index_ == o.index_ && serial_ == o.serial_; }

 private:
  friend class TweenManager;
  Tween(uint32_t index, uint32_t serial) : index_(index), serial_(serial) {}
  uint32_t index_ = 0;
  uint32_t serial_ = 0;  // 0 is never a live tween
};

// Static controls over every tween, by id or by target. The counts returned
// are the number of tweens affected.
class DOTween {
 public:
  // Generic value tweens. Bind a target (SetTarget) when the getter or setter
  // refers to an object that can be destroyed.
  static Tween To(std::function<float()> getter, std::function<void(float)> setter, float endValue,
                  float duration);
  static Tween To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 endValue,
                  float duration);
  static Tween To(std::function<Color()> getter, std::function<void(Color)> setter, Color endValue,
                  float duration);

  static int Kill(int id, bool complete = false) { return KillId(id, complete); }
  static int Kill(const std::string& id, bool complete = false) { return KillId(id, complete); }
  static int Kill(const char* id, bool complete = false) { return KillId(TweenId(id), complete); }
  // Tweens whose target is exactly this object (a node's tweens, not its children's).
  static int Kill(const Object* target, bool complete = false);
  static int KillAll(bool complete = false);

  static int Pause(int id) { return PauseId(id); }
  static int Pause(const std::string& id) { return PauseId(id); }
  static int Pause(const char* id) { return PauseId(TweenId(id)); }
  static int Pause(const Object* target);
  static int PauseAll();
  static int Play(int id) { return PlayId(id); }
  static int Play(const std::string& id) { return PlayId(id); }
  static int Play(const char* id) { return PlayId(TweenId(id)); }
  static int Play(const Object* target);
  static int PlayAll();

  // An active tween with that id / target exists (playing or paused).
  static bool IsTweening(int id) { return IsTweeningId(id); }
  static bool IsTweening(const std::string& id) { return IsTweeningId(id); }
  static bool IsTweening(const char* id) { return IsTweeningId(TweenId(id)); }
  static bool IsTweening(const Object* target);
  static int TotalPlayingTweens();
  static int TotalActiveTweens();

 private:
  static int KillId(const TweenId& id, bool complete);
  static int PauseId(const TweenId& id);
  static int PlayId(const TweenId& id);
  static bool IsTweeningId(const TweenId& id);
};

// Colour, alpha and fill tweens for anything holding a colour or a fill
// amount (materials, lights, UI widgets). target binds the tween: it is what
// DOTween::Kill(target) matches, and the tween dies with it.
Tween DOColor(const Object* target, std::function<Color()> getter, std::function<void(Color)> setter,
              Color endValue, float duration);
// Tweens only the alpha channel; the colour's other channels are read afresh
// each frame, so a concurrent colour tween on them is not overridden.
Tween DOFade(const Object* target, std::function<Color()> getter, std::function<void(Color)> setter,
             float endAlpha, float duration);
// A fill amount, end value clamped to [0, 1].
Tween DOFillAmount(const Object* target, std::function<float()> getter, std::function<void(float)> setter,
                   float endValue, float duration);
// Any float property of the target.
Tween DOFloat(const Object* target, std::function<float()> getter, std::function<void(float)> setter,
              float endValue, float duration);

}  // namespace sf
