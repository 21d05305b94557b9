// Ring rotation: what StartRotatation draws and how each motion turns the
// ring node over time, with pause, resume, slow-down and back.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/store/prefs.h"
#include "engine/tween/tween.h"
#include "services/prefs_keys.h"
#include "tower/ring_element.h"
#include "tower/rotate_ring_editor.h"

using sf::Node;

namespace {

// At this frame time 120 steps make one second, so the frame counts passed to Step below read as
// 120ths of a second.
constexpr float kFrame = 1.0f / 120.0f;

// Folds the difference a - b into (-180, 180], so yaws can be compared across the 0/360 seam: 350
// against 10 gives 340, then -20. std::fmod keeps the sign of its first argument, which is why
// both corrections are needed. An exact -180 becomes +180.
float YawDelta(float a, float b) {
  float d = std::fmod(a - b, 360.0f);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

// Each seed gets a fresh generator, so the result is the same on every run. The exact sets and
// sizes expected below rely on 400 seeds being enough to hit each entry of a tier's table at least
// once.
std::set<int> TypesDrawn(int tier, int level) {
  std::set<int> types;
  for (uint32_t seed = 0; seed < 400; ++seed) {
    sf::RandomGenerator g(seed);
    types.insert(DrawRingMotion(tier, 400, level, g).type);
  }
  return types;
}

TEST(RingMotionDraw, TiersOnlyGiveTheirOwnTypes) {
  const std::set<int> tier4 = TypesDrawn(4, 5);
  EXPECT_EQ(tier4.count(11), 0u) << "expert never turns plainly";
  EXPECT_EQ(tier4.size(), 14u);
  for (int tier : {1, 2}) {
    SCOPED_TRACE(tier);
    for (int t : TypesDrawn(tier, 5)) {
      EXPECT_NE(t, 32);
      EXPECT_LT(t, 41);
    }
  }
  EXPECT_EQ(TypesDrawn(1, 5), (std::set<int>{11, 21, 22, 31, 33, 34}));
  EXPECT_EQ(TypesDrawn(2, 5), (std::set<int>{11, 21, 22, 31, 33, 34, 35}));
  EXPECT_EQ(TypesDrawn(3, 5).size(), 12u);
  // Tiers 0 and 9 are included to show that the level rule overrides the tier: even a tier whose
  // own table holds one entry, or that has no table, plays the three level 2 types.
  for (int tier : {0, 1, 2, 3, 4, 9}) {
    SCOPED_TRACE(tier);
    EXPECT_EQ(TypesDrawn(tier, 2),
              (tier == 0 || tier == 9 ? std::set<int>{11, 21, 22} : std::set<int>{11, 21, 22}))
        << "level 2 only plays 11, 21 and 22";
    EXPECT_EQ(TypesDrawn(tier, 1), std::set<int>{11});
  }
  // A tier outside the known range has no table to draw from and falls back to the first motion,
  // type 11, on either side of the range.
  EXPECT_EQ(TypesDrawn(9, 3), std::set<int>{11});
  EXPECT_EQ(TypesDrawn(-1, 3), std::set<int>{11});
}

TEST(RingMotionDraw, DrawsComeInTheirOrderAndDurationsScale) {
  struct Case {
    const char* name;
    int tier, level;
    int tableSize;  // 0: no index draw
    bool levelTwoDraw;
  };
  for (const Case& c :
       {Case{"tier 0 draws its single entry", 0, 3, 1, false}, Case{"tier 3 on level 2", 3, 2, 12, true},
        Case{"tier 4 on level 7", 4, 7, 14, false}, Case{"tier 9: no index draw", 9, 3, 0, false},
        Case{"level 1 draws all the same", 4, 1, 14, false}}) {
    SCOPED_TRACE(c.name);
    for (uint32_t seed = 1; seed < 40; ++seed) {
      // Two generators with the same seed: g feeds the code under test, while expect replays by
      // hand the draws it should make. Any extra, missing or reordered draw makes the two drift
      // apart.
      sf::RandomGenerator g(seed), expect(seed);
      RingMotionChoice m = DrawRingMotion(c.tier, 400, c.level, g);
      int index = c.tableSize ? RingTierTable(c.tier)[static_cast<size_t>(expect.Range(0, c.tableSize))] : 0;
      // The level 2 draw replaces the table pick but does not save it: the table draw above has
      // already been consumed, so tier 3 on level 2 takes three draws in all, counting the
      // direction.
      if (c.levelTwoDraw) index = expect.Range(0, 3);
      const int dir = expect.Range(0, 2) == 0 ? 1 : -1;
      EXPECT_EQ(m.rotateDir, dir);
      EXPECT_EQ(g.NextU32(), expect.NextU32()) << "no further draws";
      // Level 1 overrides the type only after the draws are made, so the generator ends in the
      // same state as it would on a later level. The 4 seconds are the base 400 in hundredths with
      // a factor of 1.
      if (c.level < 2) {
        EXPECT_EQ(m.type, 11);
        EXPECT_FLOAT_EQ(m.duration, 4.0f);
      } else {
        EXPECT_EQ(m.type, kRingMotions[static_cast<size_t>(index)].type);
      }
    }
  }
  // Durations: base × factor, hundredths to seconds.
  for (const RingMotion& m : kRingMotions) {
    // The pointer difference gives the position in the table, so the loop must bind by reference;
    // a copy would have an unrelated address.
    const int index = static_cast<int>(&m - kRingMotions.data());
    // Find a seed that draws this index from the hard or expert table.
    for (uint32_t seed = 0;; ++seed) {
      sf::RandomGenerator g(seed);
      // Tier 4 never yields the first motion, so that one is searched for in tier 3. The search
      // has no upper bound: an entry of kRingMotions that its tier cannot draw would keep this
      // loop running forever.
      RingMotionChoice c = DrawRingMotion(index == 0 ? 3 : 4, 400, 3, g);
      if (c.type != m.type) continue;
      EXPECT_FLOAT_EQ(c.duration, 400 * m.factor * 0.01f) << m.type;
      break;
    }
  }
  sf::RandomGenerator g(1);
  RingMotionChoice c;
  // The generator is not reseeded here, so each pass draws further along the same sequence until
  // type 31 turns up. Its 3.24 s mean a factor of 0.81 on the base of 4 s.
  do c = DrawRingMotion(1, 400, 3, g);
  while (c.type != 31);
  EXPECT_NEAR(c.duration, 3.24f, 1e-6f) << "a 270° step of 400 takes 3.24 s";
}

// Each test gets its own engine and ring, with a new memory store set before and after, so a level
// saved by one test does not reach the next.
class RingTurn : public ::testing::Test {
 protected:
  void SetUp() override {
    sf::PlayerPrefs::SetStore(sf::MakeMemoryStore());
    ring = Node::Create("Ring");
    rot = ring->AddComponent<RingElement>();
  }
  void TearDown() override { sf::PlayerPrefs::SetStore(sf::MakeMemoryStore()); }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) e.Frame(kFrame);
  }
  float Yaw() const { return ring->localEulerAngles().y; }
  // Runs the step `first` with a chosen duration and direction.
  void Run(void (RotateRing_Editor::*first)(), float seconds, int dir = 1) {
    // Bypasses the draw and sets just these two fields, before the step is started. A test that
    // needs myRotationType or originalAssingedDuration must set them itself.
    rot->duration = seconds;
    rot->rotateDir = dir;
    (rot->*first)();
  }

  sf::Engine e;
  Node* ring = nullptr;
  RingElement* rot = nullptr;
};

TEST_F(RingTurn, LevelOneTurnsOnceEveryBaseDurationAtConstantSpeed) {
  SavedKeys::CurrentLevel.Set(1);
  sf::Random::InitState(5);
  // A start angle other than zero makes the reset visible.
  ring->SetLocalEulerAngles({0, 77, 0});
  rot->StartRotatation(4, 400);
  EXPECT_EQ(rot->myRotationType, 11);
  EXPECT_FLOAT_EQ(rot->duration, 4.0f);
  EXPECT_FLOAT_EQ(rot->originalAssingedDuration, 4.0f);
  EXPECT_NEAR(YawDelta(Yaw(), 0), 0, 1e-4f) << "starts from zero";
  const float dir = static_cast<float>(rot->rotateDir);
  // One turn in 4 s is 90° per second. Nine seconds cross two loop ends, at 4 s and 8 s, where a
  // jump or a lost frame would show.
  for (int second = 1; second <= 9; ++second) {
    Step(120);
    EXPECT_NEAR(YawDelta(Yaw(), dir * 90.0f * second), 0, 1e-2f) << "after " << second << " s";
  }
}

// In-out-sine progress at u of a step.
float Sine(float u) { return 0.5f * (1 - std::cos(sf::kPi * u)); }

TEST_F(RingTurn, LoopsTurnTheirAnglesForever) {
  struct Sample {
    int frames;  // since the start, 120 per step
    float yaw;   // for rotateDir +1
  };
  struct Case {
    const char* name;
    void (RotateRing_Editor::*step)();
    std::vector<Sample> samples;
  };
  // About 0.146, the eased progress a quarter into a step. Frame 150 is a quarter into the second
  // loop: a yoyo is then on its way back at 1 - q, while an incremental loop adds q of its angle
  // to the full first turn.
  const float q = Sine(0.25f);
  const std::vector<Case> cases = {
      {"11 restart, linear", &RotateRing_Editor::RotateType11, {{30, 90}, {120, 0}, {150, 90}, {390, 90}}},
      {"21 yoyo", &RotateRing_Editor::RotateType21, {{30, 360 * q}, {150, 360 * (1 - q)}, {270, 360 * q}}},
      {"22 yoyo", &RotateRing_Editor::RotateType22, {{30, 720 * q}, {150, 720 * (1 - q)}}},
      {"31 incremental", &RotateRing_Editor::RotateType31, {{120, 270}, {150, 270 + 270 * q}, {240, 180}}},
      {"32 incremental", &RotateRing_Editor::RotateType32, {{120, 90}, {240, 180}, {480, 0}}},
      {"33 incremental", &RotateRing_Editor::RotateType33, {{120, 180}, {150, 180 + 180 * q}, {240, 0}}},
      {"34 incremental", &RotateRing_Editor::RotateType34, {{150, 360 * q}}},
      {"35 incremental", &RotateRing_Editor::RotateType35, {{150, 720 * q}}},
  };
  for (int dir : {1, -1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (dir > 0 ? " +" : " -"));
      // These loops never end by themselves, so the previous case's tween must be killed before
      // the angles are reset, or it would go on turning the ring.
      sf::DOTween::Kill(ring);
      ring->SetLocalEulerAngles({0, 0, 0});
      Run(c.step, 1.0f, dir);
      int done = 0;
      for (const Sample& s : c.samples) {
        Step(s.frames - done);
        done = s.frames;
        EXPECT_NEAR(YawDelta(Yaw(), static_cast<float>(dir) * s.yaw), 0, 2e-2f) << "after " << s.frames;
      }
    }
  }
}

TEST_F(RingTurn, ChainsAlternateTheirStepsFromTheAnglesReached) {
  struct Case {
    const char* name;
    void (RotateRing_Editor::*step)();
    std::vector<float> stepSeconds;  // with a main duration of 1 s
    std::vector<float> yawAfter;     // after each step, from 0
  };
  // The shorter steps last 1/1.8 s, or 66.67 frames, and so end in frame 67. The small amount
  // taken off before rounding up keeps a whole 120 from becoming 121 through float error.
  const float q = 1 / 1.8f;
  const std::vector<Case> cases = {
      {"41", &RotateRing_Editor::RotateType41, {1, q, 1, q}, {180, 90, 270, 180}},
      {"42 out and back, then on", &RotateRing_Editor::RotateType42, {2 * q, 1, 2 * q, 1}, {0, 180, 180, 0}},
      {"43", &RotateRing_Editor::RotateType43, {1, q, 1}, {0, 180, 180}},
      {"44", &RotateRing_Editor::RotateType44, {1, q}, {0, 180}},
      {"45", &RotateRing_Editor::RotateType45, {1, q}, {180, 90}},
      {"47", &RotateRing_Editor::RotateType47, {q, 1, q}, {270, 0, 270}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sf::DOTween::Kill(ring);
    ring->SetLocalEulerAngles({0, 0, 0});
    Run(c.step, 1.0f);
    // Waits are rounded up step by step, not over the total, because each new step starts its own
    // clock at zero in the frame after the last one ended.
    for (size_t k = 0; k < c.stepSeconds.size(); ++k) {
      // Sampled in the frame a step ends. The next one, made by the
      // completion callback, first advances in the following frame.
      Step(static_cast<int>(std::ceil(c.stepSeconds[k] * 120 - 1e-3)));
      EXPECT_NEAR(YawDelta(Yaw(), c.yawAfter[k]), 0, 1e-2f) << "after step " << k + 1;
    }
  }
  // 46 goes a full turn out and back: halfway through each step it stands opposite.
  sf::DOTween::Kill(ring);
  ring->SetLocalEulerAngles({0, 0, 0});
  // Yaw is compared modulo 360, so a full turn looks like no turn at a step's end; only samples
  // taken inside a step can tell. The second one lies 30 frames into the way back.
  Run(&RotateRing_Editor::RotateType46, 1.0f);
  Step(60);
  EXPECT_NEAR(YawDelta(Yaw(), 180), 0, 1e-2f);
  Step(60 + 30);
  EXPECT_NEAR(YawDelta(Yaw(), -360 * Sine(0.25f)), 0, 1e-2f);
}

// A ring saved with no duration (the cell editor's saves) stands still, for
// every tier's motions, chains included, and says nothing in the log.
TEST_F(RingTurn, ARingOfNoDurationStandsStill) {
  sf::Log::Clear();
  for (const RingMotion& m : kRingMotions) {
    SCOPED_TRACE(m.type);
    sf::DOTween::Kill(ring);
    rot->StartMotion({m.type, 0.0f, 1});
    Step(30);
    EXPECT_NEAR(YawDelta(Yaw(), 0), 0, 1e-4f);
    EXPECT_FALSE(sf::DOTween::IsTweening(rot->rotationTweenId()));
  }
  for (const std::string& line : sf::Log::Drain()) EXPECT_EQ(line.find("Tween"), std::string::npos) << line;
}

TEST_F(RingTurn, PauseHoldsTheAngleAndResumeGoesOnWithoutAJump) {
  Run(&RotateRing_Editor::RotateType11, 4.0f);
  Step(100);
  rot->PauseRotation();
  const float held = Yaw();
  // Two seconds that would have turned an unpaused ring by 180°.
  Step(240);
  EXPECT_NEAR(YawDelta(Yaw(), held), 0, 1e-4f);
  rot->UnpauseRotation();
  Step(1);
  EXPECT_NEAR(YawDelta(Yaw(), held), 360.0f / 4 / 120, 1e-3f) << "one frame's worth";
  Step(119);
  EXPECT_NEAR(YawDelta(Yaw(), held), 90, 1e-2f);
}

TEST_F(RingTurn, SlowAndRegularKeepTurningFromTheCurrentAngle) {
  SavedKeys::CurrentLevel.Set(1);
  rot->StartRotatation(0, 400);
  const float dir = static_cast<float>(rot->rotateDir);
  // 0.75° a frame at normal speed. Each SlowRotation multiplies the duration by 2.5, giving 0.3° a
  // frame, or 36° a second, after one call.
  const float perFrame = dir * 360.0f / 4 / 120;
  rot->GoUp(0);  // a rise running at the same time is left alone
  Step(30);
  float before = Yaw();
  rot->SlowRotation();
  EXPECT_FLOAT_EQ(rot->duration, 10.0f);
  Step(1);
  EXPECT_NEAR(YawDelta(Yaw(), before), perFrame / 2.5f, 1e-3f) << "no jump, slower";
  Step(29);
  EXPECT_NEAR(ring->localPosition().y, 0.51f, 1e-4f) << "the rise went on";
  before = Yaw();
  Step(120);
  EXPECT_NEAR(YawDelta(Yaw(), before), dir * 36.0f, 1e-2f);

  rot->SlowRotation();
  EXPECT_FLOAT_EQ(rot->duration, 25.0f) << "6.25 times after two calls";
  rot->RegularRotation();
  EXPECT_FLOAT_EQ(rot->duration, 4.0f);
  before = Yaw();
  Step(120);
  EXPECT_NEAR(YawDelta(Yaw(), before), dir * 90.0f, 1e-2f) << "one rotation tween, at normal speed";
}

TEST_F(RingTurn, SlowingAPausedRingKeepsItStillUntilResumed) {
  Run(&RotateRing_Editor::RotateType11, 4.0f);
  // Run leaves these two unset, so they are filled in here as StartRotatation would for a level 1
  // ring, before SlowRotation is called.
  rot->myRotationType = 11;
  rot->originalAssingedDuration = 4.0f;
  Step(60);
  rot->PauseRotation();
  const float held = Yaw();
  rot->SlowRotation();
  Step(60);
  EXPECT_NEAR(YawDelta(Yaw(), held), 0, 1e-4f);
  rot->UnpauseRotation();
  Step(120);
  EXPECT_NEAR(YawDelta(Yaw(), held), 36.0f, 1e-2f);
}

TEST_F(RingTurn, StopRotationEndsEveryTweenOfTheRing) {
  SavedKeys::CurrentLevel.Set(3);
  // The draw is not seeded, so the check has to hold for whichever tier 4 motion comes up, single
  // loop or chain.
  rot->StartRotatation(4, 300);
  rot->StopRotation();  // before the first step's timer
  Step(120);
  EXPECT_NEAR(YawDelta(Yaw(), 0), 0, 1e-4f);
  EXPECT_FALSE(sf::DOTween::IsTweening(ring));
}

}  // namespace
