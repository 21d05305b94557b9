// How the menu's screens look on phones and in landscape windows: the
// vibration switch that is off still shows its icon.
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

class ScreenLook : public ::testing::TestWithParam<Size> {
 protected:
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

INSTANTIATE_TEST_SUITE_P(Screens, ScreenLook,
                         ::testing::Values(Size{1080, 2280}, Size{1080, 1920}, Size{1600, 900},
                                           Size{2280, 1080}),
                         [](const auto& info) {
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

}  // namespace
