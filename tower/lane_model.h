// The open lane through a sub-level's obstacle rings, exact per 1/120 s frame.
//
// A ball fired at some instant flies straight from the cannon's muzzle at a
// constant speed while the rings turn; it fails the attempt if it touches an
// obstacle trigger. The model answers, for every instant, whether a ball
// fired then passes every ring, from the game's own pieces:
//   motion    RingMotionTrack replays a ring's step tweens (the motion table
//             of RotateRing_Editor) with the tween manager's own evaluation
//             (engine/tween/tween_eval.h): the same double-precision clock,
//             eases, loops, the Euler angles a chained step reads back from
//             the node, and the frame a chained step waits for its successor.
//   triggers  LaneRing holds a ring's obstacle triggers where RingsManager
//             puts them (runs of solid cells, arc and collider yaws, the
//             collider template's box), or as they stand in the scene.
//   flight    the ball's speed-based tween, advanced frame by frame, swept
//             against the triggers with the contact pass's own test
//             (engine/physics/contact_replay.h); the first frame of a flight
//             is not swept (the ball's trigger has just been switched on).
//
// Instants are motion frames: frame n is the rings' state after their motion
// has advanced n times (0: as StartRotatation left them; the rings of a
// sub-level start together and pause together). A ball fired in the frame
// in which the rings reach frame n meets them at n, n + 1, … as it flies:
// that is the instant n.
//
// Figures look at W consecutive instants from instant 1: one joint period of
// the rings' motions (the smallest whole number of frames after which every
// ring shows again as it did, a motion that turns by less than a full circle
// per cycle counting the cycles until it has come round), or 120 s when the
// periods do not line up sooner.
//   open-lane fraction  the share of instants at which a fired ball passes
//   longest closed      the longest run of closed instants, in seconds
//   shortest open       the shortest run of open instants, in seconds
// (runs counted circularly over the window). No open instant: unclearable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/contact_replay.h"
#include "engine/tween/tween_eval.h"
#include "tower/rings_manager.h"
#include "tower/rotate_ring_editor.h"

namespace sf {
class Node;
}

inline constexpr double kLaneFrameSeconds = 1.0 / 120.0;  // the game's fixed step
inline constexpr int64_t kLaneMaxWindow = 120 * 120;      // instants: 120 s

// One ring's local rotation frame by frame, as its tweens produce it.
class RingMotionTrack {
 public:
  // `still`: the rotation of a ring that does not move (a ring whose motion
  // has been stopped stands where it was stopped).
  explicit RingMotionTrack(RingMotionChoice motion, sf::Quaternion still = sf::Quaternion::identity());

  const RingMotionChoice& motion() const { return motion_; }
  // False for a ring that stands still (a step of no length, or a type the
  // motion table does not know).
  bool moves() const { return !steps_.empty(); }
  // The node's local rotation after `frame` advances (frame >= 0).
  sf::Quaternion Rotation(int64_t frame);
  // The frame of a ring whose motion has started `stepsStarted` steps, the
  // running one `stepSeconds` into its play (RotateRing_Editor::MotionClock).
  int64_t FrameOfClock(int64_t stepsStarted, double stepSeconds);
  // Frames after which the ring shows again as it did: a whole number for a
  // chain, a fraction for a loop; 0 for a ring that stands still.
  double PeriodFrames();

 private:
  void Reset();
  void Advance();  // one frame: the running step's tween advanced once

  RingMotionChoice motion_;
  std::span<const RingStep> steps_;
  float deltaTime_;  // the engine's frame time, a float
  sf::Quaternion still_;
  // The replay: the node's rotation, the running step and its tween.
  sf::Quaternion rotation_;
  size_t step_ = 0;
  bool stepStarted_ = false;
  double elapsed_ = 0;
  float stepSeconds_ = 0;
  sf::tween_eval::FullAngleTurn turn_;
  int64_t frame_ = 0;  // frames replayed
  // Frame at which each started step was made (its first advance is the
  // next one), for FrameOfClock; cachedFrom_ is the frame of cache_[0].
  std::vector<int64_t> stepMadeAt_;
  std::vector<sf::Quaternion> cache_;
  int64_t cachedFrom_ = 0;
};

// One obstacle trigger: its box and where it sits in the ring node's frame.
struct LaneTrigger {
  sf::contact_replay::Affine inRing;
  sf::Vector3 center;
  sf::Vector3 size;
  sf::Vector3 centerInRing;  // the box's centre in the ring's frame
};

// One ring as the model needs it.
struct LaneRing {
  int index = 0;  // ring i: inner radius RingInnerRadius(i)
  std::vector<LaneTrigger> triggers;
  sf::Vector3 localPosition{0, kRingRaisedY, 0};  // the ring node under RingsManager, raised
  RingMotionChoice motion;
  bool stopped = false;  // stands still at `still` whatever its motion (a sinking ring)
  sf::Quaternion still = sf::Quaternion::identity();
};

// Ring i built from 36 cells as RingsManager builds it (near-miss slots, when
// on, lie beside the arcs and fail nothing; they change no obstacle).
LaneRing LaneRingFromCells(int i, const std::vector<int32_t>& cells, RingMotionChoice motion);
// Ring i as it stands in the scene: the "Border" triggers under the ring
// node that are active and not being destroyed.
LaneRing LaneRingFromNode(const sf::Node& ring, int i, RingMotionChoice motion);

// The ball's flight and the frame the rings hang in.
struct LaneShot {
  sf::contact_replay::Affine rings;   // world transform of the RingsManager node
  sf::contact_replay::Affine holder;  // world transform of the ball holder
  sf::Vector3 start;                  // the ball's local start: the muzzle in the holder's frame
  sf::Vector3 end{0, 0, 11};          // its local end (BallElement's flight end)
  float speed = 30;                   // units per second (BallElement::kSpeed)
  float radius = 0.12f;               // world radius of the ball's trigger (kBallRadius at scale 1)
};

// The shot of the first base of the route with the first cannon: the rings
// straight ahead of the cannon, as the scene builds them. The editor judges
// with it; the game's own runs measure theirs (tests hold the two equal).
LaneShot StandardLaneShot();
// A node's world transform composed from the root down, as the contact pass
// composes it.
sf::contact_replay::Affine WorldAffine(const sf::Node& node);

// The smallest whole number of frames that is (to a thousandth of a frame)
// a multiple of every period, up to kLaneMaxWindow (then *isPeriod is false).
int64_t JointLaneWindow(const std::vector<double>& periods, bool* isPeriod);

struct LaneFigures {
  int64_t window = 0;          // instants looked at
  bool windowIsPeriod = true;  // false: 120 s, the periods do not line up sooner
  int64_t open = 0;            // open instants among them
  double openFraction = 0;
  double longestClosedSeconds = 0;  // 0 when every instant is open
  double shortestOpenSeconds = 0;   // 0 when none is
  bool clearable() const { return open > 0; }
};

// The figures of a window of instants, open (1) or closed (0).
LaneFigures FiguresOfInstants(const std::vector<uint8_t>& open, bool windowIsPeriod);

class LaneModel {
 public:
  LaneModel(std::vector<LaneRing> rings, const LaneShot& shot);

  const std::vector<LaneRing>& rings() const { return rings_; }
  RingMotionTrack& track(size_t ring) { return tracks_[ring]; }
  // Another shot for the same rings (the cannon moved, a bigger ball).
  void SetShot(const LaneShot& shot);
  // Whether a ball fired at the instant at which ring i stands at frames[i]
  // passes every ring (one entry per ring, in ring order).
  bool PassesAt(const std::vector<int64_t>& frames);
  // The same with every ring at frame `instant` (the rings' joint motion).
  bool Passes(int64_t instant);
  // The window the figures look at.
  int64_t Window(bool* isPeriod);
  // Open (1) or closed (0) for each instant 1 … Window().
  std::vector<uint8_t> OpenInstants();
  LaneFigures Figures();
  // Whether ring `ring` by itself stops a ball fired at `instant`.
  bool RingBlocks(size_t ring, int64_t instant);

 private:
  struct Candidate {
    size_t ring;
    int frameOffset;  // ball frame a - 1: the ring's frame is the instant plus this
  };
  void Fly(const LaneShot& shot);
  bool Hits(size_t ring, int64_t ringFrame, int a);

  std::vector<LaneRing> rings_;
  std::vector<RingMotionTrack> tracks_;
  float radius_ = 0;
  std::vector<sf::Vector3> flight_;    // world centre of the ball after a advances (index a, from 1)
  std::vector<sf::Vector3> inRings_;   // the same in the RingsManager node's frame
  std::vector<Candidate> candidates_;  // (ring, ball frame) pairs close enough to touch
  sf::contact_replay::Affine ringsFrame_;
};

// The spread: figures from the tier and duration a pattern's rings carry
// rather than from motions drawn, over every motion the rings can draw on
// `level` (each tier's motions, both directions), or over a fixed sample of
// `maxDraws` of the joint draws when there are more.
struct LaneSpread {
  double jointDraws = 0;  // every combination of the rings' possible draws
  int tried = 0;
  double meanOpen = 0, worstOpen = 0, bestOpen = 0;  // open-lane fractions
  int unclearable = 0;                               // of the draws tried
};
struct LaneRingSpec {
  LaneRing ring;                 // its triggers (its motion is what is spread over)
  int32_t rotationType = 0;      // tier
  int32_t rotationDuration = 0;  // hundredths of a second
};
LaneSpread SpreadOverDraws(const std::vector<LaneRingSpec>& rings, int level, const LaneShot& shot,
                           int maxDraws = 32);

// "open lane 12.5 %, longest closed 3.42 s, shortest open 0.05 s over 29.2 s
// (one period)" / "no open instant in 120 s: unclearable".
std::string DescribeLane(const LaneFigures& f);
std::string DescribeSpread(const LaneSpread& s);
// "31 +1 4.86 s": a drawn motion's type, direction and step seconds.
std::string DescribeMotion(const RingMotionChoice& m);
