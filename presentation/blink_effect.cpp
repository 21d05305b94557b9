/*
 * Shows a full-screen colour and fades it out, limiting how often that may happen. Awake builds a
 * hidden canvas unless an image was already assigned; ActivateBlinkEffect shows it, starts the
 * fade and lets the end of the fade hide it again.
 */
#include "presentation/blink_effect.h"

#include "engine/core/engine.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_rect.h"
#include "presentation/comfort.h"

BlinkEffect* BlinkEffect::instance = nullptr;

namespace {

constexpr float kFadeSeconds = 1.0f;
constexpr int kSortingOrder = 90;  // over the HUD and the screens

}  // namespace

void BlinkEffect::Awake() {
  if (!instance) instance = this;
  if (!BG) {
    sf::Node* canvas = sf::UI::CreateCanvas("BlinkCanvas", kSortingOrder);
    sf::Node* bg = sf::UI::CreateNode("BG", canvas);
    bg->GetComponent<sf::UIRect>()->Stretch();
    auto* image = bg->AddComponent<sf::Image>();
    image->raycastTarget = false;  // a flash never takes a touch
    image->color = sf::Color{0, 0, 0, 0};
    BG = image;
    canvas->SetActive(false);
  }
}

void BlinkEffect::OnDestroy() {
  if (instance == this) instance = nullptr;
}

sf::Node* BlinkEffect::BlinkObj() const {
  if (!BG) return nullptr;
  sf::Canvas* canvas = sf::Canvas::Of(BG->node());
  return canvas ? canvas->node() : BG->node();
}

void BlinkEffect::ActivateBlinkEffect(sf::Color _color) {
  sf::Image* bg = BG.get();
  if (!bg || Comfort::ReduceMotion()) return;
  const double now = sf::Time::timeAsDouble();
  // The flashes test lets the first flash through even in the opening moments, when lastFlashAt is
  // still 0. A refused flash leaves lastFlashAt alone, so the interval runs from the last one
  // shown.
  if (flashes > 0 && now - lastFlashAt < Comfort::kMinFlashInterval) return;
  lastFlashAt = now;
  ++flashes;
  sf::Node* obj = BlinkObj();
  obj->SetActive(true);
  // A fade still running would pull the new colour's alpha down and hide the canvas at its own
  // end, so it is stopped before the colour is set.
  sf::DOTween::Kill(bg);
  bg->color = _color;
  sf::Ref<sf::Node> shown(obj);
  bg->DOFade(0.0f, kFadeSeconds).OnComplete([shown] {
    if (shown) shown->SetActive(false);
  });
}

void BlinkEffect::Reflect(sf::Reflector& r) {
  r.Field("BG", BG);
  r.Field("flashes", flashes);
  r.Call("ActivateBlinkEffect", [this](const sf::CallArgs& a) {
    if (a.size() >= 4)
      ActivateBlinkEffect(sf::Color{a.Float(0), a.Float(1), a.Float(2), a.Float(3)});
    else
      ActivateBlinkEffect();
  });
}
