// The lane model against the game's own pieces: a ring's replayed motion is
// the real ring's rotation bit for bit, frame for frame (chain hand-overs and
// pauses included); triggers laid out from cells are the ones RingsManager
// builds; and the figures of plain cases come out as worked by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/store/prefs.h"
#include "engine/tween/tween.h"
#include "tower/lane_model.h"
#include "tower/ring_element.h"
#include "tower/rotate_ring_editor.h"

using sf::Node;

namespace {

bool SameBits(sf::Quaternion a, sf::Quaternion b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<int32_t> Cells(const std::string& text) {
  std::vector<int32_t> c;
  for (char ch : text) c.push_back(ch == '1' ? 1 : 0);
  return c;
}

}  // namespace

TEST(RingMotionTrack, ReplaysEveryMotionBitForBitWithPausesAndHandOvers) {
  // Step seconds that are no whole number of frames, so hand-overs fall
  // between frames; long enough runs for several cycles of every motion.
  for (const RingMotion& m : kRingMotions) {
    for (int dir : {1, -1}) {
      SCOPED_TRACE(std::to_string(m.type) + (dir > 0 ? " +" : " -"));
      sf::PlayerPrefs::SetStore(sf::MakeMemoryStore());
      sf::Engine e;
      Node* ring = Node::Create("Ring");
      auto* rot = ring->AddComponent<RingElement>();
      const RingMotionChoice choice{m.type, 137 * m.factor * 0.01f, dir};
      rot->StartMotion(choice);
      RingMotionTrack track(choice);
      int64_t expected = 0;
      int mismatches = 0;
      for (int f = 0; f < 900; ++f) {
        const bool paused = f >= 300 && f < 340;
        if (f == 300) rot->PauseRotation();
        if (f == 340) rot->UnpauseRotation();
        e.Frame(1.0f / 120.0f);
        if (!paused) ++expected;
        int64_t steps = 0;
        double seconds = 0;
        ASSERT_TRUE(rot->MotionClock(&steps, &seconds));
        const int64_t frame = track.FrameOfClock(steps, seconds);
        ASSERT_EQ(frame, expected) << "after frame " << f;
        if (!SameBits(ring->localRotation(), track.Rotation(frame))) ++mismatches;
      }
      EXPECT_EQ(mismatches, 0);
    }
  }
  sf::PlayerPrefs::SetStore(sf::MakeMemoryStore());
}

TEST(RingMotionTrack, PeriodsCountTheCyclesUntilTheRingComesRound) {
  const float dt = 1.0f / 120.0f;
  struct Case {
    int type;
    float seconds;
    double frames;
  };
  const Case cases[] = {
      {11, 4.0f, 4.0f / dt},       // one turn
      {21, 1.5f, 2 * 1.5f / dt},   // there and back
      {31, 2.0f, 4 * 2.0f / dt},   // 270° a loop: four loops
      {33, 2.0f, 2 * 2.0f / dt},   // 180°: two
      {35, 2.0f, 2.0f / dt},       // 720°: one
      {46, 1.0f, 240},             // out and back, a whole number of frames each
      {41, 1.0f, 4 * (120 + 67)},  // +90° a cycle: four cycles; 1/1.8 s is 66.7 frames, played as 67
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    RingMotionTrack t({c.type, c.seconds, 1});
    EXPECT_NEAR(t.PeriodFrames(), c.frames, 1e-3);
  }
  EXPECT_EQ(RingMotionTrack({11, 0.0f, 1}).PeriodFrames(), 0) << "a ring of no duration stands still";
  EXPECT_FALSE(RingMotionTrack({11, 0.0f, 1}).moves());
}

TEST(LaneModel, FiguresOfPlainCasesAreTheWorkedOnes) {
  const LaneShot shot = StandardLaneShot();
  // No obstacle: every instant open.
  {
    LaneModel m({LaneRingFromCells(0, Cells(std::string(36, '0')), {11, 4.0f, 1})}, shot);
    const LaneFigures f = m.Figures();
    EXPECT_EQ(f.window, 480);
    EXPECT_TRUE(f.windowIsPeriod);
    EXPECT_EQ(f.open, 480);
    EXPECT_DOUBLE_EQ(f.longestClosedSeconds, 0);
    EXPECT_NEAR(f.shortestOpenSeconds, 4.0, 1e-9);
  }
  // A closed ring: never open, unclearable.
  {
    LaneModel m({LaneRingFromCells(0, Cells(std::string(36, '1')), {11, 4.0f, 1})}, shot);
    const LaneFigures f = m.Figures();
    EXPECT_FALSE(f.clearable());
    EXPECT_NE(DescribeLane(f).find("unclearable"), std::string::npos);
  }
  // Half the ring open, turning at constant speed: about half the instants
  // open, less the ball's width and the turn during its crossing.
  {
    LaneModel m({LaneRingFromCells(0, Cells(std::string(18, '1') + std::string(18, '0')), {11, 4.0f, -1})},
                shot);
    const LaneFigures f = m.Figures();
    EXPECT_GT(f.openFraction, 0.40);
    EXPECT_LT(f.openFraction, 0.50);
    EXPECT_NEAR(f.longestClosedSeconds + f.shortestOpenSeconds, 4.0, 1.0 / 120 + 1e-9)
        << "one open and one closed stretch per turn";
  }
  // Two rings of unrelated periods: the window stops at 120 s.
  {
    const std::vector<int32_t> gap = Cells("000000111111111111111111111111111111");
    LaneModel m({LaneRingFromCells(0, gap, {11, 4.01f, 1}), LaneRingFromCells(1, gap, {11, 3.77f, -1})},
                shot);
    bool period = true;
    EXPECT_EQ(m.Window(&period), kLaneMaxWindow);
    EXPECT_FALSE(period);
  }
  // Motionless rings whose gaps do not line up: no instant is open.
  {
    LaneModel m({LaneRingFromCells(0, Cells("000000111111111111111111111111111111"), {11, 0.0f, 1}),
                 LaneRingFromCells(1, Cells("111111111111111111000000111111111111"), {11, 0.0f, 1})},
                shot);
    const LaneFigures f = m.Figures();
    EXPECT_EQ(f.window, 1);
    EXPECT_FALSE(f.clearable());
  }
}

TEST(LaneModel, SpreadCoversEveryDrawWhenTheyAreFew) {
  const LaneShot shot = StandardLaneShot();
  const std::vector<int32_t> gaps = Cells("000000111111000000111111000000111111");
  // Level 1: one motion, two directions.
  auto ring = [&](int i, int tier, int duration) {
    return LaneRingSpec{LaneRingFromCells(i, gaps, {}), tier, duration};
  };
  LaneSpread s = SpreadOverDraws({ring(0, 3, 600)}, 1, shot);
  EXPECT_EQ(s.jointDraws, 2);
  EXPECT_EQ(s.tried, 2);
  EXPECT_NEAR(s.worstOpen, s.bestOpen, 1e-12) << "mirror directions, mirror-symmetric ring";
  // Tier 4 on level 3: 14 motions × 2 directions for each of two rings.
  s = SpreadOverDraws({ring(0, 4, 600), ring(1, 4, 700)}, 3, shot, 8);
  EXPECT_EQ(s.jointDraws, 28.0 * 28.0);
  EXPECT_EQ(s.tried, 8);
  EXPECT_LE(s.worstOpen, s.meanOpen);
  EXPECT_LE(s.meanOpen, s.bestOpen);
}
