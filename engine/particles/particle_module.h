// Steps every active particle system once per frame, at FrameStage::Render:
// after updates, timers, tweens, the contact pass and the destruction flush,
// so a burst asked for anywhere in a frame starts in that frame's picture, at
// the emitter's final position. The stage runs in headless frames too, which
// simulate particles but never touch GL.
//
// One per Engine: app/ creates it at start-up with
// Engine::Get().Module<ParticleModule>(); the first particle system to become
// active creates it otherwise. Systems register themselves while active.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/render/material.h"

namespace sf {

class ParticleSystem;

class ParticleModule final : public EngineModule {
 public:
  static constexpr uint32_t kDefaultSeed = 0x5eed5u;

  ParticleModule();
  static ParticleModule& Get();

  void Step(FrameStage stage) override;
  void Reset() override;

  // Seeds handed to systems without a fixed seed come from this sequence, so
  // equal module seeds and equal creation orders give equal effects.
  void SetSeed(uint32_t seed) { seeds_.InitState(seed); }
  uint32_t NextSeed() { return seeds_.NextU32(); }

  // Advances every registered system by dt seconds and applies stop actions.
  void Simulate(float dt);

  int systemCount() const { return static_cast<int>(systems_.size()) - freeSlots_; }
  int particleCount() const;
  // Lit white, for mesh particles given no material.
  const MaterialPtr& defaultMaterial() const { return defaultMaterial_; }

  // Internal to ParticleSystem (OnEnable / OnDisable).
  void Register(ParticleSystem* ps);
  void Unregister(ParticleSystem* ps);

 private:
  void Compact();

  std::vector<ParticleSystem*> systems_;  // null where a system left during a step
  int freeSlots_ = 0;
  bool stepping_ = false;
  std::vector<ParticleSystem*> finished_;  // scratch: stop actions due
  RandomGenerator seeds_{kDefaultSeed};
  MaterialPtr defaultMaterial_;
};

}  // namespace sf
