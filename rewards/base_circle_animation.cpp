/*
 * Plays a two-stage pulse on its node's x and y scale: 0.64 down to 0.1, then quickly back to
 * 0.64. The first stage's completion starts the second, whose completion clears the rings' parts.
 */
#include "rewards/base_circle_animation.h"

#include "engine/tween/tween.h"
#include "tower/rings_manager.h"

BaseCircleAnimation* BaseCircleAnimation::instance = nullptr;

namespace {
constexpr sf::Vector3 kWide{0.64f, 0.64f, 1.0f};
constexpr sf::Vector3 kNarrow{0.1f, 0.1f, 1.0f};
constexpr float kShrinkSeconds = 0.5f;
constexpr float kSnapSeconds = 0.07f;
}  // namespace

void BaseCircleAnimation::Awake() {
  if (!instance) instance = this;
}

void BaseCircleAnimation::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void BaseCircleAnimation::ScaleAnimation() {
  sf::Node* n = node();
  // Dropping a running tween first lets a repeated call restart from the wide scale.
  n->DOKill();
  n->SetLocalScale(kWide);
  // The component may be gone when the tween completes, so the callback tests this reference.
  sf::Ref<BaseCircleAnimation> self(this);
  n->DOScale(kNarrow, kShrinkSeconds).SetEase(sf::Ease::OutSine).OnComplete([self] {
    if (!self) return;
    sf::Node* m = self->node();
    m->DOKill();
    m->SetLocalScale(kNarrow);
    m->DOScale(kWide, kSnapSeconds).SetEase(sf::Ease::InOutSine).OnComplete([] {
      if (RingsManager::instance) RingsManager::instance->ClearParts();
    });
  });
}

void BaseCircleAnimation::Reflect(sf::Reflector& r) {
  r.Call("ScaleAnimation", [this] { ScaleAnimation(); });
}
