/*
 * Keeps a lane model in step with the rings and the cannon of the running scene, and asks it
 * whether a shot would pass. UpdateLiveLane gathers the rings in play, keeps the model when they
 * match the ones it was built from and builds it anew otherwise. LiveRingFrames then turns each
 * moving ring's clock into a frame of that model, so it belongs after an update. LiveLanePasses
 * runs these steps in order and puts the question.
 */
#include "app/lane_probe.h"

#include <algorithm>

#include "engine/physics/collider.h"
#include "flow/game_manager.h"
#include "presentation/theme_manager.h"
#include "shooting/ball_element.h"
#include "shooting/ball_templates.h"
#include "shooting/balls_manager.h"
#include "shooting/tank_animation.h"
#include "tower/rings_manager.h"

namespace slabfall {

namespace {

// World radius of the ball the next shot fires: its trigger's radius at the
// scale it flies with.
float NextBallRadius(const BallsManager& bm) {
  const sf::Node* ball = nullptr;
  // A counter outside the list leaves ball null, and the prefab is measured instead.
  if (bm.counter >= 0 && bm.counter < static_cast<int32_t>(bm.BallsList.size()))
    ball = bm.BallsList[static_cast<size_t>(bm.counter)].get();
  if (!ball) ball = bm.dotPrefab.get();
  const auto* sphere = ball ? ball->GetComponent<sf::SphereCollider>() : nullptr;
  float radius = sphere ? sphere->radius : kBallRadius;
  const GameManager* gm = GameManager::instance;
  const bool stadium = ThemeManager::instance && ThemeManager::instance->isSuperBowl;
  float scale = 1;
  if (gm && gm->isV110_BiggerBalls && !stadium) scale = BallElement::kBiggerBallScale;
  if (const sf::Node* holder = bm.node()) {
    const sf::Vector3 s = holder->lossyScale();
    // The largest axis counts, whatever its sign: a holder scaled (1, -2, 1) doubles the radius.
    scale *= std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z)));
  }
  return radius * scale;
}

bool SameAffine(const sf::contact_replay::Affine& a, const sf::contact_replay::Affine& b) {
  for (int i = 0; i < 4; ++i)
    if (a.c[i].x != b.c[i].x || a.c[i].y != b.c[i].y || a.c[i].z != b.c[i].z) return false;
  return true;
}

// Floats are compared exactly, so the smallest move counts as a new shot. end is left out because
// MeasureLaneShot gives it a fixed value.
bool SameShot(const LaneShot& a, const LaneShot& b) {
  return SameAffine(a.rings, b.rings) && SameAffine(a.holder, b.holder) && a.start.x == b.start.x &&
         a.start.y == b.start.y && a.start.z == b.start.z && a.radius == b.radius && a.speed == b.speed;
}

bool SameRings(const LiveLane& lane, const std::vector<LiveLane::Ring>& now) {
  // Without a model the answer is no, which forces UpdateLiveLane to build one.
  if (lane.rings.size() != now.size() || !lane.model) return false;
  for (size_t i = 0; i < now.size(); ++i) {
    const LiveLane::Ring& a = lane.rings[i];
    const LiveLane::Ring& b = now[i];
    if (!a.node.Same(b.node) || a.moving != b.moving) return false;
    // Motion is compared only while the ring moves, since a stopped ring is modelled by where it
    // stands.
    if (a.moving && (a.motion.type != b.motion.type || a.motion.duration != b.motion.duration ||
                     a.motion.rotateDir != b.motion.rotateDir))
      return false;
  }
  return true;
}

}  // namespace

bool MeasureLaneShot(LaneShot* shot) {
  BallsManager* bm = BallsManager::instance;
  TankAnimation* cannon = TankAnimation::instance;
  RingsManager* rm = RingsManager::instance;
  if (!bm || !cannon || !rm) return false;
  const TankElement* tank = cannon->CurrentTank.get();
  const sf::Vector3 muzzle = tank && tank->FirePos ? tank->FirePos->position() : cannon->node()->position();
  shot->rings = WorldAffine(*rm->node());
  shot->holder = WorldAffine(*bm->node());
  // The muzzle is a world position; the start is kept in the space of the ball holder, whose
  // transform is in shot->holder.
  shot->start = bm->node()->InverseTransformPoint(muzzle);
  shot->end = {0, 0, 11};
  shot->speed = BallElement::kSpeed;
  shot->radius = NextBallRadius(*bm);
  return true;
}

bool UpdateLiveLane(LiveLane* lane) {
  RingsManager* rm = RingsManager::instance;
  if (!rm) return false;
  std::vector<LiveLane::Ring> now;
  for (const auto& child : rm->node()->children()) {
    // Skipped children take no place in now, so a ring's index counts the rings in play and not
    // the node's children.
    if (!child->activeSelf() || child->destroyQueued()) continue;
    const auto* motion = child->GetComponent<RotateRing_Editor>();
    if (!motion) continue;
    LiveLane::Ring r;
    r.node = child.get();
    int64_t steps = 0;
    double seconds = 0;
    r.moving = motion->MotionClock(&steps, &seconds);
    // Off its schedule but not stopped: a slow-down the model does not follow.
    if (!r.moving && !motion->rotationStopped()) return false;
    r.motion = motion->DrawnMotion();
    now.push_back(r);
  }
  // With no ring in play the old model is dropped. The other failing returns leave the lane as it
  // was, so callers must test the result before they use it.
  if (now.empty()) {
    lane->rings.clear();
    lane->model.reset();
    return false;
  }
  LaneShot shot;
  if (!MeasureLaneShot(&shot)) return false;
  if (SameRings(*lane, now)) {
    // The same rings; the cannon may have moved since (its recoil, a drive).
    if (!SameShot(lane->shot, shot)) {
      lane->shot = shot;
      // Only the shot is replaced; the model keeps the rings it was built with.
      lane->model->SetShot(shot);
    }
    return true;
  }
  std::vector<LaneRing> rings;
  for (size_t i = 0; i < now.size(); ++i) {
    const sf::Node& node = *now[i].node;
    LaneRing ring = LaneRingFromNode(node, static_cast<int>(i), now[i].motion);
    if (!now[i].moving) {
      ring.stopped = true;
      ring.still = node.localRotation();
      ring.localPosition = node.localPosition();  // sinking: lower from frame to frame
    }
    rings.push_back(std::move(ring));
  }
  // now is given away only here, after the loop above has read its nodes and motions.
  lane->rings = std::move(now);
  lane->shot = shot;
  lane->model = std::make_unique<LaneModel>(std::move(rings), shot);
  return true;
}

bool LiveRingFrames(LiveLane& lane, std::vector<int64_t>* frames) {
  if (!lane.model) return false;
  frames->assign(lane.rings.size(), 0);
  for (size_t i = 0; i < lane.rings.size(); ++i) {
    if (!lane.rings[i].moving) continue;
    const sf::Node* node = lane.rings[i].node.get();
    const auto* motion = node ? node->GetComponent<RotateRing_Editor>() : nullptr;
    int64_t steps = 0;
    double seconds = 0;
    if (!motion || !motion->MotionClock(&steps, &seconds)) return false;
    (*frames)[i] = lane.model->track(i).FrameOfClock(steps, seconds);
  }
  return true;
}

std::optional<bool> LiveLanePasses(LiveLane& lane, int lead) {
  // nullopt means the lane is unknown, while false is the model's own answer that the ball does
  // not pass.
  if (!UpdateLiveLane(&lane)) return std::nullopt;
  std::vector<int64_t> frames;
  if (!LiveRingFrames(lane, &frames)) return std::nullopt;
  // The lead applies to turning rings only: a ring at frame 40 with lead 1 is asked about at 41, a
  // held ring stays at 0.
  for (size_t i = 0; i < frames.size(); ++i)
    if (lane.rings[i].moving) frames[i] += lead;
  return lane.model->PassesAt(frames);
}

}  // namespace slabfall
