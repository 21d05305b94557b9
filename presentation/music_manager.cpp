#include "presentation/music_manager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

#include "engine/audio/audio_device.h"
#include "engine/core/engine.h"
#include "engine/core/reflect.h"
#include "presentation/game_music.h"
#include "presentation/theme_manager.h"
#include "screens/screen_state.h"
#include "services/prefs_keys.h"

MusicManager* MusicManager::instance = nullptr;

namespace {
// Frames to wait before building, so the first frames of a start-up keep the cores.
constexpr int kBuildAfterFrames = 30;
}  // namespace

void MusicManager::Awake() {
  if (!instance) instance = this;
  Live& l = *live_.p;
  const sf::AudioDevice* device = sf::AudioDevice::Current();
  l.tracks.resize(sf::kMusicTrackCount);
  l.source.SetLoop(true);
  l.source.SetVolume(0);
  if (!device || !device->IsActive()) {
    for (int i = 0; i < sf::kMusicTrackCount; ++i)
      l.tracks[static_cast<size_t>(i)] =
          sf::AudioClip::FromFloat(std::vector<float>{}, 0, sf::MusicTrackName(i));
    l.built = sf::kMusicTrackCount;
    started_ = true;
  }
}

void MusicManager::OnDestroy() {
  if (instance == this) instance = nullptr;
  live_.p->source.StopAll();
}

void MusicManager::StartBuilding() {
  started_ = true;
#ifndef __EMSCRIPTEN__
  Live* l = live_.p.get();
  // std::thread with a stop flag, not std::jthread: the web toolchain's
  // library has no jthread.
  auto build = [l] {
    for (int i = 0; i < sf::kMusicTrackCount && !l->stop.load(std::memory_order_relaxed); ++i) {
      l->tracks[static_cast<size_t>(i)] = sf::BuildMusicLoop(i);
      l->built.store(i + 1, std::memory_order_release);
    }
  };
  try {
    l->builder = std::thread(build);
  } catch (const std::system_error&) {
    started_ = false;  // no thread to be had: Ready builds each track when it is needed
  }
#endif
}

const sf::AudioClip* MusicManager::Ready(int track) {
  if (track < 0 || track >= sf::kMusicTrackCount) return nullptr;
  Live& l = *live_.p;
  if (track < l.built.load(std::memory_order_acquire)) return &l.tracks[static_cast<size_t>(track)];
  if (l.builder.joinable()) return nullptr;  // on its way
  // No builder (the web, or no thread): make just this one, once.
  sf::AudioClip& slot = l.tracks[static_cast<size_t>(track)];
  if (slot.Empty()) slot = sf::BuildMusicLoop(track);
  return &slot;
}

int MusicManager::WantedTrack() const {
  if (SavedKeys::Sound.Get() == 0) return -1;
  if (ScreenState::MenuShown() || ScreenState::MapShown() || !ThemeManager::instance) return 0;
  return 1 + static_cast<int>(ThemeManager::instance->Current());
}

void MusicManager::PlayTrack(int track) {
  playing = track;
  fade = 0;
  const sf::AudioClip* clip = Ready(track);
  clipStarted_ = clip != nullptr;
  if (clip) {
    sf::AudioSource& source = live_.p->source;
    source.SetClip(*clip);
    source.SetVolume(0);
    appliedVolume_ = 0;
    source.Play();
  }
}

void MusicManager::Duck(float seconds, float gain) {
  duckTarget_ = std::min(duckTarget_, std::clamp(gain, 0.0f, 1.0f));
  duckHold_ = std::max(duckHold_, seconds);
}

void MusicManager::Update() {
  if (!started_ && sf::Time::frameCount() >= kBuildAfterFrames) StartBuilding();
  const float dt = sf::Engine::Get().time.unscaledDeltaTime;  // music runs on while game time stands
  sf::AudioSource& source = live_.p->source;
  const int wanted = WantedTrack();
  if (wanted < 0) {
    // The sound switch is off: silent at once.
    if (playing >= 0) source.Stop();
    playing = -1;
    clipStarted_ = false;
    fade = 0;
  } else if (wanted != playing) {
    fade = playing >= 0 ? fade - dt / kFadeTime : 0;
    if (fade <= 0) PlayTrack(wanted);
  } else {
    // Still waiting for its loop: start it the frame it is ready.
    if (!clipStarted_ && Ready(playing)) PlayTrack(playing);
    fade = std::min(1.0f, fade + dt / kFadeTime);
  }

  if (duckHold_ > 0) {
    duckHold_ -= dt;
    duck = std::max(duckTarget_, duck - dt / kDuckAttack);
  } else {
    duckTarget_ = 1;
    duck = std::min(1.0f, duck + dt / kDuckRelease);
  }
  const float volume = kVolume * fade * duck;
  if (std::abs(volume - appliedVolume_) > 0.002f) {
    source.SetVolume(volume);
    appliedVolume_ = volume;
  }
}

void MusicManager::Reflect(sf::Reflector& r) {
  r.Field("playing", playing);
  r.Field("fade", fade);
  r.Field("duck", duck);
  r.Computed("track", [this] { return std::string(sf::MusicTrackName(playing)); });
  r.Computed("clip", [this] { return live_.p->source.Clip().Name(); });
  r.Computed("volume", [this] { return sf::FormatFloat(live_.p->source.Volume()); });
  r.Call("Duck", [this](const sf::CallArgs& a) { Duck(a.Float(0)); });
}
