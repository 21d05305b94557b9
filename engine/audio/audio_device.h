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
//
// Opening can wait (deferOpen) and then run on a worker (OpenInBackground),
// so a start-up does not spend its first milliseconds probing sound systems.
// Until that open has ended the device counts as active (the game prepares
// its sounds as for a working device); the first sound started before then
// waits for the open to end, so nothing asked for is lost. Every other call
// made before then finds no voice and does nothing, as no voice exists yet;
// the master volume set meanwhile applies once the device is open. The
// device's calls may come from any one thread at a time; IsActive from any.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/audio/audio_clip.h"

namespace sf {

struct AudioDeviceConfig {
  bool enabled = true;     // false: never touch the sound system (headless)
  int voices = 32;         // simultaneous sounds; the oldest one-shot is cut when all are busy
  bool deferOpen = false;  // open on OpenInBackground, WaitUntilOpen or the first Start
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

  // Starts a deferred open on a worker; nothing when it has begun or ended.
  void OpenInBackground();
  // Ends the open: waits for the worker, or opens here when none began.
  void WaitUntilOpen();

  bool IsActive() const;  // false when silent; true while a deferred open has not ended
  const std::string& DeviceName() const { return deviceName_; }  // once open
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
  enum class OpenState : uint8_t { kDeferred, kOpening, kEnded };
  static std::unique_ptr<Impl> OpenDevice(int voices);
  // Takes over the open's result once it has ended; `wait`: end it first.
  void Settle(bool wait);
  bool Ready() const { return adopted_.load(std::memory_order_acquire); }
  Impl* Live() const { return Ready() ? impl_.get() : nullptr; }

  std::unique_ptr<Impl> impl_;  // set once, by Settle; read after Ready()
  std::string deviceName_;
  float masterVolume_ = 1.0f;
  uint64_t serial_ = 0;
  int voices_ = 32;
  std::mutex openMutex_;
  std::thread opener_;
  std::unique_ptr<Impl> opened_;  // the worker's result, until Settle takes it
  std::atomic<OpenState> state_{OpenState::kEnded};
  std::atomic<bool> active_{false};   // what the ended open found
  std::atomic<bool> adopted_{false};  // impl_ is final
};

}  // namespace sf
