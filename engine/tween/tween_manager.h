// The tween manager: owns every tween and advances them once per frame at the
// engine's tween stage (after timers, before physics). One per Engine,
// created with Engine::Get().Module<TweenManager>() (app/ does this at
// start-up; the first tween made creates it otherwise).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/engine.h"
#include "engine/tween/tween.h"

namespace sf {

namespace tween_detail {
struct TweenState;
struct Pool;
}  // namespace tween_detail

class TweenManager final : public EngineModule {
 public:
  TweenManager();
  ~TweenManager() override;

  // The running engine's manager, created on first use.
  static TweenManager& Get();
  // The live manager, or nullptr when there is none (no engine, or no tween made yet).
  static TweenManager* current() { return current_; }

  void Step(FrameStage stage) override;
  // Every tween bound to the node, to anything in its subtree or to one of
  // their components dies with it, without callbacks.
  void OnNodeDestroyed(Node* node) override;
  // Kills every tween without callbacks.
  void Reset() override;

  // Advances every playing tween by dt seconds. The tween stage calls this
  // with the frame's deltaTime; tests may call it to step tweens by hand.
  // Not re-entrant: calling it from a tween callback is a programming error.
  void Update(double dt);

  int activeCount();
  int playingCount();

  // Internal to the tween layer (tween.cpp, node_tweens.cpp).
  Tween Add(tween_detail::TweenState&& state);
  // The live tween behind a handle, or nullptr.
  tween_detail::TweenState* Find(const Tween& handle);
  tween_detail::Pool& pool() { return *pool_; }
  // Ends a tween: applies its end value and fires OnComplete when complete,
  // else just stops it.
  void Finish(tween_detail::TweenState& t, bool complete);

 private:
  void Advance(tween_detail::TweenState& t, double dt);
  // A step that ends the tween: its last loop is over, or it has no length.
  void End(tween_detail::TweenState& t);
  void RunOnUpdate(tween_detail::TweenState& t);
  void Sweep();

  static TweenManager* current_;
  std::unique_ptr<tween_detail::Pool> pool_;
};

}  // namespace sf
