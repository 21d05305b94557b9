// Obstacle rings built from a pattern copy: node structure, runs across the
// 35 → 0 seam, near-miss slots, the explosive, reduced obstacles, rise, sink
// and fever looks; and the ring meshes' sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/inspect.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/store/prefs.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "rewards/base.h"
#include "rewards/base_manager.h"
#include "services/prefs_keys.h"
#include "tests/support/test_game.h"
#include "tower/preset_pattern.h"
#include "tower/ring_element.h"
#include "tower/ring_object.h"
#include "tower/ring_templates.h"
#include "tower/rings_manager.h"

using sf::Node;
using sf::Vector3;

namespace {

// Wait converts seconds at 120 frames each; the two must change together.
constexpr float kFrame = 1.0f / 120.0f;

// Yaw difference folded into (−180, 180].
float YawDelta(float a, float b) {
  // fmod leaves a value strictly between −360 and 360, so one correction by a full turn is enough.
  // For a = 350 and b = 5 the remainder 345 becomes −15.
  float d = std::fmod(a - b, 360.0f);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

// Compares by difference, so yaws a full turn apart, such as 325 and −35, count as equal.
void ExpectYaw(const Node* n, float yaw) {
  EXPECT_NEAR(YawDelta(n->localEulerAngles().y, yaw), 0.0f, 1e-3f) << n->name();
}

void ExpectVec(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

std::vector<int32_t> Cells(std::initializer_list<int> solid) {
  std::vector<int32_t> c(36, 0);
  for (int k : solid) c[static_cast<size_t>(k)] = 1;
  return c;
}

// The end is tested after marking: Range(34, 1) marks 34, 35, 0 and 1, Range(0, 35) closes the
// ring, and equal ends give one cell. An end outside 0 to 35 would never be reached.
std::vector<int32_t> Range(int from, int to) {  // cells from … to inclusive, circularly
  std::vector<int32_t> c(36, 0);
  for (int k = from;; k = (k + 1) % 36) {
    c[static_cast<size_t>(k)] = 1;
    if (k == to) break;
  }
  return c;
}

// A bare scene: the managers the rings read, a pattern copy for sub-level 0
// and the ring templates. GameManager is kept asleep (its start-up would run
// the whole game); its flags are set by hand.
class Rings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Replaces the store before any manager is created, so levels set by a test stay in memory and
    // start from nothing.
    sf::PlayerPrefs::SetStore(sf::MakeMemoryStore());
    Node* gmNode = Node::Create("GameManager");
    // Must come before AddComponent, so that the component is added to a node that is already
    // inactive.
    gmNode->SetActive(false);
    gm = gmNode->AddComponent<GameManager>();
    // Set by hand for the ring code to find, because the sleeping manager does not run its own
    // start-up.
    GameManager::instance = gm;
    lm = Node::Create("LevelManager")->AddComponent<LevelManager>();
    rm = Node::Create("RingsManager")->AddComponent<RingsManager>();
    BuildRingTemplates(*rm);
    patternNode = Node::Create("Tripple_7");
    pattern = patternNode->AddComponent<PresetPattern>();
    lm->SelectedPatterns = {pattern};
    // With two sub-levels, index 0 is not the last one, which keeps the boss rules for the last
    // sub-level out of the ordinary tests.
    lm->subLevelCount = 2;
    lm->currentPatternNo = 0;
  }
  void TearDown() override {
    // The engine member is destroyed after TearDown, so the static pointer must be cleared or it
    // would outlive its node.
    GameManager::instance = nullptr;
    sf::PlayerPrefs::SetStore(sf::MakeMemoryStore());
  }

  // Appends to the pattern the manager reads. GenerateRings uses up the solid cells, so a test
  // that builds again clears RingList and adds its rings anew.
  void AddRing(std::vector<int32_t> cells, int type = 0, int duration = 400) {
    Parts p;
    p.partArray = std::move(cells);
    p.rotationType = type;
    p.rotationDuration = duration;
    pattern->RingList.push_back(p);
  }
  Node* Holder() const { return rm->node(); }
  Node* Ring(int i) const { return Holder()->GetChild(i); }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) e.Frame(kFrame);
  }
  // Rounds instead of truncating, so that 0.1 s is 12 frames even if the product falls just under
  // 12.
  void Wait(double seconds) { Step(static_cast<int>(std::lround(seconds * 120))); }

  // The arc nodes of a ring, with their collider nodes' yaws.
  struct ArcView {
    float yaw;
    float slice;
    std::vector<float> colliderYaws;
  };
  // Reads the built tree rather than the pattern: children of the ring are arcs, and children of
  // an arc are collider nodes, in creation order.
  std::vector<ArcView> Arcs(int ring) const {
    std::vector<ArcView> out;
    for (const auto& arc : Ring(ring)->children()) {
      ArcView v{arc->localEulerAngles().y, arc->GetComponent<RingObject>()->slice, {}};
      for (const auto& c : arc->children()) v.colliderYaws.push_back(c->localEulerAngles().y);
      out.push_back(v);
    }
    return out;
  }

  // Constructed before SetUp makes the first node and destroyed after TearDown. The raw pointers
  // below are valid for that span and own nothing.
  sf::Engine e;
  GameManager* gm = nullptr;
  LevelManager* lm = nullptr;
  RingsManager* rm = nullptr;
  Node* patternNode = nullptr;
  PresetPattern* pattern = nullptr;
};

// The expected arcs follow from the run: yaw is −(10 · start + 5) and slice, the part left out, is
// 360 − 10 · cells. Cells 10-12 give −105 and 330.
struct RunCase {
  const char* name;
  std::vector<int32_t> cells;
  struct Arc {
    float yaw;
    float slice;
    int colliders;
  };
  std::vector<Arc> arcs;
};

// A run that crosses the seam must come out as one arc starting at 34, yaw −345, not as two. A
// closed ring has no natural start and is laid out from cell 1, hence −15 with slice 0.
TEST_F(Rings, RunsBecomeArcsAtTheirStartCell) {
  std::vector<int32_t> odd(36, 0);
  odd[3] = 1, odd[4] = 2, odd[5] = 1, odd[6] = -1;  // only 1 is solid
  const std::vector<RunCase> cases = {
      {"cells 0-4", Range(0, 4), {{-5, 310, 5}}},
      {"34-35-0-1 is one run", Range(34, 1), {{-345, 320, 4}}},
      {"closed ring", Range(0, 35), {{-15, 0, 36}}},
      {"all open", Cells({}), {}},
      {"two runs in scan order", Cells({30, 31, 10, 11, 12}), {{-105, 330, 3}, {-305, 340, 2}}},
      {"cell 35 alone", Cells({35}), {{-355, 350, 1}}},
      {"values other than 1 are open", odd, {{-35, 350, 1}, {-55, 350, 1}}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    pattern->RingList.clear();
    AddRing(c.cells);
    rm->GenerateRings();
    ASSERT_EQ(Holder()->childCount(), 1);
    std::vector<ArcView> arcs = Arcs(0);
    ASSERT_EQ(arcs.size(), c.arcs.size());
    for (size_t a = 0; a < arcs.size(); ++a) {
      EXPECT_NEAR(YawDelta(arcs[a].yaw, c.arcs[a].yaw), 0, 1e-3f);
      EXPECT_EQ(arcs[a].slice, c.arcs[a].slice);
      ASSERT_EQ(arcs[a].colliderYaws.size(), static_cast<size_t>(c.arcs[a].colliders));
      // Collider yaws are relative to their arc, so they begin at −5 and go down by 10 wherever
      // the run starts on the ring.
      for (size_t m = 0; m < arcs[a].colliderYaws.size(); ++m)
        EXPECT_NEAR(YawDelta(arcs[a].colliderYaws[m], -(10.0f * m + 5)), 0, 1e-3f) << "collider " << m;
    }
    // Cells are cleared as their run is built, which is what stops a run from being built twice.
    for (int32_t v : pattern->RingList[0].partArray) EXPECT_NE(v, 1) << "the copy is consumed";
  }
}

TEST_F(Rings, RingArcAndColliderNodesAreLaidOutPerRing) {
  AddRing(Range(0, 4));
  AddRing(Cells({7}));
  AddRing(Cells({}));
  rm->GenerateRings();
  ASSERT_EQ(Holder()->childCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Bands are 0.4 wide and start 0.6 apart, leaving 0.2 between them: 3.9-4.3, 4.5-4.9 and
    // 5.1-5.5.
    const float r0 = 3.9f + 0.6f * i;
    Node* ring = Ring(i);
    EXPECT_EQ(ring->name(), "Tripple_7");
    ExpectVec(ring->localPosition(), {0, -0.1f, 0});
    auto* track = ring->GetComponent<RingObject>();
    EXPECT_FLOAT_EQ(track->radius0, r0);
    EXPECT_FLOAT_EQ(track->radius1, r0 + 0.4f);
    EXPECT_EQ(track->height, 0);
    // Truncated, so ring 0 gets about 10 · 4.3 + 60 = 103 sides. The expectation repeats the float
    // arithmetic because a rounding difference could move the result by one.
    EXPECT_EQ(track->sides, static_cast<int>(10 * (r0 + 0.4f)) + 60);
    EXPECT_EQ(track->slice, 0);
    EXPECT_EQ(ring->GetComponent<sf::MeshRenderer>()->sharedMaterial, rm->RingParentMat);
    EXPECT_NE(ring->GetComponent<RingElement>(), nullptr);
    for (const auto& arc : ring->children()) {
      ExpectVec(arc->localPosition(), {0, 0, 0});
      auto* ro = arc->GetComponent<RingObject>();
      EXPECT_FLOAT_EQ(ro->radius0, r0);
      EXPECT_FLOAT_EQ(ro->radius1, r0 + 0.4f);
      EXPECT_EQ(ro->height, 0.5f) << "arc height comes from the template";
      EXPECT_EQ(arc->GetComponent<sf::MeshRenderer>()->sharedMaterial, rm->ColliderMat);
      EXPECT_NE(ro->mesh, track->mesh) << "each node builds its own mesh";
      for (const auto& c : arc->children()) {
        ExpectVec(c->localPosition(), {0, 0, 0});
        Node* trigger = c->GetChild(0);
        // The middle of the band and half the arc's height of 0.5.
        ExpectVec(trigger->localPosition(), {r0 + 0.2f, 0.25f, 0});
        EXPECT_EQ(trigger->layer, 2);
        EXPECT_EQ(trigger->tag, "Border");
        EXPECT_TRUE(trigger->GetComponent<sf::BoxCollider>()->isTrigger);
      }
    }
  }
  EXPECT_EQ(Ring(0)->childCount(), 1);
  EXPECT_EQ(Ring(1)->childCount(), 1);
  EXPECT_EQ(Ring(2)->childCount(), 0) << "an open ring is only its track";
}

// The slots continue the collider spacing by one step on either side: for three cells the yaws run
// from 5 to −35, with the slots as first and last child. Their triggers sit at radius 3.6, inside
// the ring, instead of at 4.1 in the band.
TEST_F(Rings, NearMissSlotsLieBeyondBothEnds) {
  gm->isV15_NearMiss = true;
  AddRing(Range(0, 2));
  AddRing(Range(0, 35));
  rm->GenerateRings();
  Node* arc = Ring(0)->GetChild(0);
  ASSERT_EQ(arc->childCount(), 5);
  const float yaws[] = {5, -5, -15, -25, -35};
  const float r0 = 3.9f;
  for (int q = 0; q < 5; ++q) {
    SCOPED_TRACE(q);
    Node* c = arc->GetChild(q);
    ExpectYaw(c, yaws[q]);
    Node* trigger = c->GetChild(0);
    const bool slot = q == 0 || q == 4;
    EXPECT_EQ(c->tag, slot ? "NearMissPart" : "Untagged");
    EXPECT_EQ(trigger->tag, slot ? "NearMissPart" : "Border");
    EXPECT_EQ(trigger->layer, 2);
    ExpectVec(trigger->localPosition(), {slot ? r0 - 0.3f : r0 + 0.2f, 0.25f, 0});
  }
  EXPECT_EQ(Ring(1)->GetChild(0)->childCount(), 38) << "a closed ring gets its slots too";
}

// Finds a clock seed whose one-in-three draw gives (or misses) the explosive.
uint32_t ClockSeedWhere(bool explosive) {
  // Tries seeds upwards from 1 with the same draw the ring code is expected to make. If that draw
  // changes its range or its place in the sequence, the seeds found here no longer steer the
  // result.
  for (uint32_t s = 1;; ++s)
    if ((sf::RandomGenerator(s).Range(0, 3) == 0) == explosive) return s;
}

TEST_F(Rings, ExplosiveTakesASlotOfTheFirstArcOnly) {
  gm->isV15_NearMiss = true;
  gm->isV17_TNT = true;
  // Level 11 is the lowest that can have an explosive; the next test shows that level 10 gets
  // none.
  SavedKeys::CurrentLevel.Set(11);
  // Two random sources are at work: the clock seed decides whether there is an explosive, the
  // shared generator decides which slot it takes. Both are pinned.
  e.device.clockSeedFixed = true;
  e.device.clockSeed = ClockSeedWhere(true);
  for (int seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    pattern->RingList.clear();
    AddRing(Range(10, 12));
    AddRing(Range(20, 21));
    sf::Random::InitState(seed);
    // Draws from a copy, so the shared generator keeps its state and GenerateRings sees the same
    // number. This must stay between InitState and GenerateRings.
    const bool atFirst = sf::RandomGenerator(sf::Random::Shared()).Range(0, 2) == 1;
    rm->GenerateRings();
    Step();  // the replaced trigger goes at the end of the frame

    int explosives = 0;
    for (const auto& ring : Holder()->children())
      for (const auto& arc : ring->children())
        for (const auto& c : arc->children())
          for (const auto& child : c->children()) explosives += child->tag == "TNT";
    // Both arcs have slots, so a choice made per arc could give two.
    EXPECT_EQ(explosives, 1);

    Node* arc = Ring(0)->GetChild(0);
    // A three-cell arc has five children, so its slots are children 0 and 4.
    Node* withTnt = arc->GetChild(atFirst ? 0 : 4);
    Node* other = arc->GetChild(atFirst ? 4 : 0);
    ASSERT_EQ(withTnt->childCount(), 1);
    Node* tnt = withTnt->GetChild(0);
    EXPECT_EQ(tnt->tag, "TNT");
    // The explosive stands in the middle of the band at 4.1, not at the slot's own 3.6.
    ExpectVec(tnt->localPosition(), {3.9f + 0.2f, 0.25f, 0});
    ExpectYaw(tnt, 0);
    EXPECT_EQ(other->tag, "NearMissPart");
    // The explosive's trigger is three levels below the arc it stands beside.
    auto* trigger = tnt->GetComponentInChildren<sf::BoxCollider>();
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->node()->tag, "TNT");
    // Going up from the trigger gives the explosive, then the slot, then the arc. Another node
    // inside the explosive would break code that climbs by this count.
    EXPECT_EQ(trigger->node()->parent()->parent()->parent(), arc);
  }
}

TEST_F(Rings, NoExplosiveBelowLevel11OrWithoutNearMissOrOnAMissedDraw) {
  struct Case {
    const char* name;
    bool nearMiss;
    int level;
    bool drawHits;
  };
  // One condition fails per case while the others hold, so a case can pass only through the rule
  // it names.
  for (const Case& c : {Case{"level 10", true, 10, true}, Case{"no near-miss", false, 11, true},
                        Case{"draw misses", true, 11, false}}) {
    SCOPED_TRACE(c.name);
    gm->isV15_NearMiss = c.nearMiss;
    gm->isV17_TNT = true;
    SavedKeys::CurrentLevel.Set(c.level);
    e.device.clockSeedFixed = true;
    e.device.clockSeed = ClockSeedWhere(c.drawHits);
    pattern->RingList.clear();
    AddRing(Range(0, 3));
    rm->GenerateRings();
    Step();
    for (const auto& c2 : Ring(0)->GetChild(0)->children()) {
      // A slot without an explosive keeps its single original trigger.
      ASSERT_EQ(c2->childCount(), 1);
      EXPECT_NE(c2->GetChild(0)->tag, "TNT");
    }
  }
}

// Runs of three or more lose a cell; runs of one or two stay, so no obstacle disappears. The end
// is found circularly: 34-35-0-1 loses cell 1, and a closed ring, read from cell 1 round to 0,
// loses cell 0.
TEST(RingRuns, ReducedObstaclesLoseTheLastCellOfLongRuns) {
  struct Case {
    const char* name;
    std::vector<int32_t> in, out;
  };
  std::vector<int32_t> runs = Cells({0, 1, 5, 6, 7, 20, 21, 22, 23, 24});
  const std::vector<Case> cases = {
      {"runs of 2, 3, 5 become 2, 2, 4", runs, Cells({0, 1, 5, 6, 20, 21, 22, 23})},
      {"run ending at 35", Range(30, 35), Range(30, 34)},
      {"run across the seam", Range(34, 1), Range(34, 0)},
      {"closed ring loses cell 0", Range(0, 35), Range(1, 35)},
      {"single cells stay", Cells({3, 9}), Cells({3, 9})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy is passed because the cells are changed in place.
    std::vector<int32_t> cells = c.in;
    ReduceRingObstacles(cells);
    EXPECT_EQ(cells, c.out);
  }
}

TEST_F(Rings, ReducedObstaclesShortenTheBuiltArcs) {
  gm->isV112_ReduceObstacle = true;
  AddRing(Cells({0, 1, 5, 6, 7, 20, 21, 22, 23, 24}));
  rm->GenerateRings();
  std::vector<ArcView> arcs = Arcs(0);
  ASSERT_EQ(arcs.size(), 3u);
  EXPECT_EQ(arcs[0].colliderYaws.size(), 2u);
  EXPECT_EQ(arcs[1].colliderYaws.size(), 2u);
  EXPECT_EQ(arcs[2].colliderYaws.size(), 4u);
  // Five cells shortened to four leave 360 − 40 = 320.
  EXPECT_EQ(arcs[2].slice, 320);
}

TEST_F(Rings, BossSubLevelsCanHaveNoRings) {
  AddRing(Range(0, 4));
  gm->isV15_NoBarrier_Boss = true;
  // The index counts from 0, so 1 is the last of the two sub-levels set up by the fixture.
  lm->currentPatternNo = 1;  // the last of two sub-levels
  // The null entry for sub-level 0 shows that just the current sub-level's pattern is read.
  lm->SelectedPatterns = {nullptr, pattern};
  rm->GenerateRings();
  EXPECT_EQ(Holder()->childCount(), 0);

  gm->isV15_NoBarrier_Boss = false;
  // This second rule needs both flags: the last part of the test clears is_BossLevelAtSubLevel
  // alone and the ring comes back.
  gm->isV118_BossLevel = true;
  gm->is_BossLevelAtSubLevel = true;
  rm->GenerateRings();
  EXPECT_EQ(Holder()->childCount(), 0);

  gm->is_BossLevelAtSubLevel = false;
  rm->GenerateRings();
  EXPECT_EQ(Holder()->childCount(), 1);
}

TEST_F(Rings, RegeneratingReplacesTheRingsAtOnce) {
  AddRing(Range(0, 4));
  AddRing(Range(0, 4));
  rm->GenerateRings();
  Node* old = Ring(0);
  rm->GenerateRings();  // the copy is consumed: tracks without arcs
  // Counted before a frame has run: the old rings have already left the holder, although their
  // nodes are destroyed later.
  ASSERT_EQ(Holder()->childCount(), 2);
  EXPECT_NE(Ring(0), old);
  EXPECT_EQ(Ring(0)->childCount(), 0);
  // The detached node still exists here, so the reference can be taken; it turns empty once the
  // frame has destroyed the node.
  sf::Ref<Node> oldRef(old);
  Step();
  EXPECT_FALSE(oldRef);

  rm->ClearParts();
  // One call takes away one of the two rings, not both.
  EXPECT_EQ(Holder()->childCount(), 1);
}

TEST_F(Rings, RingsRiseAfterTheirDelayAndSinkAway) {
  AddRing(Range(0, 4));
  rm->GenerateRings();
  // The two waits bracket the rise: nothing has moved at 1.5 s, and at 2.0 s the ring stands at
  // its full height of 0.51.
  Wait(1.5);
  EXPECT_NEAR(Ring(0)->localPosition().y, -0.1f, 1e-5f) << "still waiting";
  Wait(0.5);
  EXPECT_NEAR(Ring(0)->localPosition().y, 0.51f, 1e-5f);

  // With this flag the rise begins at once, so after 0.25 s the ring is halfway, at (−0.1 + 0.51)
  // / 2 = 0.205.
  gm->isV118_BossLevelWithObstacle = true;
  pattern->RingList.clear();
  AddRing(Range(0, 4));
  rm->GenerateRings();
  Wait(0.25);
  EXPECT_NEAR(Ring(0)->localPosition().y, (-0.1f + 0.51f) / 2, 1e-3f) << "no delay";
}

TEST_F(Rings, GoDownStopsTheTurnAtOnceAndRemovesTheRing) {
  SavedKeys::CurrentLevel.Set(1);
  AddRing(Range(0, 4), 0, 400);
  rm->GenerateRings();
  // Long enough for the ring to be up and turning, so that a yaw which stays put afterwards means
  // the turn was stopped.
  Wait(2.0);
  Node* ring = Ring(0);
  sf::Ref<Node> ref(ring);
  const float yaw = ring->localEulerAngles().y;
  const float y = ring->localPosition().y;
  rm->StopRingsRotation();
  rm->GoDown();
  Step(30);
  EXPECT_NEAR(YawDelta(ring->localEulerAngles().y, yaw), 0, 1e-4f);
  EXPECT_LT(ring->localPosition().y, y);
  rm->RegularMovement();  // a sinking ring does not start turning again
  // Together with the 30 frames above this makes 59, one short of the half second the sinking
  // takes. The ring must still exist here and be gone two frames later.
  Step(29);
  ASSERT_TRUE(ref);
  EXPECT_NEAR(YawDelta(ring->localEulerAngles().y, yaw), 0, 1e-4f);
  Step(2);
  EXPECT_FALSE(ref);
}

TEST_F(Rings, FeverSwapsArcMaterialsAndBlinkingEndsWithIt) {
  AddRing(Cells({0, 10, 20}));
  rm->GenerateRings();
  auto* ring = Ring(0)->GetComponent<RingElement>();
  // Checks material and visibility together, since fever changes the first and blinking the
  // second.
  auto arcsWear = [&](const sf::MaterialPtr& m, bool visible) {
    for (const auto& arc : Ring(0)->children()) {
      auto* mr = arc->GetComponent<sf::MeshRenderer>();
      EXPECT_EQ(mr->sharedMaterial, m);
      EXPECT_EQ(mr->enabled(), visible);
    }
  };
  // Stopping a fever that never began must leave the normal look as it is.
  rm->StopFever();
  arcsWear(rm->ColliderMat, true);

  rm->StartFever();
  arcsWear(rm->ColliderGlassMat, true);
  EXPECT_EQ(Ring(0)->GetComponent<sf::MeshRenderer>()->sharedMaterial, rm->RingParentMat)
      << "the track keeps its look";
  // Blinking hides the arcs immediately and then switches them every 0.1 s.
  ring->StartBlinking();
  arcsWear(rm->ColliderGlassMat, false);
  Wait(0.1);
  arcsWear(rm->ColliderGlassMat, true);
  Wait(0.1);
  arcsWear(rm->ColliderGlassMat, false);
  // Called while the arcs are hidden, so it must show them again as well as restore the material.
  rm->StopFever();
  arcsWear(rm->ColliderMat, true);
  // Spans several blink steps, so a timer left running would have had time to hide the arcs.
  Wait(0.5);
  arcsWear(rm->ColliderMat, true);
}

TEST_F(Rings, TemplatesCarryTheirTagsAndCoverTheColliders) {
  const Node* border = rm->BorderPartPrefab.get();
  ASSERT_NE(border, nullptr);
  EXPECT_TRUE(border->isTemplate());
  auto* ro = border->GetComponent<RingObject>();
  ASSERT_NE(ro, nullptr);
  // Walls span [0, height] with a bottom pivot: 0.25 must fall inside.
  EXPECT_EQ(ro->_pivotpos, RingObject::PivotPosition::Botttom);
  // Collider triggers sit at height 0.25; a lower wall would leave them above the visible
  // obstacle.
  EXPECT_GT(ro->height, 0.25f);
  // The template holds no mesh, so the copies have nothing to share and build their own. A mesh
  // stored here would be changed by one arc for the others.
  EXPECT_EQ(border->GetComponent<sf::MeshRenderer>()->mesh, nullptr);

  const Node* trigger = rm->ColliderPrefab->GetChild(0);
  EXPECT_EQ(trigger->tag, "Border");
  auto* box = trigger->GetComponent<sf::BoxCollider>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isTrigger);
  EXPECT_NEAR(box->size.x, 0.4f, 1e-6f);
  // A 10° chord between the innermost and the outermost band centre.
  EXPECT_GT(box->size.z, 2 * 4.1f * std::sin(5 * sf::kDeg2Rad));
  // One box serves all three rings, whose band centres lie at 4.1 and 5.3 at the extremes. Its
  // length must fall between the chords of about 0.71 and 0.92, a compromise between gaps on the
  // outer ring and overlap on the inner.
  EXPECT_LT(box->size.z, 2 * 5.3f * std::sin(5 * sf::kDeg2Rad));

  EXPECT_EQ(rm->TNTPrefab->tag, "TNT");
  EXPECT_GT(rm->TNTPrefab->childCount(), 4) << "a crate made of several boxes";
  EXPECT_EQ(rm->ColliderMat->color, sf::Color::FromBytes(240, 44, 44));
}

// Obstacles read by pattern as well as colour: the arcs' texture repeats
// around the ring and holds bright and dark stripes in about equal parts,
// far apart in brightness, with the bright ones leaving the red as it is.
TEST_F(Rings, ArcsWearRepeatingHazardStripes) {
  const sf::TexturePtr& t = rm->ColliderMat->texture;
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->repeat);
  ASSERT_EQ(t->format, sf::TextureFormat::kRgba8);
  int bright = 0, dark = 0, lo = 255, hi = 0;
  // Four bytes per pixel; the first, red, stands for brightness.
  for (size_t i = 0; i < t->pixels.size(); i += 4) {
    const int v = t->pixels[i];
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    // Values from 101 to 249 count as neither, which leaves room for soft stripe edges. This is
    // why the two shares below need not add up to the whole.
    bright += v >= 250;
    dark += v <= 100;
  }
  const int n = t->width * t->height;
  EXPECT_EQ(hi, 255);
  EXPECT_LE(lo, 100);
  EXPECT_GT(bright, n * 2 / 5);
  EXPECT_GT(dark, n / 4);
  // Seamless around the ring: the last column leads into the first no more
  // abruptly than any two neighbours inside the row.
  for (int y = 0; y < t->height; ++y) {
    const uint8_t* row = &t->pixels[static_cast<size_t>(y) * t->width * 4];
    int steepest = 0;
    for (int x = 1; x < t->width; ++x) steepest = std::max(steepest, std::abs(row[x * 4] - row[(x - 1) * 4]));
    // The step from last column to first is held to the row's own steepest step, so stripe edges
    // may fall on the seam but nothing sharper may.
    EXPECT_LE(std::abs(row[0] - row[(t->width - 1) * 4]), steepest) << "row " << y;
  }
}

// Mesh sizes through RingObject: W wall vertices, T = W + 4(n + 1), eight
// more for an arc; 12·n·(hs + 1) indices, twelve more for an arc.
TEST(RingObjectMesh, VertexAndIndexCountsForRingsAndArcs) {
  struct Case {
    const char* name;
    float slice;
    RingObject::NormalsType normals;
    int heightSegments;
    size_t vertices, indices;
  };
  // Traced for the 50° vertex arc: n = 13, W = 2 · 2 · 14 = 56, the flat faces add 4 · 14 = 56 and
  // the two ends 8, together 120. Indices are 12 · 13 · 2 + 12 = 324. For slice 360 the segment
  // count would be 0 and is raised to 1.
  const std::vector<Case> cases = {
      // n = 100: W = 2·2·101
      {"closed, vertex", 0, RingObject::NormalsType::Vertex, 1, 404 + 404, 2400},
      // W = 4·2·100
      {"closed, face", 0, RingObject::NormalsType::Face, 1, 800 + 404, 2400},
      {"negative slice is closed", -30, RingObject::NormalsType::Vertex, 1, 808, 2400},
      // 50° arc: n = trunc(100 · 50/360) = 13
      {"arc, vertex", 310, RingObject::NormalsType::Vertex, 1, 56 + 56 + 8, 12 * 13 * 2 + 12},
      {"arc, face", 310, RingObject::NormalsType::Face, 1, 104 + 56 + 8, 12 * 13 * 2 + 12},
      {"arc, face, 3 bands", 310, RingObject::NormalsType::Face, 3, 4 * 4 * 13 + 56 + 8, 12 * 13 * 4 + 12},
      // 10°: n = 2; 360: n = 1
      {"10 degrees", 350, RingObject::NormalsType::Vertex, 1, 2 * 2 * 3 + 12 + 8, 12 * 2 * 2 + 12},
      {"nothing left", 360, RingObject::NormalsType::Vertex, 1, 2 * 2 * 2 + 8 + 8, 12 * 1 * 2 + 12},
  };
  sf::Engine e;
  Node* n = Node::Create("Ring");
  // The renderer must be there before RingObject is added, because the new mesh is put into its
  // slot.
  n->AddComponent<sf::MeshRenderer>();
  auto* ro = n->AddComponent<RingObject>();
  ASSERT_NE(ro->mesh, nullptr) << "an empty slot gets a mesh at creation";
  EXPECT_EQ(n->GetComponent<sf::MeshRenderer>()->mesh, ro->mesh);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ro->radius0 = 3.9f;
    ro->radius1 = 4.3f;
    ro->height = 0.5f;
    ro->sides = 103;  // built as 100
    ro->heightSegments = c.heightSegments;
    ro->_normalType = c.normals;
    ro->UpdateMesh_New(c.slice);
    // The slice is stored as given: −30 stays −30 although the mesh is built closed.
    EXPECT_EQ(ro->slice, c.slice);
    EXPECT_EQ(ro->mesh->vertices.size(), c.vertices);
    EXPECT_EQ(ro->mesh->normals.size(), c.vertices);
    EXPECT_EQ(ro->mesh->uv.size(), c.vertices);
    EXPECT_EQ(ro->mesh->triangles.size(), c.indices);
  }
}

TEST(RingObjectMesh, RelativeSliceAndBaseObjects) {
  sf::Engine e;
  Node* n = Node::Create("Ring");
  n->AddComponent<sf::MeshRenderer>();
  auto* ro = n->AddComponent<RingObject>();
  ro->UpdateMesh_New(300);
  // UpdateMesh adds to the current slice, 300 + 50, whereas UpdateMesh_New replaces it.
  ro->UpdateMesh(50);
  EXPECT_EQ(ro->slice, 350);
  ro->baseObjects(1.0f, 2.25f, 0, 0.3f);
  // The same rule as for the tower's rings: 10 · 2.25 is cut to 22, plus 60.
  EXPECT_EQ(ro->sides, 82);
  EXPECT_EQ(ro->height, 0.3f);
  EXPECT_EQ(ro->slice, 0);
  // The arc grows from local +x towards +z: its far end lies at yaw −50.
  ro->sides = 100;
  ro->UpdateMesh_New(310);
  const Vector3 start = ro->mesh->vertices[0];
  EXPECT_NEAR(std::atan2(start.z, start.x), 0, 1e-5f);
  float maxAngle = 0;
  for (const Vector3& v : ro->mesh->vertices)
    maxAngle = std::max(maxAngle, std::atan2(v.z, v.x) * sf::kRad2Deg);
  // A slice of 310 leaves 50° of arc. The angle is measured from +x towards +z, opposite in sign
  // to the yaw.
  EXPECT_NEAR(maxAngle, 50, 1e-3f);
}

// The real scene on level 1: the rings of the first sub-level's pattern stand
// around the tower anchor, rise, and turn with their gaps.
TEST(RingsInGame, LevelOneBuildsTheFirstSubLevelsPattern) {
  TestGame game;
  game.Start();
  ASSERT_NE(RingsManager::instance, nullptr);
  // Templates the scene already has are kept; they are built here only if the scene brought none.
  if (!RingsManager::instance->BorderPartPrefab) BuildRingTemplates(*RingsManager::instance);
  game.Wait(0.1);  // InitiateGame → StartNewLevel → StartSubLevel → GenerateRings

  LevelManager* lm = LevelManager::instance;
  GameManager* gm = GameManager::instance;
  ASSERT_TRUE(lm && gm);
  ASSERT_FALSE(lm->EasyPatterns.empty());
  // The authored pattern, not the copy made for play: the copy's cells are used up by building,
  // while these still describe the rings.
  const PresetPattern* source = lm->EasyPatterns[0].get();  // level 1 takes easy pattern 0
  Node* holder = RingsManager::instance->node();
  ASSERT_EQ(holder->childCount(), static_cast<int>(source->RingList.size()));
  for (size_t i = 0; i < source->RingList.size(); ++i) {
    SCOPED_TRACE(i);
    Node* ring = holder->GetChild(static_cast<int>(i));
    EXPECT_EQ(ring->name(), source->node()->name());
    std::vector<int32_t> cells = source->RingList[i].partArray;
    // The same shortening must be applied to this copy before runs are counted, or the expected
    // collider counts would be too high.
    if (gm->isV112_ReduceObstacle) ReduceRingObstacles(cells);
    std::vector<int> runs;
    // TakeRingRun clears the cells it counts, so a run is recorded once although the loop visits
    // all 36 cells. The order of the runs matches the order of the arcs.
    for (int k = 0; k < 36; ++k)
      if (cells[static_cast<size_t>(k)] == 1) runs.push_back(TakeRingRun(cells, k).count);
    ASSERT_EQ(ring->childCount(), static_cast<int>(runs.size()));
    for (size_t a = 0; a < runs.size(); ++a)
      EXPECT_EQ(ring->GetChild(static_cast<int>(a))->childCount(), runs[a] + (gm->isV15_NearMiss ? 2 : 0));
    EXPECT_EQ(game.Get("node:RingsManager/#" + std::to_string(i) + ".RingElement.myRotationType"), "11");
  }
  std::string tree, error;
  ASSERT_TRUE(slabfall::DumpTree("node:RingsManager", -1, &tree, &error)) << error;
  // The leading line break and the number of spaces pin the depth in the tree: ring, arc, collider
  // node, trigger.
  for (const std::string& line :
       {"\n  " + source->node()->name() + " tag=Untagged layer=0 active=true pos=(0, ",
        std::string("\n    BorderPart tag=Untagged layer=0 active=true pos=(0, 0, 0) euler=(0, "),
        std::string("\n      ColliderPart tag="),
        std::string("\n        Collider tag=Border layer=2 active=true")})
    EXPECT_NE(tree.find(line), std::string::npos) << line << " in\n" << tree;

  game.Wait(2.0);
  ASSERT_GT(holder->childCount(), 0);
  Node* ring = holder->GetChild(0);
  EXPECT_NEAR(ring->localPosition().y, 0.51f, 1e-4f);
  const float yaw = ring->localEulerAngles().y;
  // The yaw is read first and compared after a few frames, so a ring that merely stands at some
  // angle doesn't pass.
  game.Step(12);
  EXPECT_GT(std::fabs(YawDelta(ring->localEulerAngles().y, yaw)), 0.1f) << "the rings turn";
}

}  // namespace

namespace {

// The top of a node's own mesh in world y (bounds of an unrotated mesh).
float WorldTop(const sf::Node* n) {
  const auto* mr = n->GetComponent<sf::MeshRenderer>();
  // A node without a mesh covers nothing, so it gets a height below any track and the comparisons
  // hold.
  if (!mr || !mr->mesh) return -1e9f;
  return n->position().y + mr->mesh->bounds.max().y * n->lossyScale().y;
}

// The flat track rings lie on the ground of every base in every world and
// are never covered by it: each raised ring is above the base's top surface
// and the island under it.
TEST(RingTrack, LiesAboveTheGroundOfEveryBaseInEveryWorld) {
  for (int level : {1, 8, 15, 22, 29, 36}) {
    SCOPED_TRACE("level " + std::to_string(level));
    TestGame game;
    // Set after the game object exists and before it is started, so that start-up already finds
    // this level.
    SavedKeys::CurrentLevel.Set(level);
    game.StartAndInitiate();
    game.Wait(2.0);  // the rings have risen
    sf::Node* rings = game.engine().FindObjectOfType<RingsManager>()->node();
    ASSERT_GE(rings->childCount(), 1);
    for (const auto& base : BaseManager::instance->BaseArray) {
      SCOPED_TRACE(base->node()->name());
      const sf::Node* top = base->node()->Find("IslandTop");
      const sf::Node* island = base->node()->Find("Island");
      ASSERT_TRUE(top && island);
      // Where this base's rings lie once raised: its tower anchor, less the
      // manager's 0.5, plus the rings' raised height.
      const float foot = base->StackPos->position().y;
      // The rings stand on the first base, so their real height is compared there. For the other
      // bases the height is worked out from the anchor: −0.5 + 0.51 = 0.01 above it.
      if (base.get() == BaseManager::instance->BaseArray[0].get()) {
        for (const auto& ring : rings->children()) EXPECT_NEAR(ring->position().y, foot + 0.01f, 1e-3f);
      }
      const float track = foot + 0.01f;
      EXPECT_GT(track - WorldTop(top), 0.015f) << "the base top covers the track";
      EXPECT_GT(track - WorldTop(island), 0.015f) << "the island covers the track";
    }
  }
}

}  // namespace
