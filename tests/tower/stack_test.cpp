// The stack tower in the real scene: building (sunken start, offsets,
// scales, twist, shared materials, shape fallback), the rise into place and
// the start of input, slabs knocked out one or several at a time, the
// sinking replacement, the design lists chosen by the feature flags, and
// the tower content file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/render/mesh_renderer.h"
#include "engine/tween/tween.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "presentation/camera_manager.h"
#include "presentation/color_manager.h"
#include "screens/menu.h"
#include "shooting/balls_manager.h"
#include "tests/support/test_game.h"
#include "tower/shuffle_manager.h"
#include "tower/stack_element.h"
#include "tower/stack_manager.h"
#include "tower/stack_tower.h"
#include "tower/tower_templates.h"

namespace {

using sf::Vector3;

constexpr float kEps = 1e-4f;
// Height from one slab to the next, and also how far the tower drops for each slab knocked out.
constexpr float kStep = 0.55f;

// The full scene with the level flow held back, so each test builds the
// towers it needs on a tower node of its own choosing.
class StackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.Start();
    // Left pending, this call would let the level flow build a tower over the one a test has set
    // up.
    GameManager::instance->CancelInvoke("InitiateGame");
    // GenerateStack needs a slab template, so one is built here if the manager has none yet.
    if (!sm()->StackPrefab) BuildTowerTemplates(*sm());
    game.Step(1);  // Start: the design list is chosen
    // The rest position and the node are moved together, since the tests measure sinking, rising
    // and dropping from kRest.
    sm()->defaultPos = kRest;
    sm()->node()->SetLocalPosition(kRest);
  }

  StackManager* sm() { return StackManager::instance; }
  sf::Node* tower() { return sm()->node(); }
  GameManager* gm() { return GameManager::instance; }

  // A design of the given shape and layout as the only one in play.
  void UseDesign(StackTower t) {
    // Replaces the list chosen at Start, so this has to run after SetUp's first step.
    sm()->StackTowerArray = {std::move(t)};
    sm()->AssignCurrentTower(0, 0);  // empties nothing, sets CurrentTower
  }
  void Build(int slabs) { sm()->GenerateStack(slabs); }
  // Built and risen: slow turning, input possible.
  void BuildRisen(int slabs) {
    Build(slabs);
    // The normal rise lasts two seconds; the extra 0.05 makes sure its completion has run.
    game.Wait(2.05);
  }
  // at() throws on a bad index, so a tower that is too short fails the test instead of reading
  // past the end.
  sf::Node* Slab(size_t j) { return sm()->stackList.at(j).get(); }
  // The one shape child that the build kept for this slab; usable only after Build.
  sf::Node* Shown(size_t j) { return Slab(j)->GetComponent<StackElement>()->CurrentActiveChild.get(); }

  static constexpr Vector3 kRest{1, -2, 8};
  // Each test gets a new fixture and with it a new game, so flags and managers changed by one test
  // do not carry over.
  TestGame game;
};

// ---- building ---------------------------------------------------------------

TEST_F(StackTest, FortySlabTowerStartsSunkenAndIsLiftedAtOnce) {
  Build(40);
  ASSERT_EQ(sm()->stackList.size(), 40u);
  // 0.55 × 41 below the rest position, then 0.5 up before the rise begins.
  EXPECT_NEAR(tower()->localPosition().y, kRest.y - 22.55f + 0.5f, kEps);
  EXPECT_NEAR(tower()->localPosition().x, kRest.x, kEps);
  EXPECT_NEAR(tower()->localPosition().z, kRest.z, kEps);
  EXPECT_FALSE(sm()->isStackOut);
  // Bottom, second and top slab. Their heights are local to the tower node, so its sunken start
  // does not enter into them.
  for (size_t j : {0u, 1u, 39u}) EXPECT_NEAR(Slab(j)->localPosition().y, kStep * static_cast<float>(j), kEps);
  EXPECT_EQ(game.Get("StackManager.stackList.length"), "40");
}

TEST_F(StackTest, SchemeColoursCycleThroughSharedMaterials) {
  const std::vector<sf::Color> colors = {sf::Color::FromBytes(250, 80, 90),
                                         sf::Color::FromBytes(255, 210, 40),
                                         sf::Color::FromBytes(60, 190, 250)};
  // Has to be set before Build, which makes the slab materials from the scheme.
  ColorManager::instance->CurrentColorObj.StackArray = colors;
  Build(8);
  ASSERT_EQ(sm()->StackMaterials.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(sm()->StackMaterials[i]->color, colors[i]);
  for (size_t j = 0; j < 8; ++j) {
    // Eight slabs over three materials give the indices 0 1 2 0 1 2 0 1.
    const sf::MaterialPtr& expected = sm()->StackMaterials[j % 3];
    EXPECT_EQ(Shown(j)->GetComponent<sf::MeshRenderer>()->sharedMaterial, expected) << "slab " << j;
    EXPECT_EQ(Slab(j)->GetComponent<StackElement>()->myColor, ToByteColor(expected->color));
  }
  // Slabs 0, 3, 6 share one material object (one instanced draw); neighbours differ.
  EXPECT_EQ(Slab(0)->GetComponent<StackElement>()->MyMaterial,
            Slab(3)->GetComponent<StackElement>()->MyMaterial);
  EXPECT_EQ(Slab(0)->GetComponent<StackElement>()->MyMaterial,
            Slab(6)->GetComponent<StackElement>()->MyMaterial);
  EXPECT_NE(sm()->StackMaterials[0], sm()->StackMaterials[1]);
  // Copies of SourceMat, not SourceMat itself.
  EXPECT_NE(sm()->StackMaterials[0], sm()->SourceMat);
  EXPECT_EQ(sm()->StackMaterials[0]->specular, sm()->SourceMat->specular);
}

// The scheme the scene starts with, and a scheme without slab colours, both
// build the tower from the three default colours.
TEST_F(StackTest, SchemeWithoutSlabColoursUsesTheDefaultOnes) {
  for (bool empty : {false, true}) {
    if (empty) ColorManager::instance->CurrentColorObj.StackArray.clear();
    Build(4);
    ASSERT_EQ(sm()->StackMaterials.size(), std::size(kDefaultSlabColors)) << "empty " << empty;
    for (size_t i = 0; i < std::size(kDefaultSlabColors); ++i)
      EXPECT_EQ(sm()->StackMaterials[i]->color, kDefaultSlabColors[i]) << "empty " << empty;
    // Slab 3 is the first to wrap round, 3 % 3 = 0.
    EXPECT_EQ(Slab(3)->GetComponent<StackElement>()->MyMaterial, sm()->StackMaterials[0])
        << "empty " << empty;
  }
}

TEST_F(StackTest, OffsetsScalesAndTwistRepeatUpTheTower) {
  StackTower t;
  t.StackType = StackElementType::Hexagon;
  t.PositionArray = {{0.3f, 5, 0.1f}, {-0.2f, 5, -0.4f}};  // y is ignored
  t.ScaleArray = {{1, 1, 1}, {0.8f, 1, 0.8f}, {1.1f, 0.9f, 1.1f}};
  t.AngleY = 10;
  UseDesign(t);
  // Offsets repeat every two slabs and scales every three, so slab 6 is the first to start both
  // lists again together.
  Build(7);
  for (size_t j = 0; j < 7; ++j) {
    const Vector3 p = Slab(j)->localPosition();
    const Vector3 offset = t.PositionArray[j % 2];
    EXPECT_NEAR(p.x, offset.x, kEps) << "slab " << j;
    EXPECT_NEAR(p.y, kStep * static_cast<float>(j), kEps) << "slab " << j;
    EXPECT_NEAR(p.z, offset.z, kEps) << "slab " << j;
    const Vector3 s = Slab(j)->localScale();
    EXPECT_EQ(s, t.ScaleArray[j % 3]) << "slab " << j;
    // Adding 720 keeps the value positive before fmod when the direction is -1: slab 3 then gives
    // -30 + 720 = 690, which becomes 330.
    const float yaw =
        std::fmod(10.0f * static_cast<float>(j) * static_cast<float>(sm()->stackAngleDir) + 720.0f, 360.0f);
    // Rounding can turn a zero angle into one just under 360. The shift folds it back: 359.9995
    // becomes 0.0005, then -0.0005, which is close to the expected 0.
    EXPECT_NEAR(std::fmod(Slab(j)->localEulerAngles().y + 0.001f, 360.0f) - 0.001f, yaw, 1e-2f)
        << "slab " << j;
    EXPECT_EQ(Shown(j)->name(), "Hexagon");
  }
}

TEST_F(StackTest, RandomSizeChangesWidthOnly) {
  gm()->isV110_RandomTowerSize = true;
  StackTower t;
  // A height other than 1 shows that the design's y scale is kept and not replaced by 1.
  t.ScaleArray = {{1, 0.9f, 1}};
  UseDesign(t);
  Build(12);
  for (size_t j = 0; j < 12; ++j) {
    const Vector3 s = Slab(j)->localScale();
    EXPECT_GE(s.x, 0.5f);
    EXPECT_LE(s.x, 1.25f);
    // Exact equality: x and z must come from the same draw, or the slab would be stretched out of
    // shape.
    EXPECT_EQ(s.x, s.z);
    EXPECT_EQ(s.y, 0.9f);
  }
}

// The shape index falls back to 0 when the template has no child for it;
// the other shape children are destroyed.
TEST_F(StackTest, ShapeBeyondTheTemplateShowsTheFirstShape) {
  struct Case {
    int childCount, stackType;
    std::string shown;
  };
  // Type 12 is past ten children and falls back to the first; 5 lies within them; 43 is the last
  // valid index of 44.
  for (const Case& c : {Case{10, 12, "shape0"}, Case{10, 5, "shape5"}, Case{44, 43, "shape43"}}) {
    sf::Node* prefab = sf::Node::CreateTemplate("SmallSlab");
    auto* e = prefab->AddComponent<StackElement>();
    for (int i = 0; i < c.childCount; ++i) {
      sf::Node* child = sf::Node::Create("shape" + std::to_string(i), prefab);
      child->AddComponent<sf::MeshRenderer>();
      // Children start inactive, so the activeSelf check further down proves that the build
      // switched the chosen one on.
      child->SetActive(false);
      e->ChildsArray.push_back(child);
    }
    // Replaced before UseDesign and Build, so that the slabs are made from this template and not
    // from the one SetUp left.
    sm()->StackPrefab = prefab;
    StackTower t;
    t.StackType = static_cast<StackElementType>(c.stackType);
    UseDesign(t);
    Build(2);
    game.Step(1);  // the other children's destruction takes effect
    for (size_t j = 0; j < 2; ++j) {
      ASSERT_NE(Shown(j), nullptr);
      EXPECT_EQ(Shown(j)->name(), c.shown) << c.childCount << " children, type " << c.stackType;
      EXPECT_TRUE(Shown(j)->activeSelf());
      EXPECT_EQ(Slab(j)->childCount(), 1);
    }
  }
}

TEST_F(StackTest, DirectionsAreDrawnPerTower) {
  std::vector<int> rotate, angle;
  // Over forty towers a fair choice between two values is most unlikely to show just one of them.
  for (int i = 0; i < 40; ++i) {
    Build(1);
    rotate.push_back(sm()->stackRotateDir);
    // The product shows that the two directions are drawn apart: if one merely copied the other,
    // it would be 1 for all towers.
    angle.push_back(sm()->stackAngleDir * sm()->stackRotateDir);
  }
  for (const auto* v : {&rotate, &angle}) {
    EXPECT_TRUE(std::count(v->begin(), v->end(), 1) > 0) << "never +1";
    EXPECT_TRUE(std::count(v->begin(), v->end(), -1) > 0) << "never -1";
    // The two counts must add up to 40, which rules out any other value such as 0.
    EXPECT_EQ(std::count(v->begin(), v->end(), 1) + std::count(v->begin(), v->end(), -1), 40);
  }
}

// ---- the rise and the start of input ---------------------------------------

TEST_F(StackTest, RiseTakesTwoSecondsOrOneAndAHalfWithFasterMovement) {
  for (bool faster : {false, true}) {
    gm()->isV110_MovementFaster = faster;
    CameraManager::instance->isMovementComplete = true;  // the camera is not what input waits for here
    Menu::instance->EnableObj(false);                    // play was pressed: nor is the menu
    // The first pass ends with GetInput as the handler. Unless it is reset, the check before the
    // rise ends would fail in the second pass.
    BallsManager::instance->StopInput();
    const float seconds = faster ? 1.5f : 2.0f;
    Build(40);
    // The game steps 120 frames a second, so the rise takes 240 frames, or 180 when faster.
    const int frames = static_cast<int>(std::lround(seconds * 120));
    // Stops two frames short to see the tower still rising; the three frames that follow carry it
    // one past the end.
    game.Step(frames - 2);
    EXPECT_LT(tower()->localPosition().y, kRest.y - 1e-3f) << "faster " << faster;
    EXPECT_FALSE(sm()->isStackOut) << "faster " << faster;
    // Stack_1 is the id of the rise. It must be running here and gone once the tower is in place.
    EXPECT_TRUE(sf::DOTween::IsTweening("Stack_1"));
    EXPECT_NE(BallsManager::instance->HandlerName(), "GetInput");
    game.Step(3);
    EXPECT_NEAR(tower()->localPosition().y, kRest.y, kEps) << "faster " << faster;
    EXPECT_TRUE(sm()->isStackOut) << "faster " << faster;
    EXPECT_FALSE(sf::DOTween::IsTweening("Stack_1"));
    // One full turn while rising, then the endless slow turn under the same id.
    EXPECT_TRUE(sf::DOTween::IsTweening("Stack_2"));
    // The completion went on into GameManager.StartGameFromMenu, which
    // started the ball supply's input.
    EXPECT_EQ(BallsManager::instance->HandlerName(), "GetInput") << "faster " << faster;
  }
}

TEST_F(StackTest, RisenTowerTurnsOnceIn18Seconds) {
  BuildRisen(5);
  const float start = tower()->localEulerAngles().y;
  game.Wait(4.5);  // a quarter turn
  // DeltaAngle gives the shortest signed difference, so passing 360 does no harm: from 350 to 80
  // reads 90. The wait must stay under half a turn, beyond which the sign would flip.
  const float turned = sf::Mathf::DeltaAngle(start, tower()->localEulerAngles().y);
  EXPECT_NEAR(turned, 90.0f * static_cast<float>(sm()->stackRotateDir), 1.0f);
}

TEST_F(StackTest, DifferentDirectionTurnsNeighbouringSlabsOppositeWays) {
  // Set before the build so that it is in force when the turning starts.
  gm()->isV110_TowerDifferentDir = true;
  BuildRisen(4);
  std::vector<float> before;
  for (size_t j = 0; j < 4; ++j) before.push_back(Slab(j)->localEulerAngles().y);
  game.Wait(4.5);
  for (size_t j = 0; j < 4; ++j) {
    const float turned = sf::Mathf::DeltaAngle(before[j], Slab(j)->localEulerAngles().y);
    // Even slabs follow the tower's direction and odd ones go against it.
    const float expected = 90.0f * static_cast<float>(sm()->stackRotateDir) * (j % 2 == 0 ? 1.0f : -1.0f);
    EXPECT_NEAR(turned, expected, 1.0f) << "slab " << j;
  }
  EXPECT_NEAR(tower()->localEulerAngles().y, 0.0f, kEps) << "the tower node itself stays still";
  sm()->StopRotation();
  // With this flag the turning belongs to the slabs, so StopRotation has to halt them and not just
  // the tower node. Reading the angle again after a second proves it.
  const float stopped = Slab(1)->localEulerAngles().y;
  game.Wait(1);
  EXPECT_NEAR(Slab(1)->localEulerAngles().y, stopped, kEps);
}

TEST_F(StackTest, StopRotationSquaresTheTower) {
  BuildRisen(3);
  // Three seconds at 20 degrees a second bring the tower to about 60 degrees, so the zero below
  // cannot be a leftover from the start.
  game.Wait(3);
  sm()->StopRotation();
  EXPECT_NEAR(tower()->localEulerAngles().y, 0.0f, kEps);
  // The angle must still be zero a second later: the turn has to be stopped, not just reset once.
  game.Wait(1);
  EXPECT_NEAR(tower()->localEulerAngles().y, 0.0f, kEps);
}

TEST_F(StackTest, BossSubLevelBuildsNoSlabAndStartsInputAtOnce) {
  // Camera and menu are taken out of the way, so input depends on the tower step alone.
  CameraManager::instance->isMovementComplete = true;
  Menu::instance->EnableObj(false);
  // Has to be set before AssignCurrentTower, which then builds nothing and goes straight to the
  // start of input.
  gm()->is_BossLevelAtSubLevel = true;
  const Vector3 before = tower()->localPosition();
  sm()->AssignCurrentTower(0, 0);
  EXPECT_TRUE(sm()->stackList.empty());
  EXPECT_EQ(tower()->childCount(), 0);
  EXPECT_TRUE(sm()->isStackOut);
  // The node is neither sunk nor lifted when there is no slab to raise.
  EXPECT_EQ(tower()->localPosition(), before);
  EXPECT_FALSE(sf::DOTween::IsTweening("Stack_1"));
  EXPECT_EQ(BallsManager::instance->HandlerName(), "GetInput");
}

// ---- knocking slabs out -----------------------------------------------------

TEST_F(StackTest, RemoveLastOnAnEmptyTowerDoesNothing) {
  const Vector3 before = tower()->localPosition();
  // newPos is the target that drops add to. If an empty tower still lowered it, the error would
  // carry into later drops.
  const Vector3 target = sm()->newPos;
  sm()->RemoveLast();
  game.Step(20);
  EXPECT_EQ(tower()->localPosition(), before);
  EXPECT_EQ(sm()->newPos, target);
  EXPECT_FALSE(sf::DOTween::IsTweening(tower()));
}

TEST_F(StackTest, QuickHitsEachRestartTheDrop) {
  BuildRisen(10);
  // RemoveLast takes the slab at index 0, the lowest one. The Ref is held so the node can be
  // followed after it leaves stackList, and it turns false once the node is destroyed.
  sf::Ref<sf::Node> lowest = Slab(0);
  sm()->RemoveLast();
  game.Step(6);  // 0.05 s into the first drop
  sm()->RemoveLast();
  sm()->RemoveLast();
  // Three hits of 0.55 add up to 1.65. The target counts from the previous target, not from
  // wherever the tower happens to be in mid-drop, so quick hits lose no height.
  EXPECT_NEAR(sm()->newPos.y, kRest.y - 1.65f, kEps);
  EXPECT_EQ(sm()->stackList.size(), 7u);
  game.Step(12);  // 0.1 s into the restarted drop: not there yet
  EXPECT_GT(tower()->localPosition().y, kRest.y - 1.65f + 1e-3f);
  // Sixteen frames, about 0.13 s, after the last hit the drop must be complete.
  game.Step(4);
  EXPECT_NEAR(tower()->localPosition().y, kRest.y - 1.65f, kEps);
  // The knocked-out slab shrinks away and is gone 0.3 s after its hit.
  ASSERT_TRUE(lowest);
  EXPECT_LT(lowest->localScale().x, 0.5f);
  // The first hit lies 6 + 12 + 4 = 22 frames back, about 0.183 s, so this waits for the rest of
  // the 0.3 s plus a small margin.
  game.Wait(0.3 - 22.0 / 120.0 + 0.01);
  EXPECT_FALSE(lowest);
}

TEST_F(StackTest, FireballKnocksOutSeveralAndSquashesTheTower) {
  BuildRisen(10);
  // Taken before the call, because the slabs leave stackList at once while their nodes live on
  // until the shrinking ends.
  std::vector<sf::Ref<sf::Node>> gone = {Slab(0), Slab(1), Slab(2)};
  sm()->Remove_FireBallEffect(3);
  EXPECT_EQ(sm()->stackList.size(), 7u);
  EXPECT_NEAR(sm()->newPos.y, kRest.y - 1.65f, kEps);
  // The squash narrows the width and leaves the height alone, so the spacing of the slabs and the
  // drop distance still hold.
  EXPECT_EQ(tower()->localScale(), (Vector3{0.9f, 1, 0.9f}));
  game.Wait(0.32);
  EXPECT_NEAR(tower()->localPosition().y, kRest.y - 1.65f, kEps);
  for (const auto& s : gone) EXPECT_FALSE(s);
  // More than are left: only those left go, and the drop matches them.
  sm()->Remove_FireBallEffect(20);
  EXPECT_TRUE(sm()->stackList.empty());
  // Three and then seven slabs went, ten steps or 5.5 in all. Counting the requested 20 would have
  // sunk the tower far too deep.
  EXPECT_NEAR(sm()->newPos.y, kRest.y - 10 * kStep, kEps);
  // The squash belongs to that tower: the next one is built at full width.
  Build(3);
  EXPECT_EQ(tower()->localScale(), Vector3::one());
}

TEST_F(StackTest, SwallowRemovesWithoutEffectsAndDestroysAfterASecond) {
  BuildRisen(6);
  sf::Ref<sf::Node> first = Slab(0);
  sm()->SwallowEffect(6);
  EXPECT_TRUE(sm()->stackList.empty());
  // The target moves by six steps just as if the slabs had been knocked out, although none of them
  // shrinks.
  EXPECT_NEAR(sm()->newPos.y, kRest.y - 6 * kStep, kEps);
  EXPECT_EQ(tower()->localScale(), (Vector3{0.9f, 1, 0.9f}));
  // After half a second a knocked-out slab would be gone; a swallowed one must still be there at
  // full size, and disappear only after a full second.
  game.Wait(0.5);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->localScale(), Vector3::one()) << "no shrinking";
  game.Wait(0.55);
  EXPECT_FALSE(first);
}

TEST_F(StackTest, ClearStackRemovesSlabsAndTheRewardOnTop) {
  BuildRisen(4);
  // A child of the tower that is not in stackList, so emptying the list alone would leave it
  // behind.
  sf::Ref<sf::Node> reward = sf::Node::Create("Reward", tower());
  sm()->ClearStack();
  EXPECT_TRUE(sm()->stackList.empty());
  // Destruction takes effect on the next step, while stackList is already empty when ClearStack
  // returns.
  game.Step(1);
  EXPECT_FALSE(reward);
  EXPECT_EQ(tower()->childCount(), 0);
}

// A tower with slabs left sinks for a second, turning once, and is then
// replaced by a fresh one of the new size that rises again.
TEST_F(StackTest, TowerWithSlabsLeftSinksAndIsRebuilt) {
  BuildRisen(6);
  // Leaves five slabs, so the old tower and the new one of ten can be told apart by size.
  sm()->RemoveLast();
  game.Wait(0.2);
  sf::Ref<sf::Node> old = Slab(0);
  // With slabs still standing the call does not build at once: the old tower has to sink first.
  sm()->AssignCurrentTower(0, 10);
  game.Wait(0.5);
  EXPECT_EQ(sm()->stackList.size(), 5u) << "still the old tower";
  // In total 1.02 s, just past the end of the sink. The new slabs exist by now, but the tower has
  // yet to rise, so isStackOut is false.
  game.Wait(0.52);
  EXPECT_EQ(sm()->stackList.size(), 10u);
  EXPECT_FALSE(sm()->isStackOut);
  game.Step(1);
  EXPECT_FALSE(old);
  game.Wait(2.05);
  EXPECT_TRUE(sm()->isStackOut);
  EXPECT_NEAR(tower()->localPosition().y, kRest.y, kEps);
}

// ---- driver names ---------------------------------------------------------------

class NameCollector : public sf::Reflector {
 public:
  // Each name is copied into a string, so it stays valid after the callback returns.
  void Visit(std::string_view name, sf::FieldHandle) override { fields.emplace_back(name); }
  void VisitMethod(std::string_view name, const sf::Method&) override { methods.emplace_back(name); }
  // Asks for operations as well as fields; the checks on methods depend on it.
  bool WantsMethods() const override { return true; }
  std::vector<std::string> fields, methods;
};

TEST_F(StackTest, DriverReachesEveryFieldAndOperation) {
  Build(3);
  NameCollector names;
  sm()->Reflect(names);
  // Pins the number of exposed fields, so a field that is added or dropped has to be matched here.
  EXPECT_EQ(names.fields.size(), 18u) << "every field but instance and SourceMat";
  for (const std::string& f : names.fields) EXPECT_FALSE(game.Get("StackManager." + f).empty()) << f;
  for (const char* op :
       {"AssignCurrentTower", "GenerateStack", "ClearStack", "RemoveLast", "Remove_FireBallEffect",
        "SwallowEffect", "StartEffect", "StartSlowRotate", "StopRotation", "StartDownEffect", "StartInput"})
    EXPECT_NE(std::find(names.methods.begin(), names.methods.end(), op), names.methods.end()) << op;
  EXPECT_EQ(game.Get("StackManager.stackList.length"), "3");
  EXPECT_EQ(game.Get("StackManager.StackMaterials.length"), "3");
  // The path selects the slab at index 1, whose template has one shape child for each of the 44
  // types.
  EXPECT_EQ(game.Get("node:StackManager/#1.StackElement.ChildsArray.length"), "44");
  // Slab 1 takes material 1, so both paths must print the same colour.
  EXPECT_EQ(game.Get("node:StackManager/#1.StackElement.myColor"),
            game.Get("StackManager.StackMaterials[1]"));
  // Calling by name must do the real work: the list shrinks from three to two.
  game.Call("StackManager.RemoveLast");
  EXPECT_EQ(game.Get("StackManager.stackList.length"), "2");
}

// ---- design lists -------------------------------------------------------------

StackTower Named(const std::string& name) {
  StackTower t;
  t.name = name;
  return t;
}

// Numbers the names from 0, as in plain0 to plain5, so a shuffled order can be compared by name
// alone.
std::vector<StackTower> Designs(const std::string& prefix, int n) {
  std::vector<StackTower> v;
  for (int i = 0; i < n; ++i) v.push_back(Named(prefix + std::to_string(i)));
  return v;
}

std::vector<std::string> Names(const std::vector<StackTower>& v) {
  std::vector<std::string> out;
  for (const auto& t : v) out.push_back(t.name);
  return out;
}

TEST_F(StackTest, FlagsChooseTheDesignListAndItsSeed) {
  struct Case {
    bool shapes3d, fruit, other, sharp;
    std::vector<std::string> parts;  // lists concatenated, in order
    int seed;
  };
  // The rows fix the order of precedence. The 3D flag beats the rest, and sharp joins fruit only
  // if other is on too; with fruit it comes last, without fruit it comes first and the seed is 4.
  // No flag at all gives the plain list with seed 14.
  const Case cases[] = {
      {true, true, true, true, {"v15_"}, 0},
      {false, true, true, true, {"fruit", "other", "sharp"}, 0},
      {false, true, true, false, {"fruit", "other"}, 0},
      {false, false, true, true, {"sharp", "other"}, 4},
      {false, true, false, false, {"fruit"}, 0},
      {false, true, false, true, {"fruit"}, 0},
      {false, false, false, true, {"sharp"}, 0},
      {false, false, true, false, {"other"}, 0},
      {false, false, false, false, {"plain"}, 14},
  };
  TowerLists lists;
  lists.CircleStackTower = Named("circle");
  lists.StackTowerArray = Designs("plain", 6);
  lists.StackTowerArrayV15AB = Designs("v15_", 6);
  lists.StackTowerFruitsArrayV17AB = Designs("fruit", 6);
  lists.StackTowerOtherArrayV17AB = Designs("other", 6);
  lists.StackTowerSharpArrayV17AB = Designs("sharp", 6);
  // Returns a copy, so building the expected list leaves the source lists untouched.
  auto byPrefix = [&](const std::string& p) {
    if (p == "plain") return lists.StackTowerArray;
    if (p == "v15_") return lists.StackTowerArrayV15AB;
    if (p == "fruit") return lists.StackTowerFruitsArrayV17AB;
    if (p == "other") return lists.StackTowerOtherArrayV17AB;
    return lists.StackTowerSharpArrayV17AB;
  };
  sm()->SetTowerLists(lists);
  for (const Case& c : cases) {
    gm()->isV15_3DShapes = c.shapes3d;
    gm()->isV17_FruitShapes = c.fruit;
    gm()->isV17_OtherShapes = c.other;
    gm()->isV17_SharpShapes = c.sharp;
    // The order of joining matters as much as the seed, because the same swaps applied to another
    // starting order give another result.
    std::vector<StackTower> expected;
    for (const auto& p : c.parts) {
      auto part = byPrefix(p);
      expected.insert(expected.end(), part.begin(), part.end());
    }
    // The shared generator seeded, every position swapped with any, then
    // the round tower over entry 0.
    sf::RandomGenerator g(static_cast<uint32_t>(c.seed));
    const int n = static_cast<int>(expected.size());
    for (int i = 0; i < n; ++i)
      std::swap(expected[static_cast<size_t>(i)], expected[static_cast<size_t>(g.Range(0, n))]);
    // Done after the shuffle, so the design that landed at entry 0 is lost: twelve designs give
    // the round tower and eleven others.
    expected[0] = lists.CircleStackTower;
    EXPECT_EQ(Names(sm()->ChooseTowerList()), Names(expected)) << "seed " << c.seed;
  }
}

TEST_F(StackTest, PlayOrderFromContentStartsWithTheRoundTower) {
  // As forced at start: sharp and other shapes, seed 4.
  ASSERT_GE(sm()->StackTowerArray.size(), 12u);
  EXPECT_EQ(sm()->StackTowerArray[0].name, sm()->CircleStackTower.name);
  // The driver prints a design as its name in double quotes.
  EXPECT_EQ(game.Get("StackManager.StackTowerArray[0]"), "\"" + sm()->CircleStackTower.name + "\"");
  // Choosing again must reseed first; continuing with the generator's current state would give
  // another order.
  const std::vector<StackTower> again = sm()->ChooseTowerList();
  EXPECT_EQ(Names(again), Names(sm()->StackTowerArray)) << "the same order on every start";
}

// ---- the level flow builds its tower ---------------------------------------------

TEST(StackInLevel, FirstSubLevelBuildsTheRoundTowerOfItsHitValue) {
  // Uses TestGame directly, because the StackTest fixture cancels the level flow that is being
  // tested here.
  TestGame game;
  game.Start();
  // Has to happen before the wait, during which the level flow builds its tower.
  if (!StackManager::instance->StackPrefab) BuildTowerTemplates(*StackManager::instance);
  game.Wait(0.15);
  // Compared as driver text, so the length must equal the level's first hit value whatever that
  // is.
  const std::string hits = game.Get("LevelManager.HitValuesArray[0]");
  EXPECT_EQ(game.Get("StackManager.stackList.length"), hits);
  EXPECT_EQ(game.Get("StackManager.stackSkinsCounter"), "0");
  EXPECT_EQ(game.Get("StackManager.CurrentTower"), game.Get("StackManager.CircleStackTower"));
  // Index 7 is the number of Round in the shape enumeration.
  EXPECT_EQ(game.Get("node:StackManager/#1.StackElement.CurrentActiveChild"),
            game.Get("node:StackManager/#1.StackElement.ChildsArray[7]"))
      << "the round tower shows the Round shape";
}

// ---- shuffles -------------------------------------------------------------------

TEST(ShuffleManagerTest, SharedShuffleSwapsEachEntryWithAnyDrawnEntry) {
  TestGame game;  // an engine for the shared generator
  std::vector<int> v(9);
  for (int i = 0; i < 9; ++i) v[static_cast<size_t>(i)] = i;
  std::vector<int> expected = v;
  // Stands in for the shared generator. One draw per entry over the full range is expected, so an
  // entry may also be swapped with itself.
  sf::RandomGenerator g(77);
  for (int i = 0; i < 9; ++i)
    std::swap(expected[static_cast<size_t>(i)], expected[static_cast<size_t>(g.Range(0, 9))]);
  // Seeded right before the shuffle, since any other draw in between would shift the sequence.
  sf::Random::InitState(77);
  ShuffleManager::ShuffleShared(v);
  EXPECT_EQ(v, expected);

  // The order that Shuffle yields is not predicted. Sorting the result shows that no entry was
  // lost or doubled.
  std::vector<int> w = {1, 2, 3, 4, 5, 6};
  ShuffleManager::Shuffle(w);
  std::sort(w.begin(), w.end());
  EXPECT_EQ(w, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// ---- tower content -----------------------------------------------------------

TEST(TowerContent, ShippedListsAreValidAndVaried) {
  TowerLists lists;
  std::string error;
  // Stops here on failure, since the checks below would only report empty lists and hide the real
  // error.
  ASSERT_TRUE(LoadTowerLists(TowerContentPath(), &lists, &error)) << error;
  for (const auto* list : {&lists.StackTowerArrayV15AB, &lists.StackTowerFruitsArrayV17AB,
                           &lists.StackTowerOtherArrayV17AB, &lists.StackTowerSharpArrayV17AB}) {
    EXPECT_GE(list->size(), 6u);
    int laidOut = 0;
    for (const StackTower& t : *list)
      if (!t.PositionArray.empty() || !t.ScaleArray.empty() || t.AngleY != 0) ++laidOut;
    // A single plain stack in one of these four lists fails the test; the basic list, checked
    // last, need only have an entry.
    EXPECT_EQ(laidOut, static_cast<int>(list->size())) << "every design offsets, scales or twists its slabs";
  }
  EXPECT_FALSE(lists.StackTowerArray.empty());
}

TEST(TowerContent, BrokenFilesNameFileEntryAndProblem) {
  const std::string ok = R"({"name": "Fine", "StackType": "Round"})";
  // Wraps the given text as the sharp list of an otherwise valid document, so an error can come
  // only from that part.
  auto doc = [&](const std::string& sharp) {
    return R"({"CircleStackTower": {"name": "Circle", "StackType": "RoundRing"},
               "StackTowerArray": [)" +
           ok + R"(], "StackTowerArrayV15AB": [{"name": "A", "StackType": "Square"}],
               "StackTowerFruitsArrayV17AB": [{"name": "B", "StackType": "Apple"}],
               "StackTowerOtherArrayV17AB": [{"name": "C", "StackType": "Cloud"}],
               "StackTowerSharpArrayV17AB": [)" +
           sharp + "]}";
  };
  struct Case {
    std::string sharp;
    std::vector<std::string> says;
  };
  // Each row breaks one rule and lists what the message must contain, mostly the path to the
  // entry, the tower's name and the problem. Shape names are case-sensitive, so Star is refused
  // where star is accepted. A misspelt key is an error and not ignored, and the name Fine clashes
  // with the one in StackTowerArray, so names must be unique across lists.
  const Case cases[] = {
      {R"({"name": "Bad", "StackType": "Star"})",
       {"towers.json", "/StackTowerSharpArrayV17AB/0/StackType", "tower 'Bad'", "unknown slab shape 'Star'"}},
      {R"({"name": "Far", "StackType": "star", "PositionArray": [[3, 0, 0]]})",
       {"/StackTowerSharpArrayV17AB/0/PositionArray/0", "tower 'Far'", "inside the rings"}},
      {R"({"name": "Flat", "StackType": "star", "ScaleArray": [[1, 0.1, 1]]})",
       {"/StackTowerSharpArrayV17AB/0/ScaleArray/0", "tower 'Flat'", "scale y"}},
      {R"({"name": "Two", "StackType": "star", "ScaleArray": [[1, 1]]})",
       {"tower 'Two'", "expected [x, y, z]"}},
      {R"({"name": "Spin", "StackType": "star", "AngleY": "lots"})", {"/AngleY", "tower 'Spin'"}},
      {R"({"name": "Typo", "StackType": "star", "AngelY": 5})", {"tower 'Typo'", "AngelY"}},
      {R"({"name": "Fine", "StackType": "star"})",
       {"/StackTowerSharpArrayV17AB/0", "'Fine' is defined twice"}},
      {"", {"/StackTowerSharpArrayV17AB", "at least one tower"}},
      {R"({"StackType": "star"})", {"/StackTowerSharpArrayV17AB/0", "name"}},
  };
  for (const Case& c : cases) {
    TowerLists lists;
    // A marker to show that a failed parse leaves the caller's lists as they were, even though the
    // circle tower in the document is valid.
    lists.CircleStackTower.name = "untouched";
    std::string error;
    EXPECT_FALSE(ParseTowerLists(doc(c.sharp), "content/towers.json", &lists, &error)) << c.sharp;
    for (const std::string& s : c.says)
      EXPECT_NE(error.find(s), std::string::npos) << error << "\nmissing: " << s;
    EXPECT_EQ(lists.CircleStackTower.name, "untouched");
  }
  std::string error;
  TowerLists lists;
  // Text that breaks off has no entry to name, so the message must give the file and the line
  // instead.
  EXPECT_FALSE(ParseTowerLists("{\"CircleStackTower\": ", "content/towers.json", &lists, &error));
  EXPECT_NE(error.find("content/towers.json"), std::string::npos) << error;
  EXPECT_NE(error.find("line"), std::string::npos) << error;
  // The same wrapper with a good entry must load, which proves that the failures above came from
  // the sharp list and not from the rest of the document.
  EXPECT_TRUE(ParseTowerLists(doc(R"({"name": "Good", "StackType": "star", "AngleY": 5})"),
                              "content/towers.json", &lists, &error))
      << error;
}

}  // namespace
