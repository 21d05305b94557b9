// How the menu's screens look on phones and in landscape windows: the
// vibration switch that is off still shows its icon; the cannon selection's
// centred skin, its pedestal and its lock stand clear of the card and the
// title; locked skins tell the ones the balance pays for from the others;
// the world map opened from the menu fades in from black.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_rect.h"
#include "presentation/blink_effect.h"
#include "screens/cannon_selection_screen.h"
#include "screens/map_screen.h"
#include "screens/menu.h"
#include "services/prefs_keys.h"
#include "tests/support/test_game.h"

namespace {

struct Size {
  int w, h;
};

sf::Rect RectOf(const sf::Node* n) { return n->GetComponent<sf::UIRect>()->ScreenRect(); }

bool Overlap(const sf::Rect& a, const sf::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The first node of that name shown on screen.
sf::Node* Shown(const std::string& name) {
  std::vector<sf::Node*> stack;
  for (const auto& r : sf::Engine::Get().roots()) stack.push_back(r.get());
  while (!stack.empty()) {
    sf::Node* n = stack.back();
    stack.pop_back();
    if (n->name() == name && n->activeInHierarchy()) return n;
    for (const auto& c : n->children()) stack.push_back(c.get());
  }
  return nullptr;
}

void Graphics(sf::Node* n, std::vector<sf::Graphic*>& out) {
  if (!n->activeInHierarchy()) return;
  if (auto* g = n->GetComponent<sf::Graphic>()) out.push_back(g);
  for (const auto& c : n->children()) Graphics(c.get(), out);
}

// Where a node's meshes lie on screen through a camera.
sf::Rect MeshesOnScreen(sf::Node* root, const sf::Camera& camera, Size screen) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  std::vector<sf::Node*> stack{root};
  while (!stack.empty()) {
    sf::Node* n = stack.back();
    stack.pop_back();
    for (const auto& c : n->children()) stack.push_back(c.get());
    auto* mr = n->GetComponent<sf::MeshRenderer>();
    if (!mr || !mr->mesh || !n->activeInHierarchy()) continue;
    const sf::MeshBounds& b = mr->mesh->bounds;
    for (int k = 0; k < 8; ++k) {
      const sf::Vector3 local{k & 1 ? b.max().x : b.min().x, k & 2 ? b.max().y : b.min().y,
                              k & 4 ? b.max().z : b.min().z};
      const sf::Vector3 p = camera.WorldToScreenPoint(n->TransformPoint(local), screen.w, screen.h);
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

float Distance(const sf::Color& a, const sf::Color& b) {
  return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

class ScreenLook : public ::testing::TestWithParam<Size> {
 protected:
  void OpenSelection() {
    game.StartAndInitiate();
    game.Wait(0.5);
    game.Call("CannonSelectionScreen.ActivateCannonSelection", {"true"});
    game.Wait(0.5);
  }
  CannonElement_Selection* CentreOn(const std::string& name) {
    CannonSelectionScreen* screen = CannonSelectionScreen::instance;
    for (size_t i = 0; i < screen->CannonElementsArray.size(); ++i)
      if (screen->CannonElementsArray[i]->Name() == name) {
        game.Call("CannonSelectionScreen.CenterOn", {std::to_string(i)});
        game.Wait(0.8);  // the carousel has glided there
        return screen->CannonElementsArray[i].get();
      }
    ADD_FAILURE() << "no item " << name;
    return nullptr;
  }

  TestGame game{{.screenWidth = GetParam().w, .screenHeight = GetParam().h}};
};

// A new player's vibration is off: the switch's cross dims the icon and
// marks the corner, but nothing opaque of it lies over the phone or its
// shake marks.
TEST_P(ScreenLook, VibrationSwitchThatIsOffKeepsItsIconInSight) {
  game.StartAndInitiate();
  game.Wait(0.5);
  game.Call("Menu.SettingsBtn");
  game.Wait(1.0);
  ASSERT_NE(SavedKeys::Haptic.Get(), 1) << "vibration starts off";
  sf::Node* haptic = Shown("HapticBtn");
  ASSERT_NE(haptic, nullptr);
  sf::Node* cross = haptic->Find("Cross");
  ASSERT_TRUE(cross && cross->activeInHierarchy()) << "the off switch shows its cross";
  std::vector<sf::Rect> icon;
  for (const char* part : {"Phone", "ShakeLeft", "ShakeRight"}) icon.push_back(RectOf(haptic->Find(part)));
  std::vector<sf::Graphic*> marks;
  Graphics(cross, marks);
  ASSERT_FALSE(marks.empty());
  for (sf::Graphic* g : marks) {
    const sf::Rect r = RectOf(g->node());
    EXPECT_GE(r.x, 0.0f) << g->node()->name() << " off the screen";
    EXPECT_LE(r.x + r.width, static_cast<float>(GetParam().w)) << g->node()->name() << " off the screen";
    if (g->color.a <= 0.6f) continue;  // a veil the icon shows through
    for (const sf::Rect& part : icon)
      EXPECT_FALSE(Overlap(r, part)) << g->node()->name() << " hides the icon";
  }
}

// The centred skin (one affordable, one not) with its pedestal and lock
// badge above the card, and the character under the title, while it poses.
TEST_P(ScreenLook, CentredSkinStandsClearOfTheCardAndTheTitle) {
  OpenSelection();
  CannonSelectionScreen* screen = CannonSelectionScreen::instance;
  const sf::Rect card = RectOf(screen->UiRootObj->Find("Card"));
  const sf::Rect title = RectOf(screen->UiRootObj->Find("Title"));
  for (const char* name : {"Pony", "Pig"}) {
    SCOPED_TRACE(name);
    CannonElement_Selection* item = CentreOn(name);
    ASSERT_EQ(screen->curr_CannonElement.get(), item);
    ASSERT_TRUE(item->LockBadgeObj->activeInHierarchy());
    sf::Node* pedestal = item->Rotator->Find("Pedestal");
    for (int frame = 0; frame < 120; frame += 10) {
      game.Step(10);
      const sf::Rect badge = RectOf(item->LockBadgeObj.get());
      EXPECT_FALSE(Overlap(badge, card)) << "the card covers the lock, frame " << frame;
      const sf::Rect base = MeshesOnScreen(pedestal, *screen->StageCamera, GetParam());
      EXPECT_LE(base.y + base.height, card.y) << "the card covers the pedestal, frame " << frame;
      const sf::Rect figure = MeshesOnScreen(item->Rotator.get(), *screen->StageCamera, GetParam());
      EXPECT_GE(figure.y, title.y + title.height * 0.5f) << "the skin rises over the title, frame " << frame;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenLook,
                         ::testing::Values(Size{1080, 2280}, Size{1080, 1920}, Size{1600, 900},
                                           Size{2280, 1080}),
                         [](const auto& info) {
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

// With 100 gems Pony (50) and Whale (100) can be bought, Pig (150) cannot:
// their lock badges and the price button differ plainly, and once Pony is
// bought (50 left) Whale looks like Pig.
TEST(SkinLook, LockedSkinsTellWhetherTheBalancePaysForThem) {
  TestGame game;
  SavedKeys::Gem.Set(100);
  game.StartAndInitiate();
  game.Call("CannonSelectionScreen.ActivateCannonSelection", {"true"});
  game.Wait(0.5);
  CannonSelectionScreen* screen = CannonSelectionScreen::instance;
  auto item = [&](const char* name) -> CannonElement_Selection* {
    for (const auto& e : screen->CannonElementsArray)
      if (e->Name() == name) return e.get();
    return nullptr;
  };
  auto badge = [&](const char* name) {
    return item(name)->LockBadgeObj->Find("Disc")->GetComponent<sf::Image>()->color;
  };
  EXPECT_GT(Distance(badge("Pony"), badge("Pig")), 0.3f) << "an affordable lock looks like one out of reach";
  EXPECT_EQ(badge("Pony"), badge("Whale"));
  EXPECT_EQ(badge("Pig"), badge("Octopus")) << "out of reach looks like locked by a goal";

  auto centreOn = [&](const char* name) {
    for (size_t i = 0; i < screen->CannonElementsArray.size(); ++i)
      if (screen->CannonElementsArray[i]->Name() == name)
        game.Call("CannonSelectionScreen.CenterOn", {std::to_string(i)});
    game.Wait(0.8);
  };
  centreOn("Pony");
  const sf::Color payFace = screen->Gem->GetComponent<sf::Panel>()->color;
  const sf::Color payPrice = screen->GemText->color;
  centreOn("Pig");
  ASSERT_TRUE(screen->Gem->activeSelf());
  EXPECT_GT(Distance(payFace, screen->Gem->GetComponent<sf::Panel>()->color), 0.3f)
      << "the price button looks the same";
  EXPECT_NE(payPrice, screen->GemText->color);

  centreOn("Pony");
  game.Call("CannonSelectionScreen.SelectBtnClick");  // bought: 50 gems left
  ASSERT_EQ(SavedKeys::Gem.Get(), 50);
  EXPECT_FALSE(item("Pony")->LockBadgeObj->activeSelf());
  EXPECT_EQ(badge("Whale"), badge("Pig")) << "the badges did not follow the balance";
}

// Opened from the menu's map button, the map comes in from black: the first
// frame is the flash's opaque black over everything, half a second later it
// is fading, after a second it is gone.
TEST(MapLook, TheMapOpenedFromTheMenuFadesInFromBlack) {
  TestGame game;
  game.StartAndInitiate();
  game.Wait(1.5);  // the launch's own fade is over
  sf::Image* bg = BlinkEffect::instance->BG.get();
  sf::Node* flash = sf::Canvas::Of(bg->node())->node();
  ASSERT_FALSE(flash->activeSelf());
  game.Call("Menu.MapScreenBtn");
  game.Step(1);
  ASSERT_TRUE(MapScreen::instance->IsShown());
  EXPECT_TRUE(flash->activeSelf());
  EXPECT_LT(std::max({bg->color.r, bg->color.g, bg->color.b}), 0.01f) << "not black";
  EXPECT_GT(bg->color.a, 0.95f);
  EXPECT_GT(flash->GetComponent<sf::Canvas>()->sortingOrder,
            MapScreen::instance->MapCanvas->GetComponent<sf::Canvas>()->sortingOrder);
  game.Wait(0.5);
  EXPECT_GT(bg->color.a, 0.05f);
  EXPECT_LT(bg->color.a, 0.95f);
  game.Wait(0.6);
  EXPECT_FALSE(flash->activeSelf());
}

}  // namespace
