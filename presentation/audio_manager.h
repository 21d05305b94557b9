// The game's event sounds: a ball bouncing off an obstacle, the chest showing
// its gems, the confetti of a cleared level, the slot machine's payout, and
// the ball-hit sound handed on to AudioManager_Pitch. Every event sound reads
// the "Sound" setting when it happens; 0 keeps it silent. Beyond the event
// sounds: the level-clear screen's jingle and the click of every button and
// switch (through the UI module's click hook, set while this player lives),
// and every effect ducks the music (MusicManager) while it rings.
#pragma once

#include <cstdint>
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "presentation/audio_manager_pitch.h"
#include "presentation/music_manager.h"

class AudioManager : public sf::Behaviour<AudioManager> {
 public:
  static AudioManager* instance;  // first one created wins; cleared when it is destroyed

  static constexpr float kLevelFailVolume = 0.7f;
  static constexpr float kBonusGemVolume = 0.7f;
  static constexpr float kJingleVolume = 1.0f;
  static constexpr float kClickVolume = 1.0f;

  const char* TypeName() const override { return "AudioManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  // _perfectCounter: the ball's place in its burst of fire, from 0.
  void PlayFireSound(int _perfectCounter);
  void PlayLevelFailSound();
  void PlayLevelClearSound();
  void PlayMapLevelClearSound();
  void PlayBonusGemCollectSound();
  void PlayLevelClearJingle();  // the level-clear screen comes up
  void PlayClickSound(sf::ClickSound sound);

  // General player operations (no caller in the flow).
  void SetClip(const sf::AudioClip& clip) { audioSource.SetClip(clip); }
  void PlaySingleSound(const sf::AudioClip& sound) { audioSource.PlayOneShot(sound, 1.0f); }
  void PlaySingleSound(const sf::AudioClip& sound, float _volume) { audioSource.PlayOneShot(sound, _volume); }
  void PlayMusic() { audioSource.Play(); }
  void StopMusic() { audioSource.Stop(); }
  void PauseMusic() { audioSource.Pause(); }
  void SetVolume(float volume) { audioSource.SetVolume(volume); }

  SoundPlayer audioSource;
  sf::AudioClip LevelFailSound;
  sf::AudioClip LevelClearSound;
  sf::AudioClip MapLevelClear;
  sf::AudioClip BonusGemCollect;
  sf::AudioClip LevelClearJingle;
  sf::AudioClip UIClick;
  sf::AudioClip UIToggle;

 private:
  // duck: the music's gain while the clip rings.
  void PlayEventSound(const sf::AudioClip& clip, float volume, float duck = MusicManager::kDuckGain);
};

// Gives the scene's two sound players their clips; called once while the
// scene is built, before the managers wake. The clips are synthesised only
// when a sound device is active (a few tens of milliseconds); otherwise every
// clip field gets a silent clip under its own name, so headless runs start
// at no cost and still choose and report clips exactly as a sounding run.
void AssignGameSounds();
// The same for the given players. sampleRate 0: the silent named clips.
void AssignGameSounds(AudioManager& sounds, AudioManager_Pitch& hits, int sampleRate);
