/*
 * Opens an OpenAL device with a pool of sources and plays clips on them, caching one uploaded
 * buffer per clip id. An open builds a complete Impl in opened_, on the calling thread or a
 * worker; Settle moves it to impl_ and then sets adopted_, which makes it visible to the other
 * calls. Start settles first, then gets the buffer and a voice, and returns the voice's index and
 * generation, which Find later turns back into a voice. The end of a sound is noticed by polling:
 * its voice stays busy until Acquire or CollectClips refreshes it.
 */
#include "engine/audio/audio_device.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <unordered_map>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "engine/core/log.h"

namespace sf {

namespace {

constexpr const char* kSilentLine = "Audio: no device, running silent";

// The registered device (see Current()).
AudioDevice*& Registered() {
  static AudioDevice* registered = nullptr;
  return registered;
}

// Counts from 1, because a default VoiceHandle has device 0 and must not match a device.
uint64_t NextSerial() {
  static uint64_t next = 1;
  return next++;
}

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// ALSA and OpenAL Soft print their probing failures straight to stderr; on a
// machine without a sound card that is a screen of noise for a condition we
// report in one log line. Hold stderr on /dev/null while the device opens;
// the device may open on a worker, so the log's own echo waits meanwhile.
class QuietStderr {
 public:
  QuietStderr() {
    // Held before the redirect and released after the restore, so that echoed log lines do not end
    // up in /dev/null.
    Log::HoldEcho();
    saved_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Without a saved copy stderr could not be restored, so a failed dup leaves it alone.
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
    Log::ReleaseEcho();
  }

 private:
  int saved_ = -1;
};
#else
struct QuietStderr {};
#endif

}  // namespace

struct AudioDevice::Impl {
  struct Voice {
    ALuint source = 0;
    uint32_t generation = 1;
    uint64_t owner = 0;
    float scale = 1.0f;
    bool busy = false;  // started and not yet seen stopped
    bool loop = false;
    uint64_t startOrder = 0;
    std::shared_ptr<const AudioClip::Data> clip;  // keeps the buffer's samples alive while playing
  };
  struct CachedBuffer {
    // Weak, so that the cache does not itself keep a clip's samples alive.
    std::weak_ptr<const AudioClip::Data> owner;
    ALuint buffer = 0;
  };

  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::string name;
  std::vector<Voice> voices;
  std::unordered_map<uint64_t, CachedBuffer> buffers;  // by clip id
  uint64_t startCounter = 0;

  ALint State(const Voice& v) const {
    // A failed query writes nothing, so the voice then reads as stopped and can be reused.
    ALint state = AL_STOPPED;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    return state;
  }

  // A busy voice whose sound has ended becomes free again.
  void Refresh(Voice& v) {
    if (v.busy && State(v) == AL_STOPPED) Release(v);
  }

  // Stops before detaching, since OpenAL refuses to change the buffer of a playing source, and
  // detaches because it refuses to delete an attached buffer. The new generation invalidates old
  // handles: one made at generation 5 finds nothing once the voice is at 6.
  void Release(Voice& v) {
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);
    v.busy = false;
    v.clip.reset();
    v.owner = 0;
    ++v.generation;
  }

  ALuint BufferFor(const AudioClip& clip) {
    auto it = buffers.find(clip.Id());
    if (it != buffers.end()) return it->second.buffer;
    DropUnheldBuffers();  // a new clip is a good moment to free the ones nobody holds
    std::vector<int16_t> pcm = clip.ToPcm16();
    ALuint buffer = 0;
    // Clears any earlier error, so that the checks below see just this upload's. A failure is not
    // cached, and the next start tries again.
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return 0;
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(int16_t)),
                 clip.SampleRate());
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &buffer);
      return 0;
    }
    buffers.emplace(clip.Id(), CachedBuffer{clip.Shared(), buffer});
    return buffer;
  }

  // A clip nobody holds is on no voice either (a busy voice holds its clip).
  void DropUnheldBuffers() {
    for (auto it = buffers.begin(); it != buffers.end();) {
      if (it->second.owner.expired()) {
        alDeleteBuffers(1, &it->second.buffer);
        it = buffers.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Takes the first free voice, else cuts the one-shot with the lowest startOrder: with a loop at
  // 7 and one-shots at 9 and 8, the one at 8 goes. Paused one-shots can be cut too. Returns null
  // when every voice is looping.
  Voice* Acquire() {
    Voice* oldestOneShot = nullptr;
    for (Voice& v : voices) {
      Refresh(v);
      if (!v.busy) return &v;
      if (!v.loop && (!oldestOneShot || v.startOrder < oldestOneShot->startOrder)) oldestOneShot = &v;
    }
    if (oldestOneShot) Release(*oldestOneShot);
    return oldestOneShot;
  }
};

// Touches no member of the device, so a worker can run it. On failure it closes what it opened and
// returns null.
std::unique_ptr<AudioDevice::Impl> AudioDevice::OpenDevice(int voices) {
  auto impl = std::make_unique<Impl>();
  {
    [[maybe_unused]] QuietStderr quiet;  // nothing to quiet off Linux
    impl->device = alcOpenDevice(nullptr);
    if (impl->device) {
      impl->context = alcCreateContext(impl->device, nullptr);
      if (!impl->context || !alcMakeContextCurrent(impl->context)) {
        if (impl->context) alcDestroyContext(impl->context);
        alcCloseDevice(impl->device);
        impl->device = nullptr;
        impl->context = nullptr;
      }
    }
  }
  if (!impl->device) {
    Log::Info(kSilentLine);
    return nullptr;
  }
  const ALCchar* name = alcGetString(impl->device, ALC_DEVICE_SPECIFIER);
  impl->name = name ? name : "";

  alDistanceModel(AL_NONE);  // every sound is at the listener, at its own gain
  int wanted = std::max(1, voices);
  for (int i = 0; i < wanted; ++i) {
    ALuint source = 0;
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) break;  // the implementation's limit
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    Impl::Voice v;
    v.source = source;
    impl->voices.push_back(std::move(v));
  }
  if (impl->voices.empty()) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(impl->context);
    alcCloseDevice(impl->device);
    Log::Info(kSilentLine);
    return nullptr;
  }
  Log::Info("Audio: device \"" + impl->name + "\", " + std::to_string(impl->voices.size()) + " voices");
  return impl;
}

AudioDevice::AudioDevice(const AudioDeviceConfig& config) : serial_(NextSerial()), voices_(config.voices) {
  if (!Registered()) Registered() = this;
  if (!config.enabled) {
    Log::Info(kSilentLine);
    // With state_ still kEnded, active_ false and impl_ null, this makes the device final and
    // silent: Settle returns at once and Live() gives null.
    adopted_ = true;
    return;
  }
  state_ = OpenState::kDeferred;
  if (!config.deferOpen) Settle(true);
}

void AudioDevice::OpenInBackground() {
  std::lock_guard lock(openMutex_);
  if (state_.load() != OpenState::kDeferred) return;
#ifdef __EMSCRIPTEN__
  // No threads in the page: open here (Web Audio opens at once anyway).
  opened_ = OpenDevice(voices_);
  active_ = opened_ != nullptr;
  state_.store(OpenState::kEnded, std::memory_order_release);
#else
  // Set before the thread starts; set afterwards, it could overwrite the worker's kEnded.
  state_ = OpenState::kOpening;
  try {
    opener_ = std::thread([this] {
      std::unique_ptr<Impl> impl = OpenDevice(voices_);
      // Written before kEnded is published, so that IsActive, on seeing kEnded, reads the real
      // result.
      active_ = impl != nullptr;
      opened_ = std::move(impl);  // read by Settle only after joining this thread
      state_.store(OpenState::kEnded, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    state_ = OpenState::kDeferred;  // no thread to be had: the first sound opens it
  }
#endif
}

void AudioDevice::WaitUntilOpen() { Settle(true); }

// Ready() is the quick way out; adopted_ is checked again under the lock because another call may
// have finished meanwhile. Without `wait`, an open that is deferred or still running is left as it
// is. With it, a deferred open runs here and a running one is joined.
void AudioDevice::Settle(bool wait) {
  if (Ready()) return;
  std::lock_guard lock(openMutex_);
  if (adopted_.load()) return;
  const OpenState state = state_.load(std::memory_order_acquire);
  if (state != OpenState::kEnded && !wait) return;
  if (state == OpenState::kDeferred) {
    opened_ = OpenDevice(voices_);
    active_ = opened_ != nullptr;
    state_ = OpenState::kEnded;
  }
  // For a running open this is the wait itself; for an ended one it makes reading opened_
  // race-free. The worker does not take openMutex_, so joining under the lock cannot deadlock.
  if (opener_.joinable()) opener_.join();
  impl_ = std::move(opened_);
  if (impl_) {
    deviceName_ = impl_->name;
    alListenerf(AL_GAIN, masterVolume_);
  }
  // Last, because a reader that sees it set uses impl_ and deviceName_ without the lock.
  adopted_.store(true, std::memory_order_release);
}

AudioDevice::~AudioDevice() {
  if (Registered() == this) Registered() = nullptr;
  {
    std::lock_guard lock(openMutex_);
    if (opener_.joinable()) opener_.join();
    // A background open may have ended without being adopted; its result is taken here so that it
    // gets closed too.
    if (!adopted_) impl_ = std::move(opened_);
  }
  if (!impl_) return;
  // Sources go before buffers, which cannot be deleted while attached, and the context is released
  // before the device closes.
  for (auto& v : impl_->voices) {
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);
    alDeleteSources(1, &v.source);
  }
  for (auto& [id, cached] : impl_->buffers) alDeleteBuffers(1, &cached.buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(impl_->context);
  alcCloseDevice(impl_->device);
}

AudioDevice* AudioDevice::Current() { return Registered(); }

bool AudioDevice::IsActive() const {
  return state_.load(std::memory_order_acquire) != OpenState::kEnded || active_.load();
}

int AudioDevice::VoiceCount() const { return Ready() && impl_ ? static_cast<int>(impl_->voices.size()) : 0; }

float AudioDevice::ClampGain(float gain) {
  // NaN compares false with both limits and would pass through clamp unchanged.
  if (std::isnan(gain)) return 0.0f;
  return std::clamp(gain, 0.0f, 1.0f);
}

float AudioDevice::ClampPitch(float pitch) {
  if (std::isnan(pitch)) return 1.0f;
  return std::clamp(pitch, kMinPitch, kMaxPitch);
}

void AudioDevice::SetMasterVolume(float volume) {
  std::lock_guard lock(openMutex_);  // Settle reads it when it takes the device over
  masterVolume_ = ClampGain(volume);
  if (Ready() && impl_) alListenerf(AL_GAIN, masterVolume_);
}

VoiceHandle AudioDevice::Start(const AudioClip& clip, const VoiceParams& params, uint64_t owner,
                               float scale) {
  if (clip.Empty()) return {};
  Settle(/*wait=*/true);
  if (!impl_) return {};
  // Fetched before a voice is acquired, so that a failed upload does not cut another sound.
  ALuint buffer = impl_->BufferFor(clip);
  if (!buffer) return {};
  Impl::Voice* v = impl_->Acquire();
  if (!v) return {};
  uint32_t index = static_cast<uint32_t>(v - impl_->voices.data());
  v->busy = true;
  v->owner = owner;
  v->scale = ClampGain(scale);
  v->loop = params.loop;
  v->clip = clip.Shared();
  v->startOrder = ++impl_->startCounter;
  alSourcei(v->source, AL_BUFFER, static_cast<ALint>(buffer));
  alSourcef(v->source, AL_GAIN, ClampGain(params.gain) * v->scale);
  alSourcef(v->source, AL_PITCH, ClampPitch(params.pitch));
  alSourcei(v->source, AL_LOOPING, params.loop ? AL_TRUE : AL_FALSE);
  alSourcePlay(v->source);
  return VoiceHandle{serial_, index, v->generation};
}

namespace {
// Voices exist only once the device is taken over (Start settles it first),
// so before then no handle finds one.
template <class VoiceT, class ImplT>
VoiceT* Find(ImplT* impl, uint64_t serial, VoiceHandle h) {
  if (!impl || h.device != serial || h.index >= impl->voices.size()) return nullptr;
  VoiceT* v = &impl->voices[h.index];
  // The busy check matters as well: a released voice already carries the generation its next
  // handle will get.
  return v->busy && v->generation == h.generation ? v : nullptr;
}
}  // namespace

void AudioDevice::Stop(VoiceHandle voice) {
  if (auto* v = Find<Impl::Voice>(Live(), serial_, voice)) impl_->Release(*v);
}

void AudioDevice::Pause(VoiceHandle voice) {
  if (auto* v = Find<Impl::Voice>(Live(), serial_, voice)) alSourcePause(v->source);
}

void AudioDevice::Resume(VoiceHandle voice) {
  auto* v = Find<Impl::Voice>(Live(), serial_, voice);
  // Limited to paused voices, because alSourcePlay would restart a playing or ended sound from its
  // beginning.
  if (v && impl_->State(*v) == AL_PAUSED) alSourcePlay(v->source);
}

bool AudioDevice::IsPlaying(VoiceHandle voice) const {
  auto* v = Find<const Impl::Voice>(static_cast<const Impl*>(Live()), serial_, voice);
  return v && impl_->State(*v) == AL_PLAYING;
}

bool AudioDevice::IsPaused(VoiceHandle voice) const {
  auto* v = Find<const Impl::Voice>(static_cast<const Impl*>(Live()), serial_, voice);
  return v && impl_->State(*v) == AL_PAUSED;
}

// The volume replaces the gain given to Start, while the voice's scale stays: volume 0.5 on a
// voice of scale 0.4 plays at 0.2. Owner 0 marks a released voice, so it addresses nothing.
void AudioDevice::SetOwnerParams(uint64_t owner, float volume, float pitch) {
  if (!Live() || owner == 0) return;
  for (auto& v : impl_->voices) {
    if (!v.busy || v.owner != owner) continue;
    alSourcef(v.source, AL_GAIN, ClampGain(volume) * v.scale);
    alSourcef(v.source, AL_PITCH, ClampPitch(pitch));
  }
}

void AudioDevice::StopOwner(uint64_t owner) {
  if (!Live() || owner == 0) return;
  for (auto& v : impl_->voices)
    if (v.busy && v.owner == owner) impl_->Release(v);
}

// Asks OpenAL for the state, since a voice whose sound has ended stays busy until refreshed.
int AudioDevice::ActiveVoices() const {
  if (!Live()) return 0;
  int n = 0;
  for (auto& v : impl_->voices) {
    if (!v.busy) continue;
    ALint s = impl_->State(v);
    if (s == AL_PLAYING || s == AL_PAUSED) ++n;
  }
  return n;
}

void AudioDevice::CollectClips() {
  Settle(/*wait=*/false);
  if (!Live()) return;
  // Refreshing comes first: an ended voice still holds its clip, which would keep the buffer from
  // counting as unheld.
  for (auto& v : impl_->voices) impl_->Refresh(v);
  impl_->DropUnheldBuffers();
}

}  // namespace sf
