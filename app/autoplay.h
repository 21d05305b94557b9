// The autoplay bot: plays levels headless the way a careful player would,
// through the same input, pressing the screens' buttons: play, continue (a
// rewarded video, else a saved life), give up, next level.
//
// It holds the finger while a ball fired now would pass the rings and lifts
// it otherwise. "Would pass" is asked of the lane model of the rings in play
// (app/lane_probe.h): the rings' own motions replayed to the frame and the
// ball's flight swept against their triggers, so a shot the model calls
// open passes. Where the model cannot follow a ring (a fever's slow-down)
// the bot asks the physics queries instead: each ring turned ahead by its
// measured turning, a sphere a little larger than the ball cast along the
// flight path against the obstacle layer.
//
// A lift reaches the game one frame late (a lifted touch is still listed in
// the frame it ends), so the bot decides one frame ahead of each shot.
//
// One line per level on the output; the fails are the game's own count
// ("GetDestroyedCounter") over the level:
//   level 3: cleared, 2 sub-levels, 1 fail, 58.3 s game time, score 1290
//   level 4: given up (no progress for 240 s)
// Progress goes to the store as in play, so --prefs runs carry on.
#pragma once

#include <functional>
#include <iosfwd>
#include <vector>

#include "app/game_app.h"
#include "tower/lane_model.h"

namespace slabfall {

struct AutoplayLimits {
  int maxFailsPerLevel = 30;  // then the bot gives up the level
  // Game time per level, then it gives up. Long: a level whose rings line up
  // rarely should show as minutes and fails in the report, not as given up.
  double maxLevelSeconds = 3600.0;
  double maxSecondsWithoutProgress = 900.0;  // no hit and no new sub-level: it gives up
};

// What the bot saw of a sub-level's rings once they were built.
struct SubLevelLook {
  int level = 0;
  int subLevel = 0;
  int subLevels = 0;
  std::vector<int32_t> tiers;      // each ring's tier as the level composer set it
  std::vector<int32_t> durations;  // and its base duration (hundredths of a second)
  std::vector<RingMotionChoice> drawn;
  LaneFigures exact;  // with the motions drawn
  LaneSpread spread;  // over the tiers' motions, both directions
};

struct AutoplayOptions {
  // Works out each sub-level's figures when its rings are built (onLook).
  bool lookAtLanes = false;
  int spreadDraws = 32;
  // Takes the rings away once looked at: the level is passed through for its
  // draws (a play without a fail draws the same), not played.
  bool clearRings = false;
  std::function<void(const SubLevelLook&)> onLook;
  // One level played: its number, whether it was cleared and its fails.
  std::function<void(int level, bool cleared, int fails)> onLevel;
};

// Plays `levels` levels from the stored level on, printing to standard
// output. Returns 0 when every level was cleared, 1 otherwise.
int RunAutoplay(GameApp& app, int levels);
int RunAutoplay(GameApp& app, int levels, std::ostream& out, const AutoplayLimits& limits = {},
                const AutoplayOptions& options = {});

}  // namespace slabfall
