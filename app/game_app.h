// One running game: the engine, the store, the platform services and the
// scene. The desktop loop, the browser loop, the headless driver and the
// autoplay bot all drive it through Frame().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/engine.h"

namespace slabfall {

struct Replay;
class ReplayRecorder;

struct RunConfig {
  bool headless = true;
  std::string prefsPath;  // empty: the default user data location
  bool fresh = false;     // in-memory store, nothing written
  std::string language;   // English name; empty: from the environment
  int width = 1080, height = 2280;
  bool clockSeedSet = false;
  uint32_t clockSeed = 0;
  bool verbose = false;
  // The pattern editor instead of the game; saved patterns go to editorOut
  // (empty: DefaultPatternSaveFolder()).
  bool editor = false;
  std::string editorOut;
  // "FILE" or "FILE#NAME": every sub-level of the game uses that pattern.
  // Such a run, like the editor, keeps to the designer's own store
  // (editor.db in the user data folder) unless prefsPath or fresh says
  // otherwise, and records no analytics on disk.
  std::string playPattern;
  // Above 0: "CurrentLevel" is set to it when the store opens (--level).
  int startLevel = 0;
  // Window runs: quit after showing this many frames (0: run until closed).
  long frames = 0;
  // The play session is recorded into this file (--record); empty: into the
  // data folder's replays/ when the store is on disk (not --fresh, not the
  // editor).
  std::string recordPath;
  // Plays this recorded session: the store, device, clock and SDK answers
  // come from its header, nothing is recorded and no URL is opened.
  const Replay* replay = nullptr;
};

// The designer's store: the editor's and the pattern runs' own, beside the
// player's in the user data folder.
std::string DesignerPrefsPath();

// The repeatable off-screen run the tools, benchmarks and tests share:
// headless, an in-memory store, and the clock seeded with 1.
RunConfig FreshHeadlessConfig();

class GameApp {
 public:
  explicit GameApp(RunConfig config);
  ~GameApp();

  // Opens the store; safe to call before Start (the driver's prefs lines).
  void OpenStore();
  // What Start (and every scene reload) builds; the game scene by default.
  void SetSceneBuilder(std::function<void()> build) { buildScene_ = std::move(build); }
  // Builds the scene and runs its creation hooks.
  void Start();
  bool started() const { return started_; }
  // One displayed frame of dt seconds of real time (no drawing): the fixed
  // 1/120 s game steps it owes, SDK callbacks pumped before each. Returns the
  // number of steps run. A scene reload asked for during the frame is carried
  // out at its end.
  int Frame(double dt);
  // Called after every game step Frame runs, with the step's state in place
  // (the explorer's checks); it must change nothing.
  void SetStepObserver(std::function<void()> observer) { stepObserver_ = std::move(observer); }
  // Tears the whole scene down (every node, template, timer and tween) and
  // builds it again in this process, as a fresh start would.
  void ReloadScene();
  int sceneLoads() const { return sceneLoads_; }  // builds so far, the first one included
  // Quits and launches again in this process from the same store, as a player
  // who closes the game and opens it again: the scene, the engine (its clock
  // from 0, the window shown, no finger down), the platform services with
  // their defaults (a video still open is lost) and the display settings
  // start afresh. A store file is closed and opened again; the in-memory
  // store of a fresh run is kept as it is. A recorded play session ends here
  // and the relaunch records a new one.
  void Restart();
  // A game step has run since the scene was (re)built: its first Starts have
  // put it in its first state (the chosen cannon skin alone, the menu laid
  // out). No frame is shown before that.
  bool FirstStateReached() const { return stepsSinceLoad_ > 0; }
  // Minimised window / hidden tab: no game time passes, no input is taken
  // (touches down are cancelled), sound is muted. Resuming continues the same
  // attempt.
  void SetPaused(bool paused);
  bool paused() const { return engine_->clock.paused(); }
  // Renders the current frame offscreen into a PNG; before the scene's first
  // step it runs that step first, as no frame reaches a screen before it.
  bool Screenshot(const std::string& path, std::string* error);

  sf::Engine& engine() { return *engine_; }
  RunConfig& config() { return config_; }
  // The recorder of this run's play session, or nullptr.
  ReplayRecorder* recorder() { return recorder_.get(); }
  // A driver or bot line that changed the game between steps: recorded when
  // it is one a replay must carry out again.
  void NoteLine(const std::string& line);

 private:
  // The engine with its modules and device, and the platform services.
  void Boot();
  void BeginRecording();
  void EndRecording();
  void ApplyReplayHeader();
  void NoteScreenSize();

  RunConfig config_;
  std::unique_ptr<sf::Engine> engine_;
  std::unique_ptr<ReplayRecorder> recorder_;
  int recordedWidth_ = 0, recordedHeight_ = 0;  // the screen as last recorded
  int64_t nextCheck_ = 0;                       // step of the next checkpoint
  bool inFrame_ = false;
  bool storeOpen_ = false;
  bool started_ = false;
  int sceneLoads_ = 0;
  long stepsSinceLoad_ = 0;
  std::function<void()> buildScene_;
  std::function<void()> stepObserver_;
  float volumeBeforePause_ = 1;
};

// Puts the pattern of "FILE" or "FILE#NAME" in every difficulty list of the
// scene's level composer, so each sub-level uses it. False with *error when
// the file does not pass the pattern loader or has no such pattern.
bool UsePatternForEveryTier(const std::string& reference, std::string* error);

// Device language from the environment (LANG / LC_ALL), as an English name.
std::string LanguageFromEnvironment();
// Where a run keeps its analytics: beside its store file (--prefs FILE), else
// in the user data folder.
std::string AnalyticsPathFor(const std::string& prefsPath);

}  // namespace slabfall
