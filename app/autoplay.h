// The autoplay bot: plays levels headless the way a careful player would,
// through the same input, pressing the screens' buttons: play, continue (a
// rewarded video, else a saved life), give up, next level.
//
// It holds the finger while a ball fired now would pass the rings and lifts
// it otherwise. "Would pass" is asked of the physics queries: each ring is
// turned ahead (for the moment of the query only) by its measured turning
// speed times the time the ball needs to reach it, and a sphere a little
// larger than the ball is cast along the flight path against the obstacle
// layer; only an obstacle ("Border") hit counts, near-miss slots are welcome.
//
// A lift reaches the game one frame late (a lifted touch is still listed in
// the frame it ends), so the bot decides one frame ahead of each shot.
//
// One line per level on the output:
//   level 3: cleared, 2 sub-levels, 1 fail, 58.3 s game time, score 1290
//   level 4: given up (no progress for 240 s)
// Progress goes to the store as in play, so --prefs runs carry on.
#pragma once

#include <iosfwd>

#include "app/game_app.h"

namespace slabfall {

struct AutoplayLimits {
  int maxFailsPerLevel = 30;  // then the bot gives up the level
  // Game time per level, then it gives up. Long: a level whose rings line up
  // rarely should show as minutes and fails in the report, not as given up.
  double maxLevelSeconds = 3600.0;
  double maxSecondsWithoutProgress = 900.0;  // no hit and no new sub-level: it gives up
};

// Plays `levels` levels from the stored level on, printing to standard
// output. Returns 0 when every level was cleared, 1 otherwise.
int RunAutoplay(GameApp& app, int levels);
int RunAutoplay(GameApp& app, int levels, std::ostream& out, const AutoplayLimits& limits = {});

}  // namespace slabfall
