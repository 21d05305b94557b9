/*
 * Plays the game's one-off sounds and lowers the music under them. Event calls funnel through
 * PlayEventSound, which reads the sound setting, starts the clip and then ducks the music; ball
 * hits go to the pitch player instead and duck for a fixed short time. The free functions at the
 * end fill the clip fields of both players. They have to run before AudioManager_Pitch wakes,
 * because its Awake picks an index from the number of clips it finds.
 */
#include "presentation/audio_manager.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui_module.h"
#include "presentation/game_sounds.h"
#include "presentation/music_manager.h"
#include "services/prefs_keys.h"

AudioManager* AudioManager::instance = nullptr;

namespace {

constexpr int kSampleRate = 44100;
constexpr float kHitDuckSeconds = 0.15f;
constexpr float kMinDuckSeconds = 0.25f;

bool SoundOn() { return SavedKeys::Sound.Get() != 0; }

}  // namespace

// Only the first manager installs the click hook. The hook looks up the static instance at each
// click instead of capturing this, so it does nothing once that manager is gone.
void AudioManager::Awake() {
  if (instance) return;
  instance = this;
  sf::UI::Module().clickFeedback = [](sf::ClickSound sound) {
    if (instance) instance->PlayClickSound(sound);
  };
}

// A duplicate that never became the instance must leave the hook alone, as it belongs to the first
// manager. FindModule may return null here, so the result is tested before the hook is cleared.
void AudioManager::OnDestroy() {
  if (instance != this) return;
  instance = nullptr;
  if (sf::UIModule* ui = sf::UI::FindModule()) ui->clickFeedback = nullptr;
}

void AudioManager::Reflect(sf::Reflector& r) {
  audioSource.Reflect(r);
  r.Computed("LevelFailSound", [this] { return LevelFailSound.Name(); });
  r.Computed("LevelClearSound", [this] { return LevelClearSound.Name(); });
  r.Computed("MapLevelClear", [this] { return MapLevelClear.Name(); });
  r.Computed("BonusGemCollect", [this] { return BonusGemCollect.Name(); });
  r.Computed("LevelClearJingle", [this] { return LevelClearJingle.Name(); });
  r.Call("PlayFireSound", [this](const sf::CallArgs& a) { PlayFireSound(a.Int(0)); });
  r.Call("PlayLevelFailSound", [this] { PlayLevelFailSound(); });
  r.Call("PlayLevelClearSound", [this] { PlayLevelClearSound(); });
  r.Call("PlayMapLevelClearSound", [this] { PlayMapLevelClearSound(); });
  r.Call("PlayBonusGemCollectSound", [this] { PlayBonusGemCollectSound(); });
  r.Call("PlayLevelClearJingle", [this] { PlayLevelClearJingle(); });
  r.Call("PlayMusic", [this] { PlayMusic(); });
  r.Call("StopMusic", [this] { StopMusic(); });
  r.Call("PauseMusic", [this] { PauseMusic(); });
  r.Call("SetVolume", [this](const sf::CallArgs& a) { SetVolume(a.Float(0)); });
}

// The duck lasts 0.7 of the clip but at least 0.25 s: a 2 s clip holds the music down for 1.4 s,
// while a 0.2 s click would give 0.14 s and gets 0.25 s. With sound off it returns before the
// duck, so the music does not dip for a clip nobody hears.
void AudioManager::PlayEventSound(const sf::AudioClip& clip, float volume, float duck) {
  if (!SoundOn()) return;
  audioSource.PlayOneShot(clip, volume);
  // The clip's own length, less the quiet end of its tail; a short one still
  // lets the music dip and come back rather than flicker.
  if (MusicManager::instance)
    MusicManager::instance->Duck(std::max(0.7f * clip.Length(), kMinDuckSeconds), duck);
}

void AudioManager::PlayFireSound(int _perfectCounter) {
  // PlayPerfectSound reads the setting again for itself; the test here is what keeps a muted hit
  // from ducking the music.
  if (!SoundOn() || !AudioManager_Pitch::instance) return;
  AudioManager_Pitch::instance->PlayPerfectSound(_perfectCounter);
  if (MusicManager::instance) MusicManager::instance->Duck(kHitDuckSeconds, MusicManager::kHitDuckGain);
}

void AudioManager::PlayLevelClearJingle() { PlayEventSound(LevelClearJingle, kJingleVolume); }

void AudioManager::PlayClickSound(sf::ClickSound sound) {
  if (sound == sf::ClickSound::kNone) return;
  PlayEventSound(sound == sf::ClickSound::kToggle ? UIToggle : UIClick, kClickVolume,
                 MusicManager::kHitDuckGain);
}

void AudioManager::PlayLevelFailSound() { PlayEventSound(LevelFailSound, kLevelFailVolume); }

void AudioManager::PlayLevelClearSound() { PlayEventSound(LevelClearSound, 1.0f); }

void AudioManager::PlayMapLevelClearSound() { PlayEventSound(MapLevelClear, 1.0f); }

void AudioManager::PlayBonusGemCollectSound() { PlayEventSound(BonusGemCollect, kBonusGemVolume); }

void AssignGameSounds(AudioManager& sounds, AudioManager_Pitch& hits, int sampleRate) {
  std::vector<std::pair<std::string, sf::AudioClip>> built;
  if (sampleRate > 0) built = sf::BuildGameSounds(sampleRate);
  // Finds a clip by its exact name. An empty list means nothing was synthesised on purpose, so
  // only a name absent from a filled list is worth a warning. Either way the field gets a clip
  // that carries the name.
  auto clip = [&built](const std::string& name) {
    for (const auto& [n, c] : built)
      if (n == name) return c;
    if (!built.empty()) sf::Log::Warning("Audio: no synthesised clip \"" + name + "\"; it stays silent");
    return sf::AudioClip::FromFloat(std::vector<float>{}, 0, name);
  };
  sounds.LevelFailSound = clip("LevelFailSound");
  sounds.LevelClearSound = clip("LevelClearSound");
  sounds.MapLevelClear = clip("MapLevelClear");
  sounds.BonusGemCollect = clip("BonusGemCollect");
  sounds.LevelClearJingle = clip("LevelClearJingle");
  sounds.UIClick = clip("UIClick");
  sounds.UIToggle = clip("UIToggle");
  // Cleared first so that a second call replaces the clips instead of appending. The count is the
  // same with and without a device, so the choice by level comes out the same in silent runs.
  hits.perfectClips.clear();
  for (int i = 0; i < sf::kPerfectClipCount; ++i)
    hits.perfectClips.push_back(clip("perfectClips[" + std::to_string(i) + "]"));
}

void AssignGameSounds() {
  sf::Engine& engine = sf::Engine::Get();
  AudioManager* sounds = engine.FindObjectOfType<AudioManager>();
  AudioManager_Pitch* hits = engine.FindObjectOfType<AudioManager_Pitch>();
  if (!sounds || !hits) {
    sf::Log::Error("Audio: the scene has no AudioManager or AudioManager_Pitch to give clips to");
    return;
  }
  const sf::AudioDevice* device = sf::AudioDevice::Current();
  // A rate of 0 asks for the silent clips, for a missing device as well as for one that is not
  // active.
  AssignGameSounds(*sounds, *hits, device && device->IsActive() ? kSampleRate : 0);
}
