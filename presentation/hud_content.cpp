// Section index: helpers · progression bars · labels and buttons · assembly.
#include "presentation/hud_content.h"

#include <string>

#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "presentation/hud_manager.h"
#include "presentation/near_miss_effect.h"
#include "presentation/progression_bar.h"
#include "services/localization_manager.h"
#include "shooting/shooting_requests.h"

using sf::Color;
using sf::Node;
using sf::Vector2;
using sf::Vector3;
using Type = ProgressionBarTypes;

namespace {

constexpr int kHudSortingOrder = 10;
constexpr int kMostSubLevels = 5;
constexpr int kNearMissLabels = 6;
constexpr int kFlyingGems = 9;
// The fever label: high on a tall canvas; on a wide one, a size smaller
// (best fit shrinks the text to the box), under the dots' row (130 down, 42
// half height) and over the near-miss label's highest reach (80 above the
// centre, its word 40 over that, 50 half height, rising 60).
constexpr Vector2 kFeverAnchor{0.5f, 0.74f};
constexpr Vector2 kFeverSize{900, 170};
constexpr Vector2 kFeverWideSize{900, 118};
constexpr Vector2 kFeverWidePosition{0, -240};

constexpr Color Rgb(int r, int g, int b, int a = 255) { return Color::FromBytes(r, g, b, a); }
constexpr Color kReached = Rgb(255, 196, 36);   // CurrentLevelColor
constexpr Color kAhead = Rgb(36, 44, 84, 150);  // NextLevelColor: a dark glass that reads on sky and slabs
constexpr Color kGemCyan = Rgb(64, 228, 255);
constexpr Color kChestWood = Rgb(196, 104, 56);
constexpr Color kChestGold = Rgb(255, 206, 70);
constexpr Color kOutline{0.1f, 0.1f, 0.2f, 0.65f};
constexpr Color kPillDark{0.05f, 0.07f, 0.16f, 0.38f};
constexpr Color kBackingColor = Rgb(255, 255, 255, 200);  // under the bar's row: dark dots read on it

Node* Ui(const std::string& name, Node* parent, sf::RectSpec spec = {}) {
  return sf::UI::CreateNode(name, parent, spec);
}

Node* Stretched(const std::string& name, Node* parent) {
  Node* n = Ui(name, parent);
  n->GetComponent<sf::UIRect>()->Stretch();
  return n;
}

sf::Image* Shape(Node* n, sf::SpriteKind kind, Color c, bool shadow = false) {
  auto* image = n->AddComponent<sf::Image>();
  image->sprite = kind;
  image->color = c;
  image->raycastTarget = false;
  image->shadow = shadow;
  image->shadowOffset = {0, -3};
  image->shadowSoftness = 5;
  image->shadowColor = {0, 0, 0, 0.22f};
  return image;
}

sf::Text* Label(Node* n, float size, Color c = Color::white()) {
  auto* t = n->AddComponent<sf::Text>();
  t->fontSize = size;
  t->color = c;
  t->outlineColor = kOutline;
  t->outlineWidth = size / 9;
  t->outlineSoftness = size / 30;
  t->wrap = false;
  return t;
}

// A small gem: a square turned 45° with a lighter facet.
Node* GemIcon(Node* parent, const std::string& name, float size) {
  Node* gem = Ui(name, parent, {.size = {size, size}});
  gem->SetLocalEulerAngles({0, 0, 45});
  auto* body = Shape(gem, sf::SpriteKind::kRoundedRect, kGemCyan, true);
  body->cornerRadius = size * 0.18f;
  Node* facet =
      Ui("Facet", gem, {.position = {-size * 0.14f, size * 0.14f}, .size = {size * 0.4f, size * 0.4f}});
  Shape(facet, sf::SpriteKind::kRoundedRect, Rgb(210, 250, 255))->cornerRadius = size * 0.08f;
  return gem;
}

// A small chest: wooden body, gold lid band and lock.
Node* ChestIcon(Node* parent, const std::string& name, float size) {
  Node* chest = Ui(name, parent, {.size = {size, size * 0.8f}});
  Node* body = Ui("Body", chest, {.position = {0, -size * 0.12f}, .size = {size, size * 0.56f}});
  Shape(body, sf::SpriteKind::kRoundedRect, kChestWood, true)->cornerRadius = size * 0.1f;
  Node* lid = Ui("Lid", chest, {.position = {0, size * 0.24f}, .size = {size * 1.04f, size * 0.3f}});
  Shape(lid, sf::SpriteKind::kRoundedRect, kChestGold)->cornerRadius = size * 0.12f;
  Node* lock = Ui("Lock", chest, {.position = {0, size * 0.06f}, .size = {size * 0.22f, size * 0.26f}});
  Shape(lock, sf::SpriteKind::kRoundedRect, Rgb(255, 240, 170))->cornerRadius = size * 0.05f;
  return chest;
}

// ---- progression bars ---------------------------------------------------------------

struct BarLook {
  Type type;
  float dist;        // dot spacing, bar units
  float scale;       // canvas units per bar unit
  Vector2 dotSize;   // bar units
  bool roundDots;    // circles, else pills
  float circleSize;  // designs with circles
};

constexpr BarLook kBarLooks[] = {
    {Type::Default, 15, 6.0f, {7, 7}, true, 0}, {Type::A, 15, 5.5f, {12, 5}, false, 0},
    {Type::B, 45, 3.2f, {26, 8}, false, 22},    {Type::C, 15, 6.5f, {13, 13}, true, 0},
    {Type::D, 15, 6.5f, {13, 13}, true, 0},     {Type::E, 45, 3.2f, {26, 8}, false, 22},
    {Type::F, 45, 3.2f, {26, 8}, false, 22},
};

Node* Dot(Node* parent, int k, const BarLook& look) {
  Node* dot = Ui("Dot_" + std::to_string(k), parent, {.size = look.dotSize});
  const sf::SpriteKind kind = look.roundDots ? sf::SpriteKind::kCircle : sf::SpriteKind::kRoundedRect;
  if (look.type == Type::Default) {
    Shape(dot, kind, Color::white(), true);
    return dot;
  }
  auto* back = Shape(Stretched("Background", dot), kind, kAhead, true);
  back->cornerRadius = look.dotSize.y / 2;
  auto* fore = Shape(Stretched("Forground", dot), kind, kReached);
  fore->cornerRadius = look.dotSize.y / 2;
  // Round dots fill from the bottom like a glass, pills from the left.
  fore->fillMethod = look.roundDots ? sf::FillMethod::kVertical : sf::FillMethod::kHorizontal;
  fore->SetFillAmount(0);
  return dot;
}

// A level number inside a circle or dot `diameter` across: its box is a band
// through the middle that keeps the digits and their outline inside the
// round's rim (and clear of the bar's pill that overlaps a circle's side),
// and best fit shrinks long numbers (128) into it on one line.
sf::Text* Number(Node* parent, const std::string& name, float size, float diameter) {
  Node* n = Ui(name, parent, {.size = {diameter * 0.66f, diameter * 0.6f}});
  sf::Text* t = Label(n, size);
  t->outlineWidth = size / 14;
  t->bestFit = true;
  t->minFontSize = size * 0.3f;
  t->fitPadding = 0.05f;
  return t;
}

ProgressionBar* BuildBar(Node* parent, const BarLook& look) {
  static const char* kNames[] = {"Default", "A", "B", "C", "D", "E", "F"};
  Node* root =
      Ui(std::string("ProgressionBar_") + kNames[static_cast<int>(look.type)], parent, {.size = {10, 10}});
  root->SetLocalScale(Vector3::one() * look.scale);
  auto* bar = root->AddComponent<ProgressionBar>();
  bar->progressionBarType = look.type;
  bar->dist = look.dist;
  bar->CurrentLevelColor = kReached;
  bar->NextLevelColor = kAhead;

  // First, so it draws under the row: the pill the dots stand on over the tower.
  Node* backing = Ui("Backing", root);
  auto* pill = backing->AddComponent<sf::Panel>();
  pill->color = kBackingColor;
  pill->shadow = true;
  pill->shadowOffset = {0, -2};
  pill->shadowSoftness = 4;
  pill->cornerRadius = 1000;  // capped at half the height: round ends
  pill->raycastTarget = false;
  bar->BackingObj = backing;

  Node* circles = look.circleSize > 0 ? Ui("Circles", root) : nullptr;
  Node* dots = Ui("Dots", root);
  for (int k = 0; k < kMostSubLevels; ++k) bar->DotsList.emplace_back(Dot(dots, k, look));
  if (circles) {
    for (int k = 0; k <= kMostSubLevels; ++k) {
      Node* c = Ui("Circle_" + std::to_string(k), circles, {.size = {look.circleSize, look.circleSize}});
      Shape(c, sf::SpriteKind::kCircle, kAhead, true);
      // A light rim: the circle still reads where it sits on the dark track.
      Node* rim = Ui("Rim", c, {.size = {look.circleSize, look.circleSize}});
      Shape(rim, sf::SpriteKind::kRing, Rgb(255, 255, 255, 220))->ringWidth = look.circleSize * 0.12f;
      GemIcon(c, "Gem", look.circleSize * 0.5f)->SetActive(false);
      ChestIcon(c, "Chest", look.circleSize * 0.62f)->SetActive(false);
      bar->CirclesList.emplace_back(c);
    }
  }

  const float numberSize = look.circleSize > 0 ? look.circleSize * 0.62f : 8.0f;
  switch (look.type) {
    case Type::Default: {
      Node* holder = Ui("LevelTextHolder", root, {.position = {0, 9}, .size = {60, 10}});
      bar->LevelText = Label(holder, 6.5f);
      bar->LevelText->node()->SetName("LevelText");
      break;
    }
    case Type::A: {
      const float end = 11;
      Node* current = Ui("CurrentLevelImage", root, {.size = {end, end}});
      bar->CurrentLevelImage = Shape(current, sf::SpriteKind::kCircle, kReached, true);
      Node* next = Ui("NextLevelImage", root, {.size = {end, end}});
      bar->NextLevelImage = Shape(next, sf::SpriteKind::kCircle, kAhead, true);
      bar->LevelText = Number(current, "LevelText", 7.0f, end);
      bar->NextLevelText = Number(next, "NextLevelText", 7.0f, end);
      break;
    }
    case Type::B:
    case Type::C: {
      // Shown in the first and last circle (B) or dot (C).
      const float round = look.circleSize > 0 ? look.circleSize : look.dotSize.x;
      bar->LevelText = Number(root, "LevelText", numberSize, round);
      bar->NextLevelText = Number(root, "NextLevelText", numberSize, round);
      break;
    }
    case Type::F:
      bar->LevelText = Number(root, "LevelText", numberSize, look.circleSize);
      break;
    default:
      break;
  }
  return bar;
}

// ---- labels and buttons --------------------------------------------------------------

NearMissEffect* BuildNearMiss(Node* label) {
  auto* effect = label->AddComponent<NearMissEffect>();
  Node* word = Ui("Text", label, {.position = {0, 40}, .size = {760, 100}});
  Node* points = Ui("ScoreText", label, {.position = {0, -50}, .size = {500, 110}});
  effect->text = Label(word, 76);
  effect->scoreText = Label(points, 96, Color::white());
  effect->textOutline = effect->text;
  effect->scoreTextOutline = effect->scoreText;
  effect->textOutline->outlineWidth = 11;
  effect->scoreTextOutline->outlineWidth = 13;
  effect->textRestPos = word->localPosition();
  return effect;
}

Node* Button(Node* parent, const std::string& name, sf::RectSpec spec, Color face,
             std::function<void()> onClick) {
  Node* n = Ui(name, parent, spec);
  auto* panel = n->AddComponent<sf::Panel>();
  panel->color = face;
  panel->cornerRadius = spec.size.y / 2;
  panel->shadow = true;
  panel->shadowOffset = {0, -8};
  panel->shadowSoftness = 16;
  auto* button = n->AddComponent<sf::Button>();
  button->targetGraphic = panel;
  button->onClick.AddListener(std::move(onClick));
  return n;
}

// The finger of the hint: a rounded finger with its nail, pressing on a ring.
Node* Finger(Node* parent) {
  Node* finger = Ui("Finger", parent, {.position = {0, 40}, .size = {150, 220}});
  Node* ring = Ui("TouchRing", finger, {.position = {0, 70}, .size = {130, 130}});
  auto* r = Shape(ring, sf::SpriteKind::kRing, Rgb(255, 255, 255, 190));
  r->ringWidth = 10;
  Node* digit = Ui("Digit", finger, {.position = {0, 0}, .size = {70, 190}});
  Shape(digit, sf::SpriteKind::kRoundedRect, Rgb(255, 224, 196), true)->cornerRadius = 35;
  Node* nail = Ui("Nail", digit, {.position = {0, 58}, .size = {40, 48}});
  Shape(nail, sf::SpriteKind::kRoundedRect, Rgb(255, 244, 236))->cornerRadius = 16;
  Node* hand = Ui("Hand", finger, {.position = {22, -92}, .size = {120, 90}});
  Shape(hand, sf::SpriteKind::kRoundedRect, Rgb(255, 224, 196), true)->cornerRadius = 40;
  return finger;
}

// A flame on the fireball button: two drops turned 45°.
void Flame(Node* parent, float size) {
  Node* outer = Ui("Flame", parent, {.position = {0, -size * 0.05f}, .size = {size * 0.5f, size * 0.5f}});
  outer->SetLocalEulerAngles({0, 0, 45});
  auto* o = Shape(outer, sf::SpriteKind::kRoundedRect, Rgb(255, 236, 120));
  o->cornerRadius = size * 0.22f;
  Node* inner =
      Ui("Core", outer, {.position = {-size * 0.04f, -size * 0.04f}, .size = {size * 0.26f, size * 0.26f}});
  Shape(inner, sf::SpriteKind::kRoundedRect, Rgb(255, 255, 230))->cornerRadius = size * 0.12f;
}

// A tall canvas keeps the top row and the labels where the portrait design
// has them. A wide one is short: the score moves from under the dots (where
// the tower and the boss's balloon rise) to the right, under the gem pill;
// the fever label, a size smaller, sits in the gap between the dots and the
// near-miss label (which rises from 80 above the centre); the hint's finger
// stands beside its line instead of below it, clear of the bottom edge.
class HudLayout : public sf::Behaviour<HudLayout> {
 public:
  struct Place {
    sf::Ref<Node> node;
    Vector2 anchor, position;  // tall canvas
    Vector2 wideAnchor, widePosition;
    Vector2 size{}, wideSize{};  // both zero: the size is left alone
  };
  std::vector<Place> places;

  const char* TypeName() const override { return "HudLayout"; }
  void OnEnable() override { Apply(); }
  void Update() override { Apply(); }

 private:
  void Apply() {
    auto* canvas = node()->GetComponent<sf::Canvas>();
    if (!canvas || places.empty()) return;
    const sf::Rect r = canvas->rect();
    const int wide = r.width > r.height ? 1 : 0;
    if (wide == wide_) return;
    wide_ = wide;
    for (const Place& p : places) {
      if (!p.node) continue;
      auto* rect = p.node->GetComponent<sf::UIRect>();
      rect->anchorMin = rect->anchorMax = wide ? p.wideAnchor : p.anchor;
      rect->SetAnchoredPosition(wide ? p.widePosition : p.position);
      if (p.size.x > 0) rect->sizeDelta = wide ? p.wideSize : p.size;
    }
  }
  int wide_ = -1;
};

}  // namespace

void BuildHudScreen(HUD_Manager& hud) {
  Node* canvas = sf::UI::CreateCanvas("HUD", kHudSortingOrder);
  hud.ScreenObj = canvas;
  canvas->AddComponent<sf::CanvasGroup>();  // lets the HUD step back behind a level-end screen
  const Vector2 top{0.5f, 1.0f};

  // Top row: the bars, and the main-menu variant's level panel.
  Node* bars = Ui("ProgressionBars", canvas,
                  {.anchorMin = top, .anchorMax = top, .position = {0, -215}, .size = {10, 10}});
  for (const BarLook& look : kBarLooks) hud.ProgressionBarArray.emplace_back(BuildBar(bars, look));

  Node* panel = Ui("LevelNumberPanel", canvas,
                   {.anchorMin = top, .anchorMax = top, .position = {0, -215}, .size = {420, 110}});
  auto* pill = panel->AddComponent<sf::Panel>();
  pill->color = kPillDark;
  pill->cornerRadius = 55;
  pill->raycastTarget = false;
  hud.NewUILevelNumberText = Label(Stretched("NewUILevelNumberText", panel), 66);
  panel->SetActive(false);

  // Second row.
  Node* score =
      Ui("ScoreText", canvas, {.anchorMin = top, .anchorMax = top, .position = {0, -335}, .size = {300, 90}});
  hud.scoreText = Label(score, 70);
  hud.scoreText->text = "0";

  const Vector2 topRight{1.0f, 1.0f};
  Node* gems =
      Ui("GemCounter", canvas,
         {.anchorMin = topRight, .anchorMax = topRight, .position = {-165, -335}, .size = {250, 96}});
  auto* gemPill = gems->AddComponent<sf::Panel>();
  gemPill->color = kPillDark;
  gemPill->cornerRadius = 48;
  gemPill->raycastTarget = false;
  Node* icon = GemIcon(gems, "GemIcon", 50);
  icon->SetLocalPosition({-78, 0, 0});
  // The punch scales the icon's parent, which is not turned.
  Node* iconHolder = Ui("GemIconHolder", gems, {.position = {-78, 0}, .size = {60, 60}});
  icon->SetParent(iconHolder, false);
  icon->SetLocalPosition(Vector3::zero());
  hud.GemIconObj = iconHolder;
  Node* gemLabel = Ui("GemText", gems, {.position = {28, 0}, .size = {160, 90}});
  hud.gemText = Label(gemLabel, 62);
  hud.gemText->alignment = sf::TextAnchor::kMiddleCenter;
  hud.gemText->text = "0";

  const Vector2 topLeft{0.0f, 1.0f};
  sf::Ref<HUD_Manager> self(&hud);
  Node* skip =
      Button(canvas, "SkipLevelBtn",
             {.anchorMin = topLeft, .anchorMax = topLeft, .position = {180, -335}, .size = {300, 110}},
             Rgb(92, 200, 110), [self] {
               if (self) self->SkipLevelBtnClick();
             });
  Node* skipLabel = Ui("Label", skip, {.position = {-26, 0}, .size = {218, 96}});
  sf::Text* skipText = Label(skipLabel, 44);
  skipText->text = LocalizationManager::Lookup("SKIPLEVEL");
  // Shrunk to fit rather than broken: long words (German, Russian) stay whole.
  skipText->bestFit = true;
  skipText->minFontSize = 24;
  skipText->wrap = false;
  Node* play = Ui("VideoIcon", skip, {.position = {108, 0}, .size = {52, 52}});
  Shape(play, sf::SpriteKind::kCircle, Rgb(255, 255, 255, 235));
  Node* tri = Ui("Arrow", play, {.position = {2, 0}, .size = {18, 18}});
  tri->SetLocalEulerAngles({0, 0, 45});
  Shape(tri, sf::SpriteKind::kSolid, Rgb(92, 200, 110));
  skip->SetActive(false);
  hud.SkipLevelBtn = skip;

  Node* hits = Ui("HitCountText", canvas,
                  {.anchorMin = top, .anchorMax = top, .position = {0, -470}, .size = {600, 160}});
  hud.hitCountText = Label(hits, 140);
  hud.hitCountText->text = "0";
  hits->SetActive(false);

  // Middle: fever label and near-miss labels.
  Node* fever =
      Ui("FeverText", canvas, {.anchorMin = kFeverAnchor, .anchorMax = kFeverAnchor, .size = kFeverSize});
  hud.FeverText = Label(fever, 140);
  hud.FeverText->text = LocalizationManager::Lookup("FEVER");
  hud.FeverText->outlineWidth = 14;
  hud.FeverTextStartColor = Rgb(255, 236, 80);
  hud.FeverTextEndColor = Rgb(255, 96, 40);
  hud.FeverAnimCurve = sf::AnimationCurve({{0, 0, 0, 4}, {0.5f, 1, 0, 0}, {1, 0, -4, 0}});
  fever->SetActive(false);

  Node* prefab = Node::CreateTemplate("NearMissPrefab");
  prefab->layer = canvas->layer;
  prefab->AddComponent<sf::UIRect>()->sizeDelta = {800, 260};
  BuildNearMiss(prefab);
  hud.NearMissPrefab = prefab;
  for (int i = 0; i < kNearMissLabels; ++i) {
    Node* copy = sf::Instantiate(prefab, canvas);
    copy->SetName("NearMiss_" + std::to_string(i));
    auto* effect = copy->GetComponent<NearMissEffect>();
    effect->pooled = true;
    effect->Rest();
    hud.NearMissPool.emplace_back(effect);
  }

  // The fireball bar: mostly off the left edge until it slides in (66 units
  // of the holder), then clear of the edge even at the top of its 1.2 pulse
  // (centre 119 canvas units in, half width 84 pulsed); the button inside it
  // pulses on its own node, so the pulse and the slide never stop each other.
  Node* holder =
      Ui("FireBallBarHolder", canvas, {.anchorMin = {0, 0.42f}, .anchorMax = {0, 0.42f}, .size = {10, 10}});
  holder->SetLocalScale(Vector3::one() * 2.2f);
  Node* fireBar = Ui("FireBallBarObj", holder, {.position = {-12, 0}, .size = {64, 64}});
  Node* fireButton = Button(fireBar, "FireBallBtn", {.size = {64, 64}}, Rgb(255, 112, 36),
                            [] { ShootingRequests::FireBtnClick(); });
  fireButton->GetComponent<sf::Panel>()->shadowOffset = {0, -3};
  fireButton->GetComponent<sf::Panel>()->shadowSoftness = 6;
  Flame(fireButton, 64);
  fireBar->SetActive(false);
  hud.FireBallBarObj = fireBar;
  ShootingRequests::OfferFireBallButton(fireButton->GetComponent<sf::Panel>());

  // The first level's hint: one line between the cannon and the base's
  // count, and a finger pressing beside the cannon.
  Node* hint =
      Ui("HoldHint", canvas, {.anchorMin = {0.5f, 0.28f}, .anchorMax = {0.5f, 0.28f}, .size = {900, 110}});
  Node* finger = Finger(hint);
  Node* hintLabel = Stretched("Label", hint);
  sf::Text* hintText = Label(hintLabel, 66);
  hintText->text = LocalizationManager::Lookup("HOLDTOFIRE");
  hintText->bestFit = true;
  hintText->minFontSize = 36;
  hint->SetActive(false);
  hud.HoldHintObj = hint;

  auto* layout = canvas->AddComponent<HudLayout>();
  const Vector2 middle{0.5f, 0.5f};
  layout->places = {
      {bars, top, {0, -215}, top, {0, -130}},
      {score, top, {0, -335}, topRight, {-165, -450}},
      {fever, kFeverAnchor, {0, 0}, top, kFeverWidePosition, kFeverSize, kFeverWideSize},
      {finger, middle, {250, -195}, middle, {580, -40}},
  };

  // Gems that fly from an opened chest to the balance.
  Node* flying = Ui("FlyingGems", canvas, {.size = {10, 10}});
  for (int i = 0; i < kFlyingGems; ++i) {
    Node* g = GemIcon(flying, "FlyingGem_" + std::to_string(i), 46);
    g->SetActive(false);
    hud.FlyingGemPool.emplace_back(g);
  }
}
