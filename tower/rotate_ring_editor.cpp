/*
 * Draws a turning pattern for a ring and plays it as a chain of tweens on the ring's node. A draw
 * picks a row of kRingMotions, and StartMotion stores its duration and direction, zeroes the
 * angles and sets a zero-delay timer on the matching RotateType method. That method calls
 * PlayStep, which tweens one step and, if the step has an end, lets its completion call PlayStep
 * for the following one. Slowing down or returning to normal changes the shared duration and goes
 * back to step 0, unless the ring has been stopped.
 */
#include "tower/rotate_ring_editor.h"

#include "engine/core/node.h"
#include "services/prefs_keys.h"

namespace {

constexpr float kQuickStep = kRingQuickStep;
// SlowRotation stretches every step by this.
constexpr float kSlowFactor = 2.5f;

using sf::Ease;
using sf::LoopType;

// The motion table's steps (see the header of this file for the motions).
constexpr RingStep kSteps11[] = {{360, false, Ease::Linear, -1, LoopType::Restart}};
constexpr RingStep kSteps21[] = {{360, false, Ease::InOutSine, -1, LoopType::Yoyo}};
constexpr RingStep kSteps22[] = {{720, false, Ease::InOutSine, -1, LoopType::Yoyo}};
// Each repetition starts from the angle the last one reached, so the ring eases to a halt every
// 270 degrees and faces its first angle again after four, 1080 degrees in all.
constexpr RingStep kSteps31[] = {{270, false, Ease::InOutSine, -1, LoopType::Incremental}};
constexpr RingStep kSteps32[] = {{90, false, Ease::InOutSine, -1, LoopType::Incremental}};
constexpr RingStep kSteps33[] = {{180, false, Ease::InOutSine, -1, LoopType::Incremental}};
constexpr RingStep kSteps34[] = {{360, false, Ease::InOutSine, -1, LoopType::Incremental}};
constexpr RingStep kSteps35[] = {{720, false, Ease::InOutSine, -1, LoopType::Incremental}};
// The short return step leaves a net turn of 180 − 90 = 90 degrees per cycle, so the ring faces
// its first angle again after four cycles. Motion 45 has the same steps and differs from 41 in its
// kRingMotions factor, 0.64 against 0.7.
constexpr RingStep kSteps41[] = {{180, false, Ease::InOutSine, 1, LoopType::Restart},
                                 {-90, true, Ease::InOutSine, 1, LoopType::Restart}};
// Out and back (a yoyo of two loops), then the long step.
constexpr RingStep kSteps42[] = {{90, true, Ease::InOutSine, 2, LoopType::Yoyo},
                                 {180, false, Ease::InOutSine, 1, LoopType::Restart}};
constexpr RingStep kSteps43[] = {{360, false, Ease::InOutSine, 1, LoopType::Restart},
                                 {-180, true, Ease::InOutSine, 1, LoopType::Restart}};
constexpr RingStep kSteps45[] = {{180, false, Ease::InOutSine, 1, LoopType::Restart},
                                 {-90, true, Ease::InOutSine, 1, LoopType::Restart}};
constexpr RingStep kSteps46[] = {{360, false, Ease::InOutSine, 1, LoopType::Restart},
                                 {-360, false, Ease::InOutSine, 1, LoopType::Restart}};
constexpr RingStep kSteps47[] = {{-90, true, Ease::InOutSine, 1, LoopType::Restart},
                                 {450, false, Ease::InOutSine, 1, LoopType::Restart}};

}  // namespace

// The spans point into constants that live as long as the program, so callers can keep them.
// PlayStep takes the empty span of an unknown type as nothing to play.
std::span<const RingStep> RingMotionSteps(int32_t type) {
  switch (type) {
    case 11:
      return kSteps11;
    case 21:
      return kSteps21;
    case 22:
      return kSteps22;
    case 31:
      return kSteps31;
    case 32:
      return kSteps32;
    case 33:
      return kSteps33;
    case 34:
      return kSteps34;
    case 35:
      return kSteps35;
    case 41:
      return kSteps41;
    case 42:
      return kSteps42;
    case 43:
    case 44:  // the same two steps as 43
      return kSteps43;
    case 45:
      return kSteps45;
    case 46:
      return kSteps46;
    case 47:
      return kSteps47;
    default:
      return {};
  }
}

// The entries are row numbers of kRingMotions, not motion types: 7 in tier 2 means type 35. They
// must stay within 0 to 14, because DrawRingMotion and PossibleRingMotions index the table
// unchecked. Tier 4 leaves out row 0, the plain linear turn.
std::vector<int32_t> RingTierTable(int tier) {
  switch (tier) {
    case 1:
      return {0, 1, 2, 3, 5, 6};
    case 2:
      return {0, 1, 2, 3, 5, 6, 7};
    case 3:
      return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    case 4:
      return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    default:
      return {0};
  }
}

RingMotionChoice DrawRingMotion(int32_t _type, int32_t _duration, int level, sf::RandomGenerator& random) {
  int index = 0;
  // This draw is made on low levels too, where its result goes unused; dropping it would shift
  // what the shared generator gives to later callers.
  if (_type >= 0 && _type <= 4) {
    std::vector<int32_t> table = RingTierTable(_type);
    index = table[static_cast<size_t>(random.Range(0, static_cast<int>(table.size())))];
  }
  RingMotionChoice c;
  if (level < 2) {
    c.type = 11;
    c.duration = static_cast<float>(_duration);
  } else {
    if (level == 2) index = random.Range(0, 3);
    const RingMotion& m = kRingMotions[static_cast<size_t>(index)];
    c.type = m.type;
    // For a base of 500 and row 8, type 41 with factor 0.7, this gives 350, which becomes 3.5
    // seconds below.
    c.duration = static_cast<float>(_duration) * m.factor;
  }
  c.rotateDir = random.Range(0, 2) == 0 ? 1 : -1;
  c.duration = c.duration * 0.01f;  // hundredths of a second to seconds
  return c;
}

// Mirrors the branches of DrawRingMotion without drawing, so a change to one must be made in the
// other. Tier 1 on level 3 gives 6 rows times 2 directions, 12 entries; level 2 gives 6 for any
// tier, and lower levels give 2.
std::vector<RingMotionChoice> PossibleRingMotions(int32_t _type, int32_t _duration, int level) {
  std::vector<int32_t> indices;
  if (level < 2)
    indices = {-1};  // type 11 with factor 1, whatever was drawn
  else if (level == 2)
    indices = {0, 1, 2};
  else if (_type >= 0 && _type <= 4)
    indices = RingTierTable(_type);
  else
    indices = {0};
  std::vector<RingMotionChoice> out;
  for (int32_t index : indices) {
    RingMotionChoice c;
    if (index < 0) {
      c.type = 11;
      c.duration = static_cast<float>(_duration);
    } else {
      const RingMotion& m = kRingMotions[static_cast<size_t>(index)];
      c.type = m.type;
      c.duration = static_cast<float>(_duration) * m.factor;
    }
    c.duration = c.duration * 0.01f;  // as DrawRingMotion: hundredths of a second to seconds
    for (int32_t dir : {1, -1}) {
      c.rotateDir = dir;
      out.push_back(c);
    }
  }
  return out;
}

void RotateRing_Editor::Reflect(sf::Reflector& r) {
  r.Field("duration", duration);
  r.Field("rotateDir", rotateDir);
  r.Field("myRotationType", myRotationType);
  r.Field("originalAssingedDuration", originalAssingedDuration);
  r.Field("intialArray", intialArray);
  r.Field("EasyArray", EasyArray);
  r.Field("MidiumArray", MidiumArray);
  r.Field("HardArray", HardArray);
  r.Field("ExpertArray", ExpertArray);

  r.Call("StartRotatation", [this](const sf::CallArgs& a) { StartRotatation(a.Int(0), a.Int(1)); });
  r.Call("SetArrays", [this] { SetArrays(); });
  // The names must match what StartMotion and RestartStep build for Invoke: "RotateType" followed
  // by the type number, so type 41 needs "RotateType41".
  r.Call("RotateType11", [this] { RotateType11(); });
  r.Call("RotateType21", [this] { RotateType21(); });
  r.Call("RotateType22", [this] { RotateType22(); });
  r.Call("RotateType31", [this] { RotateType31(); });
  r.Call("RotateType32", [this] { RotateType32(); });
  r.Call("RotateType33", [this] { RotateType33(); });
  r.Call("RotateType34", [this] { RotateType34(); });
  r.Call("RotateType35", [this] { RotateType35(); });
  r.Call("RotateType41", [this] { RotateType41(); });
  r.Call("RotateType41_1", [this] { RotateType41_1(); });
  r.Call("RotateType42", [this] { RotateType42(); });
  r.Call("RotateType42_1", [this] { RotateType42_1(); });
  r.Call("RotateType43", [this] { RotateType43(); });
  r.Call("RotateType43_1", [this] { RotateType43_1(); });
  r.Call("RotateType44", [this] { RotateType44(); });
  r.Call("RotateType44_1", [this] { RotateType44_1(); });
  r.Call("RotateType45", [this] { RotateType45(); });
  r.Call("RotateType45_1", [this] { RotateType45_1(); });
  r.Call("RotateType46", [this] { RotateType46(); });
  r.Call("RotateType46_1", [this] { RotateType46_1(); });
  r.Call("RotateType47", [this] { RotateType47(); });
  r.Call("RotateType47_1", [this] { RotateType47_1(); });
  r.Call("PauseRotation", [this] { PauseRotation(); });
  r.Call("UnpauseRotation", [this] { UnpauseRotation(); });
  r.Call("StopRotation", [this] { StopRotation(); });
  r.Call("SlowRotation", [this] { SlowRotation(); });
  r.Call("RegularRotation", [this] { RegularRotation(); });
}

// DrawRingMotion reads RingTierTable itself and not these fields, so editing a field does not
// change what is drawn.
void RotateRing_Editor::SetArrays() {
  intialArray = RingTierTable(0);
  EasyArray = RingTierTable(1);
  MidiumArray = RingTierTable(2);
  HardArray = RingTierTable(3);
  ExpertArray = RingTierTable(4);
}

void RotateRing_Editor::StartRotatation(int _type, int _duration) {
  SetArrays();
  StartMotion(DrawRingMotion(_type, _duration, SavedKeys::CurrentLevel.Get(), sf::Random::Shared()));
}

void RotateRing_Editor::StartRotatationAtLevel(int _type, int _duration, int level) {
  SetArrays();
  StartMotion(DrawRingMotion(_type, _duration, level, sf::Random::Shared()));
}

void RotateRing_Editor::StartMotion(const RingMotionChoice& c) {
  rotateDir = c.rotateDir;
  drawnDir_ = c.rotateDir;
  duration = c.duration;
  // Clearing the flag lets RestartStep work again after an earlier stop. rotationPaused_ is left
  // as it is, so a ring paused beforehand starts its first step paused.
  rotationStopped_ = false;
  stepsStarted_ = 0;
  stepTween_ = {};
  clockValid_ = true;
  node()->SetLocalEulerAngles({0, 0, 0});
  Invoke("RotateType" + std::to_string(c.type), 0);
  myRotationType = c.type;
  originalAssingedDuration = duration;
}

// Uses both parts of the component's id, so index 12 and generation 3 give "RingRotation_12_3" and
// a kill by this id leaves other rings turning.
std::string RotateRing_Editor::rotationTweenId() const {
  return "RingRotation_" + std::to_string(id().index) + "_" + std::to_string(id().generation);
}

// Plays one step and hands on to the next. Type 43 with rotateDir −1 and duration 1.8 turns −360
// degrees in 1.8 seconds, then +180 in 1.0, and goes round again.
void RotateRing_Editor::PlayStep(int32_t type, size_t index) {
  const std::span<const RingStep> steps = RingMotionSteps(type);
  // Covers the empty span too, so the modulo below cannot divide by zero.
  if (index >= steps.size()) return;
  const RingStep& step = steps[index];
  const float seconds = RingStepSeconds(step, duration);
  // A step of no length cannot turn the ring: it stands where it is.
  if (!(seconds > 0)) return;
  ++stepsStarted_;
  // Relative to the angles the tween starts from: the current ones.
  stepTween_ = node()
                   ->DOLocalRotate({0, step.degrees * static_cast<float>(rotateDir), 0}, seconds,
                                   sf::RotateMode::FastBeyond360)
                   .SetRelative(true)
                   .SetEase(step.ease)
                   .SetId(rotationTweenId());
  if (step.loops != 1) stepTween_.SetLoops(step.loops, step.loopType);
  // PauseRotation holds only the tweens that exist when it is called; a step begun later, such as
  // one from the timer, has to be held here.
  if (rotationPaused_) stepTween_.Pause();
  // Endless steps have no completion to wait for. In a two-step chain next alternates: after index
  // 1 comes (1 + 1) % 2 = 0.
  if (step.loops >= 0) {
    sf::Ref<RotateRing_Editor> self(this);
    const size_t next = (index + 1) % steps.size();
    stepTween_.OnComplete([self, type, next] {
      if (RotateRing_Editor* r = self.get()) r->PlayStep(type, next);
    });
  }
}

bool RotateRing_Editor::MotionClock(int64_t* stepsStarted, double* stepSeconds) const {
  if (!clockValid_ || rotationStopped_) return false;
  // A step tween gone without a successor was killed (a sink kills the node's tweens).
  if (stepsStarted_ > 0 && !stepTween_.IsActive()) return false;
  *stepsStarted = stepsStarted_;
  *stepSeconds = stepsStarted_ > 0 ? stepTween_.Elapsed() : 0.0;
  return true;
}

// Loops.
void RotateRing_Editor::RotateType11() { PlayStep(11, 0); }
void RotateRing_Editor::RotateType21() { PlayStep(21, 0); }
void RotateRing_Editor::RotateType22() { PlayStep(22, 0); }
void RotateRing_Editor::RotateType31() { PlayStep(31, 0); }
void RotateRing_Editor::RotateType32() { PlayStep(32, 0); }
void RotateRing_Editor::RotateType33() { PlayStep(33, 0); }
void RotateRing_Editor::RotateType34() { PlayStep(34, 0); }
void RotateRing_Editor::RotateType35() { PlayStep(35, 0); }

// Two-step chains.
void RotateRing_Editor::RotateType41() { PlayStep(41, 0); }
// Enters the chain at its second step; when that completes, PlayStep wraps to step 0 and the chain
// goes on as usual.
void RotateRing_Editor::RotateType41_1() { PlayStep(41, 1); }
void RotateRing_Editor::RotateType42() { PlayStep(42, 0); }
void RotateRing_Editor::RotateType42_1() { PlayStep(42, 1); }
void RotateRing_Editor::RotateType43() { PlayStep(43, 0); }
void RotateRing_Editor::RotateType43_1() { PlayStep(43, 1); }
void RotateRing_Editor::RotateType44() { PlayStep(44, 0); }
void RotateRing_Editor::RotateType44_1() { PlayStep(44, 1); }
void RotateRing_Editor::RotateType45() { PlayStep(45, 0); }
void RotateRing_Editor::RotateType45_1() { PlayStep(45, 1); }
void RotateRing_Editor::RotateType46() { PlayStep(46, 0); }
void RotateRing_Editor::RotateType46_1() { PlayStep(46, 1); }
void RotateRing_Editor::RotateType47() { PlayStep(47, 0); }
void RotateRing_Editor::RotateType47_1() { PlayStep(47, 1); }

double RotateRing_Editor::CycleSeconds() const {
  if (rotationStopped_) return 0;
  // Uses the current duration, so a slowed ring reports a longer cycle. With 1.8 seconds quick is
  // 1.0, so type 42 takes 2 × 1.0 + 1.8 = 3.8 seconds.
  const double d = duration, quick = duration / kQuickStep;
  switch (myRotationType) {
    case 11:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
      return d;
    case 21:
    case 22:
      return 2 * d;  // there and back
    case 42:
      return 2 * quick + d;
    case 46:
      return 2 * d;
    case 41:
    case 43:
    case 44:
    case 45:
    case 47:
      return d + quick;
    default:
      return 0;
  }
}

void RotateRing_Editor::PauseRotation() {
  rotationPaused_ = true;
  sf::DOTween::Pause(node());
}

void RotateRing_Editor::UnpauseRotation() {
  rotationPaused_ = false;
  sf::DOTween::Play(node());
}

void RotateRing_Editor::StopRotation() {
  sf::DOTween::Kill(node());
  // A first step still waiting on its timer has no tween to kill and would start the ring after
  // the stop, since PlayStep does not look at rotationStopped_.
  CancelInvoke("RotateType" + std::to_string(myRotationType));
  rotationStopped_ = true;
  clockValid_ = false;
}

void RotateRing_Editor::KillRotation() {
  CancelInvoke("RotateType" + std::to_string(myRotationType));
  sf::DOTween::Kill(rotationTweenId());
}

void RotateRing_Editor::RestartStep() {
  // A stopped ring stays still; a running one drops its current step and
  // starts the motion's first step from the angle it has reached, so two
  // rotation tweens never fight over the node.
  if (rotationStopped_ || myRotationType == 0) return;
  clockValid_ = false;  // the first step again, from wherever the ring stands
  KillRotation();
  Invoke("RotateType" + std::to_string(myRotationType), 0);
}

void RotateRing_Editor::SlowRotation() {
  // Repeated calls multiply: 2 seconds become 5, then 12.5, until RegularRotation sets the
  // assigned value again.
  duration = duration * kSlowFactor;
  RestartStep();
}

void RotateRing_Editor::RegularRotation() {
  duration = originalAssingedDuration;
  RestartStep();
}
