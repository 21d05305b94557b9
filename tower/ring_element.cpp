/*
 * Moves one obstacle ring's node up and down and changes the look of its arcs during the fever.
 * Movement runs on node tweens, and each move first kills the tweens already there, so the latest
 * call wins. Blinking is a named timer that re-arms itself until StopFever cancels it. Materials
 * come from RingsManager::instance, and without one the arcs keep what they wear.
 */
#include "tower/ring_element.h"

#include "engine/core/node.h"
#include "engine/render/mesh_renderer.h"
#include "engine/tween/tween.h"
#include "tower/rings_manager.h"

namespace {

constexpr float kRaisedY = kRingRaisedY;
constexpr float kMoveSeconds = 0.5f;  // rise and sink
constexpr double kBlinkSeconds = 0.1;

}  // namespace

void RingElement::Reflect(sf::Reflector& r) {
  RotateRing_Editor::Reflect(r);
  r.Field("isRingRenderEnable", isRingRenderEnable);
  r.Call("GoUp", [this](const sf::CallArgs& a) { GoUp(a.Float(0)); });
  r.Call("GoDown", [this] { GoDown(); });
  r.Call("StartFever", [this] { StartFever(); });
  r.Call("StopFever", [this] { StopFever(); });
  r.Call("ChangeRenderer", [this](const sf::CallArgs& a) { ChangeRenderer(a.Bool(0)); });
  r.Call("StartBlinking", [this] { StartBlinking(); });
  r.Call("RingScaleAnimation", [this] { RingScaleAnimation(); });
}

void RingElement::GoUp(float _delay) {
  sf::Node* n = node();
  n->DOKill();
  sf::Vector3 p = n->localPosition();
  n->DOLocalMove({p.x, kRaisedY, p.z}, kMoveSeconds).SetEase(sf::Ease::Linear).SetDelay(_delay);
}

void RingElement::GoDown() {
  sf::Node* n = node();
  // The name must match the timer's exactly, so it is rebuilt from the current type: type 2 gives
  // "RotateType2".
  n->DOKill();
  // A first step still waiting for its timer would turn the sinking ring.
  CancelInvoke("RotateType" + std::to_string(myRotationType));
  rotationStopped_ = true;
  // ClearRings can discard the ring before the sink ends, so the callback holds a Ref and tests
  // it.
  sf::Ref<sf::Node> self(n);
  n->DOLocalMoveY(n->localPosition().y - kRaisedY, kMoveSeconds).SetEase(sf::Ease::Linear).OnComplete([self] {
    if (self) sf::Destroy(self.get());
  });
}

void RingElement::StartFever() {
  if (RingsManager::instance) ChangeMat(RingsManager::instance->ColliderGlassMat);
}

void RingElement::StopFever() {
  if (RingsManager::instance) ChangeMat(RingsManager::instance->ColliderMat);
  // Cancel first, then show: a blink may have left the arcs hidden.
  CancelInvoke("StartBlinking");
  ChangeRenderer(true);
}

void RingElement::ChangeMat(const sf::MaterialPtr& _mat) {
  // Only direct children are visited, so the track's own material and anything below an arc stay
  // unchanged.
  for (const auto& arc : node()->children())
    if (auto* mr = arc->GetComponent<sf::MeshRenderer>()) mr->sharedMaterial = _mat;
}

void RingElement::ChangeRenderer(bool _isEnable) {
  for (const auto& arc : node()->children())
    if (auto* mr = arc->GetComponent<sf::MeshRenderer>()) mr->SetEnabled(_isEnable);
}

void RingElement::StartBlinking() {
  // Flipped before use: from the initial true, the first call hides the arcs.
  isRingRenderEnable = !isRingRenderEnable;
  ChangeRenderer(isRingRenderEnable);
  Invoke("StartBlinking", kBlinkSeconds);
}

void RingElement::RingScaleAnimation() {
  sf::Node* n = node();
  // This also ends a rise still in progress on the node.
  n->DOKill();
  n->SetLocalScale({0.05f, 0.05f, 1});
  n->DOScale(sf::Vector3{0.64f, 0.64f, 1}, 0.05f).SetEase(sf::Ease::InOutBounce);
}
