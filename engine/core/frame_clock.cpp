#include "engine/core/frame_clock.h"

#include <algorithm>
#include <cmath>

namespace sf {

namespace {
// Display frames are float seconds summed in double; a step boundary missed by
// less than this many steps (8 ns) still counts as reached, so 1/120 s frames
// give exactly one step each and 1/30 s frames exactly four.
constexpr double kSlack = 1e-6;
}  // namespace

int FrameClock::Advance(double displayDt) {
  if (!(displayDt > 0)) displayDt = 0;
  ++displayed_;
  now_ += displayDt;
  if (paused_) return 0;
  owed_ += displayDt;
  double owedSteps = owed_ * kStepsPerSecond;
  int n = static_cast<int>(std::floor(owedSteps + kSlack));
  if (n > kMaxStepsPerDisplay) {
    dropped_ += n - kMaxStepsPerDisplay;
    n = kMaxStepsPerDisplay;
    owed_ = 0;  // the stall's surplus is gone; the last step ends now
  } else {
    owed_ -= n * kStep;
    // Frames that are whole steps (as float seconds) leave only rounding
    // behind; clearing it keeps such runs on exact steps for ever.
    if (owed_ < kSlack * kStep) owed_ = 0;
  }
  firstStepEnd_ = now_ - owed_ - (n - 1) * kStep;
  steps_ += n;
  return n;
}

void FrameClock::SetPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  owed_ = 0;  // a resumed game starts counting from the moment it resumes
}

}  // namespace sf
