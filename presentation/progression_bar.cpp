/*
 * Lays out, colours and fills the level progression bar in whichever design progressionBarType
 * selects. CreateDots comes first: it places the row, builds ForgroundImages with one entry per
 * sub-level and then sizes the pill from the finished positions. SetHitCountValues stores the
 * total that BallHit divides by, so it has to run for a sub-level before its hits are reported.
 * The sub-level count and the current sub-level are read from the level plan at each call, not
 * kept here.
 */
#include "presentation/progression_bar.h"

#include <algorithm>
#include <string>

#include "engine/core/saturate.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "flow/level_plan.h"
#include "presentation/color_manager.h"
#include "services/localization_manager.h"
#include "services/prefs_keys.h"

using sf::Vector3;
using Type = ProgressionBarTypes;

namespace {

constexpr float kHalfAlpha = 128.0f / 255.0f;  // Default: sub-levels not reached yet
constexpr float kLevelTextGap = 3.5f;          // A: numbers beyond the end dots, bar units
constexpr float kBackingPad = 16;              // canvas units of pill around the row

// Without a plan this and CurrentSubLevel give 0, so LayOutRow sends every dot off screen.
int SubLevelCount() { return Plan() ? Plan()->subLevelCount : 0; }
int CurrentSubLevel() { return Plan() ? Plan()->currentPatternNo : 0; }
int Level() { return SavedKeys::CurrentLevel.Get(); }

// Null when the node, the child or its image is missing, so callers can pass dots that lack a
// part.
sf::Image* ChildImage(sf::Node* n, const char* name) {
  sf::Node* c = n ? n->Find(name) : nullptr;
  return c ? c->GetComponent<sf::Image>() : nullptr;
}

void Show(sf::Node* n, const char* child, bool on) {
  if (sf::Node* c = n ? n->Find(child) : nullptr) c->SetActive(on);
}

void MoveX(sf::Node* n, float x) {
  if (!n) return;
  Vector3 p = n->localPosition();
  p.x = x;
  n->SetLocalPosition(p);
}

// Zeroing the local position puts the text at the origin of its new parent, wherever it stood
// before.
void Reparent(const sf::Ref<sf::Text>& text, sf::Node* to) {
  if (!text || !to) return;
  sf::Node* n = text->node();
  n->SetParent(to, false);
  n->SetLocalPosition(Vector3::zero());
}

}  // namespace

// Gates the colouring and measuring of circles. The switch in LayOutRow names the same three
// designs to place them, so the two must agree.
bool ProgressionBar::HasCircles() const {
  return progressionBarType == Type::B || progressionBarType == Type::E || progressionBarType == Type::F;
}

// ---- layout ---------------------------------------------------------------------

void ProgressionBar::CreateDots() {
  // Design D has no row: its dots and its pill stay as they are.
  if (progressionBarType == Type::D) return;
  LayOutRow(SubLevelCount());
  FitBacking(SubLevelCount());
}

void ProgressionBar::LayOutRow(int n) {
  // Index of the row's centre: 1.5 for four dots, so dots 1 and 2 stand half a spacing either side
  // of 0.
  const float half = static_cast<float>(n - 1) / 2.0f;
  for (int k = 0; k < static_cast<int>(DotsList.size()); ++k) {
    sf::Node* dot = DotsList[static_cast<size_t>(k)].get();
    if (!dot) continue;
    const float x = k < n ? dist * (static_cast<float>(k) - half) : kOffScreenX;
    if (progressionBarType == Type::Default) {
      dot->SetLocalPosition({x, 0, 0});
    } else {
      // These designs keep the height a dot was given; Default flattens it to 0.
      const Vector3 p = dot->localPosition();
      dot->SetLocalPosition({x, p.y, 0});
    }
  }
  // Default dots are coloured whole in SetHitCountValues and need no foreground images.
  if (progressionBarType == Type::Default) return;

  // Sized by sub-level, not by images found, so an index is always a sub-level number and a dot
  // without a foreground leaves a null entry. The max keeps a negative count from turning into a
  // huge size.
  ForgroundImages.assign(static_cast<size_t>(std::max(0, n)), {});
  for (int k = 0; k < n && k < static_cast<int>(DotsList.size()); ++k) {
    sf::Node* dot = DotsList[static_cast<size_t>(k)].get();
    if (sf::Image* fore = ChildImage(dot, "Forground")) {
      fore->color = CurrentLevelColor;
      // Empties what an earlier level filled, as the same dots serve again.
      fore->SetFillAmount(0);
      ForgroundImages[static_cast<size_t>(k)] = fore;
    }
    if (sf::Image* back = ChildImage(dot, "Background")) back->color = NextLevelColor;
  }

  switch (progressionBarType) {
    case Type::A: {
      // The parent is moved, not the text. With n = 4 and dist 15 the left end is 15 · (−1.5 − 1)
      // − 3.5 = −41 and the right end 15 · 5 / 2 + 3.5 = 41.
      if (LevelText && LevelText->node()->parent())
        MoveX(LevelText->node()->parent(), dist * (-half - 1) - kLevelTextGap);
      if (NextLevelText && NextLevelText->node()->parent())
        MoveX(NextLevelText->node()->parent(), dist * static_cast<float>(n + 1) / 2.0f + kLevelTextGap);
      if (NextLevelImage) NextLevelImage->color = NextLevelColor;
      if (CurrentLevelImage) CurrentLevelImage->color = CurrentLevelColor;
      break;
    }
    case Type::B:
      PlaceCircles(n);
      // Circle n has to exist, as it carries the next level's number; n > 0 keeps both numbers
      // from landing in one circle.
      if (n > 0 && n < static_cast<int>(CirclesList.size())) {
        Reparent(LevelText, CirclesList[0].get());
        Reparent(NextLevelText, CirclesList[static_cast<size_t>(n)].get());
      }
      break;
    case Type::C:
      if (n > 0 && n <= static_cast<int>(DotsList.size())) {
        Reparent(LevelText, DotsList[0].get());
        Reparent(NextLevelText, DotsList[static_cast<size_t>(n - 1)].get());
      }
      break;
    case Type::E:
    case Type::F: {
      PlaceCircles(n);
      const bool gems = progressionBarType == Type::E;
      for (int k = 0; k < static_cast<int>(CirclesList.size()); ++k) {
        sf::Node* circle = CirclesList[static_cast<size_t>(k)].get();
        // Both icons are hidden first, because a circle may have been the end of a row of another
        // length. With n = 3, design E then shows gems on circles 0 to 2 and the chest on 3; F
        // shows just the chest.
        Show(circle, "Chest", false);
        Show(circle, "Gem", false);
        if (k == n) Show(circle, "Chest", true);
        if (gems && k < n) Show(circle, "Gem", true);
      }
      if (!gems && n > 0 && !CirclesList.empty()) Reparent(LevelText, CirclesList[0].get());
      break;
    }
    default:
      break;
  }
}

// Reads the positions LayOutRow has just set, so it must run after it.
void ProgressionBar::FitBacking(int n) {
  auto* rect = BackingObj ? BackingObj->GetComponent<sf::UIRect>() : nullptr;
  if (!rect) return;
  float left = 0, right = 0, height = 0;
  bool any = false;
  // Widens the extent by one part. The first part sets left and right outright; otherwise the
  // starting zeros would count as part of the row.
  auto take = [&](const sf::Node* part) {
    const auto* r = part ? part->GetComponent<sf::UIRect>() : nullptr;
    if (!r || !part->activeSelf()) return;
    // Dots and circles stand in holders at the bar's origin.
    const float x = part->localPosition().x + (part->parent() ? part->parent()->localPosition().x : 0);
    const float half = r->sizeDelta.x * 0.5f;
    left = any ? std::min(left, x - half) : x - half;
    right = any ? std::max(right, x + half) : x + half;
    height = std::max(height, r->sizeDelta.y);
    any = true;
  };
  for (int k = 0; k < n && k < static_cast<int>(DotsList.size()); ++k)
    take(DotsList[static_cast<size_t>(k)].get());
  // One more circle than sub-levels, hence k <= n.
  if (HasCircles())
    for (int k = 0; k <= n && k < static_cast<int>(CirclesList.size()); ++k)
      take(CirclesList[static_cast<size_t>(k)].get());
  if (progressionBarType == Type::A)
    for (const sf::Ref<sf::Image>& end : {CurrentLevelImage, NextLevelImage})
      if (end) take(end->node());
  // With no part measured the pill is hidden and its old size stays.
  BackingObj->SetActive(any);
  if (!any) return;
  const float scale = node()->localScale().x;
  // Dividing by the bar's scale turns canvas units into bar units: at scale 2 the pad is 8, which
  // shows as 16. A zero or negative scale gives no pad.
  const float pad = scale > 0 ? kBackingPad / scale : 0;
  // Four dots 10 wide at dist 15 span −27.5 to 27.5; with a pad of 8 the pill is 55 + 16 = 71
  // wide, centred on 0.
  rect->sizeDelta = {right - left + 2 * pad, height + 2 * pad};
  rect->SetAnchoredPosition({(left + right) * 0.5f, 0});
}

// Takes its x from the dots, so they must be placed first. With n = 2 and dist 45 the dots stand
// at ±22.5 and the circles at −45, 0 and 45. A circle beyond n, or one whose dot is missing, goes
// off screen.
void ProgressionBar::PlaceCircles(int n) {
  for (int k = 0; k < static_cast<int>(CirclesList.size()); ++k) {
    sf::Node* circle = CirclesList[static_cast<size_t>(k)].get();
    if (!circle) continue;
    const Vector3 p = circle->localPosition();
    float x = kOffScreenX;
    if (k < n && k < static_cast<int>(DotsList.size()) && DotsList[static_cast<size_t>(k)])
      x = DotsList[static_cast<size_t>(k)]->localPosition().x - kCircleOffset;
    else if (k == n && n > 0 && n <= static_cast<int>(DotsList.size()) &&
             DotsList[static_cast<size_t>(n - 1)])
      x = DotsList[static_cast<size_t>(n - 1)]->localPosition().x + kCircleOffset;
    circle->SetLocalPosition({x, p.y, p.z});
    // Puts the row's circles back to not reached, undoing the colours of the level before.
    if (k <= n) ColourCircle(k, NextLevelColor);
  }
}

// Checks the index itself, so callers can pass a sub-level number or the end index n as it comes.
void ProgressionBar::ColourCircle(int index, sf::Color c) {
  if (index < 0 || index >= static_cast<int>(CirclesList.size())) return;
  sf::Node* circle = CirclesList[static_cast<size_t>(index)].get();
  if (!circle) return;
  if (auto* image = circle->GetComponent<sf::Image>()) image->color = c;
}

// ---- updates --------------------------------------------------------------------

void ProgressionBar::SetHitCountValues(int _totalHit) {
  // Stored for every design, before any branch, since BallHit needs it as its divisor.
  totalHit = _totalHit;
  const int current = CurrentSubLevel();
  if (progressionBarType == Type::Default) {
    const sf::Color full =
        ColorManager::instance ? ColorManager::instance->CurrentColorObj.UIColor1 : sf::Color::white();
    // Same colour at half alpha: with current = 1 of four, dots 0 and 1 are full and dots 2 and 3
    // faded.
    sf::Color later = full;
    later.a = kHalfAlpha;
    const int n = SubLevelCount();
    for (int k = 0; k < n && k < static_cast<int>(DotsList.size()); ++k)
      if (sf::Node* dot = DotsList[static_cast<size_t>(k)].get())
        if (auto* image = dot->GetComponent<sf::Image>()) image->color = k <= current ? full : later;
  } else if (HasCircles()) {
    // The circle left of a dot lights as soon as its sub-level starts.
    ColourCircle(current, CurrentLevelColor);
  }
}

void ProgressionBar::BallHit(int _hitCount) {
  if (progressionBarType == Type::Default || progressionBarType == Type::D) return;
  const int current = CurrentSubLevel();
  // ForgroundImages is empty until CreateDots has run, so an early hit ends here.
  if (current < 0 || current >= static_cast<int>(ForgroundImages.size())) return;
  sf::Image* fore = ForgroundImages[static_cast<size_t>(current)].get();
  if (!fore) return;
  // A sub-level without hits (nothing to shoot) counts as done.
  const float fill =
      totalHit > 0 ? 1.0f - static_cast<float>(_hitCount) / static_cast<float>(totalHit) : 1.0f;
  // With totalHit 8 and 2 hits left the fill is 1 − 2/8 = 0.75. It is worked out afresh from the
  // hits left, so a repeated call changes nothing.
  fore->SetFillAmount(fill);
}

void ProgressionBar::SubLevelClear() {
  if (HasCircles()) ColourCircle(CurrentSubLevel(), CurrentLevelColor);
}

void ProgressionBar::MainLevelClear() {
  const int n = SubLevelCount();
  // Acts only while the plan still stands on the last sub-level, index n − 1; without a plan 0 is
  // compared with −1 and nothing happens.
  if (CurrentSubLevel() != n - 1) return;
  if (progressionBarType == Type::A && NextLevelImage) NextLevelImage->color = CurrentLevelColor;
  // Circle n is the one after the last dot, which no sub-level's own index reaches.
  if (HasCircles()) ColourCircle(n, CurrentLevelColor);
}

void ProgressionBar::SetLevelText() {
  const int level = Level();
  // Designs D and E show no number, and F shows just the current level.
  switch (progressionBarType) {
    case Type::Default:
      if (LevelText) LevelText->text = LocalizationManager::Lookup("LEVEL") + " " + std::to_string(level);
      break;
    case Type::A:
    case Type::B:
    case Type::C:
      if (LevelText) LevelText->text = std::to_string(level);
      // A saturating add, so the largest level number does not wrap round to a negative one.
      if (NextLevelText) NextLevelText->text = std::to_string(sf::SaturatingAdd(level, 1));
      break;
    case Type::F:
      if (LevelText) LevelText->text = std::to_string(level);
      break;
    default:
      break;
  }
}

void ProgressionBar::Reflect(sf::Reflector& r) {
  r.Field("LevelText", LevelText);
  r.Field("NextLevelText", NextLevelText);
  r.Field("dist", dist);
  r.Field("totalHit", totalHit);
  r.Field("DotsList", DotsList);
  r.Field("CirclesList", CirclesList);
  r.Field("CurrentLevelImage", CurrentLevelImage);
  r.Field("NextLevelImage", NextLevelImage);
  r.Field("CurrentLevelColor", CurrentLevelColor);
  r.Field("NextLevelColor", NextLevelColor);
  r.Field("ForgroundImages", ForgroundImages);
  r.Field("progressionBarType", progressionBarType);
  r.Field("BackingObj", BackingObj);
  // A missing image is written as null, so places in the list still match sub-level numbers.
  r.Computed("fillAmounts", [this] {
    std::string s = "[";
    for (size_t i = 0; i < ForgroundImages.size(); ++i) {
      if (i) s += ", ";
      s += ForgroundImages[i] ? sf::FormatFloat(ForgroundImages[i]->fillAmount()) : "null";
    }
    return s + "]";
  });
  r.Call("CreateDots", [this] { CreateDots(); });
  r.Call("SetHitCountValues", [this](const sf::CallArgs& a) { SetHitCountValues(a.Int(0)); });
  r.Call("SetLevelText", [this] { SetLevelText(); });
  r.Call("BallHit", [this](const sf::CallArgs& a) { BallHit(a.Int(0)); });
  r.Call("SubLevelClear", [this] { SubLevelClear(); });
  r.Call("MainLevelClear", [this] { MainLevelClear(); });
}
