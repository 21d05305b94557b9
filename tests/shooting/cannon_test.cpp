// The player's cannon through the real scene: skin sets and the saved
// choice, the drive between bases with its eases and its arrival, the
// teleport onto the first base, the explosion, the drag clamp, the squash
// loops, the recoil, the fever pulse, and the play button's camera move and
// jump into the play pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "presentation/camera_manager.h"
#include "rewards/base_manager.h"
#include "screens/menu.h"
#include "services/prefs_keys.h"
#include "shooting/balls_manager.h"
#include "shooting/skins/cannon_skins.h"
#include "shooting/tank_animation.h"
#include "tests/support/test_game.h"
#include "tower/stack_manager.h"

namespace {

using sf::Vector3;

TankAnimation* Cannon() { return TankAnimation::instance; }
TankElement* Skin() { return TankAnimation::instance->CurrentTank.get(); }

bool Near(Vector3 a, Vector3 b, float eps = 1e-3f) { return Vector3::Distance(a, b) < eps; }

// ---- skins ------------------------------------------------------------------

TEST(CannonSkins, AuthoredSkinsIncludeTheNamesSavedKeysExpect) {
  const auto& names = CannonSkinNames();
  EXPECT_GE(names.size(), 10u);
  for (const char* n : {"DefaultSkin", "Pony", "Whale", "Octopus", "Pig", "Seahorse"})
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  EXPECT_EQ(names[0], "DefaultSkin");
}

struct SelectionCase {
  const char* sceneValues;
  const char* saved;  // nullptr: no saved choice
  const char* expected;
  size_t setSize;
};

class SkinSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SkinSelection, SavedChoiceOrTheSetsFirstSkin) {
  const SelectionCase c = GetParam();
  TestGame game;
  if (c.saved) SavedKeys::SelectedCannon.Set(c.saved);
  game.Start(c.sceneValues);
  game.Step(1);
  // Start-up deletes the saved choice once (key migration); write it again
  // and pick anew, as the selection screen does.
  if (c.saved) {
    SavedKeys::SelectedCannon.Set(c.saved);
    Cannon()->SetTankTemporary();
  }
  ASSERT_TRUE(Skin());
  EXPECT_EQ(Skin()->myName, c.expected);
  ASSERT_EQ(Cannon()->AllTankArray.size(), c.setSize);
  int shown = 0;
  for (size_t i = 0; i < Cannon()->AllTankArray.size(); ++i) {
    TankElement* s = Cannon()->AllTankArray[i].get();
    EXPECT_EQ(s->myNumber, "GamePlay_" + std::to_string(i));
    if (s->node()->activeSelf()) {
      ++shown;
      EXPECT_EQ(s, Skin());
    }
  }
  EXPECT_EQ(shown, 1);
  // Skins outside the set never show either.
  int visible = 0;
  for (const auto& child : Cannon()->node()->children())
    if (child->GetComponent<TankElement>() && child->activeSelf()) ++visible;
  EXPECT_EQ(visible, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, SkinSelection,
    ::testing::Values(
        SelectionCase{"", nullptr, "DefaultSkin", 12}, SelectionCase{"", "Whale", "Whale", 12},
        SelectionCase{"", "Cat", "Cat", 12}, SelectionCase{"", "NoSuchSkin", "DefaultSkin", 12},
        SelectionCase{R"({"GameManager": {"isV112_NewSkins": false}})", "Pig", "Pig", 6},
        // Not in the six-skin set: the set's first skin.
        SelectionCase{R"({"GameManager": {"isV112_NewSkins": false}})", "Frog", "DefaultSkin", 6},
        SelectionCase{R"({"GameManager": {"isV113_Skins": true}})", "Seahorse", "Seahorse", 6}));

// ---- driving ------------------------------------------------------------------

TEST(CannonDrive, OnePointTeleportsWithoutStartingASubLevel) {
  TestGame game;
  game.StartAndInitiate();
  GameManager::instance->canAcceptCall = false;
  game.Call("TankAnimation.AssignPosition", {"3", "7", "-2"});
  EXPECT_EQ(Cannon()->node()->position(), (Vector3{3, -1.65f, -2}));
  EXPECT_EQ(Cannon()->node()->localEulerAngles(), (Vector3{0, 0, 0}));
  game.Wait(2.0);
  EXPECT_FALSE(GameManager::instance->canAcceptCall);
  EXPECT_EQ(Cannon()->node()->position(), (Vector3{3, -1.65f, -2}));
}

// The flow's four-point path: in-sine, linear and out-sine legs at 8 units
// per second, the last point only looked at; arriving starts the next
// sub-level with the cannon on the new base's place, facing its tower.
TEST(CannonDrive, DrivesThreeLegsAndItsArrivalStartsTheNextSubLevel) {
  TestGame game;
  game.StartAndInitiate();
  ASSERT_FALSE(GameManager::instance->isV110_MovementFaster);
  GameManager::instance->SubLevelClear();
  const std::vector<Vector3> path = Cannon()->posGlobalArray;
  ASSERT_EQ(path.size(), 4u);
  for (const Vector3& p : path) EXPECT_FLOAT_EQ(p.y, -1.65f);

  const sf::Ease eases[] = {sf::Ease::InSine, sf::Ease::Linear, sf::Ease::OutSine};
  Vector3 from = Cannon()->node()->position();
  for (int leg = 0; leg < 3; ++leg) {
    SCOPED_TRACE("leg " + std::to_string(leg));
    ASSERT_EQ(Cannon()->moveCounter, leg);
    const Vector3 to = path[static_cast<size_t>(leg)];
    const float length = Vector3::Distance(from, to);
    const float seconds = length / 8.0f;
    const int half = std::max(1, static_cast<int>(seconds * 0.5f / TestGame::kFrame));
    game.Step(half);
    const float u = static_cast<float>(half) * TestGame::kFrame / seconds;
    const float covered = Vector3::Distance(from, Cannon()->node()->position()) / length;
    EXPECT_NEAR(covered, sf::EaseValue(eases[leg], u), 0.01f);
    // Run to the end of the leg (the next one starts in the following frame).
    int guard = 0;
    while (Cannon()->moveCounter == leg && guard++ < 600) game.Step(1);
    from = to;
  }
  EXPECT_EQ(LevelManager::instance->currentPatternNo, 1);
  EXPECT_TRUE(GameManager::instance->canAcceptCall);  // StartSubLevel ran on arrival
  Base* b = BaseManager::instance->BaseArray[1].get();
  EXPECT_TRUE(Near(Cannon()->node()->position(), b->TankPos->position()));
  EXPECT_TRUE(Near(Cannon()->node()->forward(), b->node()->forward()));
  // The character lands from its hops at rest.
  EXPECT_TRUE(Near(Skin()->node()->localScale(), Vector3::one()));
  EXPECT_TRUE(Near(Skin()->node()->localPosition(), Skin()->TankDefaultPos));
}

// ---- explosion and drag ---------------------------------------------------------

TEST(CannonExplosion, ExplodesOnceUntilShownAgain) {
  TestGame game;
  game.StartAndInitiate();
  game.Call("TankAnimation.DestroyTankParticle");
  game.Call("TankAnimation.DestroyTankParticle");
  EXPECT_TRUE(Cannon()->isDestroyTankCalled);
  EXPECT_FALSE(Skin()->node()->activeSelf());
  game.Call("TankAnimation.EnableTank");
  EXPECT_FALSE(Cannon()->isDestroyTankCalled);
  EXPECT_TRUE(Skin()->node()->activeSelf());
}

TEST(CannonDrag, ClampsToSevenTenthsEitherSide) {
  TestGame game;
  game.StartAndInitiate();
  struct Case {
    std::vector<float> moves;
    float x;
  } cases[] = {
      {{0.5f, 0.5f}, 0.7f}, {{0.3f}, 0.3f}, {{-0.69f}, -0.69f}, {{-0.5f, -0.5f}, -0.7f}, {{2, -0.2f}, 0.5f}};
  for (const Case& c : cases) {
    Skin()->DoKillEverything();
    const Vector3 rest = Skin()->TankDefaultPos;
    Skin()->node()->SetLocalPosition({0, rest.y, rest.z});
    for (float d : c.moves) Cannon()->MoveTankParent(d);
    EXPECT_NEAR(Skin()->node()->localPosition().x, c.x, 1e-5f);
    EXPECT_EQ(Skin()->node()->localPosition().y, rest.y);
    EXPECT_EQ(Skin()->node()->localPosition().z, rest.z);
  }
  // Back to the rest place in 0.2 s.
  Cannon()->SetDefaultPos_EverySubLevelClear();
  game.Wait(0.25);
  EXPECT_EQ(Skin()->node()->localPosition(), Skin()->TankDefaultPos);
}

// ---- squash loops, recoil and fever -------------------------------------------

// With multiplier 2 the idle loop of a jumping character stays between
// squash (2.2, 1.8, 2) and (1.8, 2.2, 2) and hops 2 units high.
TEST(CannonIdle, MultiplierScalesTheSquashAndTheHop) {
  TestGame game;
  game.StartAndInitiate();
  TankElement* s = Skin();
  ASSERT_EQ(s->_characterBehaviour, TankElement::CharacterBehaviour::Jumping);
  s->multiplier = 2;
  s->PoseCharacter();
  float minX = 99, maxX = 0, maxLift = 0;
  for (int f = 0; f < 360; ++f) {
    game.Step(1);
    const Vector3 sc = s->node()->localScale();
    EXPECT_FLOAT_EQ(sc.z, 2.0f);
    EXPECT_NEAR(sc.x + sc.y, 4.0f, 1e-4f);  // squash keeps x + y
    minX = std::min(minX, sc.x);
    maxX = std::max(maxX, sc.x);
    maxLift = std::max(maxLift, s->node()->localPosition().y - s->TankDefaultPos.y);
  }
  EXPECT_NEAR(minX, 1.8f, 0.01f);
  EXPECT_NEAR(maxX, 2.2f, 0.01f);
  EXPECT_NEAR(maxLift, 2.0f, 0.02f);
  // A second loop starts after a second's pause.
  EXPECT_TRUE(s->IsInvoking("StartJumpingIdle") || sf::DOTween::IsTweening(s->myNumber));
}

TEST(CannonRecoil, AnimatedCharacterSquashesAndPlainCannonKicksBack) {
  TestGame game;
  game.StartAndInitiate();
  TankElement* s = Skin();
  s->DoKillEverything();
  Cannon()->TankAnim_Start();
  game.Wait(0.05);
  EXPECT_TRUE(Near(s->node()->localScale(), {1.1f, 0.8f, 1}, 2e-3f));
  game.Wait(0.06);
  EXPECT_TRUE(Near(s->node()->localScale(), Vector3::one(), 2e-3f));

  // A plain cannon: the rest position is the nozzle's.
  s->isAnimated = false;
  s->TankDefaultPos = s->FireNozzle->localPosition();
  Cannon()->TankAnim_Start();
  game.Wait(0.05);
  EXPECT_TRUE(Near(s->FireNozzle->localPosition(), s->TankDefaultPos - Vector3{0, 0, 0.3f}, 2e-3f));
  game.Wait(0.06);
  EXPECT_TRUE(Near(s->FireNozzle->localPosition(), s->TankDefaultPos, 2e-3f));
}

TEST(CannonFever, PulsesUntilStopped) {
  TestGame game;
  game.StartAndInitiate();
  TankElement* s = Skin();
  s->DoKillEverything();
  Cannon()->StartFever();
  float minX = 99, maxX = 0;
  for (int f = 0; f < 60; ++f) {
    game.Step(1);
    minX = std::min(minX, s->node()->localScale().x);
    maxX = std::max(maxX, s->node()->localScale().x);
  }
  EXPECT_NEAR(minX, 0.8f, 0.02f);
  EXPECT_NEAR(maxX, 1.2f, 0.02f);
  Cannon()->StopFever_GameOver();
  game.Wait(0.1);
  EXPECT_TRUE(Near(s->node()->localScale(), Vector3::one(), 1e-4f));
  EXPECT_FALSE(sf::DOTween::IsTweening("Fever"));
}

// ---- the play button --------------------------------------------------------------

TEST(PlayButton, MovesTheCameraTurnsTheCharacterAndStartsInputWhenAllIsReady) {
  TestGame game;
  game.StartAndInitiate();
  CameraManager* cam = CameraManager::instance;
  ASSERT_TRUE(Menu::instance->IsShown());
  EXPECT_EQ(cam->node()->localPosition(), cam->zoomedPos);
  EXPECT_TRUE(Near(Skin()->node()->localEulerAngles(), {0, 300, 0}, 1e-2f));  // the menu pose
  game.Wait(3.0);  // the tower is up, but the menu is shown: no input yet
  ASSERT_TRUE(StackManager::instance->isStackOut);
  EXPECT_EQ(BallsManager::instance->HandlerName(), "");

  game.Call("Menu.PlayBtn");  // what `press PlayBtn` does
  EXPECT_FALSE(Menu::instance->IsShown());
  EXPECT_FALSE(Menu::instance->CanvasObj->activeSelf());
  EXPECT_FALSE(cam->isMovementComplete);
  game.Wait(0.7);
  EXPECT_EQ(BallsManager::instance->HandlerName(), "");  // the camera is still moving
  game.Wait(0.15);
  EXPECT_TRUE(cam->isMovementComplete);
  EXPECT_EQ(cam->node()->localPosition(), cam->finalPos);
  EXPECT_EQ(BallsManager::instance->HandlerName(), "GetInput");
  // Turned to face the tower; the muzzle ahead of the cannon at the balls' height.
  EXPECT_TRUE(Near(Skin()->node()->localEulerAngles(), {0, 180, 0}, 1e-2f));
  const Vector3 muzzle = Skin()->FirePos->position();
  const Vector3 local = Cannon()->node()->InverseTransformPoint(muzzle);
  EXPECT_GT(local.z, 0.2f);
  EXPECT_NEAR(local.x, 0.0f, 1e-3f);
  EXPECT_NEAR(muzzle.y, -1.75f, 0.1f);

  // A new level puts the camera back in the close-up: the opening move is due again.
  game.Call("CameraManager.AssignZoomedPos");
  EXPECT_FALSE(cam->isMovementComplete);
  EXPECT_EQ(cam->node()->localPosition(), cam->zoomedPos);
}

}  // namespace
