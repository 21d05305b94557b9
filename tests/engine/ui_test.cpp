// UI toolkit tests: canvas scaling and anchors, hit testing, press and
// click routing, IsPointerOverUI, the centring carousel, widgets' values, the
// draw list and text measurement. Fingers go through the real input module,
// one 1/120 s frame per step, as the game receives them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/scroll_carousel.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "engine/ui/ui_module.h"
#include "engine/ui/ui_rect.h"

using namespace sf;

namespace {

// The frame counts in the tests are times at this step: 12 frames are 0.1 s, 60 are 0.5 s and 240
// are 2 s.
constexpr float kFrame = 1.0f / 120.0f;

// Compares screen boxes in pixels, with x and y at the top-left corner and y growing downwards.
// The tolerance applies to each field separately.
void ExpectRect(const Rect& got, const Rect& want, float eps = 0.05f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.width, want.width, eps);
  EXPECT_NEAR(got.height, want.height, eps);
}

// Gives each test its own engine with one screen canvas. The screen size is set before the canvas
// is made, and at 1080 × 2280 the canvas scale is 1, so canvas units and pixels can be mixed in
// the expected numbers. The y axes still differ: canvas y grows upwards, screen y downwards.
class UITest : public ::testing::Test {
 protected:
  UITest() {
    e.device.screenWidth = 1080;
    e.device.screenHeight = 2280;
    // Made before anything touches the input module: the UI module must still
    // see each frame's touches after they are sampled.
    ui = &UI::Module();
    canvas = UI::CreateCanvas("Canvas");
  }

  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) e.Frame(kFrame);
  }
  // Takes screen pixels, not canvas units. The frame runs before returning, so a test can check
  // the effect straight after the call.
  void Down(Vector2 p, int finger = 0) {
    Input::Queue({PointerInput::Kind::Down, finger, p});
    Frame();
  }
  void Move(Vector2 p, int finger = 0) {
    Input::Queue({PointerInput::Kind::Move, finger, p});
    Frame();
  }
  void Up(Vector2 p, int finger = 0) {
    Input::Queue({PointerInput::Kind::Up, finger, p});
    Frame();
  }
  // Takes two frames, one for the press and one for the release.
  void Tap(Vector2 p) {
    Down(p);
    Up(p);
  }

  Image* AddImage(Node* parent, const std::string& name, const RectSpec& spec) {
    return UI::CreateNode(name, parent, spec)->AddComponent<Image>();
  }
  // A 200 × 120 button centred at canvas (x, y), counting its clicks.
  Button* AddButton(Node* parent, const std::string& name, Vector2 at, int* clicks) {
    Node* n = UI::CreateNode(name, parent, {.position = at, .size = {200, 120}});
    n->AddComponent<Image>();
    Button* b = n->AddComponent<Button>();
    // The listener keeps the raw pointer, so the counter has to live as long as the button can
    // still be clicked. Null means that no listener is added.
    if (clicks) b->onClick.AddListener([clicks] { ++*clicks; });
    return b;
  }

  Engine e;
  UIModule* ui = nullptr;
  Node* canvas = nullptr;
};

// Screen centre of the 1080 × 2280 reference screen at scale 1: canvas (0, 0).
constexpr Vector2 kCentre{540, 1140};

}  // namespace

// --- canvas scaling and anchors ---

TEST(UICanvasScale, BlendsWidthAndHeightInLogSpace) {
  Engine e;
  Canvas* c = UI::CreateCanvas("C")->GetComponent<Canvas>();
  // Match 0 uses the width ratio alone and match 1 the height ratio, 1920 / 2280 = 0.842105.
  // Halfway, the log blend is the geometric mean: sqrt(1 × 0.842105) = 0.917663, where a plain
  // average would give 0.921053.
  struct Case {
    int w, h;
    float match, scale;
  } cases[] = {
      {1080, 2280, 0.5f, 1.0f},      {540, 1140, 0.5f, 0.5f},       {1080, 1920, 0.0f, 1.0f},
      {1080, 1920, 1.0f, 0.842105f}, {1080, 1920, 0.5f, 0.917663f}, {1080, 2400, 0.5f, 1.025978f},
  };
  for (const Case& k : cases) {
    c->matchWidthOrHeight = k.match;
    EXPECT_NEAR(c->ScaleFor(k.w, k.h), k.scale, 1e-4f) << k.w << "x" << k.h << " match " << k.match;
    // The canvas rect is in canvas units, so multiplying it by the scale must give back the whole
    // screen, whichever side the match favours.
    const Rect r = c->RectFor(k.w, k.h);
    EXPECT_NEAR(r.width * k.scale, k.w, 0.01f);
    EXPECT_NEAR(r.height * k.scale, k.h, 0.01f);
    EXPECT_NEAR(r.x, -r.width / 2, 1e-3f) << "the canvas is centred on the screen";
  }
}

// Widgets draw in hierarchy order: moving a panel to the end of its parent
// puts it over its siblings, however many children the panel has itself.
TEST(UIOrder, LastSiblingGoesToTheEndOfItsParent) {
  Engine e;
  Node* canvas = UI::CreateCanvas("C");
  Node* panel = UI::CreateNode("Panel", canvas);
  for (const char* name : {"A", "B", "C"}) UI::CreateNode(name, panel);
  // Five later siblings against the panel's own three children keep the two counts apart: the
  // panel must end at index 5 of 6, and a move based on its own child count would stop short of
  // that.
  for (const char* name : {"X", "Y", "Z", "W", "V"}) UI::CreateNode(name, canvas);
  panel->SetAsLastSibling();
  EXPECT_EQ(panel->GetSiblingIndex(), canvas->childCount() - 1);
  EXPECT_EQ(canvas->children()[0]->name(), "X");
  EXPECT_EQ(panel->childCount(), 3);
  panel->SetAsFirstSibling();
  EXPECT_EQ(panel->GetSiblingIndex(), 0);
}

TEST(UIAnchors, PlaceRectsOnTwoScreenSizes) {
  for (Vector2 screen : {Vector2{1080, 2280}, Vector2{540, 1170}, Vector2{1080, 1920}}) {
    SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
    Engine e;
    e.device.screenWidth = static_cast<int>(screen.x);
    e.device.screenHeight = static_cast<int>(screen.y);
    Node* canvas = UI::CreateCanvas("Canvas");
    // Read from the canvas rather than written out, so the expectations below are canvas distances
    // times k on each screen.
    const float k = canvas->GetComponent<Canvas>()->scaleFactor();

    // Top-right corner, pivot on its own top-right corner, inset (40, 60).
    UIRect* corner = UI::CreateNode("Corner", canvas,
                                    {.anchorMin = {1, 1},
                                     .anchorMax = {1, 1},
                                     .pivot = {1, 1},
                                     .position = {-40, -60},
                                     .size = {200, 120}})
                         ->GetComponent<UIRect>();
    // The pivot lands 40k left of the right edge and 60k below the top. The box extends 200k
    // further left from there, which puts its left side at screen.x − 240k.
    ExpectRect(corner->ScreenRect(), {screen.x - 240 * k, 60 * k, 200 * k, 120 * k});

    // Stretched over the canvas with insets: left/bottom 20/100, right/top 20/300.
    UIRect* panel = UI::CreateNode("Panel", canvas)->GetComponent<UIRect>();
    // The two arguments move the bottom-left and top-right corners away from their anchors, so
    // insets on the right and top are negative. On screen the top inset gives y = 300k, and the
    // height loses 100k + 300k.
    panel->Stretch({20, 100}, {-20, -300});
    ExpectRect(panel->ScreenRect(), {20 * k, 300 * k, screen.x - 40 * k, screen.y - 400 * k});
    // The local rect is in canvas units, so the screen width is divided by k before the insets
    // come off.
    EXPECT_NEAR(panel->rect().width, screen.x / k - 40, 0.05f);

    // A child of the panel, anchored to its bottom-centre, scaled with its parent.
    Node* holder = UI::CreateNode("Holder", panel->node(),
                                  {.anchorMin = {0.5f, 0},
                                   .anchorMax = {0.5f, 0},
                                   .pivot = {0.5f, 0},
                                   .position = {0, 50},
                                   .size = {100, 40}});
    // Scaling works about the holder's pivot at its bottom centre. The dot's offset (10, 20) from
    // that pivot therefore becomes (20, 40), and its 20-unit box becomes 40 units wide.
    holder->SetLocalScale({2, 2, 1});
    Node* dot = UI::CreateNode("Dot", holder, {.position = {10, 0}, .size = {20, 20}});
    const Vector2 centre = dot->GetComponent<UIRect>()->ScreenCenter();
    // Holder pivot: panel bottom (100 up from the canvas bottom) + 50; dot at
    // holder-local (10, 20): holder rect centre is 20 above its pivot.
    EXPECT_NEAR(centre.x, screen.x / 2 + 20 * k, 0.05f);
    // The heights are added up from the bottom of the canvas, 100 + 50 + 40 = 190 units, and then
    // taken from the screen height because screen y runs downwards.
    EXPECT_NEAR(centre.y, screen.y - (100 + 50 + 2 * 20) * k, 0.05f);
    ExpectRect(dot->GetComponent<UIRect>()->ScreenRect(),
               {centre.x - 20 * k, centre.y - 20 * k, 40 * k, 40 * k});
  }
}

TEST(UIAnchors, SetSizeAndRotation) {
  Engine e;
  Node* canvas = UI::CreateCanvas("Canvas");
  // The anchors span the full width, so the bar's width is the 1080 between them plus sizeDelta.x.
  // SetSize has to solve for the delta: 500 − 1080 = −580.
  UIRect* r =
      UI::CreateNode("Bar", canvas, {.anchorMin = {0, 0.5f}, .anchorMax = {1, 0.5f}})->GetComponent<UIRect>();
  r->SetSize({500, 80});
  EXPECT_NEAR(r->rect().width, 500, 1e-3f);
  EXPECT_NEAR(r->sizeDelta.x, 500 - 1080, 1e-3f);
  // A quarter turn swaps the screen box's sides.
  r->node()->SetLocalEulerAngles({0, 0, 90});
  // The turn is about the bar's centre, which stays at (540, 1140), so the 500 × 80 bar becomes a
  // box 80 wide and 500 high. The wider tolerance leaves room for rounding in the rotation.
  ExpectRect(r->ScreenRect(), {540 - 40, 1140 - 250, 80, 500}, 0.1f);
}

// --- hit testing ---

TEST_F(UITest, HitTestTopmostActiveRaycastTargetWins) {
  // Each case changes one freshly built scene through setup and names the node that a touch at the
  // screen centre should then find.
  struct Case {
    const char* name;
    std::function<void(Image* below, Image* above, Node* other)> setup;
    const char* want;  // node name of the hit, or "" for none
  };
  const Case cases[] = {
      {"later sibling draws and hits on top", [](Image*, Image*, Node*) {}, "Above"},
      {"inactive node is ignored", [](Image*, Image* a, Node*) { a->node()->SetActive(false); }, "Below"},
      {"disabled graphic is ignored", [](Image*, Image* a, Node*) { a->SetEnabled(false); }, "Below"},
      {"non-raycast-target is ignored", [](Image*, Image* a, Node*) { a->raycastTarget = false; }, "Below"},
      {"group that lets touches through",
       [](Image*, Image* a, Node*) { a->node()->AddComponent<CanvasGroup>()->blocksRaycasts = false; },
       "Below"},
      {"zero alpha still blocks", [](Image*, Image* a, Node*) { a->color.a = 0; }, "Above"},
      {"nothing hit",
       [](Image* b, Image* a, Node* other) {
         // The other canvas has to go as well, since its image also covers the centre and would be
         // hit once these two are out of the way.
         b->raycastTarget = a->raycastTarget = false;
         other->SetActive(false);
       },
       ""},
      {"higher sorting order canvas wins whatever its age",
       [](Image*, Image*, Node* other) { other->GetComponent<Canvas>()->sortingOrder = 5; }, "Other"},
      {"covered by a masked graphic, but outside the mask",
       [](Image*, Image* a, Node*) {
         // The mask moves 300 right and its child 300 back left, so the child still lies over the
         // centre while the mask covers only x from 150 to 450. The point is inside the graphic
         // but outside the mask.
         Node* mask = a->node()->parent();
         mask->AddComponent<RectMask>();
         mask->GetComponent<UIRect>()->SetAnchoredPosition({300, 0});
         a->node()->GetComponent<UIRect>()->SetAnchoredPosition({-300, 0});
       },
       "Below"},
      {"covered by a masked graphic inside the mask",
       [](Image*, Image* a, Node*) { a->node()->parent()->AddComponent<RectMask>(); }, "Above"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears away the previous case's nodes so they can't be hit in this one. The fixture's canvas
    // pointer is no longer usable after this, which is why it is assigned again below.
    e.ClearScene();
    // OtherCanvas (sorting order -1, so drawn first) / Other, then
    // Canvas / Holder / Below and Canvas / Holder / Mask / Above, all over the centre.
    Node* other = UI::CreateCanvas("OtherCanvas", -1);
    AddImage(other, "Other", {.size = {100, 100}});
    canvas = UI::CreateCanvas("Canvas");
    Node* holder = UI::CreateNode("Holder", canvas, {.size = {600, 600}});
    Image* below = AddImage(holder, "Below", {.size = {500, 500}});
    Node* mask = UI::CreateNode("Mask", holder, {.size = {300, 300}});
    Image* above = AddImage(mask, "Above", {.size = {300, 300}});
    // Runs once the whole tree exists, because the cases reach for parents and add components to
    // them. No frame passes before the raycast, so it has to work from the current state of the
    // nodes.
    c.setup(below, above, other);
    Graphic* hit = ui->Raycast(kCentre);
    // A miss returns null, which is turned into the empty name that the "nothing hit" case
    // expects.
    EXPECT_EQ(hit ? hit->node()->name() : "", c.want);
  }
}

// --- presses and clicks ---

TEST_F(UITest, ClickFiresOnlyWhenReleasedInside) {
  // The button reaches 100 pixels to each side of the centre, so 400 to the right is well clear of
  // it.
  const Vector2 in = kCentre, out{kCentre.x + 400, kCentre.y};
  struct Case {
    const char* name;
    std::vector<std::pair<char, Vector2>> steps;  // d(own), m(ove), u(p)
    int clicks;
  };
  const Case cases[] = {
      {"down and up inside", {{'d', in}, {'u', in}}, 1},
      {"slid off before release", {{'d', in}, {'m', out}, {'u', out}}, 0},
      {"released outside without a move event", {{'d', in}, {'u', out}}, 0},
      {"pressed outside, released inside", {{'d', out}, {'m', in}, {'u', in}}, 0},
      {"slid off and back on", {{'d', in}, {'m', out}, {'m', in}, {'u', in}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new counter for each case, whose address the button's listener holds. The button is
    // therefore removed at the end of the iteration, before the counter goes out of scope.
    int clicks = 0;
    Button* b = AddButton(canvas, "Play", {0, 0}, &clicks);
    for (auto [kind, p] : c.steps) {
      if (kind == 'd') Down(p);
      if (kind == 'm') Move(p);
      if (kind == 'u') Up(p);
    }
    // One more frame after the last step, so that a click arriving late would be counted too.
    Frame();
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_FALSE(b->isPressed());
    // Deactivating takes the button out of hit testing at once, so it can't cover the next case's
    // button at the same spot.
    b->node()->SetActive(false);
    Destroy(b->node());
    Frame();
  }
}

TEST_F(UITest, PressedStateFollowsTheFingerAndTapsWithinOneFrame) {
  int clicks = 0;
  Button* b = AddButton(canvas, "Play", {0, 0}, &clicks);
  Down(kCentre);
  EXPECT_TRUE(b->isPressed());
  Frame(12);  // the press look eases in
  // The scale multiplies the drawn size, so 0.94 shows the 200-wide button 188 wide.
  EXPECT_NEAR(b->visualScale(), 0.94f, 1e-4f);
  Image* img = b->node()->GetComponent<Image>();
  EXPECT_NEAR(img->stateTint.r, 0.78f, 1e-3f) << "the target graphic darkens";
  Move({kCentre.x + 400, kCentre.y});
  EXPECT_FALSE(b->isPressed()) << "no pressed look while the finger is off the button";
  Move(kCentre);
  EXPECT_TRUE(b->isPressed());
  Up(kCentre);
  // The click arrives in the same frame as the release, as Up runs only one.
  EXPECT_EQ(clicks, 1);

  // Down and up queued within one frame still click: pressed in the first
  // frame, released in the next.
  Input::Queue({PointerInput::Kind::Down, 0, kCentre});
  Input::Queue({PointerInput::Kind::Up, 0, kCentre});
  Frame();
  EXPECT_TRUE(b->isPressed());
  Frame();
  EXPECT_EQ(clicks, 2);
}

// Covers both ways to switch a control off: its own flag, and a CanvasGroup on an ancestor. In
// either state a tap gives no click.
TEST_F(UITest, NonInteractableControlsSwallowButNeverClick) {
  int clicks = 0, underneath = 0;
  // Created first at the same place, so it lies entirely under the second button and would count a
  // tap that fell through.
  AddButton(canvas, "Under", {0, 0}, &underneath);
  Button* b = AddButton(canvas, "Play", {0, 0}, &clicks);
  b->interactable = false;
  Tap(kCentre);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(underneath, 0) << "a disabled button still covers what lies under it";
  // A direct call is refused as well, so the check is not limited to taps.
  EXPECT_FALSE(b->Click());

  b->interactable = true;
  // The button's own flag is true again here. IsInteractable must still answer false, because the
  // group above it counts too.
  canvas->AddComponent<CanvasGroup>()->interactable = false;
  Tap(kCentre);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(b->IsInteractable());
  canvas->GetComponent<CanvasGroup>()->interactable = true;
  Tap(kCentre);
  EXPECT_EQ(clicks, 1);
}

TEST_F(UITest, DriverClickByTypeName) {
  int clicks = 0;
  Button* b = AddButton(canvas, "Play", {0, 0}, &clicks);
  Component* byName = b->node()->GetComponentByName("Button");
  ASSERT_EQ(byName, b);
  // Calls the method by its string name with no touch and no frame in between, so the listener has
  // to run inside the call.
  EXPECT_TRUE(byName->CallMethod("Click"));
  EXPECT_EQ(clicks, 1);
}

TEST_F(UITest, ChildLabelPassesThePressToItsButton) {
  int clicks = 0;
  Button* b = AddButton(canvas, "Play", {0, 0}, &clicks);
  // The label covers the middle of the button and is the topmost hit there. It has no Button of
  // its own, so the press has to travel up to the parent.
  Node* label = UI::CreateNode("Label", b->node(), {.size = {180, 100}});
  Image* icon = label->AddComponent<Image>();  // a raycast target on a child
  (void)icon;
  Tap(kCentre);
  EXPECT_EQ(clicks, 1);
}

// --- IsPointerOverUI ---

TEST_F(UITest, IsPointerOverUIPerFinger) {
  AddImage(canvas, "Panel", {.size = {400, 400}});
  // Lies 600 units above the centre, clear of the panel, which ends at 200. That is screen y 1140
  // − 600 = 540, where the third finger goes down.
  Node* labelNode = UI::CreateNode("Label", canvas, {.position = {0, 600}, .size = {400, 100}});
  labelNode->AddComponent<Text>()->text = "Score";

  // Three different fingers can all go down in a single frame, unlike a down and an up of the same
  // finger, which are spread over two.
  Input::Queue({PointerInput::Kind::Down, 0, kCentre});
  Input::Queue({PointerInput::Kind::Down, 1, {50, 50}});
  Input::Queue({PointerInput::Kind::Down, 2, {540, 1140 - 600}});  // over the label only
  Frame();
  EXPECT_TRUE(UI::IsPointerOverUI(0));
  EXPECT_FALSE(UI::IsPointerOverUI(1));
  EXPECT_FALSE(UI::IsPointerOverUI(2)) << "labels take no touches by default";
  EXPECT_FALSE(UI::IsPointerOverUI(7)) << "unknown finger";
  // Without a finger id, one finger over a widget is enough: here only finger 0 is.
  EXPECT_TRUE(UI::IsPointerOverUI());

  Move({50, 50}, 0);  // follows the finger
  EXPECT_FALSE(UI::IsPointerOverUI(0));
  // Back over the panel first, so the next false can only come from the panel being inactive.
  Move(kCentre, 0);
  canvas->Find("Panel")->SetActive(false);
  Frame();
  EXPECT_FALSE(UI::IsPointerOverUI(0)) << "inactive widgets are not under the finger";
  canvas->Find("Panel")->SetActive(true);
  Up(kCentre, 0);
  EXPECT_TRUE(UI::IsPointerOverUI(0)) << "still listed in the frame it lifts";
  Frame();
  EXPECT_FALSE(UI::IsPointerOverUI(0));
}

// --- carousel ---

class CarouselTest : public UITest {
 protected:
  CarouselTest() {
    Node* view = UI::CreateNode("Carousel", canvas, {.size = {1080, 400}});
    view->AddComponent<Image>()->color = Color::clear();  // takes the drags between items
    // With no size of its own, the content node is a point at the view's centre, and the items'
    // positions are offsets from there.
    Node* content = UI::CreateNode("Grid", view, {.size = {0, 0}});
    for (int i = 0; i < 6; ++i) {
      Node* item = UI::CreateNode("Item" + std::to_string(i), content,
                                  {.position = {175.0f * i, 0}, .size = {150, 150}});
      item->AddComponent<Image>();
    }
    // Added after the items, and given no pointer to the grid: it finds its content through the
    // node it sits on.
    carousel = view->AddComponent<ScrollCarousel>();
    // Records every event in order, so tests can check how often centring was reported as well as
    // which item came last.
    carousel->onCenter.AddListener([this](Node* child, int index) {
      centred.push_back(index);
      EXPECT_EQ(child->name(), "Item" + std::to_string(index));
    });
    grid = content;
  }
  // Drags by dx pixels over `frames` frames, then holds still for `hold` frames and lifts.
  void Drag(float dx, int frames, int hold) {
    Vector2 p = kCentre;
    Down(p);
    for (int i = 0; i < frames; ++i) {
      p.x += dx / static_cast<float>(frames);
      Move(p);
    }
    Frame(hold);
    // Lifts where the finger already is, so the release adds no movement.
    Up(p);
  }
  // Two seconds, enough for the spring to come fully to rest in these tests.
  void Settle() { Frame(240); }

  ScrollCarousel* carousel = nullptr;
  Node* grid = nullptr;
  std::vector<int> centred;
};

TEST_F(CarouselTest, SlowDragSnapsToTheNearestItem) {
  Drag(-245, 20, 60);  // 1.4 items to the left, then still
  // Checked before settling: the index names the item chosen at release, while the grid may still
  // be on its way there.
  EXPECT_EQ(carousel->centeredIndex(), 1);
  EXPECT_EQ(centred, std::vector<int>{1});
  Settle();
  EXPECT_FALSE(carousel->isMoving());
  // The near-exact comparison means the spring has to finish on the item's position and not just
  // close to it.
  EXPECT_FLOAT_EQ(grid->localPosition().x, -175.0f);
  EXPECT_NEAR(carousel->clipOffset().x, 175.0f, 1e-3f) << "item x − clip offset = offset from the centre";
  EXPECT_EQ(carousel->NearestIndex(), 1);

  // 60 / 175 is about a third of an item, so the position 1.34 still rounds to 1. The chosen item
  // doesn't change, and the drag reports nothing.
  Drag(-60, 10, 60);  // not far enough to reach the next item: back to 1, no new event
  Settle();
  EXPECT_EQ(carousel->centeredIndex(), 1);
  EXPECT_EQ(centred, std::vector<int>{1});
  EXPECT_FLOAT_EQ(grid->localPosition().x, -175.0f);

  // The finger ends at x = 2540, far off the 1080-wide screen, and the drag still follows it. The
  // choice is limited to the first item however far the content was pulled.
  Drag(+2000, 20, 60);  // far past the first item: springs back to it
  Settle();
  EXPECT_EQ(carousel->centeredIndex(), 0);
  EXPECT_FLOAT_EQ(grid->localPosition().x, 0.0f);
}

TEST_F(CarouselTest, FlickCarriesFurtherThanTheSameSlowDrag) {
  // 300 pixels are 1.71 items, so position alone picks item 2, as the held drag below shows.
  // Lifting at speed has to carry the choice beyond that.
  Drag(-300, 5, 0);
  const int flicked = carousel->centeredIndex();
  Settle();
  // Passing true jumps to the item without a spring, so the second drag starts from the same place
  // as the first.
  carousel->CenterOn(0, true);
  Drag(-300, 5, 60);
  const int slow = carousel->centeredIndex();
  EXPECT_EQ(slow, 2);
  EXPECT_GT(flicked, slow);
}

TEST_F(CarouselTest, CenterOnReportsAndSprings) {
  carousel->CenterOn(3);
  // The event fires inside CenterOn, before any frame has run and before the grid has moved.
  EXPECT_EQ(centred, std::vector<int>{3});
  EXPECT_EQ(carousel->centeredChild(), grid->GetChild(3));
  // After 0.25 s the grid must be more than halfway to its goal of −525.
  Frame(30);
  EXPECT_LT(grid->localPosition().x, -300.0f) << "on its way";
  Settle();
  EXPECT_FLOAT_EQ(grid->localPosition().x, -525.0f);
  // Unlike a drag that falls back to the current item, an explicit call reports again even when
  // nothing changes.
  carousel->CenterOn(3);  // the same item again still reports
  EXPECT_EQ(centred, (std::vector<int>{3, 3}));
  grid->GetChild(4)->SetActive(false);
  carousel->CenterOn(4);
  carousel->CenterOn(99);
  EXPECT_EQ(centred.size(), 2u) << "inactive and unknown items are ignored";
  // The overload that takes the node. With true the grid is in place on return, −175 × 5 = −875,
  // with no frame run; the inactive item 4 leaves no gap closed up.
  carousel->CenterOn(grid->GetChild(5), true);
  EXPECT_FLOAT_EQ(grid->localPosition().x, -875.0f);
}

TEST_F(CarouselTest, DraggingCancelsTheButtonUnderTheFinger) {
  int clicks = 0;
  Node* item = grid->GetChild(0);
  Button* b = item->AddComponent<Button>();
  b->onClick.AddListener([&] { ++clicks; });
  // The content moves with the finger, so item 0 is still under it at release. The release is
  // inside the button, and only the drag's cancelling of the press prevents a click.
  Drag(-245, 20, 60);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(carousel->centeredIndex(), 1);
  Settle();
  carousel->CenterOn(0, true);
  Tap(kCentre);
  EXPECT_EQ(clicks, 1) << "a tap without a drag still clicks";
}

// --- widgets ---

TEST(UIImageFill, AmountsClamp) {
  Engine e;
  Image* img = UI::CreateNode("Bar", UI::CreateCanvas("C"))->AddComponent<Image>();
  struct Case {
    // NaN needs its own handling, since every ordered comparison with it is false and a plain
    // clamp can let it through. It has to count as empty.
    float in, want;
  } cases[] = {{0.25f, 0.25f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {NAN, 0.0f}, {1.0f, 1.0f}};
  for (const Case& c : cases) {
    img->SetFillAmount(c.in);
    EXPECT_FLOAT_EQ(img->fillAmount(), c.want) << c.in;
  }
  // Through the driver's field access.
  class Setter : public Reflector {
   public:
    // Writes "2" through the reflected field. The result must be clamped to 1 just as
    // SetFillAmount does it, so the field can't bypass the limit. The flag stays false if no field
    // of that name is visited.
    void Visit(std::string_view name, FieldHandle f) override {
      if (name == "fillAmount") ok = ParseIntoField(f, "2");
    }
    bool ok = false;
  } setter;
  img->Reflect(setter);
  EXPECT_TRUE(setter.ok);
  EXPECT_FLOAT_EQ(img->fillAmount(), 1.0f);

  img->fillMethod = FillMethod::kRadial360;
  img->fillOrigin = 2;
  img->SetFillAmount(0.3f);
  const auto& quads = UI::Module().BuildDrawList(1080, 2280);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].fill, FillMode::kRadial360);
  EXPECT_FLOAT_EQ(quads[0].fillAmount, 0.3f);
  // The origin is passed on to the quad unchanged.
  EXPECT_EQ(quads[0].fillOrigin, 2);
  img->SetFillAmount(0);
  EXPECT_TRUE(UI::Module().BuildDrawList(1080, 2280).empty()) << "an empty fill draws nothing";
}

TEST_F(UITest, ToggleFlipsAndShowsItsGraphic) {
  Node* n = UI::CreateNode("FogToggle", canvas, {.size = {120, 120}});
  n->AddComponent<Image>();
  // Lies over the touch point too, so when it is shown the second tap lands on it and has to reach
  // the toggle on its parent.
  Image* check = UI::CreateNode("Check", n, {.size = {80, 80}})->AddComponent<Image>();
  Toggle* t = n->AddComponent<Toggle>();
  t->graphic = check;
  // Fixes the starting state as off without an event, so the first tap is a change to on.
  t->SetIsOnWithoutNotify(false);
  std::vector<bool> seen;
  t->onValueChanged.AddListener([&](bool on) { seen.push_back(on); });
  Tap(kCentre);
  EXPECT_TRUE(t->isOn());
  EXPECT_TRUE(check->enabled());
  Tap(kCentre);
  EXPECT_FALSE(t->isOn());
  EXPECT_FALSE(check->enabled());
  t->SetIsOn(false);  // no change, no event
  // Two entries for three changes requested: setting the value it already has must not notify.
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(UITest, SliderFollowsTheFingerAndClamps) {
  Node* n = UI::CreateNode("xCameraPosSlider", canvas, {.size = {800, 60}});
  n->AddComponent<Image>();
  // With no width of its own and both x anchors at the left edge, the bar starts empty. The slider
  // fills it by moving only the right anchor.
  UIRect* fill = UI::CreateNode("Fill", n, {.anchorMin = {0, 0}, .anchorMax = {0, 1}, .size = {0, 0}})
                     ->GetComponent<UIRect>();
  Slider* s = n->AddComponent<Slider>();
  s->minValue = -10;
  s->maxValue = 10;
  s->fillRect = fill;
  float last = 0;
  int events = 0;
  s->onValueChanged.AddListener([&](float v) {
    last = v;
    ++events;
  });
  // The slider spans x from 140 to 940, so 740 is (740 − 140) / 800 = 0.75 along, and −10 + 0.75 ×
  // 20 = 5.
  Down({kCentre.x + 200, kCentre.y});  // 3/4 along
  EXPECT_NEAR(s->value(), 5.0f, 1e-3f);
  EXPECT_NEAR(fill->anchorMax.x, 0.75f, 1e-4f);
  // The finger is now off the slider, but the slider it pressed keeps following it until the lift.
  Move({kCentre.x + 900, kCentre.y});  // past the end
  EXPECT_FLOAT_EQ(s->value(), 10.0f);
  Up({kCentre.x + 900, kCentre.y});
  // One event for the press and one for the move. The release at the same spot changes nothing and
  // so adds none.
  EXPECT_EQ(events, 2);
  EXPECT_FLOAT_EQ(last, 10.0f);
  s->wholeNumbers = true;
  // Rounds to the nearest whole number, −3, and the range still applies afterwards.
  s->SetValue(-3.4f);
  EXPECT_FLOAT_EQ(s->value(), -3.0f);
  s->SetValue(-99);
  EXPECT_FLOAT_EQ(s->value(), -10.0f);
}

TEST_F(UITest, InputFieldFocusTypingAndEndEdit) {
  Node* n = UI::CreateNode("RingInputField", canvas, {.size = {400, 100}});
  n->AddComponent<Image>();
  Text* label = UI::CreateNode("Text", n, {.size = {380, 90}})->AddComponent<Text>();
  Text* hint = UI::CreateNode("Placeholder", n, {.size = {380, 90}})->AddComponent<Text>();
  InputField* f = n->AddComponent<InputField>();
  f->textComponent = label;
  f->placeholder = hint;
  f->contentType = InputContentType::kIntegerNumber;
  f->characterLimit = 3;
  std::vector<std::string> ended;
  f->onEndEdit.AddListener([&](const std::string& s) { ended.push_back(s); });
  // One frame for the field to bring its label and placeholder up to date with the empty text.
  Frame();
  EXPECT_TRUE(hint->enabled());

  EXPECT_FALSE(UI::TypeText("5")) << "nothing focused";
  Tap(kCentre);
  ASSERT_TRUE(f->isFocused());
  // Reports that the text was taken even though some of it is dropped: the letter is no digit, and
  // the minus isn't in first place, so "12" remains.
  EXPECT_TRUE(UI::TypeText("1a-2"));  // the minus is only allowed first
  EXPECT_EQ(f->text(), "12");
  // Only the 3 fits within the limit of three characters; the rest is cut without rejecting the
  // whole string.
  UI::TypeText("345");
  EXPECT_EQ(f->text(), "123") << "character limit";
  EXPECT_TRUE(UI::PressKey(UIKey::kBackspace));
  // The label follows the edit at once, with no frame in between.
  EXPECT_EQ(label->text, "12");
  EXPECT_FALSE(hint->enabled());
  // The field covers 340 to 740 across and 1090 to 1190 down, so this tap hits nothing. It still
  // ends the edit, and the event carries the final text exactly once.
  Tap({100, 100});  // elsewhere
  EXPECT_FALSE(f->isFocused());
  EXPECT_EQ(ended, std::vector<std::string>{"12"});
  // With no field focused the key is not consumed, and the false result leaves it to the caller.
  EXPECT_FALSE(UI::PressKey(UIKey::kEscape)) << "Escape is the back button again";
}

// --- drawing ---

TEST_F(UITest, DrawListOrderShadowGroupsAndPressedScale) {
  Node* card = UI::CreateNode("Card", canvas, {.size = {400, 200}});
  Panel* p = card->AddComponent<Panel>();
  p->shadow = true;
  p->color = Color::FromBytes(255, 200, 0);
  Node* hidden = UI::CreateNode("Hidden", card, {.size = {10, 10}});
  hidden->AddComponent<Image>();
  hidden->SetActive(false);
  Button* b = AddButton(card, "Ok", {0, 0}, nullptr);
  card->AddComponent<CanvasGroup>()->alpha = 0.5f;

  const auto& q = ui->BuildDrawList(1080, 2280);
  // Order matters here, as quads are drawn first to last: the shadow has to come before its panel
  // and the child button after it.
  ASSERT_EQ(q.size(), 3u) << "shadow, panel, button; nothing of the inactive node";
  EXPECT_GT(q[0].softness, 0.0f);
  EXPECT_FLOAT_EQ(q[0].rect.y, q[1].rect.y + 10) << "the shadow falls 10 below";
  EXPECT_EQ(q[1].shape, QuadShape::kRoundedRect);
  ExpectRect(q[1].rect, {340, 1040, 400, 200});
  // The panel's own alpha is 1, so the group's 0.5 comes through unchanged.
  EXPECT_NEAR(q[1].color.a, 0.5f, 1e-5f) << "group alpha multiplies";
  ExpectRect(q[2].rect, {440, 1080, 200, 120});

  Down(kCentre);
  Frame(12);
  // The earlier list is not read again after this new build, so the test doesn't depend on whether
  // the two share storage.
  const auto& pressed = ui->BuildDrawList(1080, 2280);
  ASSERT_EQ(pressed.size(), 3u);
  EXPECT_NEAR(pressed[2].rect.width, 200 * 0.94f, 0.01f);
  // The drawn half-width is now 94, so a point 98 from the centre is off the picture but inside
  // the 100 of the layout rect. Were touches tested against the shrunken shape, a finger near the
  // edge would lose the button by pressing it.
  EXPECT_EQ(ui->SelectableAt({kCentre.x + 98, kCentre.y}), b) << "the touch area keeps its size";
  Up(kCentre);

  // Fully transparent groups are left out of the list instead of adding invisible quads.
  card->GetComponent<CanvasGroup>()->alpha = 0;
  EXPECT_TRUE(ui->BuildDrawList(1080, 2280).empty());
}

TEST(UIWorldCanvas, LabelsFollowTheirSceneObject) {
  Engine e;
  e.device.screenWidth = 1080;
  e.device.screenHeight = 2280;
  Node* camNode = Node::Create("Main Camera");
  camNode->tag = "MainCamera";
  // The camera looks along +z from here, so the label at z = 0 is in view and the one at z = −20
  // is behind it.
  camNode->SetPosition({0, 0, -10});
  camNode->AddComponent<Camera>();
  Node* label = UI::CreateCanvas("HitCanvas");
  Canvas* c = label->GetComponent<Canvas>();
  c->renderMode = CanvasRenderMode::kWorldSpace;
  label->AddComponent<UIRect>()->sizeDelta = {200, 100};
  // Turns canvas units into scene units: 200 × 100 at 0.01 is a label 2 × 1 units in size.
  label->SetLocalScale({0.01f, 0.01f, 0.01f});
  label->SetPosition({1, 0, 0});
  UI::CreateNode("Back", label, {.size = {200, 100}})->AddComponent<Image>();
  const auto& q = UI::Module().BuildDrawList(1080, 2280);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_GT(q[0].rect.x + q[0].rect.width / 2, 540.0f) << "right of the screen centre";
  EXPECT_NEAR(q[0].rect.y + q[0].rect.height / 2, 1140.0f, 0.5f);
  // The label faces the camera squarely, so perspective changes its size but must keep its 2:1
  // shape.
  EXPECT_NEAR(q[0].rect.width, 2 * q[0].rect.height, 0.5f);
  EXPECT_EQ(UI::Module().Raycast({540, 1140}), nullptr) << "world labels take no touches";
  label->SetPosition({0, 0, -20});  // behind the camera
  EXPECT_TRUE(UI::Module().BuildDrawList(1080, 2280).empty());
}

TEST(UIText, MeasuresLatinCyrillicAndCjk) {
  Engine e;
  Font* font = UI::Module().font();
  // Text can't be measured without a font, so a machine that has none skips the test instead of
  // failing it.
  if (!font) GTEST_SKIP() << "no font files";
  Node* canvas = UI::CreateCanvas("C");
  Text* t = UI::CreateNode("Label", canvas, {.size = {300, 100}})->AddComponent<Text>();
  t->fontSize = 60;
  for (const char* s : {"LEVEL 12", "УРОВЕНЬ", "日本語 中文", "關卡"}) {
    t->text = s;
    // With no width given, Measure doesn't wrap at the label's rect, so each string stays on one
    // line however long it is.
    const TextMetrics m = t->Measure();
    EXPECT_GT(m.width, 60.0f) << s;
    EXPECT_GT(m.height, 0.0f) << s;
    EXPECT_EQ(m.lines, 1) << s;
  }
  t->text = "日本語";
  // The loop above has already run by now, including its CJK strings. Only the checks that need
  // real CJK glyphs are skipped.
  if (font->FaceFor(U'日') < 0) GTEST_SKIP() << "no CJK face in the fallback chain";
  EXPECT_FALSE(font->Glyph(U'日').missing);
  // Wraps inside its rect, between CJK characters too.
  t->text = "これは長い日本語のテキストです";
  // Fifteen full-width characters at size 60 need about 900 units, three times the width given.
  // There are no spaces, so the breaks have to fall between characters.
  EXPECT_GT(t->Measure(300).lines, 1);
  EXPECT_GT(t->preferredHeight(), t->Measure().height);
  // The draw list places glyphs inside the label's screen box.
  const auto& quads = UI::Module().BuildDrawList(1080, 2280);
  // Without this check an empty list would let the loop below pass with nothing tested.
  ASSERT_FALSE(quads.empty());
  for (const Quad2D& q : quads) {
    EXPECT_EQ(q.content, QuadContent::kText);
    // Glyph quads carry the distance field's margin (8 atlas pixels at 48 per em).
    const float margin = 8 * 60 / 48.0f + 1;
    // The margin comes to 8 × 60 / 48 + 1 = 11 pixels, so glyph quads may lie between x = 379 and
    // x = 701.
    EXPECT_GE(q.rect.x, 540 - 150 - margin);
    EXPECT_LE(q.rect.xMax(), 540 + 150 + margin);
  }
}

TEST(UIText, BestFitKeepsAirBetweenACaptionAndTheSidesOfItsRect) {
  Engine e;
  Font* font = UI::Module().font();
  if (!font) GTEST_SKIP() << "no font files";
  Node* canvas = UI::CreateCanvas("C");
  Text* t = UI::CreateNode("Caption", canvas)->AddComponent<Text>();
  t->fontSize = 60;
  t->wrap = false;
  t->text = "SPEICHERN";
  // The word's width at the full size of 60, taken before the rect is given a size to fit. The
  // rects below are set relative to it, so the test holds for whichever font is loaded.
  const float natural = t->Measure().width;
  // Building the draw list is what works out the fitted size, so it has to run before fittedSize
  // is read. The word is then measured again at that size.
  auto fittedWidth = [&] {
    UI::Module().BuildDrawList(1080, 2280);  // the reference size: one pixel per canvas unit
    TextStyle s = t->StyleAt(1);
    s.size = t->fittedSize();
    return MeasureText(*font, t->text, s).width;
  };
  // A rect exactly as wide as the word: it shrinks rather than touching both edges.
  t->node()->GetComponent<UIRect>()->sizeDelta = {natural, 100};
  // At least a tenth of the font size must stay free on each side, 2 × 0.1 × 60 = 12 units in all.
  EXPECT_LT(fittedWidth(), natural - 2 * 0.1f * 60);
  EXPECT_LT(t->fittedSize(), 60.0f);
  // With room to spare it keeps its size.
  t->node()->GetComponent<UIRect>()->sizeDelta = {natural * 2, 100};
  // Called only for the refit; the width is not needed.
  fittedWidth();
  EXPECT_FLOAT_EQ(t->fittedSize(), 60.0f);
  // A narrow rect never gives more than a fifth of itself to each side.
  t->fitPadding = 5;
  t->node()->GetComponent<UIRect>()->sizeDelta = {natural, 100};
  // A fifth off each side leaves 0.6 of the rect, however much padding is asked for. The 3 units
  // allow for the fitted size not filling the space exactly.
  EXPECT_GE(fittedWidth(), natural * 0.6f - 3);
}

TEST(UITweens, ColourFadeFillAndGroupAlphaAreBoundToTheWidget) {
  Engine e;
  Node* canvas = UI::CreateCanvas("C");
  Node* n = UI::CreateNode("Dot", canvas);
  Image* img = n->AddComponent<Image>();
  CanvasGroup* group = canvas->AddComponent<CanvasGroup>();
  img->DOFillAmount(3.0f, 0.5f).SetEase(Ease::Linear);  // end value clamps to 1
  // Emptied before the first frame, so the full bar at the end can only be the tween's work.
  img->SetFillAmount(0);
  img->DOFade(0.0f, 0.5f);
  group->DOFade(0.25f, 0.5f);
  // 60 frames of 1/120 s are exactly the 0.5 s duration with none to spare, so each tween must be
  // on its end value by the last one.
  for (int i = 0; i < 60; ++i) e.Frame(kFrame);
  EXPECT_FLOAT_EQ(img->fillAmount(), 1.0f);
  EXPECT_FLOAT_EQ(img->color.a, 0.0f);
  EXPECT_FLOAT_EQ(img->color.r, 1.0f) << "a fade leaves the colour";
  EXPECT_FLOAT_EQ(group->alpha, 0.25f);

  // Lasts a full second, so after a single frame it can only be inactive because its widget was
  // destroyed. The handle must stay usable after that, while the widget pointers are not touched
  // again.
  Tween t = img->DOColor(Color::red(), 1.0f);
  Destroy(n);
  e.Frame(kFrame);
  EXPECT_FALSE(t.IsActive()) << "dies with its widget";
}
