// Placements and shared-ancestor poses are kept from pass to pass and
// trusted while the nodes' change stamps say nothing moved. A writer that
// forgot its stamp would leave a stale pose that no casual test notices, so
// every kind of change is followed by a comparison with a lookup made from
// scratch, bit for bit, and by a cast through the live module.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/shapes.h"
#include "engine/tween/tween.h"

using namespace sf;
using physics_detail::Affine;
using physics_detail::Located;
using physics_detail::Placement;
using physics_detail::PoseCache;

namespace {

// Hands destruction to a test's own pose cache, as the physics module does
// for its own.
class ForgetModule : public EngineModule {
 public:
  void OnNodeDestroyed(Node* node) override {
    if (poses) poses->Forget(node);
  }
  PoseCache* poses = nullptr;
};

bool SameBits(const Affine& a, const Affine& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(Vector3 a, Vector3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool QueuedOnTheWayUp(const Node* n) {
  for (; n; n = n->parent())
    if (n->destroyQueued()) return true;
  return false;
}

class KeptPoses : public ::testing::Test {
 protected:
  KeptPoses() { e.Module<ForgetModule>().poses = &kept; }

  Collider* Track(Collider* c) {
    colliders.emplace_back(c);
    return c;
  }
  BoxCollider* Box(const char* name, Node* parent, Vector3 pos, Vector3 size) {
    Node* n = Node::Create(name, parent);
    n->SetLocalPosition(pos);
    auto* b = n->AddComponent<BoxCollider>();
    b->size = size;
    Track(b);
    return b;
  }
  SphereCollider* Ball(const char* name, Node* parent, Vector3 pos, float radius) {
    Node* n = Node::Create(name, parent);
    n->SetLocalPosition(pos);
    auto* s = n->AddComponent<SphereCollider>();
    s->radius = radius;
    Track(s);
    return s;
  }
  // Something far off, so a shared node keeps several children.
  static void Filler(Node* parent) { Node::Create("Filler", parent)->SetLocalPosition({0, -500, 0}); }

  // Every tracked collider: the kept lookup (placement and poses carried over
  // from every earlier check) against one from scratch, and the module's own
  // caches through a ray cast down through where the collider now stands.
  void Check(const std::string& step) {
    SCOPED_TRACE(step);
    kept.BeginPass();
    int live = 0;
    for (const Ref<Collider>& ref : colliders) {
      Collider* c = ref.get();
      if (!c) continue;
      const Node* n = c->node();
      SCOPED_TRACE(n->name());
      Placement fresh;
      PoseCache freshPoses;
      freshPoses.BeginPass();
      Located f{}, k{};
      const bool freshLive = physics_detail::Locate(*c, fresh, freshPoses, &f);
      const bool keptLive = physics_detail::Locate(*c, placements[c], kept, &k);
      ASSERT_EQ(freshLive, n->activeInHierarchy() && !QueuedOnTheWayUp(n));
      ASSERT_EQ(keptLive, freshLive);
      if (!freshLive) {
        for (const RaycastHit& h : Physics::RaycastAll(n->TransformPoint(c->center) + Vector3(0, 50, 0),
                                                       {0, -1, 0}, 100, Physics::kAllLayers))
          EXPECT_NE(h.collider.get(), c) << "a collider that takes no part was hit";
        continue;
      }
      ++live;
      EXPECT_TRUE(SameBits(k.centre, f.centre));
      EXPECT_EQ(k.radius, f.radius);
      const Affine world = f.World(freshPoses);
      EXPECT_TRUE(SameBits(k.World(kept), world));

      // The module sees it where it stands now, to the bit.
      const Vector3 origin = n->TransformPoint(c->center) + Vector3(0, 50, 0);
      float expected = 0;
      Vector3 normal;
      ASSERT_TRUE(physics_detail::RaycastShape(physics_detail::ShapeOf(*c, world), origin, {0, -1, 0}, 100,
                                               &expected, &normal));
      bool found = false;
      for (const RaycastHit& h : Physics::RaycastAll(origin, {0, -1, 0}, 100, Physics::kAllLayers))
        if (h.collider.get() == c) {
          found = true;
          EXPECT_EQ(h.distance, expected);
        }
      EXPECT_TRUE(found) << "the module's cast missed it";
    }
    EXPECT_GT(live, 0);
  }

  PoseCache kept;  // outlives the engine, whose teardown reports destruction
  std::map<const Collider*, Placement> placements;
  Engine e;
  std::vector<Ref<Collider>> colliders;
};

TEST_F(KeptPoses, EveryKindOfChangeIsSeen) {
  // World ─┬ Tower ─ Mid ─ Ring ─┬ ArcA ─┬ SlotA0 ─ BoxA0
  //        │                     │       └ SlotA1 ─ BoxA1
  //        │                     └ ArcB ─┬ SlotB0 ─ BoxB0
  //        │                             └ SphereB1
  //        └ Pool ─┬ Ball0
  //                └ Ball1 (inactive)
  // and Loose at the scene's root.
  Node* world = Node::Create("World");
  Node* tower = Node::Create("Tower", world);
  Node* mid = Node::Create("Mid", tower);
  Node* ring = Node::Create("Ring", mid);
  Node* arcA = Node::Create("ArcA", ring);
  Node* arcB = Node::Create("ArcB", ring);
  Node* slotA0 = Node::Create("SlotA0", arcA);
  Node* slotA1 = Node::Create("SlotA1", arcA);
  Node* slotB0 = Node::Create("SlotB0", arcB);
  Node* pool = Node::Create("Pool", world);
  mid->SetLocalPosition({0, 1, 4});
  arcA->SetLocalRotation(Quaternion::Euler(0, 30, 0));
  arcB->SetLocalRotation(Quaternion::Euler(0, -60, 0));
  slotA1->SetLocalRotation(Quaternion::Euler(0, 12, 0));
  BoxCollider* boxA0 = Box("BoxA0", slotA0, {4.7f, 0.25f, 0}, {0.4f, 0.5f, 0.8f});
  Box("BoxA1", slotA1, {4.7f, 0.25f, 0}, {0.4f, 0.5f, 0.8f});
  BoxCollider* boxB0 = Box("BoxB0", slotB0, {3.9f, 0.25f, 0}, {0.4f, 0.5f, 0.8f});
  SphereCollider* sphereB1 = Ball("SphereB1", arcB, {5.5f, 0.3f, 0}, 0.3f);
  Ball("Ball0", pool, {-2, 0, -3}, 0.1f);
  Node* ball1 = Ball("Ball1", pool, {2, 0, -3}, 0.1f)->node();
  ball1->SetActive(false);
  Box("Loose", nullptr, {8, 0, 8}, {1, 1, 1});
  Node* extra = nullptr;
  Node* spare = Node::CreateTemplate("Spare");
  Node::Create("Inner", spare)->AddComponent<BoxCollider>()->size = {0.6f, 0.6f, 0.6f};

  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"as built", [] {}},
      {"great-grandparent moved",
       [&] {
         world->SetLocalPosition({3, 1, -2});
       }},
      {"grandparent turned by euler angles",
       [&] {
         mid->SetLocalEulerAngles({0, 40, 10});
       }},
      {"non-uniform scale far up",
       [&] {
         tower->SetLocalScale({2, 0.5f, 1.5f});
       }},
      {"world position and rotation of anchors",
       [&] {
         arcA->SetPosition(arcA->position() + Vector3(0.5f, 0, 0));
         arcB->SetRotation(Quaternion::Euler(0, 75, 0));
       }},
      {"translate, rotate, look at",
       [&] {
         slotA0->Translate({0.3f, 0, 0.2f});
         slotA1->Rotate({0, 25, 0});
         boxB0->node()->LookAt({0, 10, 0});
       }},
      {"tweens move a private node and scale a collider's node",
       [&] {
         slotB0->DOLocalMove({0.4f, 0.2f, -0.3f}, 0.1f);
         boxA0->node()->DOScale({1, 3, 0.5f}, 0.1f);
         boxB0->node()->DOLocalRotate({0, 0, 35}, 0.1f);
         for (int i = 0; i < 20; ++i) e.Frame(1.0f / 120);
       }},
      {"ring turning frame by frame",
       [&] {
         for (int i = 1; i <= 5; ++i) {
           ring->SetLocalRotation(Quaternion::Euler(0, 7.0f * i, 0));
           e.Frame(1.0f / 120);
         }
       }},
      // ArcA keeps one child: BoxA0's chain now runs past it to the ring.
      {"collider's slot moved under the other anchor", [&] { slotA1->SetParent(arcB); }},
      {"the former anchor, now on a private chain, moved",
       [&] {
         arcA->SetLocalPosition({0, 0.5f, 0.3f});
       }},
      {"collider's node reparented keeping its local pose",
       [&] { sphereB1->node()->SetParent(pool, false); }},
      {"ancestor deactivated", [&] { mid->SetActive(false); }},
      {"ancestor reactivated", [&] { mid->SetActive(true); }},
      {"private node deactivated", [&] { slotB0->SetActive(false); }},
      {"private node reactivated, then its parent turned",
       [&] {
         slotB0->SetActive(true);
         arcB->SetLocalRotation(Quaternion::Euler(0, -20, 0));
       }},
      {"shape fields",
       [&] {
         boxB0->size = {0.8f, 0.3f, 1.2f};
         boxB0->center = {0.1f, 0, -0.2f};
         sphereB1->radius = 0.5f;
       }},
      {"a private node gains a child and becomes the anchor", [&] { extra = Node::Create("Extra", slotB0); }},
      {"...then moves",
       [&] {
         slotB0->SetLocalPosition({-0.6f, 0, 0.4f});
       }},
      {"...then loses the child again",
       [&] {
         Destroy(extra);
         e.Frame(1.0f / 120);
         arcB->SetLocalPosition({0, 0.2f, 0});
       }},
      // ArcA has two children again: an anchor once more.
      {"pooled ball reparented and reactivated",
       [&] {
         ball1->SetParent(arcA);
         ball1->SetActive(true);
       }},
      {"scene root reparented under a turning ring",
       [&] {
         Node* loose = nullptr;
         for (const Ref<Collider>& r : colliders)
           if (r.get() && r->node()->name() == "Loose") loose = r->node();
         loose->SetParent(ring);
         ring->SetLocalRotation(Quaternion::Euler(0, 90, 0));
       }},
      {"queued for destruction, not yet gone", [&] { Destroy(slotA0); }},
      {"gone", [&] { e.Frame(1.0f / 120); }},
      {"anchor destroyed after its colliders left, a new one built",
       [&] {
         slotB0->SetParent(pool);
         slotA1->SetParent(pool);
         Destroy(arcB);
         e.Frame(1.0f / 120);
         // New nodes of the same size may take the freed addresses.
         Node* arcC = Node::Create("ArcC", ring);
         Box("BoxC0", Node::Create("SlotC0", arcC), {4.2f, 0.2f, 0}, {0.5f, 0.5f, 0.5f});
         Ball("SphereC1", arcC, {5.0f, 0.3f, 0.5f}, 0.25f);
       }},
      {"instantiated under an anchor at a world pose",
       [&] {
         Node* copy = Instantiate(spare, {1, 2, 3}, Quaternion::Euler(0, 45, 0), arcA);
         Track(copy->GetChild(0)->GetComponent<BoxCollider>());
       }},
      {"the whole tower moved",
       [&] {
         world->MovePosition({-4, 0, 1});
       }},
  };
  for (const auto& [name, change] : changes) {
    change();
    Check(name);
    if (HasFatalFailure()) return;
  }
}

// The table of shared poses drops entries nobody asked for in a long while;
// the slots the placements remember then point elsewhere.
TEST_F(KeptPoses, DroppedEntriesLeaveNoStaleSlot) {
  Node* root = Node::Create("Root");
  std::vector<Node*> arcs;
  auto build = [&](int count) {
    for (int i = 0; i < count; ++i) {
      Node* arc = Node::Create("Arc", root);
      arc->SetLocalPosition(
          {static_cast<float>(arcs.size() % 40) * 3, 0, static_cast<float>(arcs.size() / 40) * 3});
      Box("Box", Node::Create("Slot", arc), {0.5f, 0, 0}, {0.4f, 0.4f, 0.4f});
      Filler(arc);
      arcs.push_back(arc);
    }
  };
  build(600);
  Check("600 anchors");
  // Only every other one is looked at for long enough to outlive the rest,
  // then new ones fill the table.
  auto lookAtSome = [&] {
    kept.BeginPass();
    for (size_t i = 0; i < colliders.size(); ++i) {
      if (i % 2 && i < 600) continue;
      Located at;
      physics_detail::Locate(*colliders[i], placements[colliders[i].get()], kept, &at);
    }
  };
  for (int pass = 0; pass < 4200; ++pass) lookAtSome();
  build(700);
  lookAtSome();
  const size_t before = kept.entryCount();
  kept.BeginPass();
  ASSERT_LT(kept.entryCount(), before) << "nothing was dropped: the test no longer reaches the case";
  for (size_t i = 0; i < arcs.size(); i += 3) arcs[i]->SetLocalRotation(Quaternion::Euler(0, 50, 0));
  Check("every third anchor turned");
}

}  // namespace
