// Procedural sound synthesis: oscillators, deterministic noise, envelopes,
// pitch sweeps, struck (additive) notes, simple filters and buffer tools.
// Everything works on mono float buffers at a given sample rate and is
// deterministic: the same call gives the same samples on every target.
// Times are seconds, frequencies hertz, gains linear.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sf::synth {

using Buffer = std::vector<float>;

enum class Wave { Sine, Triangle, Square, Saw };

// One period of a waveform; phase in cycles (any real), result in [-1, 1].
float Waveform(Wave wave, double phase);

// Frequency of a note given in semitones from A4 (440 Hz): C5 is +3, A5 is +12.
float NoteHz(float semitonesFromA4);

// White noise in [-1, 1] from a 32-bit xorshift generator.
class Noise {
 public:
  explicit Noise(uint32_t seed = 0x9e3779b9u) : state_(seed ? seed : 1u) {}
  float Next();
  float Uniform();  // in [0, 1)

 private:
  uint32_t state_;
};

// Attack–decay–sustain–release. The note is held for `gate` seconds, then
// released; Level is 0 at t = 0 and back to 0 at t = Length(gate).
struct Envelope {
  float attack = 0.005f;
  float decay = 0.1f;
  float sustain = 0.0f;  // level held after the decay, 0 … 1
  float release = 0.05f;
  float Level(float t, float gate) const;
  float Length(float gate) const { return gate + release; }
};

enum class Sweep { Linear, Exponential };

// A held tone whose frequency moves from startHz to endHz over sweepTime
// (0: over the whole gate), with optional vibrato.
struct Tone {
  Wave wave = Wave::Sine;
  float startHz = 440.0f;
  float endHz = 440.0f;
  Sweep sweep = Sweep::Exponential;
  float sweepTime = 0.0f;
  float gate = 0.1f;
  Envelope envelope{};
  float vibratoHz = 0.0f;
  float vibratoSemitones = 0.0f;  // depth, peak
  float vibratoDelay = 0.0f;      // vibrato fades in over this time
};
Buffer Render(const Tone& tone, int sampleRate);

// A struck note (mallet, bell, pluck): a sum of sine partials, each at a ratio
// of the base frequency with its own amplitude and decay time (seconds to fall
// to 1/e). An optional pitch bend starts the note `bendSemitones` above and
// settles within `bendTime`, which gives a soft "bloop" attack.
struct Partial {
  float ratio = 1.0f;
  float amplitude = 1.0f;
  float decay = 0.2f;
};
struct Strike {
  float hz = 440.0f;
  std::vector<Partial> partials{{1.0f, 1.0f, 0.2f}};
  float attack = 0.002f;
  float length = 0.5f;  // total length; a short fade closes it
  float bendSemitones = 0.0f;
  float bendTime = 0.0f;
};
Buffer Render(const Strike& strike, int sampleRate);

// Noise shaped by an envelope (gate = length − release).
Buffer NoiseBurst(float length, const Envelope& envelope, uint32_t seed, int sampleRate);

// ---- filters (in place) ----
void LowPass(Buffer& buffer, float cutoffHz, int sampleRate);   // one pole, 6 dB/oct
void HighPass(Buffer& buffer, float cutoffHz, int sampleRate);  // one pole, 6 dB/oct
// Resonant band-pass (biquad, constant peak gain); q around 0.5 … 10.
void BandPass(Buffer& buffer, float centreHz, float q, int sampleRate);

// ---- buffer tools ----
Buffer Silence(float seconds, int sampleRate);
// Adds src × gain into dst starting at `atSeconds`, growing dst as needed.
void MixInto(Buffer& dst, std::span<const float> src, float atSeconds, float gain, int sampleRate);
// Feedback echo: repeats at `delay` seconds, each `feedback` times the last,
// mixed in at `mix`; the buffer grows by the audible tail.
void Echo(Buffer& buffer, float delay, float feedback, float mix, int sampleRate);
// Soft saturation (tanh) for warmth; drive 1 is gentle.
void Saturate(Buffer& buffer, float drive);
// Raised-cosine fades at both ends; the first and last samples become 0.
void Fade(Buffer& buffer, float inSeconds, float outSeconds, int sampleRate);
// Scales so the largest magnitude equals peak (silence is left as it is).
void Normalise(Buffer& buffer, float peak);
float Peak(std::span<const float> buffer);
// Drops the tail once it stays below `threshold` (keeps at least one sample).
void TrimTail(Buffer& buffer, float threshold);
// Loudness as the RMS of the loudest window (100 ms: what the ear takes in
// as one event), in dBFS; a buffer shorter than the window counts as padded
// with silence. −200 for silence.
float LoudestRmsDb(std::span<const float> buffer, int sampleRate, float windowSeconds = 0.1f);
// Scales the buffer to that loudness; peaks that would pass `ceiling` are
// rounded off by a soft knee instead (a few passes, so the result lands
// within a fraction of a dB unless the sound is almost all peak).
void SetLoudness(Buffer& buffer, float targetDb, float ceiling, int sampleRate);

}  // namespace sf::synth
