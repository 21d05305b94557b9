// One running game: the engine, the store, the platform services and the
// scene. The desktop loop, the browser loop, the headless driver and the
// autoplay bot all drive it through Frame().
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/engine.h"

namespace slabfall {

struct RunConfig {
  bool headless = true;
  std::string prefsPath;  // empty: the default user data location
  bool fresh = false;     // in-memory store, nothing written
  std::string language;   // English name; empty: from the environment
  int width = 1080, height = 2280;
  bool clockSeedSet = false;
  uint32_t clockSeed = 0;
  bool verbose = false;
};

class GameApp {
 public:
  explicit GameApp(RunConfig config);
  ~GameApp();

  // Opens the store; safe to call before Start (the driver's prefs lines).
  void OpenStore();
  // Builds the scene and runs its creation hooks.
  void Start();
  bool started() const { return started_; }
  // One displayed frame of dt seconds of real time (no drawing): the fixed
  // 1/120 s game steps it owes, SDK callbacks pumped before each. Returns the
  // number of steps run.
  int Frame(double dt);
  // Minimised window / hidden tab: no game time passes, no input is taken
  // (touches down are cancelled), sound is muted. Resuming continues the same
  // attempt.
  void SetPaused(bool paused);
  bool paused() const { return engine_->clock.paused(); }
  // Renders the current frame offscreen into a PNG.
  bool Screenshot(const std::string& path, std::string* error);

  sf::Engine& engine() { return *engine_; }
  RunConfig& config() { return config_; }

 private:
  RunConfig config_;
  std::unique_ptr<sf::Engine> engine_;
  bool storeOpen_ = false;
  bool started_ = false;
  float volumeBeforePause_ = 1;
};

// Device language from the environment (LANG / LC_ALL), as an English name.
std::string LanguageFromEnvironment();

}  // namespace slabfall
