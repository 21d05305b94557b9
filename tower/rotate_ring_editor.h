// The turning of one obstacle ring about the tower's vertical axis.
//
// From a ring's difficulty tier and base duration (hundredths of a second)
// StartRotatation draws one of fifteen motions, a step duration and a
// direction from the shared generator, then runs the motion as tweens of the
// node's local rotation for as long as the ring lives:
//   11            one full turn, linear, restart loop forever
//   21, 22        a full turn (two for 22) there and back, yoyo loop forever
//   31 … 35       a partial turn, each repetition continuing (incremental loop)
//   41 … 47       two-step chains: each step is one tween whose completion
//                 starts the other step, read from the node's angles anew
// Every step turns by its angle times rotateDir, in `duration` seconds (some
// chain steps in duration / 1.8), and reads `duration` when it starts, so a
// slow-down takes effect at the next step.
//
// Rotation tweens carry an id of their own (rotationTweenId()), so slowing a
// ring down can replace its rotation without touching a rise or sink tween
// running on the same node.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/random.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"

// One row of the motion table.
struct RingMotion {
  int32_t type;  // 11, 21, 22, 31–35, 41–47
  float factor;  // multiplies the pattern's base duration
};
inline constexpr std::array<RingMotion, 15> kRingMotions{{
    {11, 1.0f},
    {21, 1.5f},
    {22, 3.2f},
    {31, 0.81f},
    {32, 0.32f},
    {33, 0.64f},
    {34, 1.22f},
    {35, 2.25f},
    {41, 0.7f},
    {42, 0.64f},
    {43, 1.25f},
    {44, 1.25f},
    {45, 0.64f},
    {46, 1.25f},
    {47, 1.25f},
}};

// Chain steps that run this many times faster than the main step.
inline constexpr float kRingQuickStep = 1.8f;

// One step of a motion: a single tween of the ring node's local yaw, by
// `degrees` times rotateDir, relative to where the node stands when the step
// starts, travelling the full angle.
struct RingStep {
  float degrees;
  bool quick;  // lasts duration / kRingQuickStep instead of duration
  sf::Ease ease;
  int loops;  // −1: forever (the loop motions)
  sf::LoopType loopType;
};

// The steps of motion `type` in the order they play; a chain starts its
// first step again when its last one completes. Empty for a type that is
// not in the motion table.
std::span<const RingStep> RingMotionSteps(int32_t type);

// Seconds one step lasts for a step duration of `duration` seconds, in the
// game's own float arithmetic.
inline float RingStepSeconds(const RingStep& step, float duration) {
  return step.quick ? duration / kRingQuickStep : duration;
}

// What StartRotatation draws for a ring.
struct RingMotionChoice {
  int32_t type = 11;
  float duration = 0;  // seconds of one step
  int32_t rotateDir = 1;
};

// The tier tables: indices into kRingMotions for tiers 0–4.
std::vector<int32_t> RingTierTable(int tier);

// The draws of StartRotatation, in their order: the tier table entry (tiers
// 0–4 only, a draw even for tier 0's single entry), on level 2 the
// replacement from {11, 21, 22}, then the direction. Below level 2 the motion
// is type 11 with factor 1 whatever was drawn.
RingMotionChoice DrawRingMotion(int32_t _type, int32_t _duration, int level, sf::RandomGenerator& random);
// Every motion DrawRingMotion can draw for these arguments, each direction
// once, all equally likely: what the draws spread over.
std::vector<RingMotionChoice> PossibleRingMotions(int32_t _type, int32_t _duration, int level);

class RotateRing_Editor : public sf::Behaviour<RotateRing_Editor> {
 public:
  const char* TypeName() const override { return "RotateRing_Editor"; }
  void Reflect(sf::Reflector& r) override;

  float duration = 1;     // seconds of one step of the motion
  int32_t rotateDir = 1;  // +1 or −1, multiplies every angle
  int32_t myRotationType = 0;
  float originalAssingedDuration = 0;  // seconds, as StartRotatation assigned it
  std::vector<int32_t> intialArray;
  std::vector<int32_t> EasyArray;
  std::vector<int32_t> MidiumArray;
  std::vector<int32_t> HardArray;
  std::vector<int32_t> ExpertArray;

  // _type: the pattern ring's tier; _duration: its base duration in
  // hundredths of a second. The first step starts through a zero-delay timer.
  // A ring whose step duration comes to zero (or less) stands still.
  void StartRotatation(int _type, int _duration);
  // The same with the motion drawn as on level `level` rather than the saved
  // "CurrentLevel" (the pattern editor's preview, which must not write the
  // store to choose a level).
  void StartRotatationAtLevel(int _type, int _duration, int level);
  // Starts a motion already drawn: angles to zero, the first step through a
  // zero-delay timer (what StartRotatation does after its draws).
  void StartMotion(const RingMotionChoice& c);
  void SetArrays();

  void RotateType11();
  void RotateType21();
  void RotateType22();
  void RotateType31();
  void RotateType32();
  void RotateType33();
  void RotateType34();
  void RotateType35();
  void RotateType41();
  void RotateType41_1();
  void RotateType42();
  void RotateType42_1();
  void RotateType43();
  void RotateType43_1();
  void RotateType44();
  void RotateType44_1();
  void RotateType45();
  void RotateType45_1();
  void RotateType46();
  void RotateType46_1();
  void RotateType47();
  void RotateType47_1();

  // Every tween of the node (rotation, and a rise or sink) holds / goes on.
  void PauseRotation();
  void UnpauseRotation();
  bool RotationPaused() const { return rotationPaused_; }
  // Kills every tween of the node; the motion does not come back by itself.
  void StopRotation();
  // Step duration × 2.5 / back to the assigned one; the ring goes on turning
  // from its current angle with the new duration.
  void SlowRotation();
  void RegularRotation();

  // The id every rotation tween of this ring carries.
  std::string rotationTweenId() const;
  // Seconds after which the motion repeats its turning (every cycle turns
  // the same way from where the last one ended); 0 when it does not turn.
  double CycleSeconds() const;
  // Where the motion stands, for a replay of it (tower/lane_model.h): the
  // steps started since StartRotatation and the seconds the running step has
  // played. False when no motion has been drawn, or a slow-down, a restart
  // or a stop has taken it off the schedule StartRotatation set.
  bool MotionClock(int64_t* stepsStarted, double* stepSeconds) const;
  // The motion as drawn by the last StartRotatation.
  RingMotionChoice DrawnMotion() const { return {myRotationType, originalAssingedDuration, drawnDir_}; }
  bool rotationPaused() const { return rotationPaused_; }
  // Stopped for good (StopRotation, or a sink): the ring stands where it is.
  bool rotationStopped() const { return rotationStopped_; }

 protected:
  // A motion has been stopped (StopRotation, or a sink that killed it): a
  // later slow / regular call only changes the duration.
  bool rotationStopped_ = false;
  // Paused by PauseRotation: steps started meanwhile begin paused.
  bool rotationPaused_ = false;

  // Cancels pending first steps and kills the rotation tweens only.
  void KillRotation();
  // Schedules the first step of myRotationType through a zero-delay timer.
  void RestartStep();

 private:
  // Starts step `index` of motion `type` (a chain's completion starts the next).
  void PlayStep(int32_t type, size_t index);

  int64_t stepsStarted_ = 0;
  sf::Tween stepTween_;      // the running step's tween
  bool clockValid_ = false;  // the motion keeps to the schedule StartRotatation set
  int32_t drawnDir_ = 1;
};
