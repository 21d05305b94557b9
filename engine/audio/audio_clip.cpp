/*
 * Builds audio clips from float or 16-bit samples and converts them back. Both other factories
 * pass through the vector overload of FromFloat, which assigns the id and limits the samples to
 * -1..1. The accessors treat a clip with no data block as empty.
 */
#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace sf {

namespace {
uint64_t NextClipId() {
  // Relaxed order is enough because only the uniqueness of the ids matters across threads.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

float Sanitise(float v) {
  // Tested first because clamp would let NaN through; infinities become -1 or 1.
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, -1.0f, 1.0f);
}
}  // namespace

AudioClip AudioClip::FromFloat(std::vector<float>&& samples, int sampleRate, std::string name) {
  AudioClip clip;
  auto data = std::make_shared<Data>();
  data->name = std::move(name);
  data->id = NextClipId();
  // A rate below 1 drops the samples, but the clip still gets its name and id.
  if (sampleRate >= 1) {
    data->sampleRate = sampleRate;
    data->samples = std::move(samples);
    for (float& s : data->samples) s = Sanitise(s);
  }
  clip.data_ = std::move(data);
  return clip;
}

AudioClip AudioClip::FromFloat(std::span<const float> samples, int sampleRate, std::string name) {
  return FromFloat(std::vector<float>(samples.begin(), samples.end()), sampleRate, std::move(name));
}

AudioClip AudioClip::FromPcm16(std::span<const int16_t> samples, int sampleRate, std::string name) {
  std::vector<float> f(samples.size());
  // -32768 lands just below -1 and is clamped in FromFloat.
  for (size_t i = 0; i < samples.size(); ++i) f[i] = static_cast<float>(samples[i]) / 32767.0f;
  return FromFloat(std::move(f), sampleRate, std::move(name));
}

const std::string& AudioClip::Name() const {
  static const std::string kEmpty;
  return data_ ? data_->name : kEmpty;
}

std::span<const float> AudioClip::Samples() const {
  if (!data_) return {};
  return data_->samples;
}

float AudioClip::Length() const {
  if (!data_ || data_->sampleRate <= 0) return 0.0f;
  return static_cast<float>(static_cast<double>(data_->samples.size()) / data_->sampleRate);
}

std::vector<int16_t> AudioClip::ToPcm16() const {
  std::vector<int16_t> out(SampleCount());
  std::span<const float> s = Samples();
  for (size_t i = 0; i < s.size(); ++i) {
    // Full scale maps to 32767 either way, so an original -32768 comes back as -32767.
    float v = std::nearbyint(std::clamp(s[i], -1.0f, 1.0f) * 32767.0f);
    out[i] = static_cast<int16_t>(v);
  }
  return out;
}

}  // namespace sf
