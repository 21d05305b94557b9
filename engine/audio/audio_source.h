// A sound player: a current clip with volume, pitch and loop, played on one
// voice of the current AudioDevice, plus one-shots that play over whatever is
// playing. Volume and pitch changes apply at once to everything this source
// is playing, one-shots included. Independent of the scene; with no device,
// or a silent one, every call is a harmless no-op.
#pragma once

#include <cstdint>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_device.h"

namespace sf {

class AudioSource {
 public:
  AudioSource();
  ~AudioSource();  // stops everything this source plays
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  void SetClip(const AudioClip& clip) { clip_ = clip; }
  const AudioClip& Clip() const { return clip_; }
  void SetVolume(float volume);  // clamped to 0 … 1
  float Volume() const { return volume_; }
  void SetPitch(float pitch);  // kept as given; the device clamps what it plays
  float Pitch() const { return pitch_; }
  void SetLoop(bool loop) { loop_ = loop; }
  bool Loop() const { return loop_; }

  // Restarts the current clip from its beginning (stopping its previous play).
  void Play();
  void Stop();             // the current clip; one-shots run on to their end
  void Pause();            // the current clip
  void UnPause();          // resumes a paused current clip
  bool IsPlaying() const;  // the current clip is audible (not paused, not ended)

  // Plays `clip` once at Volume() × volumeScale without touching the current clip.
  void PlayOneShot(const AudioClip& clip, float volumeScale = 1.0f);
  void StopAll();  // current clip and one-shots

 private:
  AudioClip clip_;
  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  bool loop_ = false;
  uint64_t owner_ = 0;  // tags this source's voices on the device
  VoiceHandle main_;
};

}  // namespace sf
