/*
 * Builds the shared pieces of the UI screens (labels, buttons, hearts, backdrops, canvases and
 * fades) and keeps them fitted to the canvas's shape. A screen usually starts as a hidden canvas,
 * gets its pieces while hidden, and is then activated and faded in. Two behaviours placed on the
 * canvas do the fitting: one moves and scales column blocks when the canvas size changes, the
 * other tells listeners when it turns between portrait and landscape. Both check on enable and on
 * each update, but act just on a change.
 */
#include "presentation/ui_look.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/tween/tween.h"

using sf::Color;
using sf::Node;
using sf::RectSpec;
using sf::Vector2;

namespace UiLook {

namespace {

constexpr float kFadeInSeconds = 0.2f;
const Color kShadow{0.05f, 0.04f, 0.2f, 0.35f};

}  // namespace

sf::Text* AddLabel(Node* node, std::string text, float fontSize, Color color, Color outline,
                   float outlineWidth) {
  auto* label = node->AddComponent<sf::Text>();
  label->text = std::move(text);
  label->fontSize = fontSize;
  label->color = color;
  label->outlineColor = outline;
  // A negative width asks for the default, 8% of the font size: size 50 gives an outline of 4.
  label->outlineWidth = outlineWidth >= 0 ? outlineWidth : std::round(fontSize * 0.08f);
  // Softness follows the outline width but stops at 3, so a width of 4 gives 1.4 and a width of 10
  // gives 3 instead of 3.5.
  label->outlineSoftness = std::min(3.0f, label->outlineWidth * 0.35f);
  label->wrap = true;
  return label;
}

// The minimum is taken from the font size at the time of the call, so set the final size first: 50
// allows shrinking down to 15.
void FitOnOneLine(sf::Text* label) {
  label->wrap = false;
  label->bestFit = true;
  label->minFontSize = label->fontSize * 0.3f;
}

Node* CreateLabel(std::string name, Node* parent, const RectSpec& rect, std::string text, float fontSize,
                  Color color, Color outline, float outlineWidth) {
  Node* n = sf::UI::CreateNode(std::move(name), parent, rect);
  AddLabel(n, std::move(text), fontSize, color, outline, outlineWidth);
  return n;
}

sf::Button* CreateButton(std::string name, Node* parent, const RectSpec& rect, Color face,
                         std::string caption, float fontSize, Color captionOutline, float cornerRadius) {
  Node* n = sf::UI::CreateNode(std::move(name), parent, rect);
  auto* panel = n->AddComponent<sf::Panel>();
  panel->color = face;
  // A negative radius means half the shorter side, which gives fully rounded ends. The radius and
  // the shadow come from rect.size, so the rect must carry a real size. For 300 by 100 the radius
  // is 50, the shadow drops by 8 with softness 12, and the caption is inset by 20 on each side.
  panel->cornerRadius = cornerRadius >= 0 ? cornerRadius : std::min(rect.size.x, rect.size.y) / 2;
  panel->shadow = true;
  panel->shadowColor = kShadow;
  panel->shadowOffset = {0, -std::round(rect.size.y * 0.08f)};
  panel->shadowSoftness = std::round(rect.size.y * 0.12f);
  auto* button = n->AddComponent<sf::Button>();
  button->targetGraphic = panel;
  // With no caption there is no Label child, so code that looks for one must allow for that.
  if (!caption.empty()) {
    // The caption keeps clear of the rounded ends, where it would look cut.
    const float inset = std::round(panel->cornerRadius * 0.4f);
    Node* label = sf::UI::CreateNode("Label", n);
    label->GetComponent<sf::UIRect>()->Stretch({inset, 0}, {-inset, 0});
    AddLabel(label, std::move(caption), fontSize, Color::white(), captionOutline);
  }
  return button;
}

// The returned image is a clear one on the root node. It draws nothing itself, but moving or
// scaling its node carries the three coloured parts along. The colour is given to the parts once,
// here.
sf::Image* CreateHeart(std::string name, Node* parent, Vector2 position, float size, Color color) {
  Node* root = sf::UI::CreateNode(std::move(name), parent, {.position = position, .size = {size, size}});
  auto* handle = root->AddComponent<sf::Image>();
  handle->color = Color::clear();
  handle->raycastTarget = false;
  // A square of side a turned 45° with circles of diameter a on its two upper
  // edges: 1.707 a wide, 1.561 a tall, its box centre 0.073 a above the square's.
  const float a = size / 1.7071f;
  // Shifts the parts down so that the heart's bounding box, not its square, is centred on the
  // given position. For size 100, a is about 58.6, the shift about -4.3 and each lobe sits about
  // 20.7 out and up from the square's centre.
  const float lift = -0.0732f * a;
  // Half the square's side times the cosine of 45°: the middle of an upper edge is this far from
  // the centre in both x and y.
  const float lobe = a * 0.35355f;
  auto part = [&](const char* partName, Vector2 at, float side, sf::SpriteKind kind, float turn) {
    Node* p = sf::UI::CreateNode(partName, root, {.position = at, .size = {side, side}});
    if (turn != 0) p->SetLocalEulerAngles({0, 0, turn});
    auto* img = p->AddComponent<sf::Image>();
    img->sprite = kind;
    img->color = color;
    img->raycastTarget = false;
  };
  part("Point", {0, lift}, a, sf::SpriteKind::kSolid, 45);
  part("LeftLobe", {-lobe, lift + lobe}, a, sf::SpriteKind::kCircle, 0);
  part("RightLobe", {lobe, lift + lobe}, a, sf::SpriteKind::kCircle, 0);
  return handle;
}

Node* CreateBackdrop(Node* canvas) {
  Node* n = sf::UI::CreateNode("Backdrop", canvas);
  n->GetComponent<sf::UIRect>()->Stretch();
  auto* dim = n->AddComponent<sf::Image>();
  dim->color = Color::FromBytes(18, 20, 48, 175);
  return n;
}

Node* CreateScreenCanvas(std::string name, Node* owner) {
  Node* canvas = Node::Create(std::move(name), owner);
  canvas->layer = sf::Layers::kUI;
  canvas->AddComponent<sf::Canvas>()->sortingOrder = kScreenSortingOrder;
  // FadeIn animates this group's alpha and does nothing on a canvas that lacks one.
  canvas->AddComponent<sf::CanvasGroup>();
  // Starts hidden so that children, blocks and listeners can be added before the first enable lays
  // them out.
  canvas->SetActive(false);
  return canvas;
}

namespace {

constexpr float kColumnHeight = sf::Canvas::kReferenceResolution.y;
constexpr float kLandscapeFill = 0.94f;  // share of a landscape half's height and width the blocks may use

// Lays the blocks out for the canvas's shape whenever that changes.
class ColumnLayout : public sf::Behaviour<ColumnLayout> {
 public:
  struct Block {
    sf::Ref<Node> node;
    float bottom, top, width;  // reference pixels in the portrait column
    bool head;
  };
  std::vector<Block> blocks;

  const char* TypeName() const override { return "LevelEndColumnLayout"; }
  void OnEnable() override { Apply(); }
  void Update() override { Apply(); }

 private:
  void Apply() {
    auto* canvas = node()->GetComponent<sf::Canvas>();
    if (!canvas) return;
    const sf::Rect r = canvas->rect();
    // The stored size starts at -1, so the first call always lays out. Later calls return here
    // until the size changes, so a block added after a layout has run is not placed until the next
    // change; add blocks before the canvas is shown.
    if (r.width == width_ && r.height == height_) return;
    width_ = r.width;
    height_ = r.height;
    if (r.height >= r.width) {
      float widest = 0;
      for (const Block& b : blocks) widest = std::max(widest, b.width);
      // Blocks shrink to fit the height and the widest block but never grow past their design
      // size. Positions are scaled by the same factor, so the gaps shrink with the blocks.
      const float s = std::min({1.0f, r.height / kColumnHeight, widest > 0 ? r.width / widest : 1.0f});
      for (const Block& b : blocks) Place(b, 0.5f, ((b.bottom + b.top) / 2 - kColumnHeight / 2) * s, s);
      return;
    }
    // Landscape: each half's blocks keep their spacing, centred on the canvas height.
    float low[2] = {kColumnHeight, kColumnHeight}, high[2] = {0, 0}, widest[2] = {0, 0};
    for (const Block& b : blocks) {
      const int side = b.head ? 0 : 1;
      low[side] = std::min(low[side], b.bottom);
      high[side] = std::max(high[side], b.top);
      widest[side] = std::max(widest[side], b.width);
    }
    // Both halves share the smallest scale, so they stay in proportion to each other. A half
    // spanning 400 to 1200 on a canvas 600 high allows 600 * 0.94 / 800 = 0.705.
    float s = 1.0f;
    for (int side = 0; side < 2; ++side) {
      if (high[side] <= low[side]) continue;
      s = std::min(s, r.height * kLandscapeFill / (high[side] - low[side]));
      if (widest[side] > 0) s = std::min(s, r.width * 0.5f * kLandscapeFill / widest[side]);
    }
    for (const Block& b : blocks) {
      const int side = b.head ? 0 : 1;
      const float middle = (low[side] + high[side]) / 2;
      // The anchors 0.25 and 0.75 are the centre lines of the two halves. In that same half, a
      // block from 500 to 700 has its centre 200 below the middle of 800, so y is -141.
      Place(b, b.head ? 0.25f : 0.75f, ((b.bottom + b.top) / 2 - middle) * s, s);
    }
  }

  static void Place(const Block& b, float anchorX, float y, float scale) {
    if (!b.node) return;
    auto* rect = b.node->GetComponent<sf::UIRect>();
    rect->anchorMin = rect->anchorMax = {anchorX, 0.5f};
    rect->SetAnchoredPosition({0, y});
    b.node->SetLocalScale({scale, scale, 1});
  }

  float width_ = -1, height_ = -1;
};

}  // namespace

namespace {

// Tells its canvas's shape to the pieces that follow it.
class ShapeWatch : public sf::Behaviour<ShapeWatch> {
 public:
  std::vector<std::function<void(bool)>> listeners;

  const char* TypeName() const override { return "CanvasShapeWatch"; }
  void OnEnable() override { Apply(); }
  void Update() override { Apply(); }

  void Apply() {
    auto* canvas = node()->GetComponent<sf::Canvas>();
    if (!canvas) return;
    const sf::Rect r = canvas->rect();
    // A square canvas counts as portrait, in agreement with ColumnLayout.
    const int wide = r.width > r.height ? 1 : 0;
    if (wide == wide_) return;
    wide_ = wide;
    for (const auto& f : listeners) f(wide != 0);
  }
  void Reset() { wide_ = -1; }

 private:
  int wide_ = -1;
};

}  // namespace

void OnCanvasShape(Node* canvas, std::function<void(bool wide)> apply) {
  if (!canvas || !apply) return;
  auto* watch = canvas->GetComponent<ShapeWatch>();
  if (!watch) watch = canvas->AddComponent<ShapeWatch>();
  watch->listeners.push_back(std::move(apply));
  // Built while shown: the new listener hears the shape at once.
  watch->Reset();
  if (canvas->activeInHierarchy()) watch->Apply();
}

// anchorY is a fraction of the whole column, not of the block; the result is relative to the
// block's centre. In a block from 0.5 to 0.7, anchorY 0.65 lands 0.05 of the column height above
// its centre.
RectSpec ColumnBlock::At(float anchorY, Vector2 size, Vector2 offset) const {
  return {.position = {offset.x, offset.y + anchorY * kColumnHeight - centre}, .size = size};
}

ColumnBlock CreateColumnBlock(std::string name, Node* canvas, float bottom, float top, float width,
                              bool head) {
  const float low = bottom * kColumnHeight, high = top * kColumnHeight;
  Node* n = sf::UI::CreateNode(std::move(name), canvas, {.size = {width, high - low}});
  auto* layout = canvas->GetComponent<ColumnLayout>();
  if (!layout) layout = canvas->AddComponent<ColumnLayout>();
  layout->blocks.push_back({n, low, high, width, head});
  return {n, (low + high) / 2};
}

void FadeIn(Node* canvas) {
  auto* group = canvas ? canvas->GetComponent<sf::CanvasGroup>() : nullptr;
  if (!group) return;
  // Stops a fade still running on this group, which would otherwise go on writing alpha alongside
  // the new one.
  sf::DOTween::Kill(group);
  group->alpha = 0;
  group->DOFade(1, kFadeInSeconds).SetEase(sf::Ease::OutQuad);
}

}  // namespace UiLook
