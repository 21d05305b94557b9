// The world map in the real scene: the window of six worlds around the
// current level, the looks of cleared / current / later bases, the camera's
// field of view, a finger's drag with its clamps, recycling without end, the
// clear animation after a cleared level, and closing before the fog changed.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/input/input.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/scene_render.h"
#include "flow/game_manager.h"
#include "presentation/audio_manager.h"
#include "presentation/camera_manager.h"
#include "screens/map_screen.h"
#include "screens/menu.h"
#include "services/prefs_keys.h"
#include "tests/support/test_game.h"

namespace {

using sf::Node;
using sf::Vector2;
using sf::Vector3;

MapScreen& Map() { return *MapScreen::instance; }
Node* CameraNode() { return MapCamera::instance->node(); }

sf::Material* MaterialOf(Node* n) {
  auto* r = n ? n->GetComponent<sf::MeshRenderer>() : nullptr;
  return r ? r->sharedMaterial.get() : nullptr;
}

int CountWorlds() {
  int n = 0;
  for (sf::Component* c : sf::Engine::Get().components())
    if (c && !c->destroyQueued() && dynamic_cast<MapScreen_World*>(c)) ++n;
  return n;
}

TEST(MapTheme, LevelsMapToPartsAndThemes) {
  const std::pair<int, int> cases[] = {{1, 0}, {7, 0}, {8, 1}, {14, 1}, {36, 5}, {42, 5}, {43, 0}, {50, 1}};
  for (auto [level, theme] : cases) EXPECT_EQ(MapScreen::GetThemeNumber(level), theme) << level;
}

TEST(MapCameraView, FieldOfViewFollowsTheScreenAspect) {
  const struct {
    int w, h;
    float fov;
  } cases[] = {{1000, 2000, 70}, {1000, 1300, 60}, {1000, 1600, 60}, {1080, 2280, 70}};
  for (const auto& c : cases) {
    TestGame game({.screenWidth = c.w, .screenHeight = c.h});
    game.Start();
    EXPECT_EQ(Map().MapCameraComponent()->fieldOfView, c.fov) << c.w << "x" << c.h;
  }
}

class MapTest : public ::testing::Test {
 protected:
  void StartAtLevel(int level) {
    SavedKeys::CurrentLevel.Set(level);
    game.StartAndInitiate();
    game.Wait(0.2);
  }
  MapScreen_BaseElement* BaseOf(int level) {
    for (const auto& w : Map().RepositionedWorldsArray)
      for (const auto& b : w->AllBase)
        if (b->levelNumber == level) return b.get();
    return nullptr;
  }
  // One finger from `from` to `to` in `steps` moves, then lifted.
  void Drag(Vector2 from, Vector2 to, int steps) {
    sf::Input::Queue({sf::PointerInput::Kind::Down, 0, from});
    game.Step();
    for (int i = 1; i <= steps; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(steps);
      sf::Input::Queue({sf::PointerInput::Kind::Move, 0, from + (to - from) * t});
      game.Step();
    }
    sf::Input::Queue({sf::PointerInput::Kind::Up, 0, to});
    game.Step();
  }
  Vector2 Screen(float fx, float fy) {
    return {game.engine().device.screenWidth * fx, game.engine().device.screenHeight * fy};
  }
  TestGame game;
};

TEST_F(MapTest, FreshStartShowsTheMapAsTheMenuBackdropAtLevelOne) {
  StartAtLevel(1);
  EXPECT_TRUE(Map().IsShown());
  EXPECT_TRUE(Menu::instance->IsShown());
  EXPECT_TRUE(Map().MapScreen_MainMenuObj->activeSelf());
  EXPECT_EQ(Map().CurrentLevelText->text, "LEVEL 1");
  // The window holds parts -3 … 2, the current part in slot 3.
  std::vector<int> parts;
  for (const auto& w : Map().RepositionedWorldsArray) parts.push_back(w->LevelThemeNumber);
  EXPECT_EQ(parts, (std::vector<int>{-3, -2, -1, 0, 1, 2}));
  EXPECT_EQ(CountWorlds(), 6);
  // The camera stands 10 before the current base's marker, 21 up, at x 499.
  const Vector3 cam = CameraNode()->position();
  const Vector3 mark = BaseOf(1)->GreenCircle->position();
  EXPECT_NEAR(cam.x, 499, 1e-3f);
  EXPECT_NEAR(cam.y, 21, 1e-3f);
  EXPECT_NEAR(cam.z, mark.z - 10, 1e-3f);
  EXPECT_FALSE(CameraManager::instance->MainCamera->node()->activeSelf()) << "the play view is off";
}

TEST_F(MapTest, BasesLookClearedCurrentOrLater) {
  StartAtLevel(9);
  game.Wait(1);
  MapScreen& map = Map();
  struct Case {
    int level;
    bool flag, towerUp;
    sf::Material* body;
  };
  const Case cases[] = {
      {-6, true, false, map.NormalColorMat.get()},  // a part before the first world: cleared
      {8, true, false, map.NormalColorMat.get()},   // cleared
      {9, false, true, map.NormalColorMat.get()},   // current: raised, in colour
      {10, false, true, map.BlackWhiteMat.get()},   // one later: raised, black and white
      {21, false, true, map.BlackWhiteMat.get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    MapScreen_BaseElement* b = BaseOf(c.level);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Flag->activeSelf(), c.flag);
    EXPECT_EQ(b->GreenCircle->activeSelf(), c.flag);
    EXPECT_NEAR(b->TowerObj->localPosition().y, c.towerUp ? 0.64f : -4.0f, 1e-3f);
    EXPECT_EQ(MaterialOf(b->TowerObj.get()), c.body);
    EXPECT_EQ(MaterialOf(b->Base->children()[0].get()), c.body);
    EXPECT_EQ(MaterialOf(b->RingsObjsArray[0].get()),
              c.body == map.NormalColorMat.get() ? map.RingNormalMat.get() : map.BlackWhiteMat.get());
    if (c.flag) {
      EXPECT_NEAR(b->Flag->localPosition().y, 1.8f, 1e-3f);
    }
  }
  // The current tower spins on (endless idle turn after the raise).
  const float y0 = BaseOf(9)->TowerObj->localEulerAngles().y;
  game.Wait(0.5);
  EXPECT_NE(BaseOf(9)->TowerObj->localEulerAngles().y, y0);
}

TEST_F(MapTest, DragMovesTheCameraAlongZAndStopsAtBothEnds) {
  StartAtLevel(1);
  const float z0 = CameraNode()->position().z;
  // Finger down the screen: the map follows it, the camera moves on to later levels.
  Drag(Screen(0.5f, 0.5f), Screen(0.5f, 0.7f), 12);
  const float z1 = CameraNode()->position().z;
  EXPECT_GT(z1, z0);
  // Finger up: back toward the cleared levels.
  Drag(Screen(0.5f, 0.7f), Screen(0.5f, 0.5f), 12);
  EXPECT_LT(CameraNode()->position().z, z1);
  EXPECT_EQ(CameraNode()->position().x, 499);
  EXPECT_EQ(CameraNode()->position().y, 21);
  // Far ahead: stopped 20 before the start of the part after the current one.
  for (int i = 0; i < 20; ++i) Drag(Screen(0.5f, 0.3f), Screen(0.5f, 0.8f), 6);
  MapScreen_World* next = Map().RepositionedObject(Map().currentPartNumber + 1);
  ASSERT_NE(next, nullptr);
  EXPECT_NEAR(CameraNode()->position().z, std::fabs(next->node()->localPosition().z) - 20, 1e-3f);
  // Far back: stopped before the first world.
  for (int i = 0; i < 40; ++i) Drag(Screen(0.5f, 0.8f), Screen(0.5f, 0.3f), 6);
  MapScreen_World* first = Map().RepositionedObject(0);
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(CameraNode()->position().z,
              -(first->node()->localPosition().z + std::fabs(Map().currentMap->myDifferenceInZ)), 1e-3f);
  EXPECT_EQ(CountWorlds(), 6);
}

// The ground reaches every corner of a phone screen and of a landscape
// window: no sky shows beside the world strip, and a drag started anywhere
// takes hold of the map.
TEST(MapDrag, TheGroundFillsEveryCornerOfTheView) {
  struct Size {
    int w, h;
  };
  for (Size size : {Size{1080, 2280}, Size{1600, 900}, Size{1280, 720}}) {
    TestGame game({.screenWidth = size.w, .screenHeight = size.h});
    game.StartAndInitiate();
    game.Wait(0.2);
    const float w = static_cast<float>(size.w), h = static_cast<float>(size.h);
    for (Vector2 corner : {Vector2{1, 1}, Vector2{w - 1, 1}, Vector2{1, h - 1}, Vector2{w - 1, h - 1}})
      EXPECT_NE(MapCamera::instance->GetColliderWorldPos(corner), MapCamera::kNoPoint)
          << size.w << "x" << size.h << " at " << corner.x << "," << corner.y;
  }
}

// The map's strip fills a landscape window; in a far wider one it ends left
// and right of the path.
TEST(MapDrag, DraggingOffTheMapAndBackDoesNotFling) {
  TestGame game({.screenWidth = 3600, .screenHeight = 900});
  game.StartAndInitiate();
  game.Wait(0.2);
  const Vector2 onMap{1800, 500}, offMap{5, 300};
  const float z0 = CameraNode()->position().z;
  sf::Input::Queue({sf::PointerInput::Kind::Down, 0, onMap});
  game.Step();
  sf::Input::Queue({sf::PointerInput::Kind::Move, 0, offMap});
  game.Step();
  ASSERT_EQ(MapCamera::instance->CurrentPoint, MapCamera::kNoPoint) << "the corner must be off the map";
  sf::Input::Queue({sf::PointerInput::Kind::Move, 0, onMap});
  game.Step();
  sf::Input::Queue({sf::PointerInput::Kind::Up, 0, onMap});
  game.Step();
  EXPECT_NEAR(CameraNode()->position().z, z0, 0.01f);
}

TEST_F(MapTest, AHundredWorldsOfScrollingKeepSixWorldObjects) {
  StartAtLevel(1);
  MapScreen& map = Map();
  // Touch each next world's background in turn, as a long drag forward does.
  map.ChangeMap(map.RepositionedWorldsArray[3]->node()->Find("Background"));
  for (int step = 0; step < 100; ++step) {
    MapScreen_World* ahead = map.RepositionedWorldsArray[4].get();
    map.ChangeMap(ahead->node()->Find("Background"));
  }
  EXPECT_EQ(CountWorlds(), 6);
  std::vector<int> parts;
  std::set<MapScreen_World*> distinct;
  float z = 0;
  for (size_t k = 0; k < map.RepositionedWorldsArray.size(); ++k) {
    MapScreen_World* w = map.RepositionedWorldsArray[k].get();
    parts.push_back(w->LevelThemeNumber);
    distinct.insert(w);
    if (k > 0) {
      EXPECT_NEAR(w->node()->localPosition().z, z - 56, 1e-3f) << "slot " << k;
    }
    z = w->node()->localPosition().z;
  }
  EXPECT_EQ(distinct.size(), 6u);
  EXPECT_EQ(parts, (std::vector<int>{97, 98, 99, 100, 101, 102}));
  // Its bases carry the levels of their part.
  EXPECT_EQ(map.RepositionedWorldsArray[5]->AllBase[0]->levelNumber, 102 * 7 + 1);
  // And back again, across the seam between the last and the first theme.
  for (int step = 0; step < 100; ++step)
    map.ChangeMap(map.RepositionedWorldsArray[2]->node()->Find("Background"));
  parts.clear();
  for (const auto& w : map.RepositionedWorldsArray) parts.push_back(w->LevelThemeNumber);
  EXPECT_EQ(parts, (std::vector<int>{-3, -2, -1, 0, 1, 2}));
}

TEST_F(MapTest, ClearingTheLastLevelOfAWorldGlidesIntoTheNext) {
  StartAtLevel(7);
  Menu::instance->PlayBtn();
  GameManager& gm = *GameManager::instance;
  // Level 7 cleared: the flow raises the level and opens the map for it.
  SavedKeys::CurrentLevel.Set(8);
  gm.isLevelCleared = true;
  const int soundsBefore = AudioManager::instance->audioSource.playCount;
  gm.InitiateGame();
  EXPECT_TRUE(Map().IsShown());
  EXPECT_TRUE(Map().IsAnimating());
  EXPECT_FALSE(Menu::instance->IsShown());
  EXPECT_FALSE(Map().MapScreen_MainMenuObj->activeSelf()) << "no menu during the animation";
  EXPECT_EQ(Map().currentPartNumber, 1) << "the cloud moved on: the map was built one part behind";
  game.Wait(1.6);  // the tower of level 7 has sunk: sound and confetti
  EXPECT_GT(AudioManager::instance->audioSource.playCount, soundsBefore);
  EXPECT_EQ(AudioManager::instance->audioSource.lastPlayed, AudioManager::instance->MapLevelClear.Name());
  game.Wait(2.0);  // the flag is up, the camera has glided to level 8
  EXPECT_FALSE(Map().IsAnimating());
  MapScreen_BaseElement* base8 = BaseOf(8);
  ASSERT_NE(base8, nullptr);
  EXPECT_NEAR(CameraNode()->position().z, base8->GreenCircle->position().z - 10, 1e-3f);
  EXPECT_EQ(MaterialOf(base8->TowerObj.get()), Map().NormalColorMat.get());
  EXPECT_TRUE(Menu::instance->IsShown());
  EXPECT_TRUE(Map().MapScreen_MainMenuObj->activeSelf());
  EXPECT_EQ(Map().CurrentLevelText->text, "LEVEL 8");
  EXPECT_TRUE(BaseOf(7)->Flag->activeSelf());
  // The menu's play starts level 8.
  Menu::instance->PlayBtn();
  EXPECT_FALSE(Map().IsShown());
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 8);
}

TEST_F(MapTest, PlayRightAfterOpeningLeavesThePlayAreasFog) {
  StartAtLevel(1);
  Menu::instance->PlayBtn();
  game.Wait(0.3);
  const sf::Color levelFog = sf::GetRenderSettings().fogColor;
  ASSERT_FALSE(levelFog == Map().MapFogColor);
  Map().EnableScreen(1);
  game.Step(2);  // about 17 ms: the map's fog is not on yet
  Map().DeactivateMapScreen();
  game.Wait(0.2);
  EXPECT_TRUE(sf::GetRenderSettings().fogColor == levelFog);
  // Opened long enough, the fog changes and comes back on closing, also
  // when the map was opened a second time over itself.
  Map().EnableScreen(1);
  game.Wait(0.1);
  EXPECT_TRUE(sf::GetRenderSettings().fogColor == Map().MapFogColor);
  Map().EnableScreen(1);
  game.Wait(0.1);
  Map().DeactivateMapScreen();
  const sf::Color back = sf::GetRenderSettings().fogColor;
  EXPECT_NEAR(back.r, levelFog.r, 0.5f / 255);
  EXPECT_NEAR(back.g, levelFog.g, 0.5f / 255);
  EXPECT_NEAR(back.b, levelFog.b, 0.5f / 255);
}

}  // namespace
