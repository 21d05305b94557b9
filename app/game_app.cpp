#include "app/game_app.h"

#include <filesystem>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "engine/audio/audio_device.h"
#include "engine/core/hash.h"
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
#include "app/build_info.h"
#include "app/inspect.h"
#include "app/replay.h"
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
  // The seed and this flag go together: the constructor copies both into the device.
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
  if (!config_.clockSeedSet) {
    // The clock is read once, at launch: the seeds drawn from it and the
    // dates the game reads follow from that moment and the game's own time,
    // so a recording holds all it needs to repeat them.
    using namespace std::chrono;
    system_clock::time_point start = system_clock::now();
    if (config_.replay) start = system_clock::time_point{milliseconds{config_.replay->header.clockStartMs}};
    engine_->clockStart = start;
    const int64_t ms = duration_cast<milliseconds>(start.time_since_epoch()).count();
    d.clockSeed = config_.replay ? config_.replay->header.clockSeed : static_cast<uint32_t>(ms);
  }
  Log::SetEcho(config_.verbose);
  ServicesConfig services;
  // The player's analytics, beside the store the run uses (the data folder's,
  // or --prefs FILE's); none from the designer's runs.
  const bool designer = config_.editor || !config_.playPattern.empty();
  if (!config_.fresh && !designer) services.analyticsPath = AnalyticsPathFor(config_.prefsPath);
  // A store file's folder is the user's to make: analytics must not create it
  // and so hide that the store could not be opened there.
  services.createAnalyticsFolder = config_.prefsPath.empty();
  services.launchUrls = !config_.headless && !config_.replay;
  Services::Install(services);
}

GameApp::~GameApp() {
  EndRecording();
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
  // The session ends as a quit ends it; the next launch records its own.
  EndRecording();
  // The device stays the device: its language and a clock seed fixed for a
  // run that must repeat (the driver's lang and clock lines) carry over.
  const Engine::Device device = engine_->device;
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
  engine_->device.language = device.language;
  if (device.clockSeedFixed) {
    engine_->device.clockSeedFixed = true;
    engine_->device.clockSeed = device.clockSeed;
  }
  started_ = false;
  stepsSinceLoad_ = 0;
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
  if (config_.replay)
    ApplyReplayHeader();
  else
    BeginRecording();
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
  inFrame_ = true;
  NoteScreenSize();
  // SDK callbacks land at the start of a game step, never inside the call that asked.
  const int steps = engine_->DisplayFrame(
      dt, [] { Services::Pump(); }, stepObserver_ ? &stepObserver_ : nullptr);
  stepsSinceLoad_ += steps;
  // The frame-rate monitor counts displayed frames over real time, not
  // steps. A replay hands it the recorded frames instead.
  if (!paused() && !config_.replay)
    if (FPSChecker* monitor = FPSChecker::_instance) {
      const bool sampling = monitor->isSampling();
      if (recorder_ && sampling) recorder_->MonitorFrame(static_cast<float>(dt));
      monitor->AddFrames(1, static_cast<float>(dt));
      if (recorder_ && sampling && !monitor->isSampling()) recorder_->MonitorVerdict(monitor->lastAverage);
    }
  if (engine_->TakeSceneReloadRequest()) ReloadScene();
  inFrame_ = false;
  if (recorder_) {
    if (engine_->time.frameCount >= nextCheck_) {
      recorder_->Check(StateHash());
      nextCheck_ = engine_->time.frameCount + ReplayRecorder::kCheckSteps;
    }
    recorder_->Pump();
  }
  return steps;
}

void GameApp::NoteScreenSize() {
  const Engine::Device& d = engine_->device;
  if (!recorder_ || (d.screenWidth == recordedWidth_ && d.screenHeight == recordedHeight_)) return;
  recordedWidth_ = d.screenWidth;
  recordedHeight_ = d.screenHeight;
  recorder_->Size(recordedWidth_, recordedHeight_);
}

void GameApp::NoteLine(const std::string& line) {
  if (recorder_ && ReplayRecordsLine(line)) recorder_->Line(line);
}

void GameApp::BeginRecording() {
  const bool storeOnDisk = !config_.fresh;
  if (config_.editor || (config_.recordPath.empty() && !storeOnDisk)) return;
  const Engine::Device& d = engine_->device;
  ReplayHeader h;
  h.build = BuildStamp();
  h.commit = BuildCommit();
#ifdef __EMSCRIPTEN__
  h.recordedBy = "web";
#else
  h.recordedBy = config_.headless ? "headless" : "window";
#endif
  h.clockSeedFixed = d.clockSeedFixed;
  h.clockSeed = d.clockSeed;
  using namespace std::chrono;
  const system_clock::time_point start = engine_->Now();  // the game clock before its first step
  h.clockStartMs = duration_cast<milliseconds>(start.time_since_epoch()).count();
  h.language = d.language;
  h.width = recordedWidth_ = d.screenWidth;
  h.height = recordedHeight_ = d.screenHeight;
  const LocalPublisherSdk& sdk = Services::Get().sdk;
  h.sdk = {std::string("rewarded ") + (sdk.IsRewardedVideoAvailable() ? "available" : "unavailable"),
           std::string("rewarded ") + (sdk.RewardedSuccess() ? "success" : "fail"),
           std::string("interstitial ") + (sdk.IsInterstitialAvailable() ? "available" : "unavailable"),
           std::string("banner ") + (sdk.IsBannerAvailable() ? "available" : "unavailable"),
           "cohort " + sdk.GetPlayerCohort(),
           std::string("gdpr ") + (sdk.GdprApplies() ? "applies" : "not")};
  h.store = PlayerPrefs::Entries();
  uint64_t digest = kFnv1aOffset;
  for (const PrefsEntry& e : h.store) {
    digest = Fnv1a(e.key + '\0' + PrefsTypeName(e.type) + '\0' + e.value + '\0', digest);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
  h.storeDigest = hex;
  recorder_ =
      std::make_unique<ReplayRecorder>(std::move(h), config_.recordPath, DefaultUserDataDir() + "/replays");
  engine_->Module<InputModule>().SetTap(recorder_.get());
  nextCheck_ = engine_->time.frameCount + ReplayRecorder::kCheckSteps;
}

void GameApp::EndRecording() {
  if (!recorder_) return;
  recorder_->Finish(StateHash());
  engine_->Module<InputModule>().SetTap(nullptr);
  recorder_.reset();
}

void GameApp::ApplyReplayHeader() {
  for (const PrefsEntry& e : config_.replay->header.store) {
    if (e.type == PrefsType::Int)
      PlayerPrefs::SetInt(e.key, static_cast<int>(std::strtol(e.value.c_str(), nullptr, 10)));
    else if (e.type == PrefsType::Float)
      PlayerPrefs::SetFloat(e.key, std::strtof(e.value.c_str(), nullptr));
    else
      PlayerPrefs::SetString(e.key, e.value);
  }
  for (const std::string& line : config_.replay->header.sdk) {
    const size_t space = line.find(' ');
    std::string error;
    if (space == std::string::npos ||
        !Services::Configure(line.substr(0, space), line.substr(space + 1), &error))
      Log::Warning("Replay: sdk " + line + " not taken: " + error);
  }
}

void GameApp::ReloadScene() {
  if (!started_ || !buildScene_) return;
  // A reload the game asked for happens again in a replay by itself; one
  // from outside (a window that came out at another size) is recorded.
  if (recorder_ && !inFrame_) {
    NoteScreenSize();
    recorder_->Reload();
  }
  Log::Info("Reloading the scene");
  engine_->ClearScene();
  DisplaySettings::Reset();  // start-up sets the display again
  buildScene_();
  ++sceneLoads_;
  stepsSinceLoad_ = 0;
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
  if (recorder_) recorder_->Visibility(paused);
  Log::Info(paused ? "Game paused (window hidden)" : "Game resumed");
}

bool GameApp::Screenshot(const std::string& path, std::string* error) {
  if (started_ && !FirstStateReached()) Frame(1.0 / 120);
  return RenderScreenshot(config_.width, config_.height, path, error);
}

bool UsePatternForEveryTier(const std::string& reference, std::string* error) {
  PatternSpec spec;
  // The pattern is loaded and the composer found before any list is touched, so a failure leaves
  // the lists as they were.
  if (!LoadPatternReference(reference, &spec, error)) return false;
  LevelManager* levels = LevelManager::instance;
  if (!levels) {
    *error = "no level composer in the scene";
    return false;
  }
  // One template is created and shared by all the entries. The fill keeps each list's length, so
  // an empty list stays empty.
  sf::Ref<PresetPattern> p(CreatePatternTemplate(spec)->GetComponent<PresetPattern>());
  // Every entry of every list, so whatever index the composer draws lands on it.
  for (auto* list :
       {&levels->EasyPatterns, &levels->MediumPatterns, &levels->HardPatterns, &levels->ExpertPatterns})
    std::fill(list->begin(), list->end(), p);
  Log::Info("Every sub-level uses pattern " + spec.name + " from " + reference);
  return true;
}

// LC_ALL comes before LC_MESSAGES, and that before LANG; a variable set to nothing counts as
// unset.
std::string LanguageFromEnvironment() {
  const char* v = std::getenv("LC_ALL");
  if (!v || !*v) v = std::getenv("LC_MESSAGES");
  if (!v || !*v) v = std::getenv("LANG");
  std::string s = v ? v : "";
  // "pt_BR.UTF-8" gives the code "pt" and the region "BR". Without any separator find_first_of
  // returns npos and the whole string is the code.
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
  // Chinese is the one language where the region matters: zh_TW and zh_HK are traditional, and the
  // rest, a bare "zh" included, simplified.
  if (code == "zh") return region == "TW" || region == "HK" ? "ChineseTraditional" : "ChineseSimplified";
  for (const Pair& p : kNames)
    if (code == p.code) return p.name;
  // Reached for codes not in the table, such as "C" from "C.UTF-8", and when no variable is set.
  return "English";
}

}  // namespace slabfall
