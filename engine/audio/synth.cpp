/*
 * Renders tones, struck notes and noise into mono float buffers and reshapes such buffers in
 * place. The two Render overloads and NoiseBurst turn seconds into a sample count with
 * SampleCount, then fill the new buffer in one loop that carries phase, level or generator state
 * from sample to sample. The filters and buffer tools rewrite the buffer they are given, so the
 * order in which a caller chains them changes the sound. Between calls only FastSin's constant
 * sine table is kept; filter memory starts at zero in each call.
 */
#include "engine/audio/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sf::synth {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Rounds up, so a part sample still gets a slot: 0.25 s at 22050 Hz is 5512.5, giving 5513. The
// negated test also turns a NaN length into 0.
size_t SampleCount(float seconds, int sampleRate) {
  if (!(seconds > 0.0f) || sampleRate <= 0) return 0;
  return static_cast<size_t>(std::ceil(static_cast<double>(seconds) * sampleRate));
}

// Uses floor, not truncation, so negative phases wrap upwards: -0.25 gives 0.75.
double Frac(double x) { return x - std::floor(x); }

// sin(2π·phase) for phase in [0, 1) from a table with linear interpolation;
// the error (below 1e-6) is far under 16-bit resolution and it is several
// times cheaper than std::sin, which dominates rendering otherwise.
float FastSin(double phase) {
  constexpr int kSize = 4096;
  static const std::vector<float> table = [] {
    // One entry more than kSize, so table[i + 1] exists for the last index, 4095.
    std::vector<float> t(kSize + 1);
    for (int i = 0; i <= kSize; ++i) t[i] = static_cast<float>(std::sin(kTwoPi * i / kSize));
    return t;
  }();
  double x = phase * kSize;
  int i = static_cast<int>(x);
  // Frac of a tiny negative number can round to exactly 1.0, which would read past the table's
  // end; such phases take the slow path.
  if (i < 0 || i >= kSize) return static_cast<float>(std::sin(kTwoPi * phase));
  float f = static_cast<float>(x - i);
  return table[i] + (table[i + 1] - table[i]) * f;
}

// Polynomial band-limited step: removes most of the aliasing of the naive
// square and saw edges. t is the phase in [0, 1), dt the phase step.
double PolyBlep(double t, double dt) {
  if (dt <= 0.0) return 0.0;
  // Just after the edge the correction climbs from -1 at t = 0 to 0 at t = dt.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  // Just before the edge it climbs from 0 to 1, so both sides of a jump of 2 meet in the middle.
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

float BandLimited(Wave wave, double phase, double dt) {
  double t = Frac(phase);
  switch (wave) {
    case Wave::Sine:
      return FastSin(t);
    case Wave::Triangle:
      return Waveform(Wave::Triangle, t);  // its corners alias little
    case Wave::Saw:
      // Subtracted because the saw falls at the wrap: at t = 0 the naive -1 becomes 0.
      return static_cast<float>((2.0 * t - 1.0) - PolyBlep(t, dt));
    case Wave::Square: {
      double v = t < 0.5 ? 1.0 : -1.0;
      v += PolyBlep(t, dt);
      // The falling edge lies at t = 0.5; shifting by half a cycle brings it to phase 0, where
      // PolyBlep expects an edge.
      v -= PolyBlep(Frac(t + 0.5), dt);
      return static_cast<float>(v);
    }
  }
  return 0.0f;
}

}  // namespace

float Waveform(Wave wave, double phase) {
  double t = Frac(phase);
  switch (wave) {
    case Wave::Sine:
      return static_cast<float>(std::sin(kTwoPi * t));
    case Wave::Triangle:
      // Rises from -1 at phase 0 to 1 at 0.5 and falls back, so it crosses zero at 0.25 and 0.75.
      return static_cast<float>(t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t);
    case Wave::Square:
      return t < 0.5 ? 1.0f : -1.0f;
    case Wave::Saw:
      return static_cast<float>(2.0 * t - 1.0);
  }
  return 0.0f;
}

// Each semitone multiplies the frequency by 2^(1/12): 3 gives 440 × 2^0.25, about 523.25 Hz.
float NoteHz(float semitonesFromA4) { return 440.0f * std::exp2(semitonesFromA4 / 12.0f); }

float Noise::Next() { return Uniform() * 2.0f - 1.0f; }

float Noise::Uniform() {
  // The shifts and their order fix the sequence for a seed. A zero state would stay zero for good,
  // which is why the constructor replaces seed 0 with 1.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  // The top 24 bits fit a float exactly, so the largest result is 16777215/16777216 and 1 is not
  // reached.
  return static_cast<float>(state_ >> 8) * (1.0f / 16777216.0f);
}

// While t is below gate the level follows held; after that it falls from whatever held gave at the
// gate. A gate of half the attack therefore releases from 0.5, and halfway through the release the
// level is 0.5 × 0.25 = 0.125.
float Envelope::Level(float t, float gate) const {
  if (!(t >= 0.0f)) return 0.0f;
  auto held = [this](float u) {
    // With no attack this branch is not entered, so there is no division by zero.
    if (u < attack) return u / attack;
    float x = decay > 0.0f ? std::min((u - attack) / decay, 1.0f) : 1.0f;
    float rest = 1.0f - x;
    return sustain + (1.0f - sustain) * rest * rest;  // convex fall, like a natural decay
  };
  if (t < gate) return held(t);
  if (release <= 0.0f) return 0.0f;
  float r = (t - gate) / release;
  if (r >= 1.0f) return 0.0f;
  float rest = 1.0f - r;
  return held(gate) * rest * rest;
}

Buffer Render(const Tone& tone, int sampleRate) {
  Buffer out(SampleCount(tone.envelope.Length(tone.gate), sampleRate));
  // If the gate is 0 too, x below is 1 throughout and the tone sits at endHz.
  float sweepTime = tone.sweepTime > 0.0f ? tone.sweepTime : tone.gate;
  double phase = 0.0;
  for (size_t i = 0; i < out.size(); ++i) {
    float t = static_cast<float>(static_cast<double>(i) / sampleRate);
    float x = sweepTime > 0.0f ? std::min(t / sweepTime, 1.0f) : 1.0f;
    // The exponential sweep needs both ends above zero for its ratio; otherwise the linear form is
    // used. Halfway from 220 to 880 Hz the first gives 440 and the second 550.
    float hz = tone.sweep == Sweep::Exponential && tone.startHz > 0.0f && tone.endHz > 0.0f
                   ? tone.startHz * std::pow(tone.endHz / tone.startHz, x)
                   : tone.startHz + (tone.endHz - tone.startHz) * x;
    if (tone.vibratoSemitones != 0.0f && tone.vibratoHz > 0.0f) {
      float depth = tone.vibratoDelay > 0.0f ? std::min(t / tone.vibratoDelay, 1.0f) : 1.0f;
      float semis = tone.vibratoSemitones * depth * static_cast<float>(std::sin(kTwoPi * tone.vibratoHz * t));
      hz *= std::exp2(semis / 12.0f);
    }
    double dt = static_cast<double>(hz) / sampleRate;
    out[i] = BandLimited(tone.wave, phase, dt) * tone.envelope.Level(t, tone.gate);
    // Adding up the phase step keeps the wave continuous while hz changes; computing phase as hz ×
    // t would jump. Wrapping keeps it small, so long tones lose no precision.
    phase = Frac(phase + dt);
  }
  return out;
}

Buffer Render(const Strike& strike, int sampleRate) {
  Buffer out(SampleCount(strike.length, sampleRate));
  // Set below half the sample rate to leave a margin against aliasing.
  double nyquist = 0.45 * sampleRate;
  std::vector<double> phases(strike.partials.size(), 0.0);
  // Each partial's decay as a per-sample factor: exp(−t/decay) by repeated multiplication.
  std::vector<double> levels(strike.partials.size()), factors(strike.partials.size());
  for (size_t p = 0; p < strike.partials.size(); ++p) {
    const Partial& part = strike.partials[p];
    levels[p] = part.amplitude;
    // A decay of 0.2 s at 44100 Hz falls to 1/e over 8820 samples. A decay of 0 or less clears the
    // level after the first sample.
    factors[p] = part.decay > 0.0f ? std::exp(-1.0 / (static_cast<double>(part.decay) * sampleRate)) : 0.0;
  }
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    double bend = 0.0;
    if (strike.bendTime > 0.0f && t < strike.bendTime) {
      double rest = 1.0 - t / strike.bendTime;
      // Squared, so the bend settles gently: halfway through, 12 semitones are down to 3.
      bend = strike.bendSemitones * rest * rest;
    }
    double hz = strike.hz * std::exp2(bend / 12.0);
    double attack = strike.attack > 0.0f && t < strike.attack
                        ? 0.5 - 0.5 * std::cos(std::numbers::pi * t / strike.attack)
                        : 1.0;
    double sum = 0.0;
    for (size_t p = 0; p < strike.partials.size(); ++p) {
      double f = hz * strike.partials[p].ratio;
      // Tested for each sample because the bend moves f. A muted partial still advances its level
      // and phase, so it enters at the right place once f drops.
      if (f < nyquist) sum += levels[p] * FastSin(phases[p]);
      levels[p] *= factors[p];
      phases[p] = Frac(phases[p] + f / sampleRate);
    }
    out[i] = static_cast<float>(sum * attack);
  }
  // Closes over 10 ms, or over half the note if it is shorter than 20 ms.
  Fade(out, 0.0f, std::min(0.01f, strike.length * 0.5f), sampleRate);
  return out;
}

Buffer NoiseBurst(float length, const Envelope& envelope, uint32_t seed, int sampleRate) {
  Buffer out(SampleCount(length, sampleRate));
  Noise noise(seed);
  // Places the release at the end of the buffer: length 0.3 with release 0.1 holds for 0.2 s.
  float gate = std::max(0.0f, length - envelope.release);
  for (size_t i = 0; i < out.size(); ++i) {
    float t = static_cast<float>(static_cast<double>(i) / sampleRate);
    out[i] = noise.Next() * envelope.Level(t, gate);
  }
  return out;
}

void LowPass(Buffer& buffer, float cutoffHz, int sampleRate) {
  if (sampleRate <= 0 || cutoffHz <= 0.0f) return;
  // The share of the gap to the input closed per sample: 1000 Hz at 44100 Hz gives about 0.133.
  float a = 1.0f - static_cast<float>(std::exp(-kTwoPi * cutoffHz / sampleRate));
  float y = 0.0f;
  for (float& s : buffer) {
    y += a * (s - y);
    s = y;
  }
}

void HighPass(Buffer& buffer, float cutoffHz, int sampleRate) {
  if (sampleRate <= 0 || cutoffHz <= 0.0f) return;
  float a = 1.0f - static_cast<float>(std::exp(-kTwoPi * cutoffHz / sampleRate));
  float low = 0.0f;
  for (float& s : buffer) {
    // The low-passed part is updated before s is overwritten, then taken away to leave the highs.
    low += a * (s - low);
    s -= low;
  }
}

void BandPass(Buffer& buffer, float centreHz, float q, int sampleRate) {
  // A centre at half the sample rate or above has no valid filter, so the buffer stays as it is.
  if (sampleRate <= 0 || centreHz <= 0.0f || q <= 0.0f || centreHz >= 0.5f * sampleRate) return;
  double w0 = kTwoPi * centreHz / sampleRate;
  double alpha = std::sin(w0) / (2.0 * q);
  double a0 = 1.0 + alpha;
  double b0 = alpha / a0, b2 = -alpha / a0;
  double a1 = -2.0 * std::cos(w0) / a0, a2 = (1.0 - alpha) / a0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (float& s : buffer) {
    double x = s;
    double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
    // The older value moves first; the other order would overwrite x1 before it is saved.
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    s = static_cast<float>(y);
  }
}

Buffer Silence(float seconds, int sampleRate) { return Buffer(SampleCount(seconds, sampleRate), 0.0f); }

void MixInto(Buffer& dst, std::span<const float> src, float atSeconds, float gain, int sampleRate) {
  if (sampleRate <= 0 || src.empty()) return;
  size_t offset =
      atSeconds > 0.0f ? static_cast<size_t>(std::lround(static_cast<double>(atSeconds) * sampleRate)) : 0;
  // Resizing may move dst's memory, so src must not be a view of dst.
  if (dst.size() < offset + src.size()) dst.resize(offset + src.size(), 0.0f);
  for (size_t i = 0; i < src.size(); ++i) dst[offset + i] += src[i] * gain;
}

void Echo(Buffer& buffer, float delay, float feedback, float mix, int sampleRate) {
  if (sampleRate <= 0 || delay <= 0.0f || mix <= 0.0f || buffer.empty()) return;
  feedback = std::clamp(feedback, 0.0f, 0.95f);
  // At least one sample, so the loop reads only line entries already written.
  size_t d = std::max<size_t>(1, static_cast<size_t>(std::lround(static_cast<double>(delay) * sampleRate)));
  // Repeats until they fall below -60 dB, at most 3 s of tail.
  double repeats = feedback > 0.0f ? std::ceil(std::log(0.001 / mix) / std::log(feedback)) : 1.0;
  // Feedback 0.5 and mix 0.5 give log(0.002)/log(0.5), about 8.97, so 9 repeats. A mix below 0.001
  // gives a negative count, raised to 1.
  repeats = std::clamp(repeats, 1.0, 64.0);
  size_t tail = std::min(static_cast<size_t>(repeats) * d, static_cast<size_t>(3 * sampleRate));
  size_t dry = buffer.size();
  buffer.resize(dry + tail, 0.0f);
  std::vector<float> line(buffer.size(), 0.0f);  // the delay line's contents, x[n] + fb·line[n−d]
  for (size_t n = 0; n < buffer.size(); ++n) {
    float x = n < dry ? buffer[n] : 0.0f;
    float past = n >= d ? line[n - d] : 0.0f;
    line[n] = x + feedback * past;
    // Output goes to buffer and feedback to line, so mix scales each repeat once: the first comes
    // at mix, the second at mix × feedback.
    buffer[n] = x + mix * past;
  }
}

void Saturate(Buffer& buffer, float drive) {
  if (drive <= 0.0f) return;
  // Keeps ±1 at ±1 while quiet samples rise: at drive 2, 0.1 becomes about 0.205.
  float norm = 1.0f / std::tanh(drive);
  for (float& s : buffer) s = std::tanh(s * drive) * norm;
}

void Fade(Buffer& buffer, float inSeconds, float outSeconds, int sampleRate) {
  if (buffer.empty() || sampleRate <= 0) return;
  size_t n = buffer.size();
  // Each fade is capped at the buffer's length; where the two overlap, both factors apply.
  size_t in = std::min(n, SampleCount(inSeconds, sampleRate));
  size_t out = std::min(n, SampleCount(outSeconds, sampleRate));
  for (size_t i = 0; i < in; ++i)
    buffer[i] *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / in));
  for (size_t j = 0; j < out; ++j)
    buffer[n - 1 - j] *=
        static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(j) / out));
}

float Peak(std::span<const float> buffer) {
  float peak = 0.0f;
  for (float s : buffer) peak = std::max(peak, std::fabs(s));
  return peak;
}

void Normalise(Buffer& buffer, float peak) {
  float current = Peak(buffer);
  // Near-silence is left alone, as dividing by it would blow up rounding noise.
  if (!(current > 1e-9f)) return;
  float scale = peak / current;
  for (float& s : buffer) s *= scale;
}

void TrimTail(Buffer& buffer, float threshold) {
  // Scans back from the end and stops at the first louder sample, so quiet gaps further in
  // survive.
  size_t keep = buffer.size();
  while (keep > 1 && std::fabs(buffer[keep - 1]) <= threshold) --keep;
  buffer.resize(keep);
}

float LoudestRmsDb(std::span<const float> buffer, int sampleRate, float windowSeconds) {
  const size_t w = std::max<size_t>(1, SampleCount(windowSeconds, sampleRate));
  double sum = 0, best = 0;
  for (size_t i = 0; i < buffer.size(); ++i) {
    sum += static_cast<double>(buffer[i]) * buffer[i];
    // Drops the sample leaving the window, so one pass covers all window positions.
    if (i >= w) sum -= static_cast<double>(buffer[i - w]) * buffer[i - w];
    best = std::max(best, sum);
  }
  // A steady 0.5 over a full window has mean square 0.25, about -6 dB.
  return best > 0 ? static_cast<float>(10.0 * std::log10(best / static_cast<double>(w))) : -200.0f;
}

void SetLoudness(Buffer& buffer, float targetDb, float ceiling, int sampleRate) {
  const float knee = 0.6f * ceiling;
  // The knee takes some loudness away, so each pass measures again and corrects the rest.
  for (int pass = 0; pass < 6; ++pass) {
    const float now = LoudestRmsDb(buffer, sampleRate);
    if (now <= -199.0f) return;
    const float gain = std::pow(10.0f, (targetDb - now) / 20.0f);
    // A gain within 0.3 % is about 0.026 dB off, close enough to stop.
    if (std::abs(gain - 1.0f) < 0.003f) return;
    for (float& v : buffer) {
      const float a = std::abs(v * gain);
      // Joins the straight part with slope 1 and approaches the ceiling: with ceiling 1, a = 1
      // becomes 0.6 + 0.4 × tanh(1), about 0.905.
      const float shaped = a <= knee ? a : knee + (ceiling - knee) * std::tanh((a - knee) / (ceiling - knee));
      v = std::copysign(shaped, v);
    }
  }
}

}  // namespace sf::synth
