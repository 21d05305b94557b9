/*
 * Forwards playback to the current device, looked up anew on each call, and tags its voices with
 * an owner id. The current clip is also tracked by the handle main_, while one-shots can be
 * reached just through the owner id.
 */
#include "engine/audio/audio_source.h"

#include <atomic>

namespace sf {

namespace {
// Starts at 1, because the device ignores owner 0 when setting parameters or stopping by owner.
uint64_t NextOwnerId() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

AudioSource::AudioSource() : owner_(NextOwnerId()) {}

AudioSource::~AudioSource() { StopAll(); }

void AudioSource::SetVolume(float volume) {
  volume_ = AudioDevice::ClampGain(volume);
  if (AudioDevice* d = AudioDevice::Current()) d->SetOwnerParams(owner_, volume_, pitch_);
}

void AudioSource::SetPitch(float pitch) {
  pitch_ = pitch;
  if (AudioDevice* d = AudioDevice::Current()) d->SetOwnerParams(owner_, volume_, pitch_);
}

void AudioSource::Play() {
  AudioDevice* d = AudioDevice::Current();
  if (!d) return;
  // Stops just the previous play, not the one-shots; an empty or outdated handle is ignored. With
  // an empty clip, main_ then becomes an empty handle.
  d->Stop(main_);
  main_ = d->Start(clip_, VoiceParams{.gain = volume_, .pitch = pitch_, .loop = loop_}, owner_);
}

void AudioSource::Stop() {
  if (AudioDevice* d = AudioDevice::Current()) d->Stop(main_);
  main_ = {};
}

void AudioSource::Pause() {
  if (AudioDevice* d = AudioDevice::Current()) d->Pause(main_);
}

void AudioSource::UnPause() {
  if (AudioDevice* d = AudioDevice::Current()) d->Resume(main_);
}

bool AudioSource::IsPlaying() const {
  AudioDevice* d = AudioDevice::Current();
  return d && d->IsPlaying(main_);
}

void AudioSource::PlayOneShot(const AudioClip& clip, float volumeScale) {
  AudioDevice* d = AudioDevice::Current();
  if (!d) return;
  d->Start(clip, VoiceParams{.gain = volume_, .pitch = pitch_, .loop = false}, owner_, volumeScale);
}

void AudioSource::StopAll() {
  if (AudioDevice* d = AudioDevice::Current()) d->StopOwner(owner_);
  main_ = {};
}

}  // namespace sf
