/*
 * Edits single tweens through their handles, runs kill, pause, play and query calls over groups of
 * tweens, and builds tweens from getter and setter functions. A handle is resolved again on each
 * call through State(); when that finds nothing, setters do nothing and queries return a neutral
 * value. Group calls go through ForEach or, for a target, the quicker ForTarget, and both hold the
 * pool's busy count up while they work. New value tweens pass through AddBinding, which gives the
 * manager a binding whose Start must run before Apply.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "engine/tween/tween_manager.h"
#include "engine/tween/tween_state.h"

namespace sf {

using tween_detail::Binding;
using tween_detail::Pool;
using tween_detail::Property;
using tween_detail::TweenState;

// For display only: the int id 7 and the string id "7" give the same text, as do no id and an
// empty string, so ids must not be compared through it.
std::string TweenId::ToString() const {
  switch (kind_) {
    case Kind::None:
      return "";
    case Kind::Int:
      return std::to_string(int_);
    case Kind::String:
      return string_;
  }
  return "";
}

// --- Handle -------------------------------------------------------------

namespace {

// Null both when there is no current manager and when the manager does not find the handle, so
// callers need one test, and a non-null result also means current() can be used.
TweenState* State(const Tween& h) {
  TweenManager* m = TweenManager::current();
  return m ? m->Find(h) : nullptr;
}

}  // namespace

Tween Tween::SetEase(Ease ease) const {
  if (TweenState* t = State(*this)) {
    t->ease = ease;
    // Drops a curve set earlier, leaving the named ease as the only one.
    t->curve.reset();
  }
  return *this;
}

Tween Tween::SetEase(const AnimationCurve& curve) const {
  // The curve is copied, so the caller's may change or go away afterwards.
  if (TweenState* t = State(*this)) t->curve = std::make_shared<const AnimationCurve>(curve);
  return *this;
}

Tween Tween::SetDelay(float seconds) const {
  // The order of the arguments matters: max(0.0f, x) gives 0 for a NaN as well as for a negative
  // delay.
  if (TweenState* t = State(*this)) t->delay = std::max(0.0f, seconds);
  return *this;
}

Tween Tween::SetLoops(int count, LoopType type) const {
  if (TweenState* t = State(*this)) {
    // Leaves loops at -1 or at least 1: -5 is stored as -1, and 0 becomes 1.
    t->loops = count < 0 ? -1 : std::max(count, 1);
    t->loopType = type;
  }
  return *this;
}

Tween Tween::SetSpeedBased(bool speedBased) const {
  if (TweenState* t = State(*this)) t->speedBased = speedBased;
  return *this;
}

Tween Tween::SetRelative(bool relative) const {
  if (TweenState* t = State(*this)) t->relative = relative;
  return *this;
}

Tween Tween::SetId(int id) const {
  if (TweenState* t = State(*this)) t->id = TweenId(id);
  return *this;
}

Tween Tween::SetId(std::string id) const {
  if (TweenState* t = State(*this)) t->id = TweenId(std::move(id));
  return *this;
}

Tween Tween::SetTarget(const Object* target) const {
  if (TweenState* t = State(*this)) {
    // A node tween keeps writing its own node; the target only decides
    // lifetime and lookup.
    Pool& p = TweenManager::current()->pool();
    // The pool's count for the old target must be taken off before t->target changes, and the new
    // one added after. ForTarget trusts this bookkeeping to skip its scan, so a missed update
    // would hide the tween from Kill, Pause and Play by target.
    p.CountTarget(t->target, -1);
    t->target = target ? target->id() : ObjectId{};
    p.CountTarget(t->target, +1, index_);
  }
  return *this;
}

Tween Tween::OnComplete(std::function<void()> callback) const {
  if (TweenState* t = State(*this)) t->onComplete = std::move(callback);
  return *this;
}

Tween Tween::OnUpdate(std::function<void()> callback) const {
  if (TweenState* t = State(*this)) t->onUpdate = std::move(callback);
  return *this;
}

void Tween::Pause() const {
  if (TweenState* t = State(*this)) t->paused = true;
}

void Tween::Play() const {
  if (TweenState* t = State(*this)) t->paused = false;
}

void Tween::Kill(bool complete) const {
  if (TweenState* t = State(*this)) TweenManager::current()->Finish(*t, complete);
}

void Tween::Complete() const { Kill(true); }

bool Tween::IsActive() const { return State(*this) != nullptr; }

bool Tween::IsPlaying() const {
  const TweenState* t = State(*this);
  return t && !t->paused;
}

double Tween::Elapsed() const {
  const TweenState* t = State(*this);
  // The stored time includes the delay: with a delay of 0.5, a stored 0.2 reads as 0 and 1.75 as
  // 1.25.
  return t ? std::max(0.0, t->elapsed - t->delay) : 0.0;
}

float Tween::Duration() const {
  const TweenState* t = State(*this);
  if (!t) return 0.0f;
  if (t->started) return t->duration;
  // Before the start a speed-based tween has no duration to report, so it gives 0.
  return t->speedBased ? 0.0f : std::max(0.0f, t->durationArg);
}

int Tween::CompletedLoops() const {
  const TweenState* t = State(*this);
  if (!t || !t->started || t->duration <= 0) return 0;
  double loops = std::floor(std::max(0.0, t->elapsed - t->delay) / t->duration);
  // Limited to the largest int first, since converting a larger double would be undefined. With
  // delay 0.5, duration 2 and a stored time of 5.5, 5 / 2 = 2.5 gives 2 loops.
  return static_cast<int>(std::min(loops, 2147483647.0));
}

const TweenId& Tween::id() const {
  static const TweenId kNone;
  const TweenState* t = State(*this);
  // The reference points into the tween's own state, so a later SetId changes what it shows; copy
  // it to keep the value.
  return t ? t->id : kNone;
}

// --- Facade ---------------------------------------------------------------

namespace {

// Runs op on every live tween that existed when the call began and matches.
template <class Match, class Op>
int ForEach(Match match, Op op) {
  TweenManager* m = TweenManager::current();
  if (!m) return 0;
  Pool& p = m->pool();
  // Raised before the first op and lowered after the last, as a count so that nested calls add up.
  // The loop needs active to keep at least n entries meanwhile, because n is read once.
  ++p.busy;
  int count = 0;
  const size_t n = p.active.size();
  for (size_t i = 0; i < n; ++i) {
    TweenState& t = p.slots[p.active[i]];
    // An entry can still be listed after its tween has ended, for instance when an earlier op
    // killed it, hence the check at each step.
    if (p.Alive(t) && match(t)) {
      op(*m, t);
      ++count;
    }
  }
  --p.busy;
  return count;
}

auto ById(const TweenId& id) {
  // Holds id by reference, so the predicate must not outlive the call that made it.
  return [&id](const TweenState& t) { return t.id == id; };
}
auto ByTarget(const Object* target) {
  ObjectId oid = target ? target->id() : ObjectId{};
  // Index 0 stands for no target, so a null target matches nothing rather than the tweens without
  // one.
  return [oid](const TweenState& t) { return oid.index != 0 && t.target == oid; };
}
// ForEach(ByTarget(target), op), without the scan when the target has no
// tween slot or a single known one.
template <class Op>
int ForTarget(const Object* target, Op op) {
  TweenManager* m = TweenManager::current();
  if (!m || !target) return 0;
  Pool& p = m->pool();
  const ObjectId oid = target->id();
  bool none = false;
  if (TweenState* t = p.OnlySlotOf(oid, &none)) {
    ++p.busy;
    int count = 0;
    // The slot is only a candidate: it passes the same tests ForEach and ByTarget would apply
    // before op runs.
    if (p.Alive(*t) && t->target == oid) {
      op(*m, *t);
      count = 1;
    }
    --p.busy;
    return count;
  }
  // A null slot with none unset means the index cannot settle the answer, so the full scan does.
  return none ? 0 : ForEach(ByTarget(target), op);
}

auto Any() {
  return [](const TweenState&) { return true; };
}
auto Killer(bool complete) {
  return [complete](TweenManager& m, TweenState& t) { m.Finish(t, complete); };
}
auto Pauser(bool paused) {
  return [paused](TweenManager&, TweenState& t) { t.paused = paused; };
}

}  // namespace

// These return how many tweens matched, not how many changed: pausing one that is already paused
// still counts.
int DOTween::KillId(const TweenId& id, bool complete) { return ForEach(ById(id), Killer(complete)); }
int DOTween::Kill(const Object* target, bool complete) { return ForTarget(target, Killer(complete)); }
int DOTween::KillAll(bool complete) { return ForEach(Any(), Killer(complete)); }
int DOTween::PauseId(const TweenId& id) { return ForEach(ById(id), Pauser(true)); }
int DOTween::Pause(const Object* target) { return ForTarget(target, Pauser(true)); }
int DOTween::PauseAll() { return ForEach(Any(), Pauser(true)); }
int DOTween::PlayId(const TweenId& id) { return ForEach(ById(id), Pauser(false)); }
int DOTween::Play(const Object* target) { return ForTarget(target, Pauser(false)); }
int DOTween::PlayAll() { return ForEach(Any(), Pauser(false)); }

bool DOTween::IsTweeningId(const TweenId& id) {
  // The empty op makes this a pure count, in which paused tweens are included.
  return ForEach(ById(id), [](TweenManager&, TweenState&) {}) > 0;
}
bool DOTween::IsTweening(const Object* target) {
  return ForTarget(target, [](TweenManager&, TweenState&) {}) > 0;
}
int DOTween::TotalPlayingTweens() {
  TweenManager* m = TweenManager::current();
  return m ? m->playingCount() : 0;
}
int DOTween::TotalActiveTweens() {
  TweenManager* m = TweenManager::current();
  return m ? m->activeCount() : 0;
}

// --- Generic values -------------------------------------------------------

namespace {

float Magnitude(float v) { return std::fabs(v); }
float Magnitude(Vector3 v) { return v.magnitude(); }
// Length over all four channels, alpha included: a change of 1 in each gives 2.
float Magnitude(Color c) { return std::sqrt(c.r * c.r + c.g * c.g + c.b * c.b + c.a * c.a); }
Color Plus(Color a, Color b) { return a + b; }
Color Minus(Color a, Color b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
template <class V>
V Plus(V a, V b) {
  return a + b;
}
template <class V>
V Minus(V a, V b) {
  return a - b;
}

template <class V>
class ValueBinding final : public Binding {
 public:
  ValueBinding(std::function<V()> get, std::function<void(V)> set, V end)
      : get_(std::move(get)), set_(std::move(set)), end_(end) {}
  // Reads the start value now, not when the tween was made, so changes in between are respected.
  // From 2 with end 5, the change is 3, or 5 when relative; Apply(0.5) then sets 3.5 or 4.5.
  void Start(bool relative) override {
    start_ = get_();
    change_ = Minus(relative ? Plus(start_, end_) : end_, start_);
  }
  void Apply(double c) override { set_(Plus(start_, change_ * static_cast<float>(c))); }
  float Distance() const override { return Magnitude(change_); }
  // Moves the binding into storage the caller supplies, which must be large enough and aligned for
  // this type. The old object is left moved-from, and its destruction remains the caller's job.
  Binding* MoveTo(void* place) override { return new (place) ValueBinding(std::move(*this)); }

 private:
  std::function<V()> get_;
  std::function<void(V)> set_;
  V end_, start_{}, change_{};
};

// Alpha only; the other channels are read back each time.
class AlphaBinding final : public Binding {
 public:
  AlphaBinding(std::function<Color()> get, std::function<void(Color)> set, float end)
      : get_(std::move(get)), set_(std::move(set)), end_(end) {}
  void Start(bool relative) override {
    start_ = get_().a;
    change_ = (relative ? start_ + end_ : end_) - start_;
  }
  void Apply(double c) override {
    // Reading the color at each step keeps changes others make to r, g and b during the fade; a
    // start color saved once would overwrite them.
    Color col = get_();
    col.a = start_ + change_ * static_cast<float>(c);
    set_(col);
  }
  float Distance() const override { return std::fabs(change_); }
  Binding* MoveTo(void* place) override { return new (place) AlphaBinding(std::move(*this)); }

 private:
  std::function<Color()> get_;
  std::function<void(Color)> set_;
  float end_, start_ = 0, change_ = 0;
};

template <class B, class Get, class Set, class V>
Tween AddBinding(Get&& get, Set&& set, V end, float duration, const Object* target) {
  TweenState s;
  s.property = Property::Custom;
  s.binding.emplace<B>(std::forward<Get>(get), std::forward<Set>(set), end);
  s.durationArg = duration;
  // Without a target the id stays at its default, which calls by target do not match.
  s.target = target ? target->id() : ObjectId{};
  return TweenManager::Get().Add(std::move(s));
}

}  // namespace

Tween DOTween::To(std::function<float()> getter, std::function<void(float)> setter, float endValue,
                  float duration) {
  // No target is given here, so DOTween::Kill(target) reaches this tween only after SetTarget.
  return AddBinding<ValueBinding<float>>(std::move(getter), std::move(setter), endValue, duration, nullptr);
}

Tween DOTween::To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 endValue,
                  float duration) {
  return AddBinding<ValueBinding<Vector3>>(std::move(getter), std::move(setter), endValue, duration, nullptr);
}

Tween DOTween::To(std::function<Color()> getter, std::function<void(Color)> setter, Color endValue,
                  float duration) {
  return AddBinding<ValueBinding<Color>>(std::move(getter), std::move(setter), endValue, duration, nullptr);
}

Tween DOColor(const Object* target, std::function<Color()> getter, std::function<void(Color)> setter,
              Color endValue, float duration) {
  return AddBinding<ValueBinding<Color>>(std::move(getter), std::move(setter), endValue, duration, target);
}

Tween DOFade(const Object* target, std::function<Color()> getter, std::function<void(Color)> setter,
             float endAlpha, float duration) {
  return AddBinding<AlphaBinding>(std::move(getter), std::move(setter), endAlpha, duration, target);
}

Tween DOFillAmount(const Object* target, std::function<float()> getter, std::function<void(float)> setter,
                   float endValue, float duration) {
  // Only the end is limited, so 1.5 becomes 1; the getter's start value is used as it comes.
  return AddBinding<ValueBinding<float>>(std::move(getter), std::move(setter),
                                         std::clamp(endValue, 0.0f, 1.0f), duration, target);
}

Tween DOFloat(const Object* target, std::function<float()> getter, std::function<void(float)> setter,
              float endValue, float duration) {
  return AddBinding<ValueBinding<float>>(std::move(getter), std::move(setter), endValue, duration, target);
}

}  // namespace sf
