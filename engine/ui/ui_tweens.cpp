// Tweens of widget colours, alphas and fills, bound to the widget so they
// die with it and DOTween::Kill(widget) finds them.
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"

namespace sf {

Tween Graphic::DOColor(Color endValue, float duration) {
  return sf::DOColor(
      this, [this] { return color; }, [this](Color c) { color = c; }, endValue, duration);
}

Tween Graphic::DOFade(float endAlpha, float duration) {
  return sf::DOFade(
      this, [this] { return color; }, [this](Color c) { color = c; }, endAlpha, duration);
}

Tween Image::DOFillAmount(float endValue, float duration) {
  return sf::DOFillAmount(
      this, [this] { return fillAmount(); }, [this](float v) { SetFillAmount(v); }, endValue, duration);
}

Tween CanvasGroup::DOFade(float endValue, float duration) {
  return DOFloat(
      this, [this] { return alpha; }, [this](float v) { alpha = v; }, endValue, duration);
}

}  // namespace sf
