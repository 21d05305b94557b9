// World themes, colour schemes and rocks in the real scene: the theme and the
// terrain per level, the scheme per level and its copy semantics, fever's
// override and its restoration, the scheme reaching the shared materials,
// fog, sky and the tower's slabs, the schemes file's validation, and the
// rocks laid on the bases and behind the route.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/scene_render.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "presentation/camera_manager.h"
#include "presentation/color_manager.h"
#include "presentation/rock_manager.h"
#include "presentation/theme_manager.h"
#include "rewards/base.h"
#include "rewards/base_manager.h"
#include "services/prefs_keys.h"
#include "tests/support/test_game.h"
#include "tower/rings_manager.h"
#include "tower/stack_manager.h"

namespace {

// Well below one step of a colour byte (1/255, about 0.0039), so colours that differ by a single
// byte step still count as different.
constexpr float kEps = 1e-4f;

// Alpha is compared as well, so two colours that differ in opacity alone are not the same.
bool SameColour(sf::Color a, sf::Color b) {
  return std::abs(a.r - b.r) < kEps && std::abs(a.g - b.g) < kEps && std::abs(a.b - b.b) < kEps &&
         std::abs(a.a - b.a) < kEps;
}

// Compares the colours and the slab list but not the scheme's name. The sizes are asserted before
// the slabs are indexed; a mismatch leaves this helper while the calling test goes on, marked as
// failed.
void ExpectSameScheme(const ColorClass& a, const ColorClass& b) {
  for (auto [x, y] : {std::tuple{a.FogColor, b.FogColor},
                      {a.BaseColor, b.BaseColor},
                      {a.PillarColor, b.PillarColor},
                      {a.StoneColor, b.StoneColor},
                      {a.WaterColor, b.WaterColor},
                      {a.GroundColor, b.GroundColor},
                      {a.LightColor, b.LightColor},
                      {a.ColliderColor, b.ColliderColor},
                      {a.ColliderParentColor, b.ColliderParentColor},
                      {a.PlayerColor, b.PlayerColor},
                      {a.PlayerBallColor, b.PlayerBallColor},
                      {a.UIColor1, b.UIColor1}})
    EXPECT_TRUE(SameColour(x, y));
  ASSERT_EQ(a.StackArray.size(), b.StackArray.size());
  for (size_t i = 0; i < a.StackArray.size(); ++i) EXPECT_TRUE(SameColour(a.StackArray[i], b.StackArray[i]));
}

// Searches the engine afresh at every call, so no pointer is kept from one scene to the next. The
// listener test calls it again after switching the assigner's node off, so the search has to find
// inactive components too.
ColorAssigner* Assigner() { return sf::Engine::Get().FindObjectOfType<ColorAssigner>(); }

// ---- themes -----------------------------------------------------------------

TEST(ThemeTest, ThemeNumberFollowsWorldsOfSevenLevels) {
  // The theme is (level − 1) / 7, rounded down, modulo 6. Level 14 gives 13 / 7 = 1, level 15
  // gives 14 / 7 = 2, and level 43 gives 42 / 7 = 6, which wraps to 0. Most pairs sit on either
  // side of a world's border, where an error of one level would show.
  for (auto [level, theme] : std::vector<std::pair<int, int>>{{1, 0},
                                                              {7, 0},
                                                              {8, 1},
                                                              {14, 1},
                                                              {15, 2},
                                                              {21, 2},
                                                              {22, 3},
                                                              {28, 3},
                                                              {29, 4},
                                                              {36, 5},
                                                              {42, 5},
                                                              {43, 0}})
    EXPECT_EQ(ThemeNumberForLevel(level), theme) << "level " << level;
}

TEST(ThemeTest, EachWorldShowsItsOwnTerrainAndWater) {
  struct Case {
    int level;
    const char* theme;
    const char* terrain;
    const char* water;  // nullptr: no water
  };
  const Case cases[] = {
      {1, "sea", "SeaTerrain", "SeaWater"},     {8, "chocolate", "ChocolateThemeTerrain", "ChocolateWater"},
      {15, "ice", "IceTerrain", nullptr},       {22, "desert", "DesertTerrain", nullptr},
      {29, "forest", "ForestTerrain", nullptr}, {36, "superBowl", "SuperBowlTerrain", nullptr},
      {43, "sea", "SeaTerrain", "SeaWater"}};
  // A new game for every level, so no node can be left on by the world before. Level 43 has to
  // look like level 1 again.
  for (const Case& c : cases) {
    TestGame game;
    SavedKeys::CurrentLevel.Set(c.level);
    game.StartAndInitiate();
    ThemeManager* tm = ThemeManager::instance;
    ASSERT_NE(tm, nullptr);
    EXPECT_STREQ(ThemeName(tm->Current()), c.theme) << "level " << c.level;
    // All nine terrain and water nodes are checked and not just the wanted ones, because a second
    // terrain left active would be drawn together with the right one.
    for (const sf::Ref<sf::Node>* n :
         {&tm->SeaWater, &tm->ChocolateWater, &tm->SeaTerrain, &tm->IceTerrain, &tm->DesertTerrain,
          &tm->ForestTerrain, &tm->SuperBowlTerrain, &tm->GreenThemeTerrain, &tm->ChocolateThemeTerrain}) {
      ASSERT_TRUE(n->get());
      const std::string name = (*n)->name();
      // c.water is tested before the comparison, since comparing a string with a null pointer is
      // undefined.
      const bool wanted = name == c.terrain || (c.water && name == c.water);
      EXPECT_EQ((*n)->activeSelf(), wanted) << "level " << c.level << " " << name;
    }
  }
}

TEST(ThemeTest, FlagsAreTestedInOrderAndGreenHasNoWater) {
  TestGame game;
  game.StartAndInitiate();
  ThemeManager* tm = ThemeManager::instance;
  // The flags are set by hand and SetTheme is called directly, because two of them at once is the
  // case that shows the order of the tests. Chocolate's water has to stay off as well, not just
  // its terrain.
  tm->isIceTheme = tm->isChocolateTheme = true;  // ice wins over chocolate
  tm->SetTheme();
  EXPECT_TRUE(tm->IceTerrain->activeSelf());
  EXPECT_FALSE(tm->ChocolateWater->activeSelf());
  // Both earlier flags are cleared first, as ice would otherwise still be chosen. The scene
  // started in the sea world, so SetTheme must also hide what that world had shown.
  tm->isIceTheme = tm->isChocolateTheme = false;
  tm->isGreenTheme = true;
  tm->SetTheme();
  EXPECT_TRUE(tm->GreenThemeTerrain->activeSelf());
  EXPECT_FALSE(tm->SeaWater->activeSelf());
  EXPECT_FALSE(tm->SeaTerrain->activeSelf());
}

// ---- schemes ----------------------------------------------------------------

class SchemeTest : public ::testing::Test {
 protected:
  void SetUp() override { game.StartAndInitiate(); }
  ColorManager* cm() { return ColorManager::instance; }
  // The scheme as loaded, found in two steps: counter picks an entry of ColorIndexes, and that
  // entry picks the scheme in AllColors. It is a reference into AllColors, so a test that needs a
  // snapshot must copy it. The at() calls throw on a bad index instead of reading past the end.
  const ColorClass& Authored() {
    return cm()->AllColors.at(static_cast<size_t>(cm()->ColorIndexes.at(static_cast<size_t>(cm()->counter))));
  }
  // Applies the level's scheme without starting the level. Theme flags that a test has set by hand
  // stay as they are, which the ice and green tests rely on.
  void SetColorAtLevel(int level) {
    SavedKeys::CurrentLevel.Set(level);
    cm()->SetColor();
  }
  TestGame game;
};

TEST_F(SchemeTest, SchemeFollowsLevelModuloTheOrderAndIsACopy) {
  ASSERT_GE(cm()->AllColors.size(), 5u);
  // Reversed on purpose for the check: counter k must lead to scheme 4 − k, so code that used the
  // counter as the scheme's index would fail. Level 6 gives (6 − 1) mod 5 = 0 and thus scheme 4;
  // level 13 gives 12 mod 5 = 2 and scheme 2.
  cm()->ColorIndexes = {4, 3, 2, 1, 0};
  for (auto [level, counter] : std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {5, 4}, {6, 0}, {13, 2}}) {
    SetColorAtLevel(level);
    EXPECT_EQ(cm()->counter, counter) << "level " << level;
    ExpectSameScheme(cm()->CurrentColorObj, cm()->AllColors[static_cast<size_t>(4 - counter)]);
  }
  // The working scheme owns its slab colours: editing it leaves the authored one alone.
  const sf::Color before = Authored().StackArray.at(0);
  cm()->CurrentColorObj.StackArray[0] = sf::Color::black();
  EXPECT_TRUE(SameColour(Authored().StackArray[0], before));
}

TEST_F(SchemeTest, FeverOverridesTwoColoursAndEndingItRestoresTheWholeScheme) {
  SetColorAtLevel(3);
  // A copy taken before fever starts, so the comparison at the end does not depend on what happens
  // to the lists in between.
  const ColorClass level = Authored();
  cm()->ActivateBoostMode();
  EXPECT_TRUE(SameColour(cm()->CurrentColorObj.BaseColor, cm()->BoostTheme.BaseColor));
  EXPECT_TRUE(SameColour(cm()->CurrentColorObj.ColliderParentColor, cm()->BoostTheme.ColliderParentColor));
  // Fog stands for the colours that fever must leave alone.
  EXPECT_TRUE(SameColour(cm()->CurrentColorObj.FogColor, level.FogColor));
  // The shared material changes within the call, without a frame in between.
  EXPECT_TRUE(SameColour(Assigner()->BaseMat->color, cm()->BoostTheme.BaseColor));
  // Putting back just the two overridden colours would leave this slab missing, so ending fever
  // has to copy the whole authored scheme again.
  cm()->CurrentColorObj.StackArray.pop_back();  // anything may have touched it meanwhile
  cm()->DeactivateBoostMode();
  ExpectSameScheme(cm()->CurrentColorObj, level);
  // The ground returns to the world's base colour and not to the scheme's BaseColor, although
  // fever takes its ground from the boost theme.
  EXPECT_TRUE(SameColour(Assigner()->BaseMat->color, ColorsOfWorld(ThemeManager::instance->Current()).base))
      << "back to the world's ground";
}

TEST_F(SchemeTest, SchemeReachesMaterialsLightFogAndSky) {
  SetColorAtLevel(2);
  // A reference to the working scheme, so after the second SetColor below it shows the colours
  // applied then.
  const ColorClass& c = cm()->CurrentColorObj;
  // Base, ground, water, fog and the camera's background come from the world; pillar, stone and
  // light come from the scheme.
  const WorldColors world = ColorsOfWorld(ThemeManager::instance->Current());
  ColorAssigner* a = Assigner();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(SameColour(a->BaseMat->color, world.base));
  EXPECT_TRUE(SameColour(a->GroundMat->color, world.ground));
  EXPECT_TRUE(SameColour(a->PillarMat->color, c.PillarColor));
  EXPECT_TRUE(SameColour(a->StoneMat->color, c.StoneColor));
  EXPECT_TRUE(SameColour(a->WaterMat->color, world.water));
  EXPECT_TRUE(SameColour(a->DirectionalLight->color, c.LightColor));
  EXPECT_TRUE(SameColour(sf::GetRenderSettings().fogColor, world.fog));
  EXPECT_TRUE(SameColour(CameraManager::instance->MainCamera->backgroundColor, world.fog));
  // The rings share the assigner's materials: arcs red while the barrier flag is on.
  RingsManager* rings = sf::Engine::Get().FindObjectOfType<RingsManager>();
  // Compares the pointers, not the colours: the rings must hold the very same material objects, or
  // painting through the assigner would not reach them.
  EXPECT_EQ(a->ColliderMat, rings->ColliderMat);
  EXPECT_EQ(a->ColliderParentMat, rings->RingParentMat);
  ASSERT_TRUE(GameManager::Instance()->isV15_RedBarrier);
  EXPECT_TRUE(SameColour(rings->ColliderMat->color, sf::Color::FromBytes(240, 44, 44)));
  EXPECT_TRUE(SameColour(rings->RingParentMat->color, c.ColliderParentColor));
  // With the flag off, the arcs take the scheme's own ColliderColor. The flag is read when the
  // colours are applied, so SetColor has to run again.
  GameManager::Instance()->isV15_RedBarrier = false;
  cm()->SetColor();
  EXPECT_TRUE(SameColour(rings->ColliderMat->color, c.ColliderColor));
  // The bases are drawn with the shared materials.
  Base* base = BaseManager::instance->BaseArray.at(0).get();
  // Again the same object and not an equal colour, so a change to BaseMat shows on the island at
  // once.
  EXPECT_EQ(base->node()->Find("IslandTop")->GetComponent<sf::MeshRenderer>()->sharedMaterial, a->BaseMat);
}

TEST_F(SchemeTest, IceStonesAreWhiteAndGreenKeepsTheSky) {
  // Set by hand after the scene has started in the sea world; SetColor reads the flag when it
  // picks the colour of the stones.
  ThemeManager::instance->isIceTheme = true;
  SetColorAtLevel(1);
  EXPECT_TRUE(SameColour(Assigner()->StoneMat->color, sf::Color::white()));
  ThemeManager::instance->isIceTheme = false;
  ThemeManager::instance->isGreenTheme = true;
  sf::Camera* cam = CameraManager::instance->MainCamera.get();
  // A marker colour that would be overwritten if SetColor touched the sky. The fog must still
  // change to the green world's.
  cam->backgroundColor = sf::Color::FromBytes(1, 2, 3);
  SetColorAtLevel(2);
  EXPECT_TRUE(SameColour(cam->backgroundColor, sf::Color::FromBytes(1, 2, 3)));
  EXPECT_TRUE(SameColour(sf::GetRenderSettings().fogColor, ColorsOfWorld(WorldTheme::kGreen).fog));
}

// Whatever the level's scheme, a world keeps its ground, water and sky, and
// the worlds stay apart; the scheme still colours the tower and the rings,
// and the dark track ring stands out on the light ground in every pairing.
TEST_F(SchemeTest, WorldsKeepTheirGroundWaterAndSkyUnderEveryScheme) {
  // Brightness with the Rec. 709 weights, taken directly from the stored colour values. Green
  // counts for most and blue for least.
  auto luma = [](sf::Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; };
  ColorAssigner* a = Assigner();
  RingsManager* rings = sf::Engine::Get().FindObjectOfType<RingsManager>();
  // Gathers over all six themes, while looks and schemes below start empty for each theme.
  std::set<std::tuple<float, float, float>> grounds;
  for (int theme = 0; theme < 6; ++theme) {
    std::set<std::tuple<float, float, float, float>> looks;
    std::set<std::string> schemes;
    // Each theme is visited in two passes of seven levels, 42 apart, which is one full round of
    // the six worlds. Theme 0 covers levels 1 to 7 and 43 to 49; the next start, 85, lies beyond
    // the limit of 70.
    for (int level = 7 * theme + 1; level <= 7 * theme + 70; level += 7 * 6) {
      for (int step = 0; step < 7; ++step) {
        SCOPED_TRACE("level " + std::to_string(level + step));
        SavedKeys::CurrentLevel.Set(level + step);
        // Starts the level in the running scene, so theme and scheme both have to be chosen anew
        // over what the level before left behind.
        GameManager::Instance()->InitiateGame();
        const ColorClass& c = cm()->CurrentColorObj;
        schemes.insert(c.name);
        // One channel each from ground, island, water and fog. If any of the four changed with the
        // scheme, the set would hold a second entry.
        looks.insert({a->BaseMat->color.r, a->GroundMat->color.g, a->WaterMat->color.b,
                      sf::GetRenderSettings().fogColor.r});
        EXPECT_TRUE(SameColour(rings->RingParentMat->color, c.ColliderParentColor))
            << "rings follow the scheme";
        EXPECT_TRUE(SameColour(a->PillarMat->color, c.PillarColor));
        // The track must be darker than the ground by at least 0.35 on a scale from 0 to 1.
        EXPECT_LT(luma(rings->RingParentMat->color), luma(a->BaseMat->color) - 0.35f)
            << "a dark track on light ground";
      }
    }
    // Without enough different schemes, the single look demanded below would prove nothing. The 14
    // levels of a theme must bring at least seven.
    EXPECT_GE(schemes.size(), 7u) << "theme " << theme << " saw several schemes";
    EXPECT_EQ(looks.size(), 1u) << "theme " << theme << " looks the same under each of them";
    grounds.insert({a->BaseMat->color.r, a->BaseMat->color.g, a->GroundMat->color.b});
  }
  EXPECT_EQ(grounds.size(), 6u) << "six worlds, six grounds";
}

TEST_F(SchemeTest, NoListenerMeansNoNotification) {
  // Switching the node off must remove the assigner's handler, which leaves changeColor without
  // listeners.
  Assigner()->node()->SetActive(false);  // the assigner leaves the event
  EXPECT_FALSE(ColorManager::changeColor.HasListeners());
  const sf::Color before = Assigner()->BaseMat->color;
  // Applied twice with two different levels: neither call may fail on the empty event, and the
  // material must keep the colour read before.
  SetColorAtLevel(2);
  SetColorAtLevel(3);
  EXPECT_TRUE(SameColour(Assigner()->BaseMat->color, before));
}

TEST(SchemeLevelTest, SlabColoursOfTheLevelReachTheTower) {
  // Each level starts a game of its own, so the slab colours arrive by the normal start-up and not
  // by a call to SetColor from the test.
  for (int level : {1, 4, 9}) {
    TestGame game;
    SavedKeys::CurrentLevel.Set(level);
    game.StartAndInitiate();
    const std::vector<sf::Color>& slabs = ColorManager::instance->CurrentColorObj.StackArray;
    const std::vector<sf::MaterialPtr>& mats = StackManager::instance->StackMaterials;
    // One material per slab colour. It is asserted because the loop below indexes both lists with
    // the same i.
    ASSERT_EQ(mats.size(), slabs.size()) << "level " << level;
    for (size_t i = 0; i < slabs.size(); ++i)
      EXPECT_TRUE(SameColour(mats[i]->color, slabs[i])) << "level " << level;
  }
}

// ---- the schemes file -------------------------------------------------------

TEST(SchemeContentTest, ShippedSchemesAreValidAndAllDifferent) {
  ColorSchemes s;
  std::string error;
  ASSERT_TRUE(LoadColorSchemes(ColorSchemesPath(), &s, &error)) << error;
  EXPECT_GE(s.schemes.size(), 8u);
  // The key is made of six channels: the whole fog colour, the red of the base, the green of the
  // ground and the blue of the first slab. Two schemes that agree in these count as duplicates
  // even if other colours differ.
  std::set<std::tuple<float, float, float, float, float, float>> seen;
  for (const ColorClass& c : s.schemes)
    EXPECT_TRUE(seen.insert({c.FogColor.r, c.FogColor.g, c.FogColor.b, c.BaseColor.r, c.GroundColor.g,
                             c.StackArray.at(0).b})
                    .second)
        << c.name;
}

TEST(SchemeContentTest, FaultsNameTheFileAndTheEntry) {
  // A complete scheme with two slabs, from which the faulty ones are made by changing one thing at
  // a time.
  const std::string scheme =
      R"({"fog":"#A0D6F6","base":"#FFFFFF","pillar":"#FFFFFF","stone":"#FFFFFF","water":"#FFFFFF",)"
      R"("ground":"#FFFFFF","light":"#FFFFFF","collider":"#FFFFFF","colliderParent":"#FFFFFF",)"
      R"("player":"#FFFFFF","playerBall":"#FFFFFF","ui1":"#FFFFFF","slabs":["#FF0000","#00FF00"]})";
  // Both arguments are raw JSON text, so a case can pass an empty list or an index out of range.
  // The boost object has just its base colour, and the first case must still parse, so fever's
  // track colour may be left out.
  auto doc = [&](const std::string& schemes, const std::string& order) {
    return R"({"boost":{"base":"#FFD23F"},"order":)" + order + R"(,"schemes":)" + schemes + "}";
  };
  std::string withBadHex = scheme;
  // G is not a hex digit. The replacement is as long as the original, so the digit is the one
  // thing wrong with the colour.
  withBadHex.replace(withBadHex.find("#A0D6F6"), 7, "#A0D6G6");
  std::string missingFog = scheme;
  // The 16 characters are the key, its value and the comma after it. The rest stays valid JSON, so
  // the fault is the missing colour and not the syntax.
  missingFog.erase(missingFog.find(R"("fog":"#A0D6F6",)"), 16);
  // The second string is what the error must contain; an empty one means that the text must parse.
  // A bad value is named by its own path, a missing key by the object that lacks it:
  // /schemes/1/fog against /schemes/0. The order [0, 1] fails at /order/1 because there is one
  // scheme, with index 0. The text cut off in the middle must name a line.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {doc("[" + scheme + "]", "[0]"), ""},
      {doc("[" + scheme + "," + withBadHex + "]", "[0]"), "/schemes/1/fog"},
      {doc("[" + missingFog + "]", "[0]"), "/schemes/0"},
      {doc("[" + scheme + "]", "[0, 1]"), "/order/1"},
      {doc("[]", "[0]"), "/schemes"},
      {doc("[" + scheme + "]", "[]"), "/order"},
      {R"({"order":[0],"schemes":[)" + scheme + "]}", "boost"},
      {"{\"boost\": ", "line"},
  };
  for (const auto& [text, where] : cases) {
    ColorSchemes s;
    std::string error;
    const bool ok = ParseColorSchemes(text, "content/colors.json", &s, &error);
    if (where.empty()) {
      EXPECT_TRUE(ok) << error;
      EXPECT_EQ(s.schemes.size(), 1u);
      // A valid document leaves no message to look into.
      continue;
    }
    EXPECT_FALSE(ok) << where;
    EXPECT_NE(error.find("content/colors.json"), std::string::npos) << error;
    // A search within the message, so its wording can change as long as the file and the place are
    // still named.
    EXPECT_NE(error.find(where), std::string::npos) << error;
  }
}

// ---- rocks ------------------------------------------------------------------

TEST(RockTest, EveryBaseGetsItsOwnRockAndTheBigRockStandsBehindTheLast) {
  TestGame game;
  SavedKeys::CurrentLevel.Set(12);  // several sub-levels
  game.StartAndInitiate();
  RockManager* rm = RockManager::instance;
  const int n = LevelManager::instance->subLevelCount;
  // With a single base, a rock could not be shown to go to the right one, and the last base would
  // also be the first.
  ASSERT_GE(n, 2);
  std::set<sf::Node*> used;
  for (int i = 0; i < n; ++i) {
    sf::Node* base = BaseManager::instance->BaseArray[static_cast<size_t>(i)]->node();
    sf::Node* rock = nullptr;
    // A rock belongs to a base by being its child, so it is found through its parent and not
    // through its place in the array.
    for (const auto& r : rm->RockSmallArray)
      if (r->parent() == base) rock = r.get();
    ASSERT_NE(rock, nullptr) << "base " << i;
    EXPECT_TRUE(used.insert(rock).second);
    EXPECT_TRUE(rock->activeSelf());
    // Relative to the base, so the same numbers hold wherever the base stands on the route.
    const sf::Vector3 p = rock->localPosition();
    EXPECT_NEAR(p.x, 0, kEps);
    EXPECT_NEAR(p.y, -1.99f, kEps);
    EXPECT_NEAR(p.z, 7.99f, kEps);
    // A dot product above 0.9999 allows less than one degree between the two directions.
    EXPECT_GT(sf::Vector3::Dot(rock->forward(), base->forward()), 0.9999f);
  }
  // RockList holds the small rocks not in use: the whole array less one for each of the n bases.
  EXPECT_EQ(rm->RockList.size(), rm->RockSmallArray.size() - static_cast<size_t>(n));

  sf::Node* big = nullptr;
  for (const auto& r : rm->EnvironmentRockArray)
    if (r->activeSelf()) {
      // big is still null at the first active rock; a second one fails here.
      EXPECT_EQ(big, nullptr) << "one scenery rock at a time";
      big = r.get();
    }
  ASSERT_NE(big, nullptr);
  sf::Node* last = BaseManager::instance->BaseArray[static_cast<size_t>(n - 1)]->node();
  // Twenty units against the forward direction of the last base. Just x and z are compared with
  // this point, since the rock does not take its height from the base.
  const sf::Vector3 want = last->position() - last->forward() * 20.0f;
  EXPECT_NEAR(big->position().x, want.x, 1e-3f);
  EXPECT_NEAR(big->position().z, want.z, 1e-3f);
  EXPECT_NEAR(big->position().y, 0.0f, 1e-3f);  // its own authored height

  // A new level takes every small rock back, hidden.
  rm->ResetRocks();
  EXPECT_EQ(rm->RockList.size(), rm->RockSmallArray.size());
  for (const auto& r : rm->RockSmallArray) {
    EXPECT_EQ(r->parent(), rm->node());
    EXPECT_FALSE(r->activeSelf());
  }
}

TEST(RockTest, RockLookFollowsTheTheme) {
  TestGame game;
  game.StartAndInitiate();
  RockParentElement* e = RockManager::instance->RockSmallArray.at(0)->GetComponent<RockParentElement>();
  ThemeManager* tm = ThemeManager::instance;
  // Pointers to members let one loop set a different flag and look at a different node in each
  // case. A null flag means that no theme is set, and a null shown means that no look may be
  // active.
  struct Case {
    bool ThemeManager::*flag;
    const sf::Ref<sf::Node> RockParentElement::*shown;
  };
  // With no flag set, the rock falls back to the sea look. Super bowl and green have no look among
  // the five, so all of them must be hidden.
  const Case cases[] = {{nullptr, &RockParentElement::SeaTheme},
                        {&ThemeManager::isIceTheme, &RockParentElement::IceTheme},
                        {&ThemeManager::isDesertTheme, &RockParentElement::DesertTheme},
                        {&ThemeManager::isForestTheme, &RockParentElement::ForestTheme},
                        {&ThemeManager::isChocolateTheme, &RockParentElement::ChocolateTheme},
                        {&ThemeManager::isSuperBowl, nullptr},
                        {&ThemeManager::isGreenTheme, nullptr}};
  for (const Case& c : cases) {
    // All six flags are cleared before one is set, so a case does not depend on the order in which
    // PickLook tests them.
    tm->isIceTheme = tm->isDesertTheme = tm->isForestTheme = tm->isSuperBowl = tm->isGreenTheme =
        tm->isChocolateTheme = false;
    if (c.flag) tm->*c.flag = true;
    e->PickLook();
    // Counts the active looks first, so an old look left on beside the new one fails. The check
    // after it makes sure that the one shown is the right one.
    int shown = 0;
    for (auto* v : {&e->SeaTheme, &e->IceTheme, &e->DesertTheme, &e->ForestTheme, &e->ChocolateTheme})
      shown += (*v)->activeSelf() ? 1 : 0;
    EXPECT_EQ(shown, c.shown ? 1 : 0);
    if (c.shown) {
      EXPECT_TRUE((e->*c.shown)->activeSelf());
    }
  }
}

}  // namespace
