// The lane model (tower/lane_model.h) of the rings in play, read off the
// running scene: each ring's triggers and drawn motion, its motion clock,
// and the shot from the current cannon's muzzle through the ball holder.
// The bot times its shots with it, the driver's `lane` commands print and
// test it, and the pattern analysis records it sub-level by sub-level.
//
// A ring whose motion has been stopped (a sinking ring) is held where it
// stands; a ring off its motion's schedule (a fever's slow-down) makes the
// lane unknown.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/node.h"
#include "tower/lane_model.h"

namespace slabfall {

struct LiveLane {
  struct Ring {
    sf::Ref<sf::Node> node;
    bool moving = false;
    RingMotionChoice motion;
  };
  std::vector<Ring> rings;  // what the model was built from, in ring order
  LaneShot shot;
  std::unique_ptr<LaneModel> model;
};

// The shot as the scene stands now; false without a cannon, a ball holder or
// the rings' node.
bool MeasureLaneShot(LaneShot* shot);
// Builds `lane` anew when the rings in play are not the ones it holds (or a
// ring's motion or stop changed); false when no ring is in play or a ring's
// motion cannot be followed.
bool UpdateLiveLane(LiveLane* lane);
// Each ring's motion frame now (0 for a ring held still).
bool LiveRingFrames(LiveLane& lane, std::vector<int64_t>* frames);
// Whether a ball fired `lead` frames from now (1: in the next frame) passes
// every ring, by the model; nothing when the lane is unknown.
std::optional<bool> LiveLanePasses(LiveLane& lane, int lead);

}  // namespace slabfall
