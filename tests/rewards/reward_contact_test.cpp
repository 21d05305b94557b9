// Real balls against the reward templates: the tags and collider placement
// the ball resolution relies on ("Gem" and "TreasureBox" on the Gem's own
// object, "BossPillar" three levels below the boss's Gem).
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/node.h"
#include "engine/tween/tween.h"
#include "presentation/hud_manager.h"
#include "rewards/base_manager.h"
#include "rewards/gem.h"
#include "tests/shooting/shooting_fixture.h"

namespace {

using sf::Vector3;

class RewardContact : public ShootingTest {
 protected:
  // Puts a reward object so that its collider meets the flight path `ahead`
  // units in front of the ball holder (its pivot `below` the flight height).
  void PlaceOnPath(sf::Node* reward, float ahead, float below) {
    reward->DOKill();
    reward->SetParent(nullptr, true);
    reward->SetRotation(sf::Quaternion::identity());
    Vector3 p = balls()->node()->TransformPoint({0, 0, ahead});
    p.y -= below;
    reward->SetPosition(p);
  }
  Gem* Reward(int i) { return BaseManager::instance->GemList.at(static_cast<size_t>(i)).get(); }
};

TEST_F(RewardContact, BallOnTheGemPaysItOut) {
  Ready();
  Supply(0, 1);
  SavedKeys::Gem.Set(3);
  Gem* gem = Reward(0);
  PlaceOnPath(gem->node(), 5, 0.1f);
  Ball(0)->Fire(0);
  game.Wait(0.5);
  EXPECT_EQ(SavedKeys::Gem.Get(), 4);
  EXPECT_FALSE(flow()->canAcceptCall);
}

TEST_F(RewardContact, BallOnTheChestCountsItDown) {
  Ready();
  Supply(0, 20);
  Gem* chest = Reward(LevelManager::instance->subLevelCount - 1);
  PlaceOnPath(chest->node(), 5, 0.2f);
  Ball(0)->Fire(0);
  game.Wait(0.5);
  EXPECT_EQ(chest->hitCount, 19);
  EXPECT_EQ(HUD_Manager::instance->hitCount, 19);
}

class BossContact : public RewardContact {
 protected:
  // A boss at `hits`, held still, the pillar nearest the cannon on the path 5 ahead.
  void PlaceBoss(int hits) {
    Ready();
    Supply(0, std::max(hits, 3));  // a few balls even for the last hit
    sf::Node* boss =
        sf::Instantiate(BaseManager::instance->BossPrefab.get(), Vector3{}, sf::Quaternion::identity());
    gem = boss->GetComponent<Gem>();
    gem->hitCount = hits;
    sf::DOTween::Kill(60);  // hold still so a pillar stays on the path
    boss->SetRotation(sf::Quaternion::identity());
    // Shift the boss so that the pillar nearest the cannon (least z: the
    // flight runs along +z) stands on the path, 5 ahead.
    sf::Node* pillars = boss->GetChild(0)->GetChild(0);
    sf::Node* nearest = pillars->GetChild(0);
    for (const auto& p : pillars->children())
      if (p->position().z < nearest->position().z) nearest = p.get();
    ASSERT_EQ(nearest->tag, "BossPillar");
    const Vector3 onPath = balls()->node()->TransformPoint({0, 0, 5});
    const Vector3 shift = onPath - nearest->position();
    boss->SetPosition(boss->position() + Vector3{shift.x, shift.y - 0.5f, shift.z});
    pillar = nearest;
  }
  Gem* gem = nullptr;
  sf::Ref<sf::Node> pillar;
};

TEST_F(BossContact, BallOnAPillarDestroysItAndHitsTheBoss) {
  PlaceBoss(8);
  Ball(0)->Fire(0);
  game.Wait(0.5);
  EXPECT_EQ(gem->hitCount, 7);
  EXPECT_FALSE(pillar);
  EXPECT_EQ(HUD_Manager::instance->hitCount, 7);
}

// A boss that has taken its hits is down: a ball that reaches one of its
// pillars afterwards neither counts nor pays again.
TEST_F(BossContact, ABossThatIsDownTakesNoMoreHits) {
  PlaceBoss(1);
  const int hud = HUD_Manager::instance->hitCount;
  Ball(0)->Fire(0);
  Ball(1)->Fire(0);
  game.Step(2);
  Ball(2)->Fire(0);
  game.Wait(0.5);
  EXPECT_EQ(gem->hitCount, 0);
  EXPECT_EQ(HUD_Manager::instance->hitCount, hud - 1) << "the boss took more hits than it had";
}

}  // namespace
