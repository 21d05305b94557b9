/*
 * Shakes a node by placing it at random offsets round a stored rest position. Each preset goes
 * through Begin, which records that position and enables Update; Update moves the node and runs
 * shake down until Rest restores the position and disables the component. StopShake and OnDisable
 * lead to the same Rest.
 */
#include "presentation/shake_effect.h"

#include "presentation/comfort.h"

#include "engine/core/engine.h"

namespace {

constexpr float kStartShake = 1.0f;
constexpr float kHeldShake = 100.0f;  // an unlimited shake never runs down

}  // namespace

// Idle until a preset enables it.
void ShakeEffect::Awake() { SetEnabled(false); }

void ShakeEffect::Begin(float amount, float factor, bool world) {
  // Tested before anything is changed, so a shake already running carries on.
  if (Comfort::ReduceMotion()) return;  // the camera holds still
  // A new preset during a shake starts from the rest of the running one, not
  // from wherever this frame's offset happened to put the node.
  if (!canShake) {
    originalIsWorld = world;
    originalPos = world ? node()->position() : node()->localPosition();
  }
  shakeAmount = amount;
  decreaseFactor = factor;
  shakeDefaultValue = kStartShake;
  shake = shakeDefaultValue;
  canShake = true;
  SetEnabled(true);
}

void ShakeEffect::EnableShake() { Begin(16.0f, 2.0f, true); }
void ShakeEffect::EnableShake_Small() { Begin(5.0f, 5.0f, false); }
void ShakeEffect::EnableLiteShake() { Begin(0.08f, 5.0f, false); }
void ShakeEffect::ShakeForSomeTime() { Begin(0.08f, 1.0f, false); }

void ShakeEffect::ShakeUnlimited() {
  Begin(0.08f, 1.0f, false);
  shakeUnlimited = true;
}

void ShakeEffect::OnDisable() {
  if (canShake) Rest();  // Rest clears canShake before it disables, so this runs once
}

void ShakeEffect::StopShake() {
  // Nothing to restore when idle; originalPos may be unset or out of date by then.
  if (!canShake && !enabled()) return;
  Rest();
}

void ShakeEffect::Rest() {
  shake = 0;
  shakeUnlimited = false;
  // Restored in the space it was recorded in.
  if (originalIsWorld)
    node()->SetPosition(originalPos);
  else
    node()->SetLocalPosition(originalPos);
  canShake = false;
  SetEnabled(false);
}

void ShakeEffect::Update() {
  if (!canShake || shake <= 0) {
    Rest();
    return;
  }
  // Offset from the rest position, not from the last frame's, so the node cannot drift away.
  const sf::Vector3 p = originalPos + random_.insideUnitSphere() * shakeAmount;
  if (originalIsWorld)
    node()->SetPosition(p);
  else
    node()->SetLocalPosition(p);
  // A timed shake loses deltaTime × decreaseFactor: at 60 frames a second, factor 2 takes 1/30 off
  // per frame, about 30 frames from 1 to 0.
  if (shakeUnlimited)
    shake = kHeldShake;
  else
    shake -= sf::Time::deltaTime() * decreaseFactor;
}

void ShakeEffect::Reflect(sf::Reflector& r) {
  r.Field("shake", shake);
  r.Field("shakeDefaultValue", shakeDefaultValue);
  r.Field("shakeAmount", shakeAmount);
  r.Field("decreaseFactor", decreaseFactor);
  r.Field("originalPos", originalPos);
  r.Field("canShake", canShake);
  r.Field("shakeUnlimited", shakeUnlimited);
  r.Computed("updating", [this] { return std::string(enabled() ? "true" : "false"); });
  r.Call("EnableShake", [this] { EnableShake(); });
  r.Call("EnableShake_Small", [this] { EnableShake_Small(); });
  r.Call("EnableLiteShake", [this] { EnableLiteShake(); });
  r.Call("ShakeForSomeTime", [this] { ShakeForSomeTime(); });
  r.Call("ShakeUnlimited", [this] { ShakeUnlimited(); });
  r.Call("StopShake", [this] { StopShake(); });
}
