/*
 * Drives the engine core through its public calls and checks what a game can observe: handles,
 * destruction, hooks, timers, time, random numbers, transforms, lookup, copying and input. Every
 * test except the quaternion arithmetic one constructs its own Engine first, because calls such as
 * Node::Create and Input::Queue are static and name no engine. A test then builds nodes, steps
 * time with Frame and reads the result from handles, node queries or a journal of strings. That
 * journal is filled by a small component whose hooks and named operations append to it, so
 * comparing the whole vector checks order and absence as well as presence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"

using namespace sf;

namespace {

// One step is 1/120 s, so delays convert to frames by multiplying by 120: 0.025 s is 3 frames and
// 0.5 s is 60.
constexpr float kFrame = 1.0f / 120.0f;

// Records hook calls into a shared journal.
class Probe : public Behaviour<Probe> {
 public:
  // The journal is borrowed, not owned. With a null journal Note does nothing, so tests that only
  // need some component can leave out both arguments.
  explicit Probe(std::vector<std::string>* journal = nullptr, std::string tag = "")
      : journal_(journal), tag_(tag) {}
  const char* TypeName() const override { return "Probe"; }
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override {
    Note("Update");
    // Calling an empty std::function throws, hence the check. The note is written first, so the
    // journal shows Update ahead of whatever the callback causes.
    if (onUpdate) onUpdate();
  }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  // Invoke finds Tick and Tock by these strings, so a renamed operation has to be renamed in the
  // tests too. Both lambdas capture this and are valid only while the probe lives.
  void Reflect(Reflector& r) override {
    r.Field("count", count);
    r.Field("target", target);
    r.Call("Tick", [this] {
      // Only Tick counts, which lets a test see the exact frame a timer fired without searching
      // the journal.
      ++count;
      Note("Tick");
    });
    r.Call("Tock", [this] { Note("Tock"); });
  }
  void Note(const std::string& what) {
    if (journal_) journal_->push_back(tag_ + what);
  }
  int count = 0;
  Ref<Node> target;
  // Lets a test run code from inside the update step of a frame, for example to destroy another
  // node there.
  std::function<void()> onUpdate;

 private:
  std::vector<std::string>* journal_;
  std::string tag_;
};

// Compares each component with an absolute tolerance, since rotations in float leave small
// residues where the exact answer is 0.
void ExpectVec(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST(CoreHandles, ReadEmptyAfterDestroyAndNotBefore) {
  Engine e;
  Node* n = Node::Create("A");
  Probe* p = n->AddComponent<Probe>();
  Ref<Node> rn(n);
  Ref<Probe> rp(p);
  Destroy(n);
  EXPECT_TRUE(rn) << "destruction waits for the end of the frame";
  EXPECT_TRUE(n->destroyQueued() && p->destroyQueued()) << "but reads as queued at once";
  // Lookup by name already skips a queued node, although handles to it still read as alive until
  // the frame ends.
  EXPECT_EQ(e.FindNode("A"), nullptr);
  EXPECT_TRUE(rp);
  e.Frame(kFrame);
  EXPECT_FALSE(rn);
  EXPECT_FALSE(rp);
  EXPECT_EQ(rn.get(), nullptr);
  // A new object reusing the slot does not revive the old handle.
  Node* m = Node::Create("B");
  // Holds whether or not B lands in the memory A had: the handle must tell the two objects apart
  // by more than their address.
  EXPECT_FALSE(rn);
  EXPECT_TRUE(Ref<Node>(m));
}

TEST(CoreDestroy, DeferredToEndOfFrameAndDelayed) {
  std::vector<std::string> j;  // outlives the engine, whose teardown still runs hooks
  Engine e;
  Node* a = Node::Create("A");
  Node* child = Node::Create("Child", a);
  child->AddComponent<Probe>(&j, "c.");
  Probe* killer = Node::Create("Killer")->AddComponent<Probe>(&j, "k.");
  Ref<Node> ra(a), rc(child);
  killer->onUpdate = [&] {
    // The killer keeps updating in all the later frames, when a points to a freed node. The guard
    // limits the use of a to the first frame.
    if (Time::frameCount() == 1) {
      Destroy(a);
      EXPECT_TRUE(ra) << "still alive within the frame";
    }
  };
  e.Frame(kFrame);
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rc) << "children go with their parent";
  EXPECT_NE(std::find(j.begin(), j.end(), "c.OnDestroy"), j.end());

  Node* b = Node::Create("B");
  Ref<Node> rb(b);
  // 0.5 s is 60 frames. After 59 the node must still exist; two more are run before it must be
  // gone, so rounding in the summed time may shift the end by one frame.
  Destroy(b, 0.5f);
  for (int i = 0; i < 59; ++i) e.Frame(kFrame);
  EXPECT_TRUE(rb);
  e.Frame(kFrame);
  e.Frame(kFrame);
  EXPECT_FALSE(rb);
}

// Destroyed children leave the list in constant time each; the others keep
// their order through destruction, reparenting and sibling moves, whichever
// comes first, and indices stay right.
TEST(CoreDestroy, ChildrenKeepTheirOrderAsSiblingsGo) {
  Engine e;
  Node* p = Node::Create("P");
  std::vector<Node*> kids;
  for (int i = 0; i < 8; ++i) kids.push_back(Node::Create(std::string(1, 'c').append(std::to_string(i)), p));
  const auto names = [](const Node* n) {
    std::string out;
    for (const auto& ch : n->children()) {
      out += ch->name();
      out += ' ';
    }
    return out;
  };
  // Takes the first, a middle and the last child, leaving c1 c2 c4 c5 c6. That puts c4 at index 2
  // and c6 at index 4.
  Destroy(kids[0]);
  Destroy(kids[3]);
  Destroy(kids[7]);
  e.Frame(kFrame);
  EXPECT_EQ(names(p), "c1 c2 c4 c5 c6 ");
  EXPECT_EQ(kids[4]->GetSiblingIndex(), 2);
  EXPECT_EQ(p->GetChild(4), kids[6]);

  // Destroyed right away, one after another, between looks at the list.
  e.DestroyImmediate(kids[2]);
  e.DestroyImmediate(kids[5]);
  kids[6]->SetAsFirstSibling();
  EXPECT_EQ(names(p), "c6 c1 c4 ");
  Node* q = Node::Create("Q");
  kids[1]->SetParent(q);
  Node* late = Node::Create("late", p);
  EXPECT_EQ(names(p), "c6 c4 late ");
  e.DestroyImmediate(kids[4]);  // its slot moved with the sibling changes
  e.DestroyImmediate(late);
  EXPECT_EQ(names(p), "c6 ");
  EXPECT_EQ(p->childCount(), 1);
  EXPECT_EQ(q->GetChild(0), kids[1]);
  EXPECT_EQ(p->Find("c6"), kids[6]);

  // A large family goes in one frame, in either order.
  for (int i = 0; i < 2000; ++i) Node::Create("n", p);
  // With c6 there are 2001 children, at indices 0 to 2000. The loop queues 2000, 1998 and so on
  // down to 2, which is 1000 nodes, so 1001 remain. Walking downwards means a removal could not
  // shift an index still to be visited.
  for (int i = p->childCount() - 1; i >= 1; i -= 2) Destroy(p->GetChild(i));
  e.Frame(kFrame);
  EXPECT_EQ(p->childCount(), 1001);
  EXPECT_EQ(p->GetChild(0), kids[6]);
  for (int i = 0; i < p->childCount(); ++i) EXPECT_EQ(p->GetChild(i)->GetSiblingIndex(), i) << i;
}

TEST(CoreLifecycle, HookOrderAndActivation) {
  std::vector<std::string> j;  // outlives the engine, whose teardown still runs hooks
  Engine e;
  Node* n = Node::Create("N");
  n->AddComponent<Probe>(&j);
  // Awake and OnEnable run inside AddComponent when the node is active; Start waits for the next
  // frame and comes just before the first Update.
  EXPECT_EQ(j, (std::vector<std::string>{"Awake", "OnEnable"}));
  e.Frame(kFrame);
  EXPECT_EQ(j, (std::vector<std::string>{"Awake", "OnEnable", "Start", "Update"}));
  j.clear();
  n->SetActive(false);
  e.Frame(kFrame);
  EXPECT_EQ(j, (std::vector<std::string>{"OnDisable"}));
  j.clear();
  n->SetActive(true);
  e.Frame(kFrame);
  // Start is absent because it runs once per component, not once per activation.
  EXPECT_EQ(j, (std::vector<std::string>{"OnEnable", "Update"}));

  // Inactive at creation: no Awake until activated.
  j.clear();
  Node* hidden = Node::Create("Hidden");
  hidden->SetActive(false);
  hidden->AddComponent<Probe>(&j, "h.");
  EXPECT_TRUE(j.empty());
  hidden->SetActive(true);
  EXPECT_EQ(j, (std::vector<std::string>{"h.Awake", "h.OnEnable"}));
}

TEST(CoreFrameOrder, UpdatesThenTimersThenDestroy) {
  std::vector<std::string> j;  // outlives the engine, whose teardown still runs hooks
  Engine e;
  Probe* first = Node::Create("First")->AddComponent<Probe>(&j, "1.");
  Node::Create("Second")->AddComponent<Probe>(&j, "2.");
  // This frame uses up Start for both probes, so the journal of the next one holds only updates
  // and the timer.
  e.Frame(kFrame);
  j.clear();
  // Even a delay of zero does not run the operation at once or between updates: it fires after
  // both probes have updated.
  first->Invoke("Tick", 0.0);
  e.Frame(kFrame);
  EXPECT_EQ(j, (std::vector<std::string>{"1.Update", "2.Update", "1.Tick"}));
}

TEST(CoreTimers, ByNameCancelAllOfNameAndOwnerDeath) {
  std::vector<std::string> j;  // outlives the engine, whose teardown still runs hooks
  Engine e;
  Probe* p = Node::Create("P")->AddComponent<Probe>(&j);
  p->Invoke("Tick", 0.1);
  p->Invoke("Tick", 0.2);
  p->Invoke("Tock", 0.05);
  EXPECT_TRUE(p->IsInvoking("Tick"));
  p->CancelInvoke("Tick");
  EXPECT_FALSE(p->IsInvoking("Tick"));
  j.clear();
  // 60 frames cover 0.5 s, well past all three delays, so a cancelled Tick that survived would
  // show up. One Tock also proves that Invoke does not repeat.
  for (int i = 0; i < 60; ++i) e.Frame(kFrame);
  EXPECT_EQ(std::count(j.begin(), j.end(), "Tick"), 0);
  EXPECT_EQ(std::count(j.begin(), j.end(), "Tock"), 1);

  // Due-time order, not call order; fires on the first frame at or after the due time.
  Probe* q = Node::Create("Q")->AddComponent<Probe>(&j);
  j.clear();
  q->Invoke("Tock", 0.05);
  q->Invoke("Tick", 0.025);
  int tickFrame = 0;
  for (int i = 1; i <= 12; ++i) {
    e.Frame(kFrame);
    // Keeps the first frame in which the count is seen at 1; later passes leave tickFrame alone.
    if (!tickFrame && q->count == 1) tickFrame = i;
  }
  EXPECT_EQ(tickFrame, 3);  // 3 / 120 s = 0.025 s
  // Both probes are still alive and write Update to the same journal, so only the timer entries
  // are picked out before comparing.
  std::vector<std::string> fired;
  for (auto& s : j)
    if (s == "Tick" || s == "Tock") fired.push_back(s);
  EXPECT_EQ(fired, (std::vector<std::string>{"Tick", "Tock"}));

  // Destroying the owner cancels its timers.
  q->Invoke("Tick", 0.01);
  Destroy(q->node());
  e.Frame(kFrame);
  EXPECT_EQ(e.pendingTimerCount(), 0u);
}

TEST(CoreTimers, UnknownOperationIsLogged) {
  Engine e;
  Probe* p = Node::Create("P")->AddComponent<Probe>();
  // Empties the log first, so that the lines drained later come from the unknown name.
  Log::Drain();
  p->Invoke("NoSuchThing", 0);
  e.Frame(kFrame);
  auto lines = Log::Drain();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("NoSuchThing"), std::string::npos);
}

TEST(CoreTime, FrameCountStartsAtOneAndTimeIsExact) {
  Engine e;
  // Time is read through static calls, so a new Engine has to start from 0 even after other tests
  // ran frames in the same process.
  EXPECT_EQ(Time::frameCount(), 0);
  for (int i = 0; i < 120; ++i) e.Frame(kFrame);
  EXPECT_EQ(Time::frameCount(), 120);
  // The float kFrame differs from 1/120 by less than 1e-9, so 120 steps summed in double stay far
  // inside this tolerance.
  EXPECT_NEAR(Time::timeAsDouble(), 1.0, 1e-6);
  EXPECT_FLOAT_EQ(Time::deltaTime(), kFrame);
  EXPECT_FLOAT_EQ(Time::smoothDeltaTime(), kFrame);
}

TEST(CoreRandom, DeterministicAndInRange) {
  Engine e;
  Random::InitState(42);
  std::vector<int> a, b;
  for (int i = 0; i < 100; ++i) a.push_back(Random::Range(0, 10));
  Random::InitState(42);
  for (int i = 0; i < 100; ++i) b.push_back(Random::Range(0, 10));
  EXPECT_EQ(a, b);

  RandomGenerator g(7);
  bool sawLow = false, sawTopInt = false;
  // Each starts at the opposite end of the range, so the first draw can replace it.
  float fmin = 1, fmax = 0;
  for (int i = 0; i < 20000; ++i) {
    int v = g.Range(3, 6);
    ASSERT_GE(v, 3);
    ASSERT_LT(v, 6) << "integer ranges exclude the top";
    sawLow |= v == 3;
    sawTopInt |= v == 5;
    float f = g.Range(0.0f, 1.0f);
    ASSERT_GE(f, 0.0f);
    ASSERT_LE(f, 1.0f);
    fmin = std::min(fmin, f);
    fmax = std::max(fmax, f);
    ASSERT_LE(g.insideUnitSphere().sqrMagnitude(), 1.0f);
  }
  EXPECT_TRUE(sawLow && sawTopInt);
  EXPECT_LT(fmin, 0.01f);
  EXPECT_GT(fmax, 0.99f);
  // An empty or reversed range returns its first argument instead of failing.
  EXPECT_EQ(g.Range(5, 5), 5);
  EXPECT_EQ(g.Range(5, 2), 5);
  // A separate generator does not disturb the shared one.
  Random::InitState(42);
  RandomGenerator other(1);
  other.NextU32();
  EXPECT_EQ(Random::Range(0, 10), a[0]);
}

TEST(CoreTransform, YawEulerAndLookRotationWorkedNumbers) {
  // Yaw +90 turns local +x to world -z and forward to +x.
  Quaternion yaw = Quaternion::Euler(0, 90, 0);
  ExpectVec(yaw * Vector3::right(), {0, 0, -1});
  ExpectVec(yaw * Vector3::forward(), {1, 0, 0});
  // Pitch 35 tilts forward down.
  ExpectVec(Quaternion::Euler(35, 0, 0) * Vector3::forward(),
            {0, -std::sin(35 * kDeg2Rad), std::cos(35 * kDeg2Rad)});
  // Order z, then x, then y.
  Quaternion zxy = Quaternion::Euler(30, 45, 60);
  // The rightmost factor acts on the vector first, so this product rolls by 60, pitches by 30 and
  // then yaws by 45.
  Quaternion manual = Quaternion::Euler(0, 45, 0) * Quaternion::Euler(30, 0, 0) * Quaternion::Euler(0, 0, 60);
  Vector3 p{0.3f, -0.7f, 1.1f};
  ExpectVec(zxy * p, manual * p);
  // Euler angles round-trip, each in [0, 360).
  Vector3 ea = zxy.eulerAngles();
  EXPECT_NEAR(ea.x, 30, 1e-3);
  EXPECT_NEAR(ea.y, 45, 1e-3);
  EXPECT_NEAR(ea.z, 60, 1e-3);
  EXPECT_NEAR(Quaternion::Euler(0, -90, 0).eulerAngles().y, 270, 1e-3);
  // LookRotation(+x) has yaw 90.
  Quaternion look = Quaternion::LookRotation({1, 0, 0});
  EXPECT_NEAR(look.eulerAngles().y, 90, 1e-3);
  // The direction passed in has length √2, so LookRotation must accept vectors that are not
  // normalized.
  ExpectVec(Quaternion::LookRotation({0, -1, 1}) * Vector3::forward(), Vector3(0, -1, 1).normalized());
  // A point at mesh angle 90 degrees is local +z, i.e. yaw -90 seen from the node.
  ExpectVec(Quaternion::Euler(0, -90, 0) * Vector3::right(), {0, 0, 1});
}

TEST(CoreTransform, HierarchyLocalWorldConversions) {
  Engine e;
  Node* parent = Node::Create("Parent");
  parent->SetLocalPosition({10, 0, 0});
  parent->SetLocalEulerAngles({0, 90, 0});
  parent->SetLocalScale({2, 2, 2});
  Node* child = Node::Create("Child", parent);
  child->SetLocalPosition({1, 0, 0});
  // Local (1, 0, 0) is scaled to (2, 0, 0), turned by the yaw of 90 to (0, 0, -2), then moved by
  // (10, 0, 0).
  ExpectVec(child->position(), {10, 0, -2});
  ExpectVec(parent->InverseTransformPoint(child->position()), {1, 0, 0});
  ExpectVec(child->forward(), {1, 0, 0});
  ExpectVec(child->right(), {0, 0, -1});
  // Reparent keeping the world pose.
  child->SetParent(nullptr);
  ExpectVec(child->position(), {10, 0, -2});
  // The parent's scale has to move into the child for its world size to stay the same; attaching
  // it again below divides it back out to 1.
  ExpectVec(child->lossyScale(), {2, 2, 2});
  child->SetParent(parent, true);
  ExpectVec(child->localPosition(), {1, 0, 0});
  ExpectVec(child->localScale(), {1, 1, 1});
}

TEST(CoreScene, FindByNameAndPathTagsLayers) {
  Engine e;
  Node* root = Node::Create("Root");
  Node* a = Node::Create("A", root);
  Node* b = Node::Create("B", a);
  b->SetActive(false);
  b->layer = Layers::kIgnoreRaycast;
  // The path given to Find starts below the node it is called on, while path() includes the root's
  // own name.
  EXPECT_EQ(root->Find("A/B"), b);
  EXPECT_EQ(root->Find("A/C"), nullptr);
  EXPECT_EQ(e.FindNode("B"), b) << "inactive nodes are found too";
  EXPECT_EQ(b->path(), "Root/A/B");
  EXPECT_STREQ(Layers::Name(2), "Ignore Raycast");
  EXPECT_EQ(Layers::FromName("Ignore Raycast"), 2);
  Node* tmpl = Node::CreateTemplate("B");
  EXPECT_TRUE(tmpl->isTemplate());
  EXPECT_EQ(e.FindNode("B"), b) << "templates are outside the live scene";
}

TEST(CoreInstantiate, DeepCopyRemapsInternalReferences) {
  std::vector<std::string> j;  // outlives the engine, whose teardown still runs hooks
  Engine e;
  Node* tmpl = Node::CreateTemplate("Ball");
  tmpl->tag = "Ball";
  Node* trail = Node::Create("Trail", tmpl);
  Probe* tp = tmpl->AddComponent<Probe>(&j);
  tp->target = trail;
  tp->count = 5;
  Node* outside = Node::Create("Outside");
  Probe* tp2 = trail->AddComponent<Probe>(&j);
  tp2->target = outside;
  EXPECT_TRUE(j.empty()) << "templates run no hooks";

  Node* holder = Node::Create("Holder");
  Node* copy = Instantiate(tmpl, holder);
  EXPECT_EQ(copy->parent(), holder);
  EXPECT_EQ(copy->tag, "Ball");
  Probe* cp = copy->GetComponent<Probe>();
  ASSERT_NE(cp, nullptr);
  EXPECT_NE(cp, tp);
  EXPECT_EQ(cp->count, 5);
  EXPECT_EQ(cp->target.get(), copy->Find("Trail")) << "reference into the copied subtree follows the copy";
  EXPECT_EQ(copy->Find("Trail")->GetComponent<Probe>()->target.get(), outside) << "outside references stay";
  // One Awake comes from the copied Ball and one from the copied Trail. They reach j because the
  // copies carry the journal pointer, though Reflect does not list it.
  EXPECT_EQ(std::count(j.begin(), j.end(), "Awake"), 2);
  // Destroying the copy leaves the template intact.
  Destroy(copy);
  e.Frame(kFrame);
  EXPECT_EQ(tp->target.get(), trail);
}

TEST(CoreInput, PhasesAndTapsShorterThanAFrame) {
  Engine e;
  e.Module<InputModule>();
  Input::Queue({PointerInput::Kind::Down, 0, {10, 20}});
  e.Frame(kFrame);
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  // The first touch also reads as mouse button 0.
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  Input::Queue({PointerInput::Kind::Move, 0, {15, 20}});
  e.Frame(kFrame);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).deltaPosition.x, 5);
  // With nothing queued the touch stays, but its phase falls back to Stationary.
  e.Frame(kFrame);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  Input::Queue({PointerInput::Kind::Up, 0, {15, 20}});
  e.Frame(kFrame);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  // An ended touch remains readable for one frame and is dropped by the next.
  e.Frame(kFrame);
  EXPECT_EQ(Input::touchCount(), 0);

  // Down and up between two frames: Began in one frame, Ended in the next.
  Input::Queue({PointerInput::Kind::Down, 0, {1, 1}});
  Input::Queue({PointerInput::Kind::Up, 0, {1, 1}});
  // Both events are already queued, yet the Up is held back a frame, so code polling once per
  // frame cannot miss the tap.
  e.Frame(kFrame);
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  e.Frame(kFrame);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  e.Frame(kFrame);
  EXPECT_EQ(Input::touchCount(), 0);
}
