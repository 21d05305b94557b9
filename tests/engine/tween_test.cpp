#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/tween/trig.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_manager.h"

using namespace sf;

namespace {

constexpr float kFrame = 1.0f / 120.0f;

class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::Clear(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(kFrame);
  }
  void Seconds(double s) { Frames(static_cast<int>(std::lround(s * 120.0))); }
  // Steps by hand, outside the engine's frame.
  void Step(double dt) { TweenManager::Get().Update(dt); }

  Engine engine;
};

void ExpectVec(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Same rotation (q and -q are one rotation), component by component.
void ExpectRotation(Quaternion a, Quaternion b, float eps = 1e-5f) {
  if (Quaternion::Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
  EXPECT_NEAR(a.w, b.w, eps);
}

float Yaw(const Node* n) { return n->localEulerAngles().y; }

// Follows a node's local yaw frame by frame and adds up the signed steps, so
// full turns show up in the total instead of wrapping away.
class YawTracker {
 public:
  explicit YawTracker(const Node* n) : node_(n), last_(Yaw(n)) {}
  void Sample() {
    float y = Yaw(node_);
    total_ += Mathf::DeltaAngle(last_, y);
    last_ = y;
  }
  double total() const { return total_; }

 private:
  const Node* node_;
  float last_;
  double total_ = 0;
};

}  // namespace

// --- Eases and curves -----------------------------------------------------

TEST(TweenEase, EveryEaseStartsAtZeroAndEndsAtOneContinuously) {
  for (int i = 0; i < kEaseCount; ++i) {
    Ease e = static_cast<Ease>(i);
    SCOPED_TRACE(EaseName(e));
    EXPECT_EQ(EaseValue(e, 0.0f), 0.0f);
    EXPECT_EQ(EaseValue(e, 1.0f), 1.0f);
    // No jump next to the ends (the clamp must not hide a wrong formula).
    // Expo and Elastic sit 2^-10 off there by definition, Circ is steep.
    EXPECT_NEAR(EaseValue(e, 1e-6f), 0.0f, 2e-3f);
    EXPECT_NEAR(EaseValue(e, 1.0f - 1e-6f), 1.0f, 2e-3f);
    Ease back;
    ASSERT_TRUE(EaseFromName(EaseName(e), back));
    EXPECT_EQ(back, e);
  }
}

TEST(TweenEase, KnownMidpointsAndOvershoots) {
  struct Case {
    Ease ease;
    float u, expected;
  } cases[] = {
      {Ease::Linear, 0.3f, 0.3f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InQuart, 0.5f, 0.0625f},
      {Ease::InOutSine, 0.5f, 0.5f},
      {Ease::InSine, 0.5f, 0.2928932f},
      {Ease::OutSine, 0.5f, 0.7071068f},
      {Ease::InExpo, 0.5f, 0.03125f},
      {Ease::OutBounce, 0.5f, 0.765625f},
      {Ease::InBounce, 0.5f, 0.234375f},
      {Ease::InOutBounce, 0.5f, 0.5f},
      // Back with overshoot 1.70158 dips to about -0.1 / peaks at about 1.1.
      {Ease::InBack, 0.5f, -0.0876975f},
      {Ease::OutBack, 0.5f, 1.0876975f},
  };
  for (const Case& c : cases) EXPECT_NEAR(EaseValue(c.ease, c.u), c.expected, 1e-5f) << EaseName(c.ease);
}

TEST(TweenEase, SineEasesMatchTheirCosineForms) {
  // The step evaluates them through half-angle identities; the values are
  // those of the textbook forms.
  constexpr double kPi = 3.14159265358979323846;
  for (int i = 1; i < 1000; ++i) {
    float u = i / 1000.0f;
    double d = u;
    EXPECT_NEAR(EaseValue(Ease::InSine, u), 1 - std::cos(d * kPi / 2), 1e-7) << u;
    EXPECT_NEAR(EaseValue(Ease::OutSine, u), std::sin(d * kPi / 2), 1e-7) << u;
    EXPECT_NEAR(EaseValue(Ease::InOutSine, u), -(std::cos(kPi * d) - 1) / 2, 1e-7) << u;
  }
}

// The step's inline sine and cosine against the C library, over the angles a
// turn meets: small, each side of every multiple of 45° and 360°, negative,
// and hours of full turns.
TEST(TweenTrig, SinCosAndWrapMatchTheLibrary) {
  using namespace tween_detail;
  constexpr double kDeg2Rad = 3.14159265358979323846 / 180.0;
  std::vector<double> angles = {0.0, -0.0, 1e-300, 1e-9, 0.5,        90,   180,
                                270, 360,  719.5,  1695, 1e6 + 0.25, 3.3e7};
  for (int k = -16; k <= 16; ++k)
    for (double eps : {-1e-12, 0.0, 1e-12}) angles.push_back(45.0 * k + eps);
  for (int i = 0; i < 20000; ++i) angles.push_back(-5000.0 + i * 0.5003);
  for (double a : std::vector<double>(angles)) angles.push_back(-a);
  double worst = 0;
  for (double a : angles) {
    SCOPED_TRACE(a);
    // Reference from the exactly wrapped angle, so only the sine is compared.
    double ref = std::fmod(a, 360.0) * kDeg2Rad, s, c;
    SinCosDegrees(a, s, c);
    worst = std::max({worst, std::fabs(s - std::sin(ref)), std::fabs(c - std::cos(ref))});
    EXPECT_EQ(Wrap360(a), std::fmod(a, 360.0));
    EXPECT_EQ(std::signbit(Wrap360(a)), std::signbit(std::fmod(a, 360.0)));
    EXPECT_EQ(static_cast<double>(WholeTurns(a)) * 360.0 + Wrap360(a), a);
  }
  EXPECT_LT(worst, 1e-15);
  // Out of the fast path's range the library answers; NaN stays NaN.
  double s, c;
  SinCosDegrees(1e20, s, c);
  EXPECT_NEAR(s, std::sin(std::fmod(1e20, 360.0) * kDeg2Rad), 1e-15);
  SinCosDegrees(NAN, s, c);
  EXPECT_TRUE(std::isnan(s) && std::isnan(c));
}

TEST(TweenCurve, HermiteBetweenKeysAndClampedOutside) {
  AnimationCurve flat({{0, 0, 0, 0}, {1, 1, 0, 0}});
  EXPECT_NEAR(flat.Evaluate(0.25f), 0.15625f, 1e-6f);  // smoothstep
  EXPECT_NEAR(flat.Evaluate(0.5f), 0.5f, 1e-6f);
  EXPECT_EQ(flat.Evaluate(-1.0f), 0.0f);
  EXPECT_EQ(flat.Evaluate(2.0f), 1.0f);

  AnimationCurve line = AnimationCurve::Linear(0, 2, 2, 6);
  EXPECT_NEAR(line.Evaluate(0.5f), 3.0f, 1e-6f);

  // Keys given out of order; a peak with outgoing slope 4 then down to 0.
  AnimationCurve bump({{1, 0, 0, 0}, {0, 0, 4, 4}, {0.5f, 1, 0, 0}});
  EXPECT_EQ(bump.keys().front().time, 0.0f);
  EXPECT_NEAR(bump.Evaluate(0.5f), 1.0f, 1e-6f);
  // s = 0.25 into the first half: h01 brings in the peak, h10 the start slope 4 over 0.5 s.
  EXPECT_NEAR(bump.Evaluate(0.125f), 0.15625f * 1 + (0.015625f - 0.125f + 0.25f) * 0.5f * 4, 1e-5f);

  AnimationCurve step({{0, 1, 0, INFINITY}, {1, 5, 0, 0}});
  EXPECT_EQ(step.Evaluate(0.9f), 1.0f);
  EXPECT_EQ(AnimationCurve().Evaluate(0.5f), 0.0f);
}

TEST_F(TweenTest, CurveEaseIsReadOverItsOwnTimeRange) {
  // Keys on [0, 2]: the tween maps its progress onto the curve's 2 s.
  AnimationCurve pulse({{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 0, 0}});
  Node* n = Node::Create("N");
  n->DOScale(2.0f, 1.0f).SetEase(pulse);
  Step(0.5);
  ExpectVec(n->localScale(), {2, 2, 2});  // curve at 1: full change
  Step(0.5);
  ExpectVec(n->localScale(), {1, 1, 1});  // curve ends at 0
}

// --- Timing and loops -----------------------------------------------------

TEST_F(TweenTest, DefaultEaseIsOutQuadAndStartIsReadWhenTheTweenStarts) {
  Node* n = Node::Create("N");
  Tween t = n->DOLocalMoveX(10, 1).SetDelay(0.5f);
  n->SetLocalPosition({4, 0, 0});  // moved before the delay ends: the tween starts from here
  Step(0.25);
  EXPECT_FLOAT_EQ(n->localPosition().x, 4);
  EXPECT_DOUBLE_EQ(t.Elapsed(), 0.0);
  Step(0.5);  // 0.25 s past the delay: OutQuad(0.25) = 0.4375
  EXPECT_NEAR(n->localPosition().x, 4 + 6 * 0.4375f, 1e-5f);
  EXPECT_NEAR(t.Elapsed(), 0.25, 1e-12);
  Step(1.0);
  EXPECT_FLOAT_EQ(n->localPosition().x, 10);
  EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, LoopEndingsAndLeftoverTime) {
  struct Case {
    const char* name;
    LoopType type;
    int loops;
    double at;  // seconds played, one loop = 1 s, linear 0 → 10
    float expected;
    bool active;
  } cases[] = {
      {"restart carries leftover", LoopType::Restart, 3, 1.25, 2.5f, true},
      {"restart ends at end", LoopType::Restart, 2, 5.0, 10.0f, false},
      {"yoyo second loop runs back", LoopType::Yoyo, 4, 1.25, 7.5f, true},
      {"yoyo even count ends at start", LoopType::Yoyo, 2, 5.0, 0.0f, false},
      {"yoyo odd count ends at end", LoopType::Yoyo, 3, 5.0, 10.0f, false},
      {"incremental continues", LoopType::Incremental, 3, 1.5, 15.0f, true},
      {"incremental ends after all loops", LoopType::Incremental, 3, 9.0, 30.0f, false},
      {"endless incremental", LoopType::Incremental, -1, 7.25, 72.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float v = 0;
    int completes = 0;
    Tween t = DOTween::To([&] { return v; }, [&](float x) { v = x; }, 10.0f, 1.0f)
                  .SetEase(Ease::Linear)
                  .SetLoops(c.loops, c.type)
                  .OnComplete([&] { ++completes; });
    // Uneven steps so that loop boundaries fall inside a step.
    double left = c.at;
    while (left > 1e-12) {
      double dt = std::min(left, 0.3);
      Step(dt);
      left -= dt;
    }
    EXPECT_NEAR(v, c.expected, 1e-4f);
    EXPECT_EQ(t.IsActive(), c.active);
    EXPECT_EQ(completes, c.active ? 0 : 1);
    t.Kill();
  }
}

TEST_F(TweenTest, YoyoBackwardLoopMirrorsTheEaseInTime) {
  Node* n = Node::Create("N");
  n->DOLocalMoveY(1, 1).SetEase(Ease::InQuad).SetLoops(2, LoopType::Yoyo);
  Step(1.25);  // backward at 0.25 into the loop: InQuad(0.75)
  EXPECT_NEAR(n->localPosition().y, 0.5625f, 1e-5f);
}

TEST_F(TweenTest, SpeedBasedDurationComesFromTheStartValue) {
  Node* holder = Node::Create("BallHolder");
  Node* ball = Node::Create("Ball", holder);
  Tween t = ball->DOLocalMove({0, 0, 11}, 30).SetSpeedBased().SetEase(Ease::Linear);
  EXPECT_EQ(t.Duration(), 0.0f) << "unknown until the start value is read";
  Step(0.1);
  EXPECT_NEAR(t.Duration(), 11.0f / 30.0f, 1e-6f);  // 0.36667 s
  EXPECT_NEAR(ball->localPosition().z, 3.0f, 1e-5f);
  Step(0.26);
  EXPECT_TRUE(t.IsActive());
  Step(0.01);
  EXPECT_FALSE(t.IsActive());
  EXPECT_FLOAT_EQ(ball->localPosition().z, 11);

  // Started later from elsewhere: the distance at the start counts.
  ball->SetLocalPosition({0, 0, 5});
  Tween back = ball->DOLocalMove({0, 0, -10}, 20).SetSpeedBased().SetDelay(1);
  ball->SetLocalPosition({0, 0, 10});
  Step(1.0);
  EXPECT_NEAR(back.Duration(), 1.0f, 1e-6f);

  // Rotations: degrees per second along the shortest arc.
  Node* cannon = Node::Create("Cannon");
  Tween turn = cannon->DOLookAt({1, 0, 0}, 288).SetSpeedBased();
  Step(0.001);
  EXPECT_NEAR(turn.Duration(), 90.0f / 288.0f, 1e-5f);
  Step(1);
  EXPECT_NEAR(cannon->eulerAngles().y, 90.0f, 1e-3f);
}

TEST_F(TweenTest, PauseThenPlayContinuesWithoutAJump) {
  Node* n = Node::Create("Ring");
  Tween t = n->DOLocalRotate({0, 360, 0}, 4, RotateMode::FastBeyond360).SetEase(Ease::Linear).SetLoops(-1);
  Seconds(1);
  float paused = Yaw(n);
  EXPECT_NEAR(paused, 90.0f, 1e-3f);
  EXPECT_EQ(DOTween::Pause(n), 1);
  EXPECT_FALSE(t.IsPlaying());
  EXPECT_TRUE(t.IsActive());
  EXPECT_EQ(DOTween::TotalPlayingTweens(), 0);
  Seconds(2);
  EXPECT_EQ(Yaw(n), paused);
  EXPECT_EQ(n->DOPlay(), 1);
  Frames(1);
  EXPECT_NEAR(Yaw(n), paused + 360.0f / 4 * kFrame, 1e-3f);
}

// --- Rotations ------------------------------------------------------------

TEST_F(TweenTest, FullAngleTurnTravelsEveryDegreeShortestTakesTheShortWay) {
  Node* chest = Node::Create("Chest");
  Node* door = Node::Create("Door");
  chest->DOLocalRotate({0, 1695, 0}, 1.5f, RotateMode::FastBeyond360).SetEase(Ease::InSine);
  door->DOLocalRotate({0, 1695, 0}, 1.5f).SetEase(Ease::InSine);
  YawTracker full(chest), shortest(door);
  for (int i = 0; i < 200; ++i) {
    Frames(1);
    full.Sample();
    shortest.Sample();
  }
  EXPECT_NEAR(full.total(), 1695.0, 1e-2);      // four full turns and 255°
  EXPECT_NEAR(shortest.total(), -105.0, 1e-2);  // 255° reached backwards
  EXPECT_NEAR(Yaw(chest), 255.0f, 1e-3f);
  EXPECT_NEAR(Yaw(door), 255.0f, 1e-3f);
}

TEST_F(TweenTest, FullAngleEndsOnTheExactResidueOfLargeTargets) {
  // A reel: from (0, 90, 0) to 6 turns + 180 about z.
  Node* reel = Node::Create("Reel");
  reel->SetLocalEulerAngles({0, 90, 0});
  reel->DOLocalRotate({0, 90, 360 * 6 + 180}, 3, RotateMode::FastBeyond360).SetEase(Ease::InOutSine);
  Seconds(3.1);
  Vector3 e = reel->localEulerAngles();
  EXPECT_NEAR(e.y, 90.0f, 1e-3f);
  EXPECT_EQ(std::nearbyint(e.z), 180.0f);
  EXPECT_NEAR(e.z, 180.0f, 1e-3f);
}

TEST_F(TweenTest, LocalAxisAddTurnsAboutTheNodesOwnAxis) {
  Node* slab = Node::Create("Slab");
  slab->SetLocalEulerAngles({90, 0, 0});  // own y now points along world -z
  slab->DOLocalRotate({0, 90, 0}, 1, RotateMode::LocalAxisAdd).SetEase(Ease::Linear);
  Step(1.0);
  Quaternion expected = Quaternion::Euler(90, 0, 0) * Quaternion::Euler(0, 90, 0);
  EXPECT_NEAR(Quaternion::Angle(slab->localRotation(), expected), 0.0f, 1e-2f);
}

TEST_F(TweenTest, EndlessTurnsStayOnScheduleAfterAnHour) {
  // Tower spins: one revolution per 18 s loop, forever, 1/120 s frames.
  Node* restart = Node::Create("Restart");
  Node* incremental = Node::Create("Incremental");
  Node* axisAdd = Node::Create("AxisAdd");
  restart->DOLocalRotate({0, 360, 0}, 18, RotateMode::FastBeyond360).SetEase(Ease::Linear).SetLoops(-1);
  Tween inc = incremental->DOLocalRotate({0, -360, 0}, 18, RotateMode::FastBeyond360)
                  .SetEase(Ease::Linear)
                  .SetLoops(-1, LoopType::Incremental);
  axisAdd->DOLocalRotate({0, 360, 0}, 18, RotateMode::LocalAxisAdd).SetEase(Ease::Linear).SetLoops(-1);
  Frames(3600 * 120);
  // The clock the tweens must agree with is the engine's (the sum of the
  // frames' float deltas), not a nominal 3600 s.
  double t = engine.time.time;
  EXPECT_NEAR(t, 3600.0, 1e-2);
  EXPECT_NEAR(inc.Elapsed(), t, 1e-9);
  EXPECT_EQ(inc.CompletedLoops(), static_cast<int>(t / 18));
  float expected = static_cast<float>(std::fmod(360.0 * t / 18.0, 360.0));
  EXPECT_NEAR(Mathf::DeltaAngle(expected, Yaw(restart)), 0.0f, 1e-3f);
  EXPECT_NEAR(Mathf::DeltaAngle(-expected, Yaw(incremental)), 0.0f, 1e-3f);
  EXPECT_NEAR(Mathf::DeltaAngle(expected, Yaw(axisAdd)), 0.0f, 1e-3f);
}

TEST_F(TweenTest, ShortestTurnFollowsTheSlerpFromAnyStart) {
  // Local from a tilted start, and world under a turned parent.
  Node* a = Node::Create("A");
  a->SetLocalEulerAngles({15, 40, -5});
  Node* parent = Node::Create("P");
  parent->SetEulerAngles({0, 70, 30});
  Node* b = Node::Create("B", parent);
  b->SetLocalEulerAngles({-20, 10, 0});
  const Quaternion a0 = a->localRotation(), b0 = b->rotation();
  const Quaternion aEnd = Quaternion::Euler(0, 150, 20), bEnd = Quaternion::Euler(-30, 200, 40);
  a->DOLocalRotate({0, 150, 20}, 1).SetEase(Ease::Linear);
  b->DORotate({-30, 200, 40}, 1).SetEase(Ease::Linear);
  for (float at : {0.25f, 0.5f, 0.75f}) {
    SCOPED_TRACE(at);
    Step(0.25);
    ExpectRotation(a->localRotation(), Quaternion::Slerp(a0, aEnd, at));
    ExpectRotation(b->rotation(), Quaternion::Slerp(b0, bEnd, at));
  }
  Step(0.25);
  ExpectRotation(a->localRotation(), aEnd);
  ExpectRotation(b->rotation(), bEnd);
}

TEST_F(TweenTest, FullAngleTurnKeepsTheAxesItDoesNotTurn) {
  // A tilted ring spinning about y, and one tilted about x and z turning
  // about z: the constant axes stay put at every step.
  Node* ring = Node::Create("Ring");
  ring->SetLocalEulerAngles({12, 0, 0});
  ring->DOLocalRotate({12, 360, 0}, 4, RotateMode::FastBeyond360).SetEase(Ease::Linear).SetLoops(-1);
  Node* reel = Node::Create("Reel");
  reel->SetLocalEulerAngles({30, 0, 20});
  reel->DOLocalRotate({30, 0, 20 + 720}, 2, RotateMode::FastBeyond360).SetEase(Ease::Linear);
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    Step(0.3);
    ExpectRotation(ring->localRotation(), Quaternion::Euler(12, 360 * 0.3f * i / 4, 0));
    ExpectRotation(reel->localRotation(), Quaternion::Euler(30, 0, 20 + 720 * 0.3f * i / 2));
  }
}

TEST_F(TweenTest, WorldMovesThroughTurnedAndScaledParents) {
  // Nested parents, turned on every axis, one scaled unevenly.
  Node* outer = Node::Create("Outer");
  outer->SetPosition({1, 2, 3});
  outer->SetEulerAngles({10, 30, -20});
  outer->SetLocalScale({2, 2, 2});
  Node* inner = Node::Create("Inner", outer);
  inner->SetLocalPosition({0.5f, 0, -1});
  inner->SetLocalEulerAngles({0, -45, 15});
  inner->SetLocalScale({1, 0.5f, 3});
  Node* n = Node::Create("N", inner);
  const Vector3 from = n->position(), to{5, -1, 7};
  n->DOMove(to, 1).SetEase(Ease::Linear);
  Step(0.5);
  ExpectVec(n->position(), Vector3::Lerp(from, to, 0.5f));
  Step(0.5);
  ExpectVec(n->position(), to);
  ExpectVec(inner->InverseTransformPoint(to), n->localPosition());
}

// --- Jumps ----------------------------------------------------------------

TEST_F(TweenTest, JumpPeaksAtPowerAboveTheStraightPath) {
  Node* ball = Node::Create("Ball");
  ball->SetPosition({0, 0, 0});
  Tween j = ball->DOJump({4, 2, 0}, 3, 1, 0.7f).SetEase(Ease::Linear);
  float peakAboveLine = -1;
  for (int i = 0; i < 84; ++i) {
    Frames(1);
    Vector3 p = ball->position();
    float line = p.x / 4 * 2;  // the straight path rises with x
    peakAboveLine = std::max(peakAboveLine, p.y - line);
  }
  EXPECT_NEAR(peakAboveLine, 3.0f, 1e-3f);
  EXPECT_FALSE(j.IsActive());
  ExpectVec(ball->position(), {4, 2, 0});

  // Two hops touch the path in the middle.
  Node* hopper = Node::Create("Hopper");
  hopper->DOLocalJump({2, 0, 0}, 1, 2, 1).SetEase(Ease::Linear);
  Step(0.25);
  EXPECT_NEAR(hopper->localPosition().y, 1.0f, 1e-5f);
  Step(0.25);
  ExpectVec(hopper->localPosition(), {1, 0, 0});
}

TEST_F(TweenTest, SingleAxisTweensLeaveTheOtherAxesToOthers) {
  Node* n = Node::Create("N");
  n->DOLocalMoveX(2, 1).SetEase(Ease::Linear);
  n->DOLocalMoveY(4, 1).SetEase(Ease::Linear);
  n->DOScaleZ(3, 1).SetEase(Ease::Linear);
  Step(0.5);
  ExpectVec(n->localPosition(), {1, 2, 0});
  ExpectVec(n->localScale(), {1, 1, 2});
  Step(0.5);
  n->DOLocalMoveY(1, 1).SetRelative().SetEase(Ease::Linear);  // up by 1 from where it is then
  Step(1.0);
  ExpectVec(n->localPosition(), {2, 5, 0});
}

TEST_F(TweenTest, WorldMovesAreNotTeleports) {
  Node* parent = Node::Create("P");
  parent->SetPosition({10, 0, 0});
  Node* n = Node::Create("N", parent);
  uint32_t stamp = n->teleportStamp();
  n->DOMove({10, 0, 5}, 1).SetEase(Ease::Linear);
  Step(0.5);
  ExpectVec(n->position(), {10, 0, 2.5f});
  ExpectVec(n->localPosition(), {0, 0, 2.5f});
  EXPECT_EQ(n->teleportStamp(), stamp);
}

// --- Kill, complete, ids --------------------------------------------------

TEST_F(TweenTest, KillStopsSilentlyCompleteJumpsToTheEndAndFiresOnce) {
  Node* a = Node::Create("A");
  Node* b = Node::Create("B");
  int aDone = 0, bDone = 0;
  Tween ta = a->DOLocalMoveX(10, 1).SetEase(Ease::Linear).OnComplete([&] { ++aDone; });
  b->DOLocalMoveX(10, 1).SetEase(Ease::Linear).SetId("Stack_1").OnComplete([&] { ++bDone; });
  Step(0.5);
  ta.Kill();
  EXPECT_EQ(DOTween::Kill("Stack_1", true), 1);
  EXPECT_FLOAT_EQ(a->localPosition().x, 5);
  EXPECT_FLOAT_EQ(b->localPosition().x, 10);
  EXPECT_EQ(aDone, 0);
  EXPECT_EQ(bDone, 1);
  EXPECT_FALSE(ta.IsActive());
  ta.Complete();  // dead handle: ignored
  Step(2);
  EXPECT_EQ(aDone, 0);
  EXPECT_EQ(bDone, 1);
  EXPECT_FLOAT_EQ(a->localPosition().x, 5);

  // Completing a tween that has not started yet still lands on its end.
  int cDone = 0;
  Node* c = Node::Create("C");
  c->SetLocalScale({0, 0, 0});
  c->DOScale(1.0f, 0.5f).SetDelay(0.6f).OnComplete([&] { ++cDone; });
  EXPECT_EQ(c->DOKill(true), 1);
  ExpectVec(c->localScale(), {1, 1, 1});
  EXPECT_EQ(cDone, 1);
  EXPECT_EQ(DOTween::TotalActiveTweens(), 0);
}

TEST_F(TweenTest, IdKindsNeverMatchEachOther) {
  float v = 0;
  auto get = [&] { return v; };
  auto set = [&](float x) { v = x; };
  Tween asString = DOTween::To(get, set, 1.0f, 1).SetId("1");
  Tween asInt = DOTween::To(get, set, 1.0f, 1).SetId(1);
  Tween named = DOTween::To(get, set, 1.0f, 1).SetId(std::string("Fever"));
  EXPECT_TRUE(DOTween::IsTweening(1));
  EXPECT_TRUE(DOTween::IsTweening("1"));
  EXPECT_FALSE(DOTween::IsTweening(2));
  EXPECT_EQ(DOTween::Pause(1), 1);
  EXPECT_FALSE(asInt.IsPlaying());
  EXPECT_TRUE(asString.IsPlaying());
  EXPECT_EQ(DOTween::Play(1), 1);
  EXPECT_EQ(DOTween::Kill(1), 1);
  EXPECT_FALSE(asInt.IsActive());
  EXPECT_TRUE(asString.IsActive());
  EXPECT_FALSE(DOTween::IsTweening(1));
  EXPECT_EQ(DOTween::Kill(std::string("1")), 1);
  EXPECT_FALSE(asString.IsActive());
  EXPECT_EQ(named.id(), TweenId("Fever"));
  EXPECT_EQ(DOTween::Kill("Fever"), 1);
  EXPECT_EQ(DOTween::Kill("Fever"), 0);
}

TEST_F(TweenTest, KillByTargetIsExactAndAllIsAll) {
  Node* parent = Node::Create("P");
  Node* child = Node::Create("C", parent);
  parent->DOScale(2.0f, 1);
  parent->DOLocalMoveY(1, 1);
  child->DOScale(2.0f, 1);
  EXPECT_EQ(DOTween::TotalPlayingTweens(), 3);
  EXPECT_TRUE(DOTween::IsTweening(parent));
  EXPECT_EQ(DOTween::Kill(parent), 2);
  EXPECT_FALSE(DOTween::IsTweening(parent));
  EXPECT_TRUE(DOTween::IsTweening(child));
  EXPECT_EQ(DOTween::KillAll(), 1);
  EXPECT_EQ(DOTween::Kill(static_cast<Object*>(nullptr)), 0);
}

// --- Callbacks and lifetime ------------------------------------------------

TEST_F(TweenTest, OnCompleteMayStartKillAndCompleteTweens) {
  Node* n = Node::Create("N");
  Node* other = Node::Create("Other");
  std::vector<std::string> order;
  Tween second;
  // Chain: the first scale step starts the second from its callback; the
  // callback also kills a tween further down the list.
  n->DOScale(2.0f, 0.1f).SetEase(Ease::Linear).OnComplete([&] {
    order.push_back("first");
    DOTween::Kill(other);
    second = n->DOScale(1.0f, 0.1f).SetEase(Ease::Linear).OnComplete([&] { order.push_back("second"); });
  });
  other->DOLocalMoveX(100, 10).SetEase(Ease::Linear);
  Frames(12);
  EXPECT_EQ(order, std::vector<std::string>{"first"});
  ExpectVec(n->localScale(), {2, 2, 2});
  EXPECT_TRUE(second.IsActive());
  EXPECT_DOUBLE_EQ(second.Elapsed(), 0.0) << "a tween made during the step waits for the next one";
  float otherX = other->localPosition().x;
  EXPECT_NEAR(otherX, 100 * 11 * kFrame / 10, 1e-4f) << "killed before its turn in the same step";
  Frames(1);
  EXPECT_NEAR(n->localScale().x, 2 - kFrame / 0.1f, 1e-4f);
  Frames(12);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(other->localPosition().x, otherX);

  // A callback that restarts a zero-length tween forever: one per step, no hang.
  int restarts = 0;
  std::function<void()> again = [&] {
    ++restarts;
    n->DOLocalMoveX(0, 0).OnComplete(again);
  };
  n->DOLocalMoveX(0, 0).OnComplete(again);
  Frames(5);
  EXPECT_EQ(restarts, 5);
  n->DOKill();
}

TEST_F(TweenTest, TweensCreatedBeforeTheTweenStageAdvanceInThatFrame) {
  Node* n = Node::Create("N");
  Tween t = n->DOLocalMoveX(1, 1).SetEase(Ease::Linear);
  Frames(1);
  EXPECT_NEAR(t.Elapsed(), kFrame, 1e-9);
  EXPECT_NEAR(n->localPosition().x, kFrame, 1e-6f);
}

TEST_F(TweenTest, DestroyedNodeTakesItsSubtreesTweensWithoutCallbacks) {
  class Label : public Behaviour<Label> {
   public:
    const char* TypeName() const override { return "Label"; }
    Color color = Color::white();
  };
  Node* root = Node::Create("Root");
  Node* child = Node::Create("Child", root);
  Label* label = child->AddComponent<Label>();
  Node* survivor = Node::Create("Survivor");
  int callbacks = 0;
  root->DOLocalMoveY(5, 1).OnComplete([&] { ++callbacks; });
  child->DOScale(0.0f, 1).OnComplete([&] { ++callbacks; });
  Tween fade = DOFade(
      label, [label] { return label->color; }, [label](Color c) { label->color = c; }, 0, 1);
  Tween kept = survivor->DOScale(2.0f, 1);
  Frames(10);
  Destroy(root, 0.1f);  // delayed: tweens run until the node really goes
  Frames(6);
  EXPECT_TRUE(fade.IsActive());
  Frames(7);
  EXPECT_FALSE(fade.IsActive());
  EXPECT_EQ(DOTween::TotalActiveTweens(), 1);
  EXPECT_TRUE(kept.IsActive());
  Frames(200);
  EXPECT_EQ(callbacks, 0);
}

TEST_F(TweenTest, ColourFadeAndFillBindings) {
  Node* owner = Node::Create("Owner");
  Color c{1, 0, 0, 1};
  float fill = 1;
  DOColor(
      owner, [&] { return c; }, [&](Color x) { c = x; }, Color{0, 0, 1, 1}, 1)
      .SetEase(Ease::Linear);
  // The fade only drives alpha, so the colour tween's channels survive it.
  DOFade(
      owner, [&] { return c; }, [&](Color x) { c = x; }, 0, 1)
      .SetEase(Ease::Linear);
  DOFillAmount(
      owner, [&] { return fill; }, [&](float x) { fill = x; }, -3, 1)
      .SetEase(Ease::Linear);
  Step(0.5);
  EXPECT_NEAR(c.r, 0.5f, 1e-5f);
  EXPECT_NEAR(c.b, 0.5f, 1e-5f);
  EXPECT_NEAR(c.a, 0.5f, 1e-5f);
  EXPECT_NEAR(fill, 0.5f, 1e-5f);  // end clamped to 0
  EXPECT_EQ(DOTween::Kill(owner), 3);
}

TEST_F(TweenTest, EndlessZeroLengthLoopsAreStopped) {
  Node* n = Node::Create("N");
  Tween t = n->DOLocalMoveX(5, 0).SetLoops(-1).SetId("Broken");
  // Speed-based with nothing to travel is the same case.
  Tween still = n->DOScale(1.0f, 3).SetSpeedBased().SetLoops(-1, LoopType::Yoyo);
  Frames(1);
  EXPECT_FALSE(t.IsActive());
  EXPECT_FALSE(still.IsActive());
  EXPECT_FLOAT_EQ(n->localPosition().x, 5);
  std::vector<std::string> lines = Log::Drain();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Broken"), std::string::npos);
  EXPECT_NE(lines[0].find("zero duration"), std::string::npos);
}

TEST_F(TweenTest, ResetAndNewEngineLeaveOldHandlesDead) {
  Node* n = Node::Create("N");
  Tween t = n->DOScale(2.0f, 1);
  engine.ClearScene();
  EXPECT_FALSE(t.IsActive());
  Node* m = Node::Create("M");
  Tween u = m->DOScale(2.0f, 1);
  EXPECT_TRUE(u.IsActive());
  EXPECT_FALSE(t.IsActive()) << "a reused slot does not revive an older handle";
  EXPECT_FALSE(t == u);
}
