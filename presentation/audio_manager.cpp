#include "presentation/audio_manager.h"

AudioManager* AudioManager::instance = nullptr;

void AudioManager::Awake() {
  if (!instance) instance = this;
}

void AudioManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void AudioManager::Reflect(sf::Reflector& r) {
  r.Call("PlayFireSound", [this](const sf::CallArgs& a) { PlayFireSound(a.Int(0)); });
  r.Call("PlayLevelFailSound", [this] { PlayLevelFailSound(); });
  r.Call("PlayLevelClearSound", [this] { PlayLevelClearSound(); });
  r.Call("PlayMapLevelClearSound", [this] { PlayMapLevelClearSound(); });
}

void AudioManager::PlayFireSound(int /*_perfectCounter*/) {
  // Not built yet: the hit sound, its pitch rising along the burst.
}

void AudioManager::PlayLevelFailSound() {
  // Not built yet: the level-fail clip at volume 0.7.
}

void AudioManager::PlayLevelClearSound() {
  // Not built yet: the level-clear clip when the chest shows its gems.
}

void AudioManager::PlayMapLevelClearSound() {
  // Not built yet: the map-level-clear clip.
}
