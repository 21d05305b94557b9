// A mono sound clip: samples in [-1, 1] at a sample rate. Clips are cheap to
// copy (the samples are shared and immutable), so game code holds them by
// value; the audio device uploads each clip to the sound card once, the first
// time it is played, and frees that copy when the last AudioClip sharing the
// samples is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sf {

class AudioClip {
 public:
  struct Data {
    std::string name;
    int sampleRate = 0;  // samples per second
    std::vector<float> samples;
    uint64_t id = 0;  // unique per clip made, never reused
  };

  AudioClip() = default;  // the empty clip: plays nothing

  // Samples are copied; NaN becomes 0 and values are clamped to [-1, 1].
  // A sample rate below 1 makes an empty clip.
  static AudioClip FromFloat(std::span<const float> samples, int sampleRate, std::string name = {});
  static AudioClip FromFloat(std::vector<float>&& samples, int sampleRate, std::string name = {});
  // 16-bit signed PCM, full scale 32767.
  static AudioClip FromPcm16(std::span<const int16_t> samples, int sampleRate, std::string name = {});

  bool Empty() const { return !data_ || data_->samples.empty(); }
  const std::string& Name() const;
  int SampleRate() const { return data_ ? data_->sampleRate : 0; }
  size_t SampleCount() const { return data_ ? data_->samples.size() : 0; }
  std::span<const float> Samples() const;
  float Length() const;  // seconds
  uint64_t Id() const { return data_ ? data_->id : 0; }

  // Rounded to nearest, clamped to [-32767, 32767].
  std::vector<int16_t> ToPcm16() const;

  // Shared samples, for the device's upload cache.
  const std::shared_ptr<const Data>& Shared() const { return data_; }

 private:
  std::shared_ptr<const Data> data_;
};

}  // namespace sf
