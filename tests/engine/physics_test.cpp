/*
 * Runs short scenes through the engine and checks which trigger contacts, query hits and shape
 * placements come out. A contact test builds nodes with the fixture's helpers, runs a frame so
 * that bodies settle where they start, moves them, runs another frame and compares the journal the
 * probes filled. Motion through MoveLocalPosition is expected to be swept while SetLocalPosition
 * and SetPosition count as jumps, so the choice of call decides what a test proves. Draining the
 * journal between steps keeps one step's contacts apart from the next. Ray, sphere and overlap
 * queries are asked straight after the scene is built or changed, without a frame, and one test
 * checks the sweep function alone against sampled distances.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/shapes.h"

using namespace sf;

namespace {

// Journals every trigger contact as "receiver>other"; optional reaction.
class TriggerProbe : public Behaviour<TriggerProbe> {
 public:
  // With a null journal the probe records nothing but still runs onEnter.
  explicit TriggerProbe(std::vector<std::string>* journal = nullptr) : journal_(journal) {}
  const char* TypeName() const override { return "TriggerProbe"; }
  void OnTriggerEnter(Collider& other) override {
    // Entries carry node names only, so a test that counts or compares them needs distinct names
    // for the nodes involved.
    if (journal_) journal_->push_back(node()->name() + ">" + other.node()->name());
    // Runs after the entry is written, so a contact stays in the journal even when the reaction
    // disables or destroys one of the two nodes.
    if (onEnter) onEnter(other);
  }
  std::function<void(Collider&)> onEnter;

 private:
  // Not owned; the vector must stay alive as long as the probe can receive contacts.
  std::vector<std::string>* journal_;
};

void ExpectVec(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Gives each test its own engine, journal and probe table. Balls carry a Rigidbody, while boxes
// and plain spheres are colliders without one, so the tests can tell moving bodies from the things
// they meet.
class PhysicsTest : public ::testing::Test {
 protected:
  // A ball as the game builds one: sphere trigger + kinematic body.
  Node* Ball(const std::string& name, Vector3 pos, float radius = 0.1f, Node* parent = nullptr) {
    Node* n = Node::Create(name, parent);
    n->SetLocalPosition(pos);
    n->AddComponent<SphereCollider>()->radius = radius;
    n->AddComponent<Rigidbody>();
    // The table is keyed by name: building a second node with the same name replaces the entry,
    // which is how the looped cases get a fresh "Ball" probe after the scene is cleared.
    probes[name] = n->AddComponent<TriggerProbe>(&journal);
    return n;
  }
  Node* Box(const std::string& name, Vector3 pos, Vector3 size, Node* parent = nullptr, int layer = 0) {
    Node* n = Node::Create(name, parent);
    n->SetLocalPosition(pos);
    n->layer = layer;
    n->AddComponent<BoxCollider>()->size = size;
    probes[name] = n->AddComponent<TriggerProbe>(&journal);
    return n;
  }
  // Unlike Box, this adds no probe, so a contact with the sphere is journalled only by the other
  // side unless the caller attaches one.
  Node* Sphere(const std::string& name, Vector3 pos, float radius, Node* parent = nullptr, int layer = 0) {
    Node* n = Node::Create(name, parent);
    n->SetLocalPosition(pos);
    n->layer = layer;
    n->AddComponent<SphereCollider>()->radius = radius;
    return n;
  }
  // Moves as a tween does (swept), then runs a frame.
  void Glide(Node* n, Vector3 to, float dt = 1.0f / 120) {
    // The move alone reports nothing to the tests; contacts appear in the journal during the frame
    // that follows, so they can be read as soon as this helper returns.
    n->MoveLocalPosition(to);
    e.Frame(dt);
  }
  std::vector<std::string> Take() {
    std::vector<std::string> j;
    // Swapping with an empty vector hands over the entries and clears the journal in one go, so
    // the next check sees only newer contacts.
    j.swap(journal);
    return j;
  }
  // Ball-side entries only.
  std::vector<std::string> TakeFrom(const std::string& receiver) {
    // Keeps entries that begin with "receiver>" and strips that part: for "Ball", the entry
    // "Ball>Wall" becomes "Wall" and "Wall>Ball" is dropped. The dropped entries are gone for
    // good, because Take has already emptied the journal.
    std::vector<std::string> out;
    for (const std::string& s : Take())
      if (s.rfind(receiver + ">", 0) == 0) out.push_back(s.substr(receiver.size() + 1));
    return out;
  }

  std::vector<std::string> journal;  // outlives the engine, whose teardown runs hooks
  Engine e;
  // Non-owning pointers to components in the scene; an entry is stale once its node is destroyed
  // or the scene is cleared.
  std::map<std::string, TriggerProbe*> probes;
};

using Names = std::vector<std::string>;

// ---------------------------------------------------------------- sweeps

TEST_F(PhysicsTest, FastBallCrossesThinWallAtFifteenFramesPerSecond) {
  const float dt = 1.0f / 15;  // 30 units/s: 2 units a frame, ten times the wall's 0.2
  Box("Wall", {0, 0, 5}, {2, 2, 0.2f});
  Node* ball = Ball("Ball", {0, 0, 0});
  // Settles the ball at z = 0 first. A new body is not swept from anywhere, so without this frame
  // the first move would have no starting point.
  e.Frame(dt);
  // Stops at z = 2, 4, 6 and 8. The wall spans 4.9 to 5.1 and the ball reaches 0.1, so it is clear
  // of the wall at both 4 and 6, and only a test of the path between them can find the contact.
  for (float z = 2; z <= 8; z += 2) Glide(ball, {0, 0, z}, dt);
  EXPECT_EQ(Take(), (Names{"Ball>Wall", "Wall>Ball"}));
}

std::string Numbered(const char* prefix, int i) {
  std::string s(prefix);
  s += std::to_string(i);
  return s;
}

// Columns are 3 apart and the small walls 1 wide, so a ball can meet only its own small wall plus
// the long one. The first move ends at z = 4, short of both; the second, from 4 to 8, crosses z =
// 5 and z = 7 in a single frame.
TEST_F(PhysicsTest, ManyBodiesEachMeetTheirOwnWalls) {
  // A small wall per ball and one long wall across all of them.
  const int n = 64;
  std::vector<Node*> balls;
  for (int i = 0; i < n; ++i) {
    Box(Numbered("W", i), {3.0f * i, 0, 5}, {1, 1, 0.2f});
    balls.push_back(Ball(Numbered("B", i), {3.0f * i, 0, 0}));
  }
  // Centred at x = 96 and 194 wide, it spans -1 to 193 and so covers the balls at 0 to 189.
  Box("Long", {1.5f * n, 0, 7}, {3.0f * n + 2, 1, 0.2f});
  e.Frame(1.0f / 15);
  for (Node* b : balls) b->MoveLocalPosition(b->localPosition() + Vector3(0, 0, 4));
  e.Frame(1.0f / 15);
  for (Node* b : balls) b->MoveLocalPosition(b->localPosition() + Vector3(0, 0, 4));
  e.Frame(1.0f / 15);
  std::vector<std::string> got = Take();
  for (int i = 0; i < n; ++i) {
    std::string b = Numbered("B", i);
    // Whole entries are compared, so "B1>W1" is not mistaken for "B10>W10".
    EXPECT_EQ(std::count(got.begin(), got.end(), b + Numbered(">W", i)), 1) << b;
    EXPECT_EQ(std::count(got.begin(), got.end(), b + ">Long"), 1) << b;
  }
  // Two contacts per ball, each journalled by both sides, make 4 entries a ball, or 256 in total.
  // The per-ball counts above would not notice extra contacts; this does.
  EXPECT_EQ(got.size(), 4u * n) << "nothing else, once each";
}

// The swept test is exact at the rounded edges of a box: a 0.1 ball grazing
// an edge hits when the closest approach is under 0.1 and misses just above.
TEST_F(PhysicsTest, SweepIsExactAtBoxFacesEdgesAndSpheres) {
  struct Case {
    const char* what;
    bool sphereTarget;
    Vector3 lateral;  // offset of the path (along z) from the target's centre
    bool hit;
  };
  // d is the cosine of 45 degrees. Offsetting x and y by 0.099 * d each puts the path 0.099 from
  // the edge at (1, 1), just inside the ball's 0.1 radius, while 0.101 * d leaves it just outside.
  const float in = 0.099f, out = 0.101f, d = 0.7071068f;
  const Case cases[] = {
      {"beside a face, touching", false, {1 + in, 0, 0}, true},
      {"beside a face, clear", false, {1 + out, 0, 0}, false},
      {"past an edge, touching", false, {1 + in * d, 1 + in * d, 0}, true},
      {"past an edge, clear", false, {1 + out * d, 1 + out * d, 0}, false},
      {"past a sphere, touching", true, {0.5f + in, 0, 0}, true},
      {"past a sphere, clear", true, {0.5f + out, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The scene goes first and the journal second, so anything the old nodes record while being
    // torn down is thrown away before the next case.
    e.ClearScene();
    Take();
    if (c.sphereTarget)
      Sphere("T", {0, 0, 5}, 0.5f)->AddComponent<TriggerProbe>(&journal);
    else
      Box("T", {0, 0, 5}, {2, 2, 0.2f});
    Node* ball = Ball("Ball", c.lateral);
    e.Frame(1.0f / 15);
    Glide(ball, c.lateral + Vector3(0, 0, 10), 1.0f / 15);
    EXPECT_EQ(TakeFrom("Ball"), c.hit ? Names{"T"} : Names{});
  }
}

// The path runs forward and then back over the same three walls. The second half rules out an
// order by z or by creation: only distance along the current path gives Far, Mid, Near.
TEST_F(PhysicsTest, EventsFollowTheSweepNotCreationOrder) {
  // Created far to near, so creation order is the reverse of the path's.
  Box("Far", {0, 0, 6}, {1, 1, 0.2f});
  Box("Mid", {0, 0, 4}, {1, 1, 0.2f});
  Box("Near", {0, 0, 2}, {1, 1, 0.2f});
  Node* ball = Ball("Ball", {0, 0, 0});
  e.Frame(1.0f / 60);
  Glide(ball, {0, 0, 8});
  EXPECT_EQ(TakeFrom("Ball"), (Names{"Near", "Mid", "Far"}));
  Glide(ball, {0, 0, 0});
  EXPECT_EQ(TakeFrom("Ball"), (Names{"Far", "Mid", "Near"}));
}

TEST_F(PhysicsTest, OnceWhileInsideAgainAfterLeaving) {
  Box("Block", {0, 0, 5}, {1, 1, 2});  // z 4..6
  Node* ball = Ball("Ball", {0, 0, 0});
  e.Frame(1.0f / 120);
  // With its 0.1 radius the ball ends wholly inside the block, so the contact lasts beyond this
  // frame.
  Glide(ball, {0, 0, 4.5f});
  EXPECT_EQ(TakeFrom("Ball"), Names{"Block"});
  // Moves in both directions within z 4 to 6; a contact already open must not be reported again,
  // however the ball moves inside.
  for (float z : {4.8f, 5.2f, 5.5f, 5.0f}) Glide(ball, {0, 0, z});
  EXPECT_EQ(TakeFrom("Ball"), Names{}) << "still inside";
  Glide(ball, {0, 0, 8});
  EXPECT_EQ(TakeFrom("Ball"), Names{}) << "leaving reports nothing";
  Glide(ball, {0, 0, 5});
  EXPECT_EQ(TakeFrom("Ball"), Names{"Block"}) << "re-entry reports again";
  // A collider that turns off and on while the ball rests inside is a new contact.
  Box("Other", {0, 0, 5}, {1, 1, 1})->GetComponent<BoxCollider>()->SetEnabled(false);
  // This frame runs with Other disabled while the ball rests at z = 5 inside its 4.5 to 5.5 span,
  // proving that a disabled collider opens no contact.
  e.Frame(1.0f / 120);
  EXPECT_EQ(TakeFrom("Ball"), Names{});
  e.FindNode("Other")->GetComponent<BoxCollider>()->SetEnabled(true);
  e.Frame(1.0f / 120);
  // Block is absent although the ball is inside it too: its contact has stayed open since
  // re-entry, and only Other's is new.
  EXPECT_EQ(TakeFrom("Ball"), Names{"Other"});
}

TEST_F(PhysicsTest, ColliderMovingOntoRestingBallIsReported) {
  Node* ring = Node::Create("Ring");
  Box("Arc", {3, 0, 0}, {0.4f, 0.5f, 0.4f}, ring);
  Ball("Ball", {0, 0, 3});  // on the ring's circle, 90 degrees round
  e.Frame(1.0f / 120);
  EXPECT_EQ(TakeFrom("Ball"), Names{});
  // Turns in 10 degree steps and stops at the first contact. At 80 degrees the arc's centre is
  // still about 0.52 from the ball, too far for a half width of 0.2 plus a radius of 0.1; at 90 it
  // lies on the ball. The ball never moves, so the contact must come from the collider's motion.
  for (int i = 1; i <= 9 && journal.empty(); ++i) {
    ring->SetLocalRotation(Quaternion::Euler(0, -10.0f * i, 0));  // negative yaw turns +x toward +z
    e.Frame(1.0f / 120);
  }
  EXPECT_EQ(TakeFrom("Ball"), Names{"Arc"});
}

TEST_F(PhysicsTest, BothSidesHearTheContactEnabledComponentsOnly) {
  Node* wall = Box("Wall", {0, 0, 1}, {1, 1, 0.2f});
  // Shares the journal with the wall's first probe, so if a disabled component were notified a
  // second "Wall>Ball" would show up.
  auto* silent = wall->AddComponent<TriggerProbe>(&journal);
  silent->SetEnabled(false);
  Node* ball = Ball("Ball", {0, 0, 0});
  Collider* seenByWall = nullptr;
  probes["Wall"]->onEnter = [&](Collider& c) { seenByWall = &c; };
  e.Frame(1.0f / 120);
  Glide(ball, {0, 0, 2});
  EXPECT_EQ(Take(), (Names{"Ball>Wall", "Wall>Ball"}));
  // The argument is the other party's collider component, not the receiver's own.
  EXPECT_EQ(seenByWall, ball->GetComponent<SphereCollider>());
}

TEST_F(PhysicsTest, BallsDoNotHitBallsAndInactiveOrDisabledTakeNoPart) {
  Node* a = Ball("A", {0, 0, 0});
  Node* b = Ball("B", {0, 0, 2});
  Box("Off", {0, 0, 4}, {1, 1, 0.2f})->GetComponent<BoxCollider>()->SetEnabled(false);
  Node* parent = Node::Create("Hidden");
  Box("Inactive", {0, 0, 6}, {1, 1, 0.2f}, parent);
  parent->SetActive(false);
  e.Frame(1.0f / 120);
  // Both balls move before the one frame, A from 0 to 8 and B from 2 to -2, so their paths cross
  // each other while A also passes through the disabled and the inactive box.
  a->MoveLocalPosition({0, 0, 8});
  b->MoveLocalPosition({0, 0, -2});
  e.Frame(1.0f / 120);
  EXPECT_EQ(Take(), Names{});
}

// ------------------------------------------------- changes within one pass

struct PassChange {
  // Label shown in the trace when a case fails.
  const char* what;
  // Called once, on the ball's first contact, with the ball and the node named B.
  std::function<void(Node* ball, Node* b)> onFirst;
  // Names the ball should report over the whole frame, in path order; A comes first because it is
  // met before the change happens.
  std::vector<std::string> expected;
};

// A ball crosses A, B and C in one frame; its handler for A changes the scene.
class PhysicsPassChange : public PhysicsTest {
 protected:
  void RunCase(const PassChange& c) {
    SCOPED_TRACE(c.what);
    e.ClearScene();
    Take();
    Box("A", {0, 0, 2}, {1, 1, 0.2f});
    // Gives B a parent of its own, so a case can deactivate or destroy B through its ancestor
    // without touching A or C.
    Node* holder = Node::Create("Holder");
    Node* b = Box("B", {0, 0, 4}, {1, 1, 0.2f}, holder);
    Box("C", {0, 0, 6}, {1, 1, 0.2f});
    Node* ball = Ball("Ball", {0, 0, 0});
    // Limits the change to the first contact. Without it the reaction would run again at B or C,
    // for example destroying B a second time. The lambda holds this flag, c and the nodes by
    // reference, which works because the frames run before this function returns.
    bool done = false;
    probes["Ball"]->onEnter = [&](Collider&) {
      if (!done) c.onFirst(ball, b);
      done = true;
    };
    e.Frame(1.0f / 120);
    Glide(ball, {0, 0, 8});
    EXPECT_EQ(TakeFrom("Ball"), c.expected);
  }
};

// What counts is the state when each contact is about to be delivered, not when the sweep found
// it. Skipping B must not lose C, turning off the ball's own collider ends the pass for it, and a
// collider switched off and back on within the handler still gets the rest.
TEST_F(PhysicsPassChange, DisabledOrDeactivatedByAnEarlierHandlerIsSkipped) {
  const PassChange cases[] = {
      {"next collider disabled",
       [](Node*, Node* b) { b->GetComponent<BoxCollider>()->SetEnabled(false); },
       {"A", "C"}},
      {"next collider's node deactivated", [](Node*, Node* b) { b->SetActive(false); }, {"A", "C"}},
      {"next collider's parent deactivated",
       [](Node*, Node* b) { b->parent()->SetActive(false); },
       {"A", "C"}},
      {"ball consumed (own collider off)",
       [](Node* ball, Node*) { ball->GetComponent<SphereCollider>()->SetEnabled(false); },
       {"A"}},
      {"collider off and on again (a fireball breaking through)",
       [](Node* ball, Node*) {
         ball->GetComponent<SphereCollider>()->SetEnabled(false);
         ball->GetComponent<SphereCollider>()->SetEnabled(true);
       },
       {"A", "B", "C"}},
  };
  for (const PassChange& c : cases) RunCase(c);
}

// A destroyed node or component must be passed over although the sweep had already crossed it. The
// delayed case is the counterpart: the delay of 1 far exceeds the 1/120 frame, so B is still there
// and is reported.
TEST_F(PhysicsPassChange, DestroyedByAnEarlierHandlerIsSkipped) {
  const PassChange cases[] = {
      {"next collider's node destroyed", [](Node*, Node* b) { Destroy(b); }, {"A", "C"}},
      {"next collider's parent destroyed", [](Node*, Node* b) { Destroy(b->parent()); }, {"A", "C"}},
      {"next collider component destroyed",
       [](Node*, Node* b) { Destroy(b->GetComponent<BoxCollider>()); },
       {"A", "C"}},
      {"ball destroyed", [](Node* ball, Node*) { Destroy(ball); }, {"A"}},
      {"next collider destroyed later, not now", [](Node*, Node* b) { Destroy(b, 1.0f); }, {"A", "B", "C"}},
  };
  for (const PassChange& c : cases) RunCase(c);
}

// ------------------------------------------------------------- teleports

TEST_F(PhysicsTest, SettingAPositionDirectlyIsNotSwept) {
  Box("Wall", {0, 0, 5}, {2, 2, 0.2f});
  Node* holder = Node::Create("Holder");
  Node* ball = Ball("Ball", {0, 0, 0}, 0.1f, holder);
  e.Frame(1.0f / 120);

  // Jumps from z = 0 to 10, straight over the wall at 5; a sweep between the two would report it.
  ball->SetLocalPosition({0, 0, 10});
  e.Frame(1.0f / 120);
  EXPECT_EQ(TakeFrom("Ball"), Names{}) << "own position set";

  ball->SetPosition({0, 0, 0});
  e.Frame(1.0f / 120);
  EXPECT_EQ(TakeFrom("Ball"), Names{}) << "world position set";

  // The ball's local position is zero here, so moving the holder carries it from world z = 0 to 10
  // without any call on the ball.
  holder->SetLocalPosition({0, 0, 10});
  e.Frame(1.0f / 120);
  EXPECT_EQ(TakeFrom("Ball"), Names{}) << "an ancestor's position set";

  // The same distance back, but through the swept call on the parent, so the wall is met this
  // time.
  holder->MoveLocalPosition({0, 0, 0});
  e.Frame(1.0f / 120);
  EXPECT_EQ(TakeFrom("Ball"), Names{"Wall"}) << "an ancestor moved by a tween is swept";
}

TEST_F(PhysicsTest, NewAndReenabledBodiesStartWhereTheyStand) {
  Box("Wall", {0, 0, 5}, {2, 2, 0.2f});
  // Starts beyond the wall: a body wrongly assumed to come from z = 0 would cross it in its first
  // frame.
  Node* ball = Ball("Ball", {0, 0, 10});
  e.Frame(1.0f / 120);
  EXPECT_EQ(TakeFrom("Ball"), Names{}) << "a new body is not swept from the origin";

  // Parked with the collider off, carried across the wall, then switched on.
  auto* col = ball->GetComponent<SphereCollider>();
  col->SetEnabled(false);
  // The ball crosses the wall while its collider is off. Once on again it must start from z = 0,
  // without replaying that path.
  Glide(ball, {0, 0, 0});
  col->SetEnabled(true);
  e.Frame(1.0f / 120);
  EXPECT_EQ(TakeFrom("Ball"), Names{});
  Glide(ball, {0, 0, 6});
  EXPECT_EQ(TakeFrom("Ball"), Names{"Wall"});
}

// Against brute force: along random paths toward randomly turned boxes (half
// of them grazing a corner, where edges and corners decide), the swept
// distance is where the sphere first touches by the independent closest-point
// test, and nothing is touched before it.
TEST(PhysicsShapes, SweepAgreesWithSampledDistanceOnRandomPaths) {
  using physics_detail::WorldShape;
  // A fixed seed repeats the same trials on each run, so the trial number in a failure message can
  // be reproduced.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> u(-1, 1);
  int hits = 0, misses = 0;
  for (int trial = 0; trial < 5000; ++trial) {
    WorldShape box;
    box.kind = WorldShape::Kind::Box;
    Quaternion q = Quaternion::Euler(180 * u(rng), 180 * u(rng), 180 * u(rng));
    // The comparisons build the unit vectors x, y and z in turn, which the random rotation turns
    // into the box's axes.
    for (int i = 0; i < 3; ++i) box.axis[i] = q * Vector3(i == 0, i == 1, i == 2);
    box.half = {0.4f + 0.3f * u(rng), 0.4f + 0.3f * u(rng), 0.1f + 0.05f * u(rng)};
    box.centre = {u(rng), u(rng), u(rng)};
    const float r = 0.15f + 0.1f * u(rng);
    // Starts 3 from the centre. The largest box reaches about 1.0 from its centre and the largest
    // sphere adds 0.25, so the start is clear of the box.
    Vector3 origin = box.centre + Vector3(u(rng), u(rng), u(rng)).normalized() * 3.0f;
    Vector3 aim = box.centre + Vector3(u(rng), u(rng), u(rng));
    // Odd trials pick a random corner and aim within 1.5 radii of it on each axis, giving a mix of
    // narrow hits and narrow misses.
    if (trial % 2) {
      Vector3 corner = box.centre;
      for (int i = 0; i < 3; ++i) corner += box.axis[i] * (u(rng) > 0 ? box.half[i] : -box.half[i]);
      aim = corner + Vector3(u(rng), u(rng), u(rng)) * (1.5f * r);
    }
    Vector3 dir = (aim - origin).normalized();
    // Long enough to pass the box completely: contact is possible only within about 1.25 of the
    // centre, so none lies beyond about 4.25.
    const float len = 6;
    // The samples below include distance 0, so a start already in contact would fail the check
    // whatever the sweep answered.
    if (box.SqrDistance(origin) <= r * r) continue;
    float dist = 0;
    bool any = physics_detail::SweepSphere(box, origin, dir, len, r, &dist);
    // Stops 0.001 short of a reported contact, where the distance equals the radius and the strict
    // comparison would fail. On a miss the full path is sampled, about 0.02 apart.
    const float limit = any ? dist - 1e-3f : len;
    for (int k = 0; k <= 300; ++k) {
      float at = limit * k / 300.0f;
      ASSERT_GT(box.SqrDistance(origin + dir * at), r * r)
          << "trial " << trial << ": touches at " << at << ", sweep says " << (any ? dist : -1.0f);
    }
    if (any) {
      ++hits;
      EXPECT_NEAR(std::sqrt(box.SqrDistance(origin + dir * dist)), r, 1e-4f) << "trial " << trial;
    } else {
      ++misses;
    }
  }
  // Keeps the test from passing on one outcome alone, since each kind of trial checks a different
  // claim.
  EXPECT_GT(hits, 500);
  EXPECT_GT(misses, 500);
}

// ---------------------------------------------------------------- queries

TEST_F(PhysicsTest, RaycastNearestHitWithPointNormalAndDistance) {
  Box("Near", {0, 0, 5}, {2, 2, 1});  // front face z = 4.5
  Box("Far", {0, 0, 9}, {2, 2, 1});
  Sphere("Ball", {5, 0, 0}, 1);
  RaycastHit hit;
  // The direction has length 2, yet the expected distance is 4.5 rather than 2.25: distances are
  // in world units, whatever the length of the vector passed in.
  ASSERT_TRUE(Physics::Raycast({0.5f, 0.25f, 0}, {0, 0, 2}, &hit));
  EXPECT_EQ(hit.node()->name(), "Near");
  ExpectVec(hit.point, {0.5f, 0.25f, 4.5f});
  ExpectVec(hit.normal, {0, 0, -1});
  EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);

  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, 10.0f, Physics::kDefaultRaycastLayers, &hit));
  EXPECT_EQ(hit.node()->name(), "Ball");
  ExpectVec(hit.point, {4, 0, 0});
  ExpectVec(hit.normal, {-1, 0, 0});

  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 4.4f)) << "beyond maxDistance";
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, -1})) << "behind the origin";
  // The ray starts at z = 5, within Near's 4.5 to 5.5. A shape that contains the origin is not a
  // hit, so Far answers.
  ASSERT_TRUE(Physics::Raycast({0, 0, 5}, {0, 0, 1}, &hit)) << "starting inside Near";
  EXPECT_EQ(hit.node()->name(), "Far");

  // Results come nearest first. Far's front face is at z = 8.5 and the origin at -1, hence 9.5;
  // the sphere at x = 5 is off the ray.
  std::vector<RaycastHit> all = Physics::RaycastAll({0, 0, -1}, {0, 0, 1});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].node()->name(), "Near");
  EXPECT_EQ(all[1].node()->name(), "Far");
  EXPECT_NEAR(all[1].distance, 9.5f, 1e-4f);
}

TEST_F(PhysicsTest, LayerMasksInactiveAndDisabled) {
  // The boxes stand in a row at z = 1, 2, 3 and 6, with the ones to be ignored in front. A filter
  // that lets one through shows up as a nearer hit or an unexpected one.
  Box("Obstacle", {0, 0, 3}, {1, 1, 0.2f}, nullptr, Layers::kIgnoreRaycast);
  Box("Scenery", {0, 0, 6}, {1, 1, 0.2f}, nullptr, Layers::kDefault);
  Node* parked = Box("Parked", {0, 0, 2}, {1, 1, 0.2f});
  parked->SetActive(false);
  Box("Off", {0, 0, 1}, {1, 1, 0.2f})->GetComponent<BoxCollider>()->SetEnabled(false);

  EXPECT_EQ(LayerMask::GetMask({"Ignore Raycast"}), 1 << 2);
  // Layers 0 and 2 give 1 + 4 = 5; an unknown name adds no bit.
  EXPECT_EQ(LayerMask::GetMask({"Default", "Ignore Raycast", "no such layer"}), 0b101);
  struct Case {
    int mask;
    const char* expected;  // nullptr: no hit
  };
  const Case cases[] = {
      {Physics::kDefaultRaycastLayers, "Scenery"},
      {LayerMask::GetMask({"Ignore Raycast"}), "Obstacle"},
      {Physics::kAllLayers, "Obstacle"},
      {LayerMask::Bit(Layers::kSceneObjects), nullptr},
      {0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    RaycastHit hit;
    bool any = Physics::Raycast({0, 0, 0}, {0, 0, 1}, Physics::kInfinity, c.mask, &hit);
    EXPECT_EQ(any, c.expected != nullptr);
    // The hit is read only after a reported hit, and the name only when one is expected; a
    // mismatch has already failed above.
    if (any && c.expected) {
      EXPECT_EQ(hit.node()->name(), c.expected);
    }
    // Repeats the query with a small sphere, because both kinds of cast must apply the same layer
    // and activity rules.
    bool sphereAny = Physics::SphereCast({0, 0, 0}, 0.1f, {0, 0, 1}, Physics::kInfinity, c.mask, &hit);
    EXPECT_EQ(sphereAny, c.expected != nullptr);
    if (sphereAny && c.expected) {
      EXPECT_EQ(hit.node()->name(), c.expected);
    }
  }
}

TEST_F(PhysicsTest, SphereCastTouchesWhatARayMisses) {
  Box("Wall", {0, 0, 5}, {2, 2, 1});  // x -1..1, front z = 4.5
  RaycastHit hit;
  ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, 10.0f, Physics::kAllLayers, &hit));
  // The distance is how far the sphere's centre travels, 4.5 - 0.5 = 4, while the point lies on
  // the wall's surface.
  EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
  ExpectVec(hit.point, {0, 0, 4.5f});
  ExpectVec(hit.normal, {0, 0, -1});

  EXPECT_FALSE(Physics::Raycast({1.3f, 0, 0}, {0, 0, 1}));
  ASSERT_TRUE(Physics::SphereCast({1.3f, 0, 0}, 0.5f, {0, 0, 1}, &hit));
  // Takes z from the hit itself, so this line checks x and y only; the next two pin down z.
  ExpectVec(hit.point, {1, 0, hit.point.z});
  EXPECT_GT(hit.point.z, 4.5f - 1e-4f);
  // Rebuilds the sphere's centre at contact. It is 0.3 beside the wall's edge, so it stops
  // sqrt(0.25 - 0.09) = 0.4 before the front face, at z = 4.1, and the contact point must be one
  // radius away.
  EXPECT_NEAR((hit.point - Vector3(1.3f, 0, hit.distance)).magnitude(), 0.5f, 1e-3f) << "touches the edge";

  EXPECT_FALSE(Physics::SphereCast({1.6f, 0, 0}, 0.5f, {0, 0, 1}));
  EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, 3.9f)) << "short of the wall";
  // At z = 4.2 the sphere already reaches 4.7, past the front face; a cast does not report what it
  // touches at the start.
  EXPECT_FALSE(Physics::SphereCast({0, 0, 4.2f}, 0.5f, {0, 0, 1})) << "already touching at the start";

  // The sphere just reaches the face at z = 4.5, so exact touching counts as overlap; 0.1 further
  // back it does not.
  std::vector<Collider*> near = Physics::OverlapSphere({0, 0, 4}, 0.5f);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0]->node()->name(), "Wall");
  EXPECT_TRUE(Physics::OverlapSphere({0, 0, 3.9f}, 0.5f).empty());
}

// ------------------------------------------------- oriented, scaled boxes

TEST_F(PhysicsTest, BoxFollowsRotatedScaledParent) {
  Node* arm = Node::Create("Arm");
  arm->SetLocalPosition({0, 1, 0});
  arm->SetLocalRotation(Quaternion::Euler(0, 90, 0));  // local +x -> world -z
  arm->SetLocalScale({2, 1, 1});
  Node* slab = Box("Slab", {0, 0, 0}, {1, 1, 0.2f}, arm);  // world: z -1..1, x -0.1..0.1
  auto* box = slab->GetComponent<BoxCollider>();
  // The bounds are aligned with the world axes: the arm's x scale of 2 has turned onto world z,
  // giving a half size of 1 there and the thin 0.1 on x.
  Bounds b = box->bounds();
  ExpectVec(b.center, {0, 1, 0});
  ExpectVec(b.extents, {0.1f, 0.5f, 1});

  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 1, -5}, {0, 0, 1}, &hit));
  EXPECT_NEAR(hit.distance, 4, 1e-4f);
  ExpectVec(hit.normal, {0, 0, -1});
  ASSERT_TRUE(Physics::Raycast({-5, 1, 0.9f}, {1, 0, 0}, &hit));
  EXPECT_NEAR(hit.distance, 4.9f, 1e-4f);
  ExpectVec(hit.normal, {-1, 0, 0});
  EXPECT_FALSE(Physics::Raycast({-5, 1, 1.2f}, {1, 0, 0}));

  // Turned 45 degrees further: the slab now runs diagonally.
  arm->SetLocalRotation(Quaternion::Euler(0, 45, 0));
  // The point lies straight out from the middle of the broad face, so the closest point is half
  // the thickness, 0.1, along that diagonal from the centre.
  ExpectVec(box->ClosestPoint({3, 1, 3}), Vector3(0.1f, 0, 0.1f) * 0.7071068f + Vector3(0, 1, 0), 1e-3f);
  Node* ball = Ball("Ball", {-3, 1, 0.6f});
  e.Frame(1.0f / 15);
  Glide(ball, {3, 1, 0.6f}, 1.0f / 15);  // crosses the diagonal at x = -0.6
  EXPECT_EQ(TakeFrom("Ball"), Names{"Slab"});
  // Set rather than moved, so the way back to the start is not swept through the slab.
  ball->SetLocalPosition({-3, 1, 1.6f});
  e.Frame(1.0f / 15);
  Glide(ball, {3, 1, 1.6f}, 1.0f / 15);  // passes beyond the slab's end (|z| <= 0.78)
  EXPECT_EQ(TakeFrom("Ball"), Names{});
}

// The pass keeps what a collider's own node and single-child parents add
// between frames; every kind of change must still be seen. Checked against
// the collider's own closest point, which reads the node's matrices afresh.
TEST_F(PhysicsTest, KeptPlacementsFollowEveryChange) {
  // Holder and Other start with one child each under a shared root, so the steps below can change
  // a node, its single-child parent and a common ancestor separately.
  Node* root = Node::Create("Root");
  Node* holder = Node::Create("Holder", root);
  Node* other = Node::Create("Other", root);
  other->SetLocalPosition({1, 0, 0});
  Node* boxNode = Node::Create("BoxNode", holder);
  auto* box = boxNode->AddComponent<BoxCollider>();
  box->size = {1, 0.5f, 0.25f};
  Node* ballNode = Node::Create("BallNode", other);
  auto* ball = ballNode->AddComponent<SphereCollider>();
  ball->radius = 0.3f;
  ballNode->SetLocalPosition({0, 0.4f, 0});
  // Probes a grid of 17 x 9 x 9 points with a 0.05 sphere and compares the overlap result with
  // each collider's own closest point.
  auto agree = [&](const char* step) {
    SCOPED_TRACE(step);
    int inside = 0;
    for (float x = -1.5f; x <= 2.5f; x += 0.25f)
      for (float y = -1.0f; y <= 1.0f; y += 0.25f)
        for (float z = -1.0f; z <= 1.0f; z += 0.25f) {
          Vector3 p(x, y, z);
          std::vector<Collider*> found = Physics::OverlapSphere(p, 0.05f);
          for (Collider* c : {static_cast<Collider*>(box), static_cast<Collider*>(ball)}) {
            // Leaves a band of 0.0001 on either side of the limit where either answer passes, so
            // rounding cannot fail the test: closer must be found, farther must not.
            bool expected = (c->ClosestPoint(p) - p).magnitude() <= 0.05f - 1e-4f;
            bool near = (c->ClosestPoint(p) - p).magnitude() <= 0.05f + 1e-4f;
            bool got = std::find(found.begin(), found.end(), c) != found.end();
            if (expected) {
              ++inside;
              EXPECT_TRUE(got) << c->node()->name() << " at " << x << "," << y << "," << z;
            } else if (!near) {
              EXPECT_FALSE(got) << c->node()->name() << " at " << x << "," << y << "," << z;
            }
          }
        }
    // Requires real overlaps, so that the round does not pass merely because both colliders lie
    // off the grid.
    EXPECT_GT(inside, 10);
  };
  // Queries once before any change, so that placements kept from this round would be out of date
  // in the next. The changes add up from here on, and their order matters.
  agree("as built");
  boxNode->SetLocalPosition({0.2f, 0.1f, 0});
  agree("own position");
  boxNode->SetLocalRotation(Quaternion::Euler(0, 30, 10));
  agree("own rotation");
  holder->SetLocalRotation(Quaternion::Euler(20, 0, 0));
  agree("single-child parent turned");
  holder->SetLocalScale({1.5f, 0.5f, 1});
  agree("single-child parent scaled");
  // Plain field writes, with no setter that could announce the change, so the new values have to
  // be noticed by the query itself.
  box->size = {0.5f, 1, 0.5f};
  ball->radius = 0.45f;
  agree("size and radius");
  box->center = {0.1f, 0, 0.2f};
  ball->center = {0, -0.1f, 0};
  agree("centres");
  // Holder now has two children, so it stops being a single-child parent just before it turns.
  Node::Create("Sibling", holder);
  holder->SetLocalRotation(Quaternion::Euler(0, 0, 25));
  agree("parent gained a child, then turned");
  boxNode->SetParent(other, false);
  agree("reparented");
  root->SetLocalRotation(Quaternion::Euler(0, 45, 0));
  root->SetLocalScale({1.6f, 1.6f, 1.6f});
  agree("shared ancestor turned and scaled");
  ballNode->MoveLocalPosition({0.3f, -0.2f, 0.1f});
  agree("moved as by a tween");
}

TEST_F(PhysicsTest, SphereRadiusScalesWithLargestAxis) {
  Node* n = Sphere("S", {0, 0, 0}, 0.5f);
  n->SetLocalScale({1, 3, 2});
  EXPECT_NEAR(n->GetComponent<SphereCollider>()->worldRadius(), 1.5f, 1e-5f);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, &hit));
  // The ray runs along z, where the scale is 2, but the radius follows the largest axis: 0.5 * 3 =
  // 1.5, so the hit comes at 5 - 1.5 = 3.5. Scaling by z alone would give 4.
  EXPECT_NEAR(hit.distance, 3.5f, 1e-4f);
}

TEST_F(PhysicsTest, InstantiatedCollidersKeepTheirShapeAndRegisterAnew) {
  Node* tmpl = Node::CreateTemplate("BallTemplate");
  tmpl->AddComponent<SphereCollider>()->radius = 0.2f;
  tmpl->AddComponent<Rigidbody>();
  tmpl->AddComponent<TriggerProbe>(&journal);
  Box("Wall", {0, 0, 5}, {2, 2, 0.2f});
  e.Frame(1.0f / 120);
  // Only the wall is counted, although the template carries a collider and a body as well.
  EXPECT_EQ(e.Module<Physics>().lastPass().colliders, 1) << "templates take no part";
  Node* ball = Instantiate(tmpl);
  EXPECT_FLOAT_EQ(ball->GetComponent<SphereCollider>()->radius, 0.2f);
  e.Frame(1.0f / 120);
  EXPECT_EQ(e.Module<Physics>().lastPass().bodies, 1);
  Glide(ball, {0, 0, 10});
  // The copy keeps the template's name and its probe writes to the same journal, so both sides of
  // the contact appear here.
  EXPECT_EQ(Take(), (Names{"BallTemplate>Wall", "Wall>BallTemplate"}));
}

}  // namespace
