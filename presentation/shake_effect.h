// A positional shake of the node it sits on: the camera manager's node
// carries the one the play area uses; a screen can carry its own.
//
// A preset records the rest position (local; world for EnableShake), sets
// shake to 1 and switches the per-frame update on. Each frame the node sits
// at rest + a random point in the unit sphere × shakeAmount while shake
// lasts; shake drops by frameTime × decreaseFactor (so a preset with factor 5
// lasts 0.2 s), or is held at 100 by an unlimited shake. When it runs out —
// or at StopShake — the node goes back exactly to its rest position and the
// update switches itself off again.
//
// The offsets come from the component's own generator, so a shake never
// changes what the shared generator gives the game.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/random.h"

class ShakeEffect : public sf::Behaviour<ShakeEffect> {
 public:
  const char* TypeName() const override { return "ShakeEffect"; }
  void Awake() override;
  void Update() override;
  // A shake ends, at rest, when its node is switched off (the camera under a
  // full-screen screen): otherwise it would stand frozen and resume later.
  void OnDisable() override;
  void Reflect(sf::Reflector& r) override;

  float shake = 0;              // > 0 while shaking
  float shakeDefaultValue = 0;  // the start value of shake
  float shakeAmount = 0.7f;     // radius of the offset, units of the node's frame
  float decreaseFactor = 1.0f;  // shake lost per second
  sf::Vector3 originalPos;      // rest position
  bool canShake = false;
  bool shakeUnlimited = false;
  bool originalIsWorld = false;  // EnableShake rests in world space

  void EnableShake();        // 16, 0.5 s
  void EnableShake_Small();  // 5, 0.2 s
  void EnableLiteShake();    // 0.08, 0.2 s
  void ShakeForSomeTime();   // 0.08, 1 s
  void ShakeUnlimited();     // 0.08, until StopShake
  void StopShake();

 private:
  void Begin(float amount, float factor, bool world);
  void Rest();
  sf::RandomGenerator random_{0x5eed5a4eu};
};
