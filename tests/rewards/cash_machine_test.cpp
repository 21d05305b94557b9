// The slot machine through the real scene: its face table and rounding, the
// prize table, the one tap after the backdrop, the fairness of the reels,
// the art matching the table, and the whole bonus after the boss of level 7.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "presentation/camera_manager.h"
#include "rewards/cash_machine.h"
#include "services/prefs_keys.h"
#include "tests/rewards/rewards_fixture.h"
#include "tower/rings_manager.h"
#include "tower/stack_manager.h"

using sf::Vector3;
using O = OutputMachine;

namespace {

constexpr double kBackdropIn = 0.6 + 0.5;  // seconds from entry until a tap is taken
constexpr double kSpin = 0.25 + 5.0;       // handle down, then the last reel stops

const char* Name(O o) {
  switch (o) {
    case O::SingleGem:
      return "SingleGem";
    case O::Heart:
      return "Heart";
    case O::MultipleGems:
      return "MultipleGems";
  }
  return "?";
}

float ReelAngle(O o) {
  switch (o) {
    case O::SingleGem:
      return 0;
    case O::Heart:
      return 180;
    case O::MultipleGems:
      return 60;
  }
  return 0;
}

}  // namespace

class CashMachineTest : public RewardsTest {
 protected:
  CashMachine* machine() { return CashMachine::instance; }

  void Tap() {
    const auto& d = game.engine().device;
    const sf::Vector2 at{d.screenWidth * 0.5f, d.screenHeight * 0.6f};
    sf::Input::Queue({sf::PointerInput::Kind::Down, 0, at});
    game.Step(1);
    sf::Input::Queue({sf::PointerInput::Kind::Up, 0, at});
    game.Step(1);
  }

  // The machine in front of the camera, as the boss's chest brings it.
  void Enter() {
    Vector3 chest{0, 0, 8};
    if (Gem* boss = Reward(levels()->subLevelCount - 1)) chest = boss->node()->position() + Vector3{0, 2, 0};
    machine()->EnableCashMachine(chest);
  }

  sf::Node* Reel(int i) { return machine()->RotatorsArray[static_cast<size_t>(i)].get(); }

  int CountEvents(const std::string& prefix) {
    int n = 0;
    for (const std::string& e : game.Events())
      if (e.rfind(prefix, 0) == 0) ++n;
    return n;
  }
};

TEST(CashMachineFaces, AnglesRoundHalvesToEvenBeforeTheFaceTable) {
  const struct {
    float angle;
    O expected;
  } cases[] = {
      {0, O::SingleGem},
      {60, O::MultipleGems},
      {120, O::SingleGem},
      {180, O::Heart},
      {240, O::SingleGem},
      {300, O::Heart},
      {359.6f, O::SingleGem},
      {61, O::SingleGem},
      // Halves go to the even neighbour: 60.5 is 60 (rounding away would give 61).
      {60.5f, O::MultipleGems},
      {59.5f, O::MultipleGems},
      {180.5f, O::Heart},
      {179.5f, O::Heart},
      {300.5f, O::Heart},
      {301.5f, O::SingleGem},
      {120.5f, O::SingleGem},
      {240.5f, O::SingleGem},
      {59.49f, O::SingleGem},
      {60.49f, O::MultipleGems},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CashMachine::DecideOutput(c.angle), c.expected) << "angle " << c.angle;
}

// Reels set to their faces, then the real stop step reads them and pays.
TEST_F(CashMachineTest, PrizesFollowTheTableInItsOrder) {
  StartLevel(7);
  const struct {
    std::array<O, 3> reels;
    int gems, lives;
  } cases[] = {
      {{O::Heart, O::Heart, O::MultipleGems}, 5, 2},
      {{O::SingleGem, O::Heart, O::MultipleGems}, 6, 1},
      {{O::MultipleGems, O::MultipleGems, O::MultipleGems}, 25, 0},
      {{O::Heart, O::Heart, O::Heart}, 0, 5},
      {{O::SingleGem, O::SingleGem, O::SingleGem}, 10, 0},
      {{O::SingleGem, O::SingleGem, O::MultipleGems}, 7, 0},
      {{O::Heart, O::SingleGem, O::SingleGem}, 2, 1},
  };
  for (const auto& c : cases) {
    SavedKeys::Gem.Set(40);
    SavedKeys::Lives.Set(3);
    for (int i = 0; i < 3; ++i)
      Reel(i)->SetLocalEulerAngles({0, 90, ReelAngle(c.reels[static_cast<size_t>(i)])});
    machine()->RotationStopped();
    EXPECT_EQ(SavedKeys::Gem.Get(), 40 + c.gems)
        << Name(c.reels[0]) << " " << Name(c.reels[1]) << " " << Name(c.reels[2]);
    EXPECT_EQ(SavedKeys::Lives.Get(), 3 + c.lives)
        << Name(c.reels[0]) << " " << Name(c.reels[1]) << " " << Name(c.reels[2]);
    // The result line says what was paid, and shows at once.
    ASSERT_NE(machine()->ResultText, nullptr);
    EXPECT_TRUE(machine()->ResultText->node()->activeSelf());
    EXPECT_EQ(machine()->ResultText->text, CashMachine::ResultLine(c.gems, c.lives));
  }
  // It goes with the machine.
  machine()->DisableObj();
  EXPECT_FALSE(machine()->ResultText->node()->activeSelf());
}

TEST(CashMachineResult, TheLineNamesGemsThenLives) {
  EXPECT_EQ(CashMachine::ResultLine(2, 1), "+2 \u25C6  +1 \u2665");
  EXPECT_EQ(CashMachine::ResultLine(25, 0), "+25 \u25C6");
  EXPECT_EQ(CashMachine::ResultLine(0, 5), "+5 \u2665");
  EXPECT_EQ(CashMachine::ResultLine(0, 0), "");
}

TEST_F(CashMachineTest, OnlyTheFirstTapAfterTheBackdropIsInPullsTheHandle) {
  StartLevel(7);
  Enter();
  EXPECT_TRUE(machine()->IsShown());
  EXPECT_FALSE(machine()->PlayText->node()->activeSelf());

  game.Wait(0.3);
  Tap();  // body still growing
  game.Wait(0.5);
  Tap();  // body in, backdrop still opening
  EXPECT_EQ(machine()->UpdateName(), "");
  EXPECT_FALSE(sf::DOTween::IsTweening(machine()->HandleTransform.get()));

  game.Wait(kBackdropIn - 0.8 + 0.05);
  ASSERT_EQ(machine()->UpdateName(), "TakeInput");
  EXPECT_TRUE(machine()->PlayText->node()->activeSelf());
  EXPECT_LT((machine()->MachineTransform->localPosition() - Vector3{0, -1.79f, 0.08f}).magnitude(), 1e-4f);
  EXPECT_NEAR(machine()->MachineTransform->localEulerAngles().x, 345.0f, 0.01f);

  SavedKeys::Gem.Set(0);
  SavedKeys::Lives.Set(0);
  game.Events();
  Tap();
  EXPECT_EQ(machine()->UpdateName(), "");
  EXPECT_FALSE(machine()->PlayText->node()->activeSelf());
  EXPECT_TRUE(sf::DOTween::IsTweening(machine()->HandleTransform.get()));
  game.Wait(1.0);
  const Vector3 reel0 = Reel(0)->localEulerAngles();
  Tap();  // ignored: the reels keep the spin they were given
  game.Wait(kSpin - 1.0 - 0.1);
  EXPECT_EQ(SavedKeys::Gem.Get() + SavedKeys::Lives.Get(), 0) << "paid before the last reel stopped";
  EXPECT_NE(Reel(0)->localEulerAngles(), reel0);
  game.Wait(0.2);
  EXPECT_GT(SavedKeys::Gem.Get() + SavedKeys::Lives.Get(), 0) << "nothing paid after the spin";
}

// Every reel lands on each of its six faces 1/6 of the time: 6,000 seeded
// spins through the machine's own handle step, each completed at once.
TEST_F(CashMachineTest, EachReelLandsOnEveryFaceASixthOfTheTime) {
  StartLevel(7);
  sf::Random::InitState(20261225);
  constexpr int kSpins = 6000;
  int counts[3][6] = {};
  int results[3] = {};  // SingleGem, Heart, MultipleGems over all reels
  for (int n = 0; n < kSpins; ++n) {
    machine()->HandleRotated();
    machine()->CancelInvoke("RotationStopped");
    machine()->HandleTransform->DOKill();
    for (int i = 0; i < 3; ++i) {
      Reel(i)->DOKill(true);
      const float z = Reel(i)->localEulerAngles().z;
      const int face = static_cast<int>(std::nearbyint(z / 60.0f)) % 6;
      ASSERT_NEAR(z, 60.0f * static_cast<float>(face) + (face == 0 && z > 180 ? 360.0f : 0.0f), 0.05f);
      ++counts[i][face];
      ++results[static_cast<int>(CashMachine::DecideOutput(z))];
    }
  }
  for (int i = 0; i < 3; ++i)
    for (int f = 0; f < 6; ++f)
      EXPECT_NEAR(counts[i][f] / static_cast<double>(kSpins), 1.0 / 6.0, 0.02)
          << "reel " << i << " face " << f;
  const double all = 3.0 * kSpins;
  EXPECT_NEAR(results[0] / all, 0.5, 0.02);
  EXPECT_NEAR(results[1] / all, 1.0 / 3.0, 0.02);
  EXPECT_NEAR(results[2] / all, 1.0 / 6.0, 0.02);
}

// The face turned toward the camera after a stop carries the art of the table's result.
TEST_F(CashMachineTest, TheFaceShownAtEachStopCarriesTheTablesArt) {
  StartLevel(7);
  game.Call("Menu.PlayBtn");  // the camera in its play place, as after a boss
  game.Wait(2.0);
  Enter();
  game.Wait(kBackdropIn + 0.1);
  const Vector3 camera = CameraManager::instance->MainCamera->node()->position();
  for (int stop = 0; stop < 6; ++stop) {
    const float angle = 60.0f * static_cast<float>(stop);
    sf::Node* reel = Reel(1);
    reel->SetLocalEulerAngles({0, 90, angle});
    const Vector3 toCamera = (camera - reel->position()).normalized();
    int shown = -1;
    float best = -2;
    for (int k = 0; k < 6; ++k) {
      const float phi = static_cast<float>(k) * 3.14159265f / 3;
      const float facing =
          Vector3::Dot(reel->TransformVector({std::cos(phi), std::sin(phi), 0}).normalized(), toCamera);
      if (facing > best) {
        best = facing;
        shown = k;
      }
    }
    EXPECT_EQ(CashMachine::ReelFaceArt(shown), CashMachine::DecideOutput(angle)) << "stop at " << angle;
  }
}

// The art on the face toward the camera stands upright in the window, as
// the camera sees it: a heart's point is its lowest part, under the middle of
// its lobes, and a single gem is a diamond standing on its tip (taller than
// wide). Lying on its side, the heart's lowest part is a lobe's edge off the
// middle and the diamond is wider than tall.
TEST_F(CashMachineTest, TheArtTowardTheCameraStandsUpright) {
  StartLevel(7);
  game.Call("Menu.PlayBtn");
  game.Wait(2.0);
  Enter();
  game.Wait(kBackdropIn + 0.1);
  const sf::Node* eye = CameraManager::instance->MainCamera->node();
  const Vector3 right = eye->TransformDirection({1, 0, 0}), up = eye->TransformDirection({0, 1, 0});
  sf::Node* reel = Reel(1);
  const sf::Mesh& mesh = *reel->GetComponent<sf::MeshRenderer>()->mesh;
  struct Stop {
    float angle;
    O face;
    bool (*art)(const sf::Color&);
  };
  const Stop stops[] = {
      {180, O::Heart, [](const sf::Color& c) { return c.r > 0.9f && c.g < 0.3f && c.b < 0.4f; }},
      {300, O::Heart, [](const sf::Color& c) { return c.r > 0.9f && c.g < 0.3f && c.b < 0.4f; }},
      {0, O::SingleGem, [](const sf::Color& c) { return c.r < 0.3f && c.g > 0.8f && c.b > 0.95f; }},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE("stop at " + std::to_string(static_cast<int>(stop.angle)));
    ASSERT_EQ(CashMachine::DecideOutput(stop.angle), stop.face);
    reel->SetLocalEulerAngles({0, 90, stop.angle});
    const Vector3 toCamera = (eye->position() - reel->position()).normalized();
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f, lowestX = 0;
    int seen = 0;
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
      if (!stop.art(mesh.colors[i]) ||
          Vector3::Dot(reel->TransformDirection(mesh.normals[i]), toCamera) < 0.9f)
        continue;
      const Vector3 p = reel->TransformPoint(mesh.vertices[i]);
      const float x = Vector3::Dot(p, right), y = Vector3::Dot(p, up);
      if (y < y0) lowestX = x;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      ++seen;
    }
    ASSERT_GT(seen, 3) << "the face's art is toward the camera";
    if (stop.face == O::Heart)
      EXPECT_NEAR(lowestX, (x0 + x1) / 2, (x1 - x0) * 0.1f) << "the heart's point is not at the bottom";
    else
      EXPECT_GT(y1 - y0, (x1 - x0) * 1.1f) << "the gem does not stand on its tip";
  }
}

TEST_F(CashMachineTest, ANewLevelDuringTheSpinStopsItWithoutPaying) {
  StartLevel(7);
  auto worldLabels = [&] {
    int n = 0;
    for (sf::Component* c : game.engine().components())
      if (auto* canvas = dynamic_cast<sf::Canvas*>(c);
          canvas && canvas->enabled() && canvas->renderMode == sf::CanvasRenderMode::kWorldSpace)
        ++n;
    return n;
  };
  const int labels = worldLabels();
  ASSERT_GT(labels, 0);
  Enter();
  EXPECT_EQ(worldLabels(), 0) << "labels in the world are drawn over the machine";
  game.Wait(kBackdropIn + 0.05);
  SavedKeys::Gem.Set(0);
  SavedKeys::Lives.Set(0);
  Tap();
  game.Wait(2.0);
  machine()->DisableObj();
  EXPECT_FALSE(machine()->IsShown());
  EXPECT_EQ(worldLabels(), labels);
  game.Wait(kSpin);
  EXPECT_EQ(SavedKeys::Gem.Get(), 0);
  EXPECT_EQ(SavedKeys::Lives.Get(), 0);
  EXPECT_TRUE(flow()->canAcceptCall) << "a stopped spin must not end the next level's sub-level";
}

// Level 7 played to its boss: the balloon chest brings the machine, one tap
// spins it, and about 5 s later the prize of the reels' final angles is paid
// and the level is cleared, once.
TEST_F(CashMachineTest, TheBossOfLevelSevenPaysTheReelsPrizeAndClearsTheLevelOnce) {
  StartLevel(7);
  game.Call("Menu.PlayBtn");
  game.Wait(2.0);
  auto shootUntil = [&](const std::function<bool()>& done, double seconds) {
    game.Call("RingsManager.ClearRings");
    const auto& d = game.engine().device;
    sf::Input::Queue({sf::PointerInput::Kind::Down, 0, {d.screenWidth * 0.5f, d.screenHeight * 0.6f}});
    const int frames = StepUntil(done, seconds);
    sf::Input::Queue({sf::PointerInput::Kind::Up, 0, {d.screenWidth * 0.5f, d.screenHeight * 0.6f}});
    game.Step(1);
    return frames;
  };
  ASSERT_GE(shootUntil([&] { return levels()->currentPatternNo == 1; }, 15.0), 0);
  ASSERT_GE(
      StepUntil([] { return StackManager::instance->isStackOut && GameManager::instance->canAcceptCall; },
                10.0),
      0);
  ASSERT_TRUE(flow()->is_BossLevelAtSubLevel);
  ASSERT_GE(shootUntil([&] { return machine()->IsShown(); }, 20.0), 0)
      << "the boss never brought the machine";
  ASSERT_GE(StepUntil([&] { return !machine()->UpdateName().empty(); }, 3.0), 0);

  SavedKeys::Gem.Set(50);
  SavedKeys::Lives.Set(2);
  const int level = SavedKeys::CurrentLevel.Get();
  game.Events();
  Tap();
  game.Wait(kSpin - 0.1);
  EXPECT_EQ(SavedKeys::Gem.Get(), 50);
  game.Wait(0.2);

  int h = 0, s = 0, m = 0;
  for (int i = 0; i < 3; ++i) {
    const O o = CashMachine::DecideOutput(Reel(i)->localEulerAngles().z);
    h += o == O::Heart;
    s += o == O::SingleGem;
    m += o == O::MultipleGems;
  }
  int gems = 0, lives = 0;
  if (h >= 3)
    lives = 5;
  else if (s >= 3)
    gems = 10;
  else if (m >= 3)
    gems = 25;
  else
    gems = s + 5 * m, lives = h;
  EXPECT_EQ(SavedKeys::Gem.Get(), 50 + gems);
  EXPECT_EQ(SavedKeys::Lives.Get(), 2 + lives);

  game.Wait(6.0);
  EXPECT_EQ(CountEvents("sdk OnGameFinished true"), 1);
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), level + 1);
}
