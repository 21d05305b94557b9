// The route of bases and the reward objects placed on it, through the real
// scene: the zig-zag layout, which bases show, which reward each carries.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/core/math.h"
#include "rewards/base.h"
#include "rewards/reward_content.h"
#include "tests/rewards/rewards_fixture.h"

namespace {

using sf::Vector3;

class Route : public RewardsTest {};

// Base i stands 4.8 from base i − 1's tower centre, at an angle of a whole
// number of degrees, 10–39 to the negative side of world +z on odd bases and
// to the positive side on even ones, and faces away from that tower centre.
TEST_F(Route, ZigZagsFromTowerToTower) {
  StartLevel(1);
  levels()->subLevelCount = 4;
  std::set<int> seen;
  for (int round = 0; round < 25; ++round) {
    bases()->SetAllBase();
    for (int i = 1; i < 4; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", base " + std::to_string(i));
      sf::Node* prev = bases()->BaseArray[static_cast<size_t>(i - 1)]->StackPos.get();
      sf::Node* base = bases()->BaseArray[static_cast<size_t>(i)]->node();
      const Vector3 d = base->position() - prev->position();
      EXPECT_FLOAT_EQ(base->position().y, -2.5f);
      EXPECT_NEAR(std::hypot(d.x, d.z), 4.8f, 1e-4f);
      const float angle = std::atan2(d.x, d.z) * sf::kRad2Deg;
      const int whole = static_cast<int>(std::lround(angle));
      EXPECT_NEAR(angle, static_cast<float>(whole), 1e-3f);
      if (i % 2 == 1) {
        EXPECT_GE(whole, -39);
        EXPECT_LE(whole, -10);
      } else {
        EXPECT_GE(whole, 10);
        EXPECT_LE(whole, 39);
      }
      seen.insert(std::abs(whole));
      // Facing away from the previous tower, level.
      const Vector3 f = base->forward();
      EXPECT_NEAR(f.y, 0.0f, 1e-5f);
      EXPECT_NEAR(std::atan2(f.x, f.z) * sf::kRad2Deg, angle, 1e-3f);
    }
  }
  // 75 draws of 30 values: both ends of the range come up.
  EXPECT_TRUE(seen.count(10) && seen.count(39)) << "draws never reached an end of 10–39";
  EXPECT_FALSE(seen.count(9) || seen.count(40));
}

TEST_F(Route, ShowsOneBasePerSubLevelAndTheBossLabelOnlyWhereTheBossIs) {
  StartLevel(1);
  for (int n : {2, 3, 4, -3}) {
    // Negative: the same count on a world's last level, where the boss waits.
    flow()->isThemesLastLevel = n < 0;
    n = std::abs(n);
    SCOPED_TRACE("sub-levels " + std::to_string(n) + (flow()->isThemesLastLevel ? " (boss level)" : ""));
    levels()->subLevelCount = n;
    bases()->SetAllBase();
    ASSERT_GE(static_cast<int>(bases()->BaseArray.size()), kBaseCount);
    for (int i = 0; i < kBaseCount; ++i) {
      Base* b = bases()->BaseArray[static_cast<size_t>(i)].get();
      EXPECT_EQ(b->node()->activeSelf(), i < n) << "base " << i;
      if (i < n) {
        EXPECT_EQ(b->BossLevelText->node()->activeSelf(), i == n - 1 && flow()->isThemesLastLevel)
            << "base " << i;
        EXPECT_EQ(b->HitText->text, "0");
      }
    }
    EXPECT_EQ(static_cast<int>(bases()->GemList.size()), n);
  }
  // Base 0 stays where the scene put it.
  EXPECT_EQ(bases()->BaseArray[0]->node()->position(), (Vector3{0, -2.5f, 0}));
}

TEST_F(Route, AnchorsSitWhereTheCannonAndTowerExpectThem) {
  StartLevel(1);
  Base* b = bases()->BaseArray[1].get();
  sf::Node* n = b->node();
  auto local = [&](const sf::Ref<sf::Node>& anchor) { return n->InverseTransformPoint(anchor->position()); };
  auto near = [](Vector3 a, Vector3 e) { return Vector3::Distance(a, e) < 1e-4f; };
  EXPECT_TRUE(near(local(b->TankPos), {0, 0.85f, 0}));
  EXPECT_TRUE(near(local(b->MiddlePos), {0, 0.85f, -2}));
  EXPECT_TRUE(near(local(b->StackPos), {0, 0.5f, 8}));
  // The "Base" box: inside the innermost ring, between the tower and the
  // cannon, at the balls' flight height.
  const Vector3 wall = local(b->StaticCollider);
  EXPECT_EQ(b->StaticCollider->tag, "Base");
  EXPECT_LT(Vector3::Distance({wall.x, 0, wall.z}, {0, 0, 8}), 3.9f);
  EXPECT_GT(wall.z, 0.0f);
  EXPECT_LT(wall.z, 8.0f);
  EXPECT_NEAR(b->StaticCollider->position().y, -1.75f, 1e-4f);
  EXPECT_GE(b->ConfettiParticlePos.size(), 3u);
}

// Only the current base's "Base" box is shown.
TEST_F(Route, ShowsTheStaticColliderOfTheCurrentBaseOnly) {
  StartLevel(1);
  for (int current : {0, 1}) {
    levels()->currentPatternNo = current;
    bases()->SetStaticCollider();
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(bases()->BaseArray[static_cast<size_t>(i)]->StaticCollider->activeSelf(), i == current);
  }
}

struct RewardCase {
  int level;
  bool bossFlagsOn;
  GemType last;
  int lastHits;
};

class RewardKinds : public RewardsTest, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(RewardKinds, LastBaseCarriesTheChestOrTheBoss) {
  const RewardCase c = GetParam();
  StartLevel(c.level);
  if (!c.bossFlagsOn) {
    flow()->isV118_BossLevel = false;
    flow()->isV118_BossLevelWithObstacle = false;
    bases()->SetAllBase();
  }
  const int n = levels()->subLevelCount;
  ASSERT_EQ(static_cast<int>(bases()->GemList.size()), n);
  for (int i = 0; i < n; ++i) {
    Gem* g = Reward(i);
    ASSERT_TRUE(g);
    // Each stands on its base's tower centre.
    if (i > levels()->currentPatternNo) {
      EXPECT_LT(Vector3::Distance(g->node()->position(),
                                  bases()->BaseArray[static_cast<size_t>(i)]->StackPos->position()),
                1e-4f);
    }
    if (i < n - 1) {
      EXPECT_EQ(g->gemType, GemType::Gem);
      EXPECT_EQ(g->hitCount, 1);
      EXPECT_EQ(g->node()->tag, "Gem");
    } else {
      EXPECT_EQ(g->gemType, c.last);
      EXPECT_EQ(g->hitCount, c.lastHits);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, RewardKinds,
                         ::testing::Values(RewardCase{14, true, GemType::Boss, 8},
                                           RewardCase{13, true, GemType::Chest, 20},
                                           RewardCase{7, true, GemType::Boss, 8},
                                           RewardCase{14, false, GemType::Chest, 8}));

// A new level's SetAllBase replaces every reward object of the previous one.
TEST_F(Route, NewLevelReplacesTheRewardObjects) {
  StartLevel(1);
  std::vector<sf::Ref<Gem>> old = bases()->GemList;
  bases()->SetAllBase();
  game.Step(1);
  for (const auto& g : old) EXPECT_FALSE(g);
  EXPECT_EQ(bases()->GemList.size(), old.size());
}

}  // namespace
