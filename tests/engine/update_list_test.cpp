// The Update stage skips components whose class has no Start or Update of
// its own; these cases check that skipping never loses a Start, an Update or
// the creation order.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"

using namespace sf;

namespace {

constexpr float kFrame = 1.0f / 120.0f;

class Quiet : public Behaviour<Quiet> {
 public:
  const char* TypeName() const override { return "Quiet"; }
};

// Start only: must still start however late it becomes active.
class Starter : public Behaviour<Starter> {
 public:
  const char* TypeName() const override { return "Starter"; }
  void Start() override { journal->push_back(tag + ".Start"); }
  std::vector<std::string>* journal = nullptr;
  std::string tag;
};

class Ticker : public Behaviour<Ticker> {
 public:
  const char* TypeName() const override { return "Ticker"; }
  void Start() override { journal->push_back(tag + ".Start"); }
  void Update() override {
    journal->push_back(tag);
    if (onUpdate) onUpdate();
  }
  std::vector<std::string>* journal = nullptr;
  std::string tag;
  std::function<void()> onUpdate;
};

// A class with no Update whose subclass adds one.
class QuietBase : public Component {
 public:
  const char* TypeName() const override { return "QuietBase"; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<QuietBase>(*this); }
};
class LoudDerived final : public QuietBase {
 public:
  const char* TypeName() const override { return "LoudDerived"; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<LoudDerived>(*this); }
  void Update() override { ++updates; }
  int updates = 0;
};

Ticker* AddTicker(std::vector<std::string>* journal, const std::string& tag, Node* parent = nullptr) {
  auto* t = Node::Create(tag, parent)->AddComponent<Ticker>();
  t->journal = journal;
  t->tag = tag;
  return t;
}

void AddQuiet(int count) {
  for (int i = 0; i < count; ++i) Node::Create("q")->AddComponent<Quiet>();
}

}  // namespace

TEST(CoreUpdateList, UpdatersKeepCreationOrderAmongThousandsThatDoNothing) {
  Engine e;
  std::vector<std::string> journal;
  std::vector<Node*> quietNodes;
  for (const char* tag : {"a", "b", "c"}) {
    for (int i = 0; i < 300; ++i) quietNodes.push_back(Node::Create("q"));
    for (Node* n : quietNodes) n->AddComponent<Quiet>();
    quietNodes.clear();
    AddTicker(&journal, tag);
  }
  e.Frame(kFrame);
  EXPECT_EQ(journal, (std::vector<std::string>{"a.Start", "a", "b.Start", "b", "c.Start", "c"}));

  // Destroying quiet ones and adding more (the lists compact meanwhile) keeps
  // the order, and a new updater comes last.
  for (Component* c : std::vector<Component*>(e.components()))
    if (c && std::string(c->TypeName()) == "Quiet") Destroy(c->node());
  e.Frame(kFrame);
  AddQuiet(500);
  AddTicker(&journal, "d");
  journal.clear();
  for (int i = 0; i < 3; ++i) e.Frame(kFrame);
  EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "c", "d.Start", "d", "a", "b", "c", "d", "a", "b",
                                               "c", "d"}));
}

TEST(CoreUpdateList, LateActivationStillStartsAndUpdates) {
  Engine e;
  std::vector<std::string> journal;
  // The classes are seen running first, so the engine has learnt that a
  // Starter has no Update and a Quiet nothing at all.
  auto* first = Node::Create("s0")->AddComponent<Starter>();
  first->journal = &journal;
  first->tag = "s0";
  AddQuiet(200);
  e.Frame(kFrame);

  Node* hidden = Node::Create("hidden");
  hidden->SetActive(false);
  auto* late = Node::Create("s1", hidden)->AddComponent<Starter>();
  late->journal = &journal;
  late->tag = "s1";
  AddTicker(&journal, "t", hidden);
  for (int i = 0; i < 50; ++i) e.Frame(kFrame);
  EXPECT_EQ(journal, (std::vector<std::string>{"s0.Start"}));

  hidden->SetActive(true);
  e.Frame(kFrame);
  EXPECT_EQ(journal, (std::vector<std::string>{"s0.Start", "s1.Start", "t.Start", "t"}));

  // Disabled for a while, then enabled again: updates resume, no second Start.
  Ticker* t = hidden->GetChild(1)->GetComponent<Ticker>();
  t->SetEnabled(false);
  journal.clear();
  for (int i = 0; i < 5; ++i) e.Frame(kFrame);
  t->SetEnabled(true);
  e.Frame(kFrame);
  EXPECT_EQ(journal, (std::vector<std::string>{"t"}));
}

TEST(CoreUpdateList, WhatASubclassOrACopyAddsIsUpdated) {
  Engine e;
  Node::Create("base")->AddComponent<QuietBase>();
  e.Frame(kFrame);
  auto* loud = Node::Create("derived")->AddComponent<LoudDerived>();
  e.Frame(kFrame);
  e.Frame(kFrame);
  EXPECT_EQ(loud->updates, 2) << "a class without Update says nothing about its subclasses";

  // An instantiated copy of an updater updates, and one made during the
  // Update stage starts on the next frame, not the one that made it.
  std::vector<std::string> journal;
  Ticker* maker = AddTicker(&journal, "m");
  e.Frame(kFrame);
  maker->onUpdate = [&] {
    Node* copy = Instantiate(maker->node());
    auto* t = copy->GetComponent<Ticker>();
    t->tag = "copy";
    t->onUpdate = nullptr;
    maker->onUpdate = nullptr;
  };
  journal.clear();
  e.Frame(kFrame);
  EXPECT_EQ(journal, (std::vector<std::string>{"m"}));
  e.Frame(kFrame);
  EXPECT_EQ(journal, (std::vector<std::string>{"m", "m", "copy.Start", "copy"}));
}

TEST(CoreUpdateList, LookupsOfAFinalClassFollowCreationOrderThroughDestruction) {
  Engine e;
  std::vector<Node*> derived;
  for (int i = 0; i < 200; ++i) {
    Node::Create("base")->AddComponent<QuietBase>();
    derived.push_back(Node::Create(std::string("d").append(std::to_string(i))));
    derived.back()->AddComponent<LoudDerived>();
  }
  // Only exact LoudDerived components, oldest first; the first found is the
  // oldest not queued for destruction, also after the list compacts.
  EXPECT_EQ(e.FindObjectOfType<LoudDerived>()->node(), derived[0]);
  for (int i = 0; i < 150; ++i) Destroy(derived[static_cast<size_t>(i)]);
  EXPECT_EQ(e.FindObjectOfType<LoudDerived>()->node(), derived[150]) << "queued ones are passed over";
  e.Frame(kFrame);
  EXPECT_EQ(e.FindObjectOfType<LoudDerived>()->node(), derived[150]);
  size_t live = 0;
  for (Component* c : e.ComponentsOfExactType(typeid(LoudDerived))) live += c != nullptr;
  EXPECT_EQ(live, 50u);
  Node* newest = Node::Create("new");
  newest->AddComponent<LoudDerived>();
  for (size_t i = 150; i < derived.size(); ++i) Destroy(derived[i]);
  e.Frame(kFrame);
  EXPECT_EQ(e.FindObjectOfType<LoudDerived>()->node(), newest);
  EXPECT_TRUE(e.ComponentsOfExactType(typeid(Ticker)).empty());
}
