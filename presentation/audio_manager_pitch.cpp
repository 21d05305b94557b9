#include "presentation/audio_manager_pitch.h"

AudioManager_Pitch* AudioManager_Pitch::instance = nullptr;

void AudioManager_Pitch::Awake() {
  if (!instance) instance = this;
}

void AudioManager_Pitch::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void AudioManager_Pitch::Reflect(sf::Reflector& r) {
  r.Call("SetClipCounter", [this] { SetClipCounter(); });
}

void AudioManager_Pitch::SetClipCounter() {
  // not built yet
}
