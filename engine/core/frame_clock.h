// Fixed-step pacing. The game's frames (input, Update, timers, tweens,
// physics, destruction) always run at kStep seconds of game time; the
// platform reports displayed frames of whatever length the display gives,
// and the clock says how many game steps each displayed frame owes.
//
// Two clocks: the display clock (seconds of real time fed in through
// Advance, the origin input events are stamped on) and the game's own time
// (TimeState). While paused the display clock runs on and owes no steps.
// After a stall longer than kMaxStepsPerDisplay steps the surplus is dropped
// rather than run, so a resumed game does not race to catch up.
#pragma once

#include <cstdint>

namespace sf {

class FrameClock {
 public:
  static constexpr double kStepsPerSecond = 120.0;
  static constexpr double kStep = 1.0 / kStepsPerSecond;
  static constexpr int kMaxStepsPerDisplay = 8;  // 1/15 s of game time per displayed frame

  // One displayed frame of displayDt seconds of real time; returns the game
  // steps it owes (0 while paused). Step i (0-based) of them covers display
  // time up to StepEnd(i).
  int Advance(double displayDt);
  double StepEnd(int i) const { return firstStepEnd_ + i * kStep; }

  // Seconds of real time reported so far; events are stamped on this clock.
  double now() const { return now_; }
  // Displayed frames so far (paused ones too): what a frame-rate monitor counts.
  int64_t displayedFrames() const { return displayed_; }
  // Game steps run through Advance (the surplus of stalls not counted).
  int64_t steps() const { return steps_; }
  int64_t droppedSteps() const { return dropped_; }

  bool paused() const { return paused_; }
  void SetPaused(bool paused);

 private:
  double now_ = 0;
  double owed_ = 0;  // real seconds not yet turned into steps, < kStep after Advance
  double firstStepEnd_ = 0;
  int64_t displayed_ = 0, steps_ = 0, dropped_ = 0;
  bool paused_ = false;
};

}  // namespace sf
