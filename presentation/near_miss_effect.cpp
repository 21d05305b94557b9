/*
 * Runs one near-miss label from appearing to vanishing. SetText writes the word and the points,
 * brings both back to opaque white and the word to its resting place, then starts two fades and an
 * upward drift. The end of the word's fade calls Finish, which hides a pooled label for its next
 * use and destroys an unpooled one.
 */
#include "presentation/near_miss_effect.h"

#include <cstdio>
#include <string>

#include "engine/tween/tween.h"
#include "engine/ui/text.h"
#include "presentation/color_manager.h"
#include "services/localization_manager.h"

namespace {

constexpr float kFadeDelay = 1.0f;  // seconds
constexpr float kFadeSeconds = 0.5f;
constexpr float kDriftSeconds = 1.5f;
constexpr float kDrift = 60.0f;  // canvas units up
constexpr float kOutlineAlpha = 128.0f / 255.0f;

}  // namespace

void NearMissEffect::SetText(int _score) {
  sf::Text* word = text.get();
  sf::Text* points = scoreText.get();
  if (!word || !points) return;
  if (wordText.empty()) wordText = LocalizationManager::Lookup("NEARMISS");
  word->text = wordText;
  char digits[16];
  const int len = std::snprintf(digits, sizeof digits, "+%d", _score);
  // The longest result, "+-2147483648" with its terminator, takes 13 of the 16 bytes. A failed
  // format gives an empty text.
  points->text.assign(digits, static_cast<size_t>(len > 0 ? len : 0));

  // A pooled label may be started again in mid-run. Leftover tweens would go on fading the new
  // text, and the old completion would end it early.
  sf::DOTween::Kill(word);
  sf::DOTween::Kill(points);
  word->node()->DOKill();
  word->node()->SetLocalPosition(textRestPos);

  isShown = true;
  word->color = sf::Color::white();
  points->color = sf::Color::white();
  // The scheme's pillar colour at half opacity, as wide as the labels allow,
  // so the white letters keep an edge over sand and water.
  sf::Color outline =
      ColorManager::instance ? ColorManager::instance->CurrentColorObj.PillarColor : sf::Color::black();
  outline.a = kOutlineAlpha;
  if (textOutline) textOutline->outlineColor = outline;
  if (scoreTextOutline) scoreTextOutline->outlineColor = outline;

  sf::Ref<NearMissEffect> self(this);
  // The 1.0 s wait and 0.5 s fade add up to the 1.5 s drift, so the word vanishes as it stops.
  word->DOFade(0, kFadeSeconds).SetDelay(kFadeDelay).SetEase(sf::Ease::OutCubic).OnComplete([self] {
    if (self) self->Finish();
  });
  points->DOFade(0, kFadeSeconds).SetDelay(kFadeDelay).SetEase(sf::Ease::OutCubic);
  word->node()
      ->DOLocalMove(textRestPos + sf::Vector3{0, kDrift, 0}, kDriftSeconds)
      .SetEase(sf::Ease::OutCubic);
}

void NearMissEffect::Finish() {
  isShown = false;
  if (pooled)
    Rest();
  else
    sf::Destroy(node());
}

void NearMissEffect::Rest() {
  for (sf::Text* t : {text.get(), scoreText.get()})
    if (t) t->color = sf::Color{1, 1, 1, 0};
}

void NearMissEffect::Reflect(sf::Reflector& r) {
  r.Field("text", text);
  r.Field("scoreText", scoreText);
  r.Field("textOutline", textOutline);
  r.Field("scoreTextOutline", scoreTextOutline);
  r.Field("pooled", pooled);
  r.Field("isShown", isShown);
  r.Call("SetText", [this](const sf::CallArgs& a) { SetText(a.Int(0)); });
}
