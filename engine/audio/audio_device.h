// The sound output: one OpenAL context and a fixed pool of voices (OpenAL
// sources). When no device opens, or the device is disabled (headless runs,
// tests), the device is silent: every call is a no-op and exactly one log line
// says so ("Audio: no device, running silent"). Nothing here blocks or throws.
//
// The first device constructed registers itself as Current(); AudioSource
// reaches the device only through Current(), so a source outliving its device
// simply goes quiet. Voice handles carry the device's serial and a per-voice
// generation, so a handle to a voice that was reclaimed, or that belongs to an
// earlier device, reads as stopped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/audio_clip.h"

namespace sf {

struct AudioDeviceConfig {
  bool enabled = true;  // false: never touch the sound system (headless)
  int voices = 32;      // simultaneous sounds; the oldest one-shot is cut when all are busy
};

struct VoiceHandle {
  uint64_t device = 0;  // serial of the device that made it; 0 is never a device
  uint32_t index = 0;
  uint32_t generation = 0;
};

struct VoiceParams {
  float gain = 1.0f;   // 0 … 1
  float pitch = 1.0f;  // playback-rate factor, clamped to [kMinPitch, kMaxPitch]
  bool loop = false;
};

class AudioDevice {
 public:
  static constexpr float kMinPitch = 0.05f;
  static constexpr float kMaxPitch = 3.0f;  // higher only turns into a squeak

  explicit AudioDevice(const AudioDeviceConfig& config = {});
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // The registered device, or nullptr when none exists.
  static AudioDevice* Current();

  bool IsActive() const;  // false when silent
  const std::string& DeviceName() const { return deviceName_; }
  int VoiceCount() const;

  // Listener gain applied to everything, 0 … 1.
  void SetMasterVolume(float volume);
  float MasterVolume() const { return masterVolume_; }

  // Starts a clip on a free voice, tagged with an owner id (see AudioSource);
  // returns an empty handle when silent or the clip is empty.
  // `scale` is kept with the voice so SetOwnerParams can re-apply gains.
  VoiceHandle Start(const AudioClip& clip, const VoiceParams& params, uint64_t owner, float scale = 1.0f);
  void Stop(VoiceHandle voice);
  void Pause(VoiceHandle voice);
  void Resume(VoiceHandle voice);
  bool IsPlaying(VoiceHandle voice) const;  // playing, not paused or finished
  bool IsPaused(VoiceHandle voice) const;
  // Every live voice of the owner: gain = volume × its scale, pitch = pitch.
  void SetOwnerParams(uint64_t owner, float volume, float pitch);
  void StopOwner(uint64_t owner);
  int ActiveVoices() const;  // voices currently playing or paused

  // Frees the sound-card copies of clips nobody holds any more.
  void CollectClips();

  // Clamp helpers shared with AudioSource.
  static float ClampGain(float gain);
  static float ClampPitch(float pitch);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string deviceName_;
  float masterVolume_ = 1.0f;
  uint64_t serial_ = 0;
};

}  // namespace sf
