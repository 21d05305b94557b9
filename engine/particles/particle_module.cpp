/*
 * Keeps a list of raw system pointers in which every registered system stores its own slot, so
 * leaving needs no search. A leaving system's slot is set to null instead of erased, and Compact
 * later closes the gaps and renumbers the rest. Simulate first advances the systems, gathering
 * those with a stop action due, and applies the actions only after that loop.
 */
#include "engine/particles/particle_module.h"

#include "engine/core/node.h"
#include "engine/particles/particle_system.h"

namespace sf {

ParticleModule::ParticleModule() : defaultMaterial_(MakeLitMaterial(Color::white())) {
  defaultMaterial_->name = "DefaultParticle";
}

ParticleModule& ParticleModule::Get() { return Engine::Get().Module<ParticleModule>(); }

void ParticleModule::Step(FrameStage stage) {
  if (stage == FrameStage::Render) Simulate(Engine::Get().time.deltaTime);
}

void ParticleModule::Reset() {
  // Without the -1, a system that outlives the reset would be turned away by Register.
  for (ParticleSystem* ps : systems_)
    if (ps) ps->moduleSlot_ = -1;
  systems_.clear();
  finished_.clear();
  freeSlots_ = 0;
  seeds_.InitState(kDefaultSeed);
}

void ParticleModule::Register(ParticleSystem* ps) {
  if (ps->moduleSlot_ >= 0) return;
  ps->moduleSlot_ = static_cast<int>(systems_.size());
  systems_.push_back(ps);
}

void ParticleModule::Unregister(ParticleSystem* ps) {
  const int slot = ps->moduleSlot_;
  // The pointer comparison keeps a stale slot from clearing another system's entry.
  if (slot < 0 || slot >= static_cast<int>(systems_.size()) || systems_[static_cast<size_t>(slot)] != ps)
    return;
  systems_[static_cast<size_t>(slot)] = nullptr;
  ps->moduleSlot_ = -1;
  ++freeSlots_;
  // Compacts once more than 32 slots and over half the list are empty: 33 of 64 qualifies, 33 of
  // 66 does not. Not during a pass, since Simulate walks the list by index.
  if (!stepping_ && freeSlots_ > 32 && freeSlots_ * 2 > static_cast<int>(systems_.size())) Compact();
}

void ParticleModule::Compact() {
  size_t out = 0;
  for (ParticleSystem* ps : systems_) {
    if (!ps) continue;
    ps->moduleSlot_ = static_cast<int>(out);
    systems_[out++] = ps;
  }
  systems_.resize(out);
  freeSlots_ = 0;
}

int ParticleModule::particleCount() const {
  int n = 0;
  for (const ParticleSystem* ps : systems_)
    if (ps) n += ps->particleCount();
  return n;
}

void ParticleModule::Simulate(float dt) {
  if (freeSlots_ > 0) Compact();
  stepping_ = true;
  finished_.clear();
  // Systems that start during this pass (none should: stepping runs no game
  // code) wait for the next one.
  const size_t n = systems_.size();
  for (size_t i = 0; i < n; ++i) {
    ParticleSystem* ps = systems_[i];
    if (!ps || ps->destroyQueued()) continue;
    const bool finished = ps->Simulate(dt);
    // Simulate reports an ending only on the step it happens, so stopPending_ carries a waiting
    // action into later steps.
    if (ps->main.stopAction != StopAction::kNone && (finished || ps->stopPending_)) finished_.push_back(ps);
  }
  stepping_ = false;
  // Stop actions after the pass: disabling a node unregisters its systems.
  for (ParticleSystem* ps : finished_) {
    if (ps->IsAlive(true)) {
      ps->stopPending_ = true;  // child systems still busy; ask again next step
      continue;
    }
    ps->stopPending_ = false;
    Node* n = ps->node();
    if (!n || n->destroyQueued()) continue;
    if (ps->main.stopAction == StopAction::kDisable)
      n->SetActive(false);
    else
      Destroy(n);
  }
  finished_.clear();
}

}  // namespace sf
