// activeInHierarchy is cached on every node; each way a node's ancestry or
// its own flag changes must leave the whole subtree reading the truth.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/node.h"

using namespace sf;

namespace {
// The uncached answer.
bool Walked(const Node* n) {
  // Climbs from the node itself to its root, and one flag that is off anywhere on the way settles
  // the answer.
  for (; n; n = n->parent())
    if (!n->activeSelf()) return false;
  return true;
}

// Goes on into the children after a mismatch, so one run lists each stale node by name.
void ExpectSubtreeTrue(const Node* n) {
  EXPECT_EQ(n->activeInHierarchy(), Walked(n)) << n->name();
  for (const auto& ch : n->children()) ExpectSubtreeTrue(ch.get());
}
}  // namespace

TEST(ActiveInHierarchy, FollowsEveryChangeOfFlagOrParent) {
  Engine engine;
  Node* a = Node::Create("A");
  Node* b = Node::Create("B", a);
  Node* c = Node::Create("C", b);
  Node* other = Node::Create("Other");
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  // The steps build on each other and can't be reordered. For instance, C is switched off while B
  // is under Other, so when A comes back on B must read active and C must not.
  const Step steps[] = {
      {"grandparent off", [&] { a->SetActive(false); }},
      {"child created under an inactive parent", [&] { Node::Create("D", c); }},
      {"moved out from under it", [&] { b->SetParent(other); }},
      {"own flag off", [&] { c->SetActive(false); }},
      {"moved back under the inactive one", [&] { b->SetParent(a); }},
      {"grandparent on", [&] { a->SetActive(true); }},
      {"own flag on", [&] { c->SetActive(true); }},
      {"to the root", [&] { c->SetParent(nullptr); }},
      {"a copy of an inactive subtree",
       [&] {
         b->SetActive(false);
         Instantiate(b, other);
       }},
      {"a copy of it placed under an inactive node",
       [&] {
         other->SetActive(false);
         Node* copy = Instantiate(c, other);
         other->SetActive(true);
         copy->SetActive(false);
       }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.run();
    // Checks every tree, not just the node that moved, so a step that spoils the cache elsewhere
    // is caught as well.
    for (const auto& r : engine.roots()) ExpectSubtreeTrue(r.get());
  }
}
