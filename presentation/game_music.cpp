// Music design notes. Every loop is the same small band — pad, bass, a lead
// and soft percussion — playing a four-chord progression twice; the styles
// differ in tempo, key, progression, lead instrument and groove so that each
// world has its own colour. The leads use the major pentatonic over the key,
// with chord tones on the strong beats, so a melody drawn from a seeded
// generator always sounds intended. Levels are set by RMS after the mix.
#include "presentation/game_music.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/audio/synth.h"

namespace sf {

namespace {

using synth::Buffer;
using synth::NoteHz;
using synth::Partial;
using synth::Strike;

enum class Lead { kMarimba, kBell, kKalimba, kPluck, kFlute, kBrass };

struct Style {
  const char* name;
  float bpm;
  float tonic;    // semitones from A4 of the key's tonic, lead octave
  int chords[4];  // scale degrees 0 … 6 of the major scale
  Lead lead;
  float leadDensity;  // 0 … 1: share of eighth notes that sound
  bool kick;          // four on the floor, soft
  bool backbeat;      // claps on 2 and 4
  float swing;        // 0 … 0.33 of an eighth: late off-beats
  uint32_t seed;
};

constexpr Style kStyles[kMusicTrackCount] = {
    {"Music_Menu", 92, 3, {0, 5, 3, 4}, Lead::kKalimba, 0.45f, false, false, 0.12f, 11},    // C, gentle
    {"Music_Sea", 112, 3, {0, 3, 4, 0}, Lead::kMarimba, 0.6f, true, false, 0.0f, 23},       // C, island
    {"Music_Chocolate", 98, 8, {0, 5, 1, 4}, Lead::kMarimba, 0.5f, true, false, 0.2f, 37},  // F, swung
    {"Music_Ice", 84, 0, {0, 3, 5, 4}, Lead::kBell, 0.35f, false, false, 0.0f, 41},         // A, sparse
    {"Music_Desert", 104, 5, {1, 0, 6, 0}, Lead::kPluck, 0.55f, true, false, 0.1f, 53},     // D, modal
    {"Music_Forest", 100, 10, {0, 4, 5, 3}, Lead::kFlute, 0.45f, false, false, 0.08f, 67},  // G, airy
    {"Music_Stadium", 124, 6, {0, 3, 4, 4}, Lead::kBrass, 0.5f, true, true, 0.0f, 71},      // Eb, pumping
    {"Music_Green", 106, 1, {0, 3, 5, 4}, Lead::kFlute, 0.5f, true, false, 0.05f, 83},      // Bb, bright
};

constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kPentatonic[5] = {0, 1, 2, 4, 5};  // scale degrees of the major pentatonic
constexpr int kBars = 8;

// Semitones of scale degree d (any integer; octaves wrap) above the tonic.
float Degree(int d) {
  const int octave = d >= 0 ? d / 7 : -((-d + 6) / 7);
  return static_cast<float>(12 * octave + kMajor[d - 7 * octave]);
}

Strike Voice(Lead lead, float hz, float length) {
  switch (lead) {
    case Lead::kMarimba:
      return {
          .hz = hz, .partials = {{1, 1, 0.22f}, {3.93f, 0.18f, 0.04f}}, .attack = 0.002f, .length = length};
    case Lead::kBell:
      return {.hz = hz,
              .partials = {{1, 1, 0.6f}, {2.76f, 0.18f, 0.2f}, {5.4f, 0.05f, 0.06f}},
              .attack = 0.002f,
              .length = length * 2};
    case Lead::kKalimba:
      return {.hz = hz,
              .partials = {{1, 1, 0.35f}, {3, 0.08f, 0.05f}, {5.95f, 0.04f, 0.02f}},
              .attack = 0.0015f,
              .length = length,
              .bendSemitones = 0.3f,
              .bendTime = 0.02f};
    case Lead::kPluck:
      return {.hz = hz,
              .partials = {{1, 1, 0.2f}, {2, 0.5f, 0.11f}, {3, 0.3f, 0.06f}, {4, 0.14f, 0.04f}},
              .attack = 0.002f,
              .length = length};
    case Lead::kFlute:
      return {.hz = hz,
              .partials = {{1, 1, 0.7f}, {2, 0.16f, 0.45f}, {3, 0.05f, 0.3f}},
              .attack = 0.035f,
              .length = length};
    case Lead::kBrass:
      return {
          .hz = hz,
          .partials = {{1, 1, 0.4f}, {2, 0.55f, 0.3f}, {3, 0.35f, 0.2f}, {4, 0.2f, 0.14f}, {5, 0.1f, 0.1f}},
          .attack = 0.02f,
          .length = length};
  }
  return {.hz = hz, .length = length};
}

void Add(Buffer& out, const Strike& s, float at, float gain, int sr) {
  synth::MixInto(out, synth::Render(s, sr), at, gain, sr);
}

Buffer Render(const Style& st, int sr) {
  const float beat = 60.0f / st.bpm;
  const float bar = 4 * beat;
  const float eighth = beat / 2;
  const float loop = kBars * bar;
  Buffer out(static_cast<size_t>(std::lround(loop * sr)), 0.0f);
  synth::Noise pick(st.seed);

  // Percussion: one kick and one hat, mixed in wherever the groove wants them.
  Buffer kick = synth::Render(
      synth::Tone{.startHz = 130,
                  .endHz = 48,
                  .sweepTime = 0.09f,
                  .gate = 0.06f,
                  .envelope = {.attack = 0.002f, .decay = 0.08f, .sustain = 0.2f, .release = 0.08f}},
      sr);
  Buffer hat = synth::NoiseBurst(0.035f, {.attack = 0.001f, .decay = 0.02f, .release = 0.01f}, st.seed, sr);
  synth::HighPass(hat, 5000, sr);
  synth::HighPass(hat, 5000, sr);
  Buffer clap =
      synth::NoiseBurst(0.09f, {.attack = 0.002f, .decay = 0.05f, .release = 0.03f}, st.seed + 1, sr);
  synth::BandPass(clap, 1400, 1.0f, sr);

  int prevNote = 0;
  for (int b = 0; b < kBars; ++b) {
    const int chord = st.chords[b % 4];
    const float t0 = static_cast<float>(b) * bar;
    // Pad: the triad an octave below the lead, held for the bar.
    for (int k = 0; k < 3; ++k) {
      const float semis = st.tonic - 12 + Degree(chord + 2 * k);
      Add(out,
          Strike{.hz = NoteHz(semis),
                 .partials = {{1, 1, 1.6f}, {2, 0.2f, 1.0f}, {3, 0.06f, 0.7f}},
                 .attack = 0.18f,
                 .length = bar + 0.3f},
          t0, 0.09f, sr);
    }
    // Bass: root on beat 1, fifth on beat 3, root again on the last eighth.
    const float root = st.tonic - 24 + Degree(chord);
    const float fifth = st.tonic - 24 + Degree(chord + 4);
    const Strike bass{
        .hz = 0, .partials = {{1, 1, 0.3f}, {2, 0.3f, 0.15f}}, .attack = 0.004f, .length = beat};
    for (auto [at, semis] : {std::pair{0.0f, root}, {2 * beat, fifth}, {3.5f * beat, root}}) {
      Strike s = bass;
      s.hz = NoteHz(semis);
      Add(out, s, t0 + at, 0.5f, sr);
    }
    // Lead: eighth notes, chord tones on the beats, pentatonic steps between.
    const bool lastBar = b == kBars - 1;
    for (int e = 0; e < 8; ++e) {
      const bool onBeat = e % 2 == 0;
      if (lastBar && e >= 6) break;  // breathe before the loop comes round
      if (!(e == 0 || pick.Uniform() < st.leadDensity)) continue;
      int note;
      if (onBeat) {
        note = chord + 2 * static_cast<int>(pick.Uniform() * 3);  // a chord degree
      } else {
        const int step = static_cast<int>(pick.Uniform() * 3) - 1;
        const int p = std::clamp(static_cast<int>(pick.Uniform() * 5), 0, 4);
        note = prevNote + step;
        if (step == 0) note = kPentatonic[p];
      }
      note = std::clamp(note, -2, 9);
      prevNote = note;
      const float at = t0 + static_cast<float>(e) * eighth + (onBeat ? 0.0f : st.swing * eighth);
      Add(out, Voice(st.lead, NoteHz(st.tonic + Degree(note)), eighth * 1.8f), at, 0.32f, sr);
    }
    // Groove.
    for (int q = 0; q < 4; ++q) {
      const float at = t0 + static_cast<float>(q) * beat;
      if (st.kick) synth::MixInto(out, kick, at, 0.55f, sr);
      if (st.backbeat && q % 2 == 1) synth::MixInto(out, clap, at, 0.35f, sr);
      synth::MixInto(out, hat, at + eighth + st.swing * eighth, 0.16f, sr);
      if (!st.kick) synth::MixInto(out, hat, at, 0.07f, sr);
    }
  }
  synth::Echo(out, beat * 0.75f, 0.28f, 0.18f, sr);
  // Fold everything past the loop's end onto its start: the seam is inaudible.
  const size_t n = static_cast<size_t>(std::lround(loop * sr));
  for (size_t i = n; i < out.size(); ++i) out[i % n] += out[i];
  out.resize(n);
  return out;
}

}  // namespace

const char* MusicTrackName(int track) {
  return track >= 0 && track < kMusicTrackCount ? kStyles[track].name : "";
}

AudioClip BuildMusicLoop(int track, int sampleRate) {
  if (track < 0 || track >= kMusicTrackCount || sampleRate < 1) return {};
  Buffer b = Render(kStyles[track], sampleRate);
  double sum = 0;
  for (float v : b) sum += static_cast<double>(v) * v;
  const double rms = std::sqrt(sum / static_cast<double>(std::max<size_t>(b.size(), 1)));
  if (rms > 0) {
    float gain = static_cast<float>(std::pow(10.0, kMusicLoudnessDb / 20.0) / rms);
    gain = std::min(gain, 0.95f / std::max(synth::Peak(b), 1e-6f));
    for (float& v : b) v *= gain;
  }
  return AudioClip::FromFloat(std::move(b), sampleRate, kStyles[track].name);
}

}  // namespace sf
