#include "presentation/audio_manager.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "presentation/game_sounds.h"
#include "services/prefs_keys.h"

AudioManager* AudioManager::instance = nullptr;

namespace {

constexpr int kSampleRate = 44100;

bool SoundOn() { return SavedKeys::Sound.Get() != 0; }

}  // namespace

void AudioManager::Awake() {
  if (!instance) instance = this;
}

void AudioManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void AudioManager::Reflect(sf::Reflector& r) {
  audioSource.Reflect(r);
  r.Computed("LevelFailSound", [this] { return LevelFailSound.Name(); });
  r.Computed("LevelClearSound", [this] { return LevelClearSound.Name(); });
  r.Computed("MapLevelClear", [this] { return MapLevelClear.Name(); });
  r.Computed("BonusGemCollect", [this] { return BonusGemCollect.Name(); });
  r.Call("PlayFireSound", [this](const sf::CallArgs& a) { PlayFireSound(a.Int(0)); });
  r.Call("PlayLevelFailSound", [this] { PlayLevelFailSound(); });
  r.Call("PlayLevelClearSound", [this] { PlayLevelClearSound(); });
  r.Call("PlayMapLevelClearSound", [this] { PlayMapLevelClearSound(); });
  r.Call("PlayBonusGemCollectSound", [this] { PlayBonusGemCollectSound(); });
  r.Call("PlayMusic", [this] { PlayMusic(); });
  r.Call("StopMusic", [this] { StopMusic(); });
  r.Call("PauseMusic", [this] { PauseMusic(); });
  r.Call("SetVolume", [this](const sf::CallArgs& a) { SetVolume(a.Float(0)); });
}

void AudioManager::PlayEventSound(const sf::AudioClip& clip, float volume) {
  if (SoundOn()) audioSource.PlayOneShot(clip, volume);
}

void AudioManager::PlayFireSound(int _perfectCounter) {
  if (SoundOn() && AudioManager_Pitch::instance)
    AudioManager_Pitch::instance->PlayPerfectSound(_perfectCounter);
}

void AudioManager::PlayLevelFailSound() { PlayEventSound(LevelFailSound, kLevelFailVolume); }

void AudioManager::PlayLevelClearSound() { PlayEventSound(LevelClearSound, 1.0f); }

void AudioManager::PlayMapLevelClearSound() { PlayEventSound(MapLevelClear, 1.0f); }

void AudioManager::PlayBonusGemCollectSound() { PlayEventSound(BonusGemCollect, kBonusGemVolume); }

void AssignGameSounds(AudioManager& sounds, AudioManager_Pitch& hits, int sampleRate) {
  std::vector<std::pair<std::string, sf::AudioClip>> built;
  if (sampleRate > 0) built = sf::BuildGameSounds(sampleRate);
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
  AssignGameSounds(*sounds, *hits, device && device->IsActive() ? kSampleRate : 0);
}
