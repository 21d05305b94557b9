#include "tower/lane_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>

#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/physics/collider.h"
#include "tower/ring_templates.h"
#include "tower/rings_manager.h"

using sf::Quaternion;
using sf::Vector3;
using sf::contact_replay::Affine;

namespace {

constexpr int kCells = 36;
constexpr float kCellDegrees = 10.0f;
// Cached rotations per track: past this the oldest half goes (a bot playing
// a long level asks only a few frames ahead of the present).
constexpr size_t kCacheFrames = size_t{1} << 15;
// A ball whose sweep comes no closer than this to a trigger's ring band, or
// to its centre, cannot touch it: the trigger's half diagonal (0.46), the
// ball's radius and some air. Only a cut before the exact test.
constexpr float kReach = 0.75f;
// Two periods line up when a multiple of one is within this of a multiple of
// the other, in frames (a loop's period is a float duration over the float
// frame time, so a true multiple comes out a few millionths off).
constexpr double kPeriodSlack = 1e-3;

const Vector3 kOne{1, 1, 1};

Affine TRS(Vector3 p, Quaternion q, Vector3 s = kOne) { return Affine::TRS(p, q, s); }

int Gcd(int a, int b) { return std::gcd(a, b); }

// Cycles of a turn of `net` degrees until the ring shows as it did (90 → 4).
int RepeatsOf(double net) {
  const int n = static_cast<int>(std::lround(std::fabs(std::fmod(net, 360.0))));
  return n == 0 ? 1 : 360 / Gcd(n, 360);
}

// Frames a step of this length plays: the advance at which its elapsed time
// first reaches the end (tween_eval::PhaseAt), the clock summed frame by frame.
int64_t StepFrames(float seconds, int loops, double dt) {
  int64_t m = 0;
  double elapsed = 0;
  for (;;) {
    elapsed += dt;
    ++m;
    if (sf::tween_eval::PhaseAt(elapsed, seconds, loops).ended) return m;
  }
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, s < 10 ? "%.2f s" : "%.1f s", s);
  return buf;
}

std::string Percent(double f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %%", 100.0 * f);
  return buf;
}

}  // namespace

// ---- RingMotionTrack --------------------------------------------------------------

RingMotionTrack::RingMotionTrack(RingMotionChoice motion, sf::Quaternion still)
    : motion_(motion), deltaTime_(static_cast<float>(kLaneFrameSeconds)), still_(still) {
  steps_ = RingMotionSteps(motion.type);
  // A step of no length stands still (RotateRing_Editor::PlayStep).
  for (const RingStep& s : steps_)
    if (!(RingStepSeconds(s, motion.duration) > 0)) steps_ = {};
  Reset();
}

void RingMotionTrack::Reset() {
  // StartRotatation sets the angles to zero.
  rotation_ = steps_.empty() ? still_ : Quaternion::Euler(0, 0, 0);
  step_ = 0;
  stepStarted_ = false;
  elapsed_ = 0;
  frame_ = 0;
  stepMadeAt_.assign(steps_.empty() ? 0 : 1, 0);  // the first step is made before frame 1
  cache_.assign(1, rotation_);
  cachedFrom_ = 0;
}

void RingMotionTrack::Advance() {
  ++frame_;
  if (!steps_.empty()) {
    const RingStep& step = steps_[step_];
    // TweenManager::Advance: the frame's time, then the start value read on
    // the first advance, then the value at the phase reached.
    elapsed_ += static_cast<double>(deltaTime_);
    if (!stepStarted_) {
      stepStarted_ = true;
      stepSeconds_ = RingStepSeconds(step, motion_.duration);
      turn_.Start(rotation_, {0, step.degrees * static_cast<float>(motion_.rotateDir), 0}, true);
    }
    const auto ease = [&step](double u) { return sf::tween_eval::EaseAt(step.ease, u); };
    const sf::tween_eval::Phase phase = sf::tween_eval::PhaseAt(elapsed_, stepSeconds_, step.loops);
    if (!phase.ended) {
      rotation_ = turn_.At(sf::tween_eval::Coefficient(step.loopType, phase.loop, phase.u, ease));
    } else {
      // Finish: the end value, then the completion makes the next step's
      // tween, which first advances in the next frame.
      const int64_t last = sf::tween_eval::FinalLoop(step.loops, stepSeconds_, elapsed_);
      rotation_ = turn_.At(sf::tween_eval::Coefficient(step.loopType, last, 1.0, ease));
      step_ = (step_ + 1) % steps_.size();
      stepStarted_ = false;
      elapsed_ = 0;
      stepMadeAt_.push_back(frame_);
    }
  }
  if (cache_.size() >= kCacheFrames) {
    const size_t drop = kCacheFrames / 2;
    cache_.erase(cache_.begin(), cache_.begin() + static_cast<std::ptrdiff_t>(drop));
    cachedFrom_ += static_cast<int64_t>(drop);
  }
  cache_.push_back(rotation_);
}

Quaternion RingMotionTrack::Rotation(int64_t frame) {
  if (frame < 0) frame = 0;
  if (!moves()) return cache_[0];
  if (frame < cachedFrom_) Reset();  // replayed from the start: the same values
  while (frame_ < frame) Advance();
  return cache_[static_cast<size_t>(frame - cachedFrom_)];
}

int64_t RingMotionTrack::FrameOfClock(int64_t stepsStarted, double stepSeconds) {
  if (!moves() || stepsStarted <= 0) return 0;
  // The frames of the running step: its elapsed time is that many float
  // frame times summed, so the quotient is a whole number to rounding.
  const int64_t into = std::llround(stepSeconds / static_cast<double>(deltaTime_));
  while (static_cast<int64_t>(stepMadeAt_.size()) < stepsStarted) Advance();
  return stepMadeAt_[static_cast<size_t>(stepsStarted - 1)] + into;
}

double RingMotionTrack::PeriodFrames() {
  if (!moves()) return 0;
  const double dt = static_cast<double>(deltaTime_);
  if (steps_.size() == 1 && steps_[0].loops < 0) {
    const RingStep& s = steps_[0];
    const double loop = static_cast<double>(RingStepSeconds(s, motion_.duration)) / dt;
    switch (s.loopType) {
      case sf::LoopType::Restart:
        return loop;  // back to the start each loop (a whole turn)
      case sf::LoopType::Yoyo:
        return 2 * loop;
      case sf::LoopType::Incremental:
        return loop * RepeatsOf(s.degrees);
    }
  }
  int64_t cycle = 0;
  double net = 0;
  for (const RingStep& s : steps_) {
    cycle += StepFrames(RingStepSeconds(s, motion_.duration), s.loops, dt);
    if (s.loopType != sf::LoopType::Yoyo || s.loops % 2 == 1) net += s.degrees;
  }
  return static_cast<double>(cycle) * RepeatsOf(net);
}

// ---- rings ------------------------------------------------------------------------

LaneRing LaneRingFromCells(int i, const std::vector<int32_t>& cells, RingMotionChoice motion) {
  LaneRing ring;
  ring.index = i;
  ring.motion = motion;
  ring.localPosition = {0, kRingRaisedY, 0};
  std::vector<int32_t> scan = cells;
  scan.resize(kCells, 0);
  const Vector3 childPosition{RingInnerRadius(i) + kRingObstacleOffset, kRingColliderHeight, 0};
  for (int k = 0; k < kCells; ++k) {
    if (scan[static_cast<size_t>(k)] != 1) continue;
    const RingRun run = TakeRingRun(scan, k);
    // RingsManager::BuildArc: the arc's yaw, then one collider per cell.
    const Affine arc =
        TRS({0, 0, 0}, Quaternion::Euler(0, -kCellDegrees * static_cast<float>(run.start) - 5.0f, 0));
    for (int m = 0; m < run.count; ++m) {
      const Affine collider =
          TRS({0, 0, 0}, Quaternion::Euler(0, -(kCellDegrees * static_cast<float>(m) + 5.0f), 0));
      LaneTrigger t;
      t.inRing = arc * collider * TRS(childPosition, Quaternion::identity());
      t.center = {0, 0, 0};
      t.size = kObstacleTriggerSize;
      t.centerInRing = t.inRing.Point(t.center);
      ring.triggers.push_back(t);
    }
  }
  return ring;
}

LaneRing LaneRingFromNode(const sf::Node& node, int i, RingMotionChoice motion) {
  LaneRing ring;
  ring.index = i;
  ring.motion = motion;
  ring.localPosition = {node.localPosition().x, kRingRaisedY, node.localPosition().z};
  auto live = [](const sf::Node* n) { return n && n->activeSelf() && !n->destroyQueued(); };
  for (const auto& arc : node.children()) {
    if (!live(arc.get())) continue;
    const Affine arcPose = TRS(arc->localPosition(), arc->localRotation(), arc->localScale());
    for (const auto& slot : arc->children()) {
      if (!live(slot.get()) || slot->childCount() == 0) continue;
      const sf::Node* child = slot->GetChild(0);
      if (!live(child) || child->tag != "Border") continue;
      const auto* box = child->GetComponent<sf::BoxCollider>();
      if (!box || !box->enabled()) continue;
      LaneTrigger t;
      t.inRing = arcPose * TRS(slot->localPosition(), slot->localRotation(), slot->localScale()) *
                 TRS(child->localPosition(), child->localRotation(), child->localScale());
      t.center = box->center;
      t.size = box->size;
      t.centerInRing = t.inRing.Point(t.center);
      ring.triggers.push_back(t);
    }
  }
  return ring;
}

Affine WorldAffine(const sf::Node& node) {
  const sf::Node* chain[64];
  int depth = 0;
  for (const sf::Node* n = &node; n && depth < 64; n = n->parent()) chain[depth++] = n;
  Affine world;
  while (depth > 0) {
    const sf::Node* n = chain[--depth];
    world = world * TRS(n->localPosition(), n->localRotation(), n->localScale());
  }
  return world;
}

LaneShot StandardLaneShot() {
  // Measured from the scene (tests/tower/lane_model_test.cpp holds these to
  // the first sub-level of level 1 with the first cannon).
  LaneShot shot;
  shot.rings = TRS({0, -2.5f, 8}, Quaternion::identity());
  shot.holder = TRS({0, -1.75f, -1}, Quaternion::identity());
  shot.start = {0, 0.07f, 1.52f};
  return shot;
}

// ---- the model --------------------------------------------------------------------

LaneModel::LaneModel(std::vector<LaneRing> rings, const LaneShot& shot) : rings_(std::move(rings)) {
  for (const LaneRing& r : rings_)
    tracks_.emplace_back(r.stopped ? RingMotionChoice{0, 0, 1} : r.motion, r.still);
  SetShot(shot);
}

void LaneModel::SetShot(const LaneShot& shot) {
  ringsFrame_ = shot.rings;
  radius_ = shot.radius;
  Fly(shot);
}

void LaneModel::Fly(const LaneShot& shot) {
  // BallElement::Fire: a speed-based linear move of the ball's local
  // position; its duration is the distance over the speed, fixed at its start.
  const Vector3 change = shot.end - shot.start;
  const double distance = change.magnitude();
  const float seconds = static_cast<float>(distance / shot.speed);
  const float dt = static_cast<float>(kLaneFrameSeconds);
  flight_.assign(1, shot.holder.Point(shot.start));
  double elapsed = 0;
  for (int a = 1; a < 100000; ++a) {
    elapsed += static_cast<double>(dt);
    const sf::tween_eval::Phase phase = sf::tween_eval::PhaseAt(elapsed, seconds, 1);
    const double c = phase.ended ? 1.0 : sf::tween_eval::EaseAt(sf::Ease::Linear, phase.u);
    flight_.push_back(shot.holder.Point(shot.start + change * static_cast<float>(c)));
    if (phase.ended) break;
  }
  // The flight in the rings' frame, for the cut (the frame is a rotation and
  // a shift: its inverse is exact enough for a cut).
  const Vector3 o = ringsFrame_.c[3];
  inRings_.clear();
  for (const Vector3& p : flight_) {
    const Vector3 d = p - o;
    inRings_.push_back({Vector3::Dot(d, ringsFrame_.c[0]) / ringsFrame_.c[0].sqrMagnitude(),
                        Vector3::Dot(d, ringsFrame_.c[1]) / ringsFrame_.c[1].sqrMagnitude(),
                        Vector3::Dot(d, ringsFrame_.c[2]) / ringsFrame_.c[2].sqrMagnitude()});
  }
  // Which ball frames can reach which ring: the sweep's distance from the
  // ring's axis against the band its triggers span.
  candidates_.clear();
  for (size_t i = 0; i < rings_.size(); ++i) {
    const LaneRing& r = rings_[i];
    if (r.triggers.empty()) continue;
    float lo = 1e9f, hi = 0;
    for (const LaneTrigger& t : r.triggers) {
      const Vector3 c = t.centerInRing;
      const float d = std::sqrt(c.x * c.x + c.z * c.z);
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
    for (size_t a = 1; a < flight_.size(); ++a) {
      const Vector3 from = inRings_[a == 1 ? 1 : a - 1] - r.localPosition;
      const Vector3 to = inRings_[a] - r.localPosition;
      // Distance of the segment from the axis, in the horizontal plane.
      const float dx = to.x - from.x, dz = to.z - from.z;
      const float len2 = dx * dx + dz * dz;
      float s = len2 > 0 ? -(from.x * dx + from.z * dz) / len2 : 0;
      s = std::clamp(s, 0.0f, 1.0f);
      const float px = from.x + dx * s, pz = from.z + dz * s;
      const float near = std::sqrt(px * px + pz * pz);
      const float far =
          std::max(std::sqrt(from.x * from.x + from.z * from.z), std::sqrt(to.x * to.x + to.z * to.z));
      if (far < lo - kReach || near > hi + kReach) continue;
      candidates_.push_back({i, static_cast<int>(a) - 1});
    }
  }
  // In the order the ball meets them: a closed instant is usually told by
  // the first ring on the way.
  std::stable_sort(candidates_.begin(), candidates_.end(),
                   [](const Candidate& x, const Candidate& y) { return x.frameOffset < y.frameOffset; });
}

bool LaneModel::Hits(size_t i, int64_t ringFrame, int a) {
  const LaneRing& r = rings_[i];
  const Quaternion q = tracks_[i].Rotation(ringFrame);
  const size_t fromIndex = a == 1 ? 1 : static_cast<size_t>(a - 1);
  const Vector3& from = flight_[fromIndex];
  const Vector3& to = flight_[static_cast<size_t>(a)];
  // The cut: the sweep's ends in the ring's own frame against each
  // trigger's centre there (the ring only turns about its axis).
  const Quaternion back{-q.x, -q.y, -q.z, q.w};
  const Vector3 f = back * (inRings_[fromIndex] - r.localPosition);
  const Vector3 t = back * (inRings_[static_cast<size_t>(a)] - r.localPosition);
  const Vector3 mid = (f + t) * 0.5f;
  const float half = (t - f).magnitude() * 0.5f + kReach;
  const float reach2 = half * half;
  Affine ring;
  bool ringMade = false;
  for (const LaneTrigger& trig : r.triggers) {
    const float dx = trig.centerInRing.x - mid.x, dz = trig.centerInRing.z - mid.z;
    if (dx * dx + dz * dz > reach2) continue;
    if (!ringMade) {
      ring = ringsFrame_ * TRS(r.localPosition, q);
      ringMade = true;
    }
    const sf::contact_replay::Shape box = sf::contact_replay::Box(ring * trig.inRing, trig.center, trig.size);
    if (sf::contact_replay::Touches(box, from, to, radius_)) return true;
  }
  return false;
}

bool LaneModel::RingBlocks(size_t ring, int64_t instant) {
  for (const Candidate& c : candidates_)
    if (c.ring == ring && Hits(c.ring, instant + c.frameOffset, c.frameOffset + 1)) return true;
  return false;
}

bool LaneModel::PassesAt(const std::vector<int64_t>& frames) {
  for (const Candidate& c : candidates_)
    if (Hits(c.ring, frames[c.ring] + c.frameOffset, c.frameOffset + 1)) return false;
  return true;
}

bool LaneModel::Passes(int64_t instant) {
  for (const Candidate& c : candidates_)
    if (Hits(c.ring, instant + c.frameOffset, c.frameOffset + 1)) return false;
  return true;
}

int64_t LaneModel::Window(bool* isPeriod) {
  std::vector<double> periods;
  for (RingMotionTrack& t : tracks_)
    if (t.moves()) periods.push_back(t.PeriodFrames());
  return JointLaneWindow(periods, isPeriod);
}

int64_t JointLaneWindow(const std::vector<double>& periods, bool* isPeriod) {
  *isPeriod = true;
  if (periods.empty()) return 1;  // nothing turns: one instant says it all
  for (int64_t w = 1; w <= kLaneMaxWindow; ++w) {
    bool fits = true;
    for (double p : periods) {
      const double k = std::round(static_cast<double>(w) / p);
      if (k < 1 || std::fabs(static_cast<double>(w) - k * p) > kPeriodSlack) {
        fits = false;
        break;
      }
    }
    if (fits) return w;
  }
  *isPeriod = false;
  return kLaneMaxWindow;
}

std::vector<uint8_t> LaneModel::OpenInstants() {
  bool isPeriod = true;
  const int64_t w = Window(&isPeriod);
  std::vector<uint8_t> open(static_cast<size_t>(w));
  for (int64_t n = 0; n < w; ++n) open[static_cast<size_t>(n)] = Passes(n + 1) ? 1 : 0;
  return open;
}

LaneFigures LaneModel::Figures() {
  bool isPeriod = true;
  const int64_t w = Window(&isPeriod);
  std::vector<uint8_t> open(static_cast<size_t>(w));
  for (int64_t n = 0; n < w; ++n) open[static_cast<size_t>(n)] = Passes(n + 1) ? 1 : 0;
  return FiguresOfInstants(open, isPeriod);
}

LaneFigures FiguresOfInstants(const std::vector<uint8_t>& open, bool windowIsPeriod) {
  LaneFigures f;
  f.window = static_cast<int64_t>(open.size());
  f.windowIsPeriod = windowIsPeriod;
  const int64_t w = f.window;
  if (w == 0) return f;
  for (uint8_t o : open) f.open += o;
  f.openFraction = static_cast<double>(f.open) / static_cast<double>(w);
  if (f.open == w) {
    f.shortestOpenSeconds = static_cast<double>(w) * kLaneFrameSeconds;
    return f;
  }
  if (f.open == 0) {
    f.longestClosedSeconds = static_cast<double>(w) * kLaneFrameSeconds;
    return f;
  }
  // Runs, circularly: start just after a change.
  int64_t start = 0;
  while (open[static_cast<size_t>(start)] == open[static_cast<size_t>((start + w - 1) % w)]) ++start;
  int64_t longestClosed = 0, shortestOpen = w;
  for (int64_t k = 0; k < w;) {
    const uint8_t v = open[static_cast<size_t>((start + k) % w)];
    int64_t run = 0;
    while (k < w && open[static_cast<size_t>((start + k) % w)] == v) {
      ++run;
      ++k;
    }
    if (v)
      shortestOpen = std::min(shortestOpen, run);
    else
      longestClosed = std::max(longestClosed, run);
  }
  f.longestClosedSeconds = static_cast<double>(longestClosed) * kLaneFrameSeconds;
  f.shortestOpenSeconds = static_cast<double>(shortestOpen) * kLaneFrameSeconds;
  return f;
}

// ---- spread -----------------------------------------------------------------------

LaneSpread SpreadOverDraws(const std::vector<LaneRingSpec>& rings, int level, const LaneShot& shot,
                           int maxDraws) {
  LaneSpread s;
  std::vector<std::vector<RingMotionChoice>> options;
  s.jointDraws = 1;
  for (const LaneRingSpec& r : rings) {
    options.push_back(PossibleRingMotions(r.rotationType, r.rotationDuration, level));
    s.jointDraws *= static_cast<double>(options.back().size());
  }
  // Every combination when they are few; else a fixed sample, the same on
  // every run.
  const bool all = s.jointDraws <= maxDraws;
  const int count = all ? static_cast<int>(s.jointDraws) : std::max(0, maxDraws);
  if (count == 0) return s;
  // Whether a ring alone stops a ball depends only on that ring and its
  // motion: worked out once per ring and motion, over as many instants as a
  // draw needs, and combined draw by draw.
  struct Blocked {
    std::unique_ptr<LaneModel> model;  // the ring alone
    std::vector<uint8_t> at;           // instant n + 1 is at[n]
    double period = 0;
    bool moves = false;
  };
  std::vector<std::vector<Blocked>> cache(rings.size());
  for (size_t i = 0; i < rings.size(); ++i) cache[i].resize(options[i].size());
  auto blocked = [&](size_t i, size_t pick) -> Blocked& {
    Blocked& b = cache[i][pick];
    if (!b.model) {
      LaneRing ring = rings[i].ring;
      ring.motion = options[i][pick];
      ring.stopped = false;
      b.model = std::make_unique<LaneModel>(std::vector<LaneRing>{ring}, shot);
      b.moves = b.model->track(0).moves();
      b.period = b.model->track(0).PeriodFrames();
    }
    return b;
  };
  sf::RandomGenerator random(20240607);
  s.worstOpen = 1;
  std::vector<size_t> picks(rings.size());
  for (int d = 0; d < count; ++d) {
    int64_t code = d;
    std::vector<double> periods;
    for (size_t i = 0; i < rings.size(); ++i) {
      const size_t n = options[i].size();
      picks[i] = all ? static_cast<size_t>(code % static_cast<int64_t>(n))
                     : static_cast<size_t>(random.Range(0, static_cast<int>(n)));
      if (all) code /= static_cast<int64_t>(n);
      Blocked& b = blocked(i, picks[i]);
      if (b.moves) periods.push_back(b.period);
    }
    bool isPeriod = true;
    const int64_t w = JointLaneWindow(periods, &isPeriod);
    std::vector<uint8_t> open(static_cast<size_t>(w), 1);
    for (size_t i = 0; i < rings.size(); ++i) {
      Blocked& b = blocked(i, picks[i]);
      while (static_cast<int64_t>(b.at.size()) < w)
        b.at.push_back(b.model->RingBlocks(0, static_cast<int64_t>(b.at.size()) + 1) ? 1 : 0);
      for (int64_t n = 0; n < w; ++n)
        if (b.at[static_cast<size_t>(n)]) open[static_cast<size_t>(n)] = 0;
    }
    const LaneFigures f = FiguresOfInstants(open, isPeriod);
    s.meanOpen += f.openFraction;
    s.worstOpen = std::min(s.worstOpen, f.openFraction);
    s.bestOpen = std::max(s.bestOpen, f.openFraction);
    if (!f.clearable()) ++s.unclearable;
    ++s.tried;
  }
  s.meanOpen /= s.tried;
  return s;
}

// ---- text -------------------------------------------------------------------------

std::string DescribeLane(const LaneFigures& f) {
  const std::string over = Seconds(static_cast<double>(f.window) * kLaneFrameSeconds) +
                           (f.windowIsPeriod ? (f.window == 1 ? " (nothing turns)" : " (one period)")
                                             : " (periods do not line up sooner)");
  if (!f.clearable()) return "no open instant over " + over + ": unclearable";
  return "open lane " + Percent(f.openFraction) + ", longest closed " + Seconds(f.longestClosedSeconds) +
         ", shortest open " + Seconds(f.shortestOpenSeconds) + " over " + over;
}

std::string DescribeSpread(const LaneSpread& s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", s.jointDraws);
  std::string of = s.tried == static_cast<int>(s.jointDraws)
                       ? "all " + std::to_string(s.tried) + " draws"
                       : std::to_string(s.tried) + " of " + buf + " draws";
  return "spread over " + of + ": open lane mean " + Percent(s.meanOpen) + ", worst " + Percent(s.worstOpen) +
         ", best " + Percent(s.bestOpen) + ", unclearable in " + std::to_string(s.unclearable);
}

std::string DescribeMotion(const RingMotionChoice& m) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d %s %.2f s", m.type, m.rotateDir > 0 ? "+1" : "-1", m.duration);
  return buf;
}
