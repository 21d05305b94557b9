#include "app/game_app.h"

#include <filesystem>

#include <algorithm>
#include <cstdlib>

#include "engine/audio/audio_device.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/particles/particle_module.h"
#include "engine/physics/physics.h"
#include "engine/render/scene_render.h"
#include "engine/store/prefs.h"
#include "engine/tween/tween_manager.h"
#include "platform/services/services.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/local_storage_store.h"
#endif
#include "app/scene_builder.h"
#include "app/screenshot.h"
#include "flow/level_manager.h"
#include "presentation/display_settings.h"
#include "services/custom_idn.h"
#include "services/fps_checker.h"
#include "services/prefs_keys.h"
#include "tower/pattern_editor.h"
#include "tower/pattern_file.h"

using namespace sf;

namespace slabfall {

std::string DesignerPrefsPath() { return DefaultUserDataDir() + "/editor.db"; }

RunConfig FreshHeadlessConfig() {
  RunConfig config;
  config.headless = true;
  config.fresh = true;
  config.clockSeedSet = true;
  config.clockSeed = 1;
  return config;
}

std::string AnalyticsPathFor(const std::string& prefsPath) {
  if (prefsPath.empty()) return DefaultUserDataDir() + "/analytics.jsonl";
  return (std::filesystem::path(prefsPath).parent_path() / "analytics.jsonl").string();
}

GameApp::GameApp(RunConfig config) : config_(std::move(config)) { Boot(); }

void GameApp::Boot() {
  engine_ = std::make_unique<Engine>();
  // Modules in a fixed order: within a frame stage they run in this order
  // (input before the UI reads touches).
  engine_->Module<InputModule>();
  engine_->Module<TweenManager>();
  engine_->Module<Physics>();
  engine_->Module<ParticleModule>();
  engine_->Module<SceneRender>();
  Engine::Device& d = engine_->device;
  d.screenWidth = config_.width;
  d.screenHeight = config_.height;
  d.language = config_.language.empty() ? LanguageFromEnvironment() : config_.language;
  d.clockSeedFixed = config_.clockSeedSet;
  d.clockSeed = config_.clockSeed;
  Log::SetEcho(config_.verbose);
  ServicesConfig services;
  // The player's analytics, beside the store the run uses (the data folder's,
  // or --prefs FILE's); none from the designer's runs.
  const bool designer = config_.editor || !config_.playPattern.empty();
  if (!config_.fresh && !designer) services.analyticsPath = AnalyticsPathFor(config_.prefsPath);
  // A store file's folder is the user's to make: analytics must not create it
  // and so hide that the store could not be opened there.
  services.createAnalyticsFolder = config_.prefsPath.empty();
  services.launchUrls = !config_.headless;
  Services::Install(services);
}

GameApp::~GameApp() {
  engine_->ClearScene();
  engine_.reset();
  Services::Uninstall();
}

void GameApp::Restart() {
  if (!started_) {
    Start();
    return;
  }
  Log::Info("Restarting from the saved store");
  engine_->ClearScene();
  engine_.reset();
  Services::Uninstall();
  // A store file is closed and opened again, as by a new process; the
  // in-memory store of a fresh run is the one thing that lives on.
  if (!config_.fresh) {
    std::string error;
    if (!PlayerPrefs::Close(&error)) Log::Error(error);
    storeOpen_ = false;
  }
  DisplaySettings::Reset();
  Boot();
  started_ = false;
  Start();
}

void GameApp::OpenStore() {
  if (storeOpen_) return;
  storeOpen_ = true;
  if (config_.fresh) {
    PlayerPrefs::SetStore(MakeMemoryStore());
  } else {
#ifdef __EMSCRIPTEN__
    PlayerPrefs::SetStore(OpenLocalStorageStore());
#else
    // The editor and the pattern runs keep a store of their own (the
    // editor's running pattern number, a judged pattern's level and gems),
    // apart from the player's.
    const bool designer = config_.editor || !config_.playPattern.empty();
    std::string path = !config_.prefsPath.empty() ? config_.prefsPath
                       : designer                 ? DesignerPrefsPath()
                                                  : DefaultPrefsPath();
    PlayerPrefs::SetStore(OpenSqliteStore(path));
#endif
  }
  if (config_.startLevel > 0) SavedKeys::CurrentLevel.Set(config_.startLevel);
}

void GameApp::Start() {
  if (started_) return;
  OpenStore();
  started_ = true;
  if (!buildScene_) {
    if (config_.editor) {
      std::string out = config_.editorOut.empty() ? DefaultPatternSaveFolder() : config_.editorOut;
      buildScene_ = [out] { BuildPatternEditorScene(out); };
    } else if (!config_.playPattern.empty()) {
      std::string reference = config_.playPattern;
      buildScene_ = [reference] {
        BuildGameScene();
        std::string error;
        if (!UsePatternForEveryTier(reference, &error)) Log::Error(error);
      };
    } else {
      buildScene_ = [] { BuildGameScene(); };
    }
  }
  buildScene_();
  ++sceneLoads_;
  // The rate buttons may open the store page and nothing else.
  Services::Get().urls.AllowUrl(Custom_IDN::GooglePlay_Store_Link);
}

int GameApp::Frame(double dt) {
  // SDK callbacks land at the start of a game step, never inside the call that asked.
  const int steps = engine_->DisplayFrame(
      dt, [] { Services::Pump(); }, stepObserver_ ? &stepObserver_ : nullptr);
  // The frame-rate monitor counts displayed frames over real time, not steps.
  if (!paused())
    if (FPSChecker* monitor = FPSChecker::_instance) monitor->AddFrames(1, static_cast<float>(dt));
  if (engine_->TakeSceneReloadRequest()) ReloadScene();
  return steps;
}

void GameApp::ReloadScene() {
  if (!started_ || !buildScene_) return;
  Log::Info("Reloading the scene");
  engine_->ClearScene();
  DisplaySettings::Reset();  // start-up sets the display again
  buildScene_();
  ++sceneLoads_;
}

void GameApp::SetPaused(bool paused) {
  if (paused == this->paused()) return;
  if (paused) engine_->Module<InputModule>().CancelAll();
  engine_->clock.SetPaused(paused);
  if (AudioDevice* audio = AudioDevice::Current()) {
    if (paused) {
      volumeBeforePause_ = audio->MasterVolume();
      audio->SetMasterVolume(0);
    } else {
      audio->SetMasterVolume(volumeBeforePause_);
    }
  }
  Log::Info(paused ? "Game paused (window hidden)" : "Game resumed");
}

bool GameApp::Screenshot(const std::string& path, std::string* error) {
  return RenderScreenshot(config_.width, config_.height, path, error);
}

bool UsePatternForEveryTier(const std::string& reference, std::string* error) {
  PatternSpec spec;
  if (!LoadPatternReference(reference, &spec, error)) return false;
  LevelManager* levels = LevelManager::instance;
  if (!levels) {
    *error = "no level composer in the scene";
    return false;
  }
  sf::Ref<PresetPattern> p(CreatePatternTemplate(spec)->GetComponent<PresetPattern>());
  // Every entry of every list, so whatever index the composer draws lands on it.
  for (auto* list :
       {&levels->EasyPatterns, &levels->MediumPatterns, &levels->HardPatterns, &levels->ExpertPatterns})
    std::fill(list->begin(), list->end(), p);
  Log::Info("Every sub-level uses pattern " + spec.name + " from " + reference);
  return true;
}

std::string LanguageFromEnvironment() {
  const char* v = std::getenv("LC_ALL");
  if (!v || !*v) v = std::getenv("LC_MESSAGES");
  if (!v || !*v) v = std::getenv("LANG");
  std::string s = v ? v : "";
  std::string code = s.substr(0, s.find_first_of("_.@"));
  std::string region = s.find('_') != std::string::npos ? s.substr(s.find('_') + 1, 2) : "";
  struct Pair {
    const char* code;
    const char* name;
  };
  static const Pair kNames[] = {
      {"en", "English"},    {"de", "German"},  {"fr", "French"},   {"es", "Spanish"},   {"it", "Italian"},
      {"pt", "Portuguese"}, {"ru", "Russian"}, {"ja", "Japanese"}, {"ko", "Korean"},    {"tr", "Turkish"},
      {"nl", "Dutch"},      {"pl", "Polish"},  {"ar", "Arabic"},   {"id", "Indonesian"}};
  if (code == "zh") return region == "TW" || region == "HK" ? "ChineseTraditional" : "ChineseSimplified";
  for (const Pair& p : kNames)
    if (code == p.code) return p.name;
  return "English";
}

}  // namespace slabfall
