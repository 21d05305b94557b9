// The ball-hit sound: one clip per level in turn, replayed at a pitch that
// climbs with every further ball of one burst of fire. Also the sound player
// both sound managers are built on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/node.h"

// A sound player that also remembers what it was asked to play. With no
// device (headless runs, tests) nothing is heard but the record is kept, so
// the driver and tests can see which clip went out, how loud and how high.
class SoundPlayer {
 public:
  SoundPlayer() = default;
  // A copy plays on its own voices, with the same clip and settings.
  SoundPlayer(const SoundPlayer& o);
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  void SetClip(const sf::AudioClip& clip) { source_.SetClip(clip); }
  const sf::AudioClip& Clip() const { return source_.Clip(); }
  void SetVolume(float volume) { source_.SetVolume(volume); }  // clamped to 0 … 1
  float Volume() const { return source_.Volume(); }
  void SetPitch(float pitch) { source_.SetPitch(pitch); }  // the device limits what it plays
  float Pitch() const { return source_.Pitch(); }

  // `clip` once over whatever is playing, at Volume() × volumeScale.
  void PlayOneShot(const sf::AudioClip& clip, float volumeScale);
  void Play();  // the current clip from its start
  void Stop() { source_.Stop(); }
  void Pause() { source_.Pause(); }

  // "playCount", "lastPlayed", "lastVolume", "pitch", "volume".
  void Reflect(sf::Reflector& r);

  int32_t playCount = 0;   // sounds started since creation
  std::string lastPlayed;  // name of the clip last started
  float lastVolume = 0;    // its volume scale (1 for the current clip)

 private:
  void Record(const sf::AudioClip& clip, float volumeScale);
  sf::AudioSource source_;
};

class AudioManager_Pitch : public sf::Behaviour<AudioManager_Pitch> {
 public:
  static AudioManager_Pitch* instance;  // first one created wins; cleared when it is destroyed

  static constexpr float kHitVolume = 0.08f;
  static constexpr float kPitchStep = 0.1f;  // per ball of a burst; the first ball is one step low

  const char* TypeName() const override { return "AudioManager_Pitch"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  // counter = ("CurrentLevel" − 1) mod the number of clips.
  void SetClipCounter();
  // _perfectCounter: the ball's place in its burst, from 0; pitch 1 + 0.1 · (p − 1).
  void PlayPerfectSound(int _perfectCounter);

  // General player operations (no caller in the flow).
  void SetClip(const sf::AudioClip& clip) { audioSource.SetClip(clip); }
  void PlaySingleSound(const sf::AudioClip& sound) { audioSource.PlayOneShot(sound, 1.0f); }
  void PlaySingleSound(const sf::AudioClip& sound, float _volume) { audioSource.PlayOneShot(sound, _volume); }
  void PlayMusic() { audioSource.Play(); }
  void StopMusic() { audioSource.Stop(); }
  void PauseMusic() { audioSource.Pause(); }
  void SetVolume(float volume) { audioSource.SetVolume(volume); }

  SoundPlayer audioSource;
  std::vector<sf::AudioClip> perfectClips;  // at least one; see AssignGameSounds
  int32_t counter = 0;                      // index into perfectClips for the current level
};
