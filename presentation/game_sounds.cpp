// Sound design notes. Everything is built from soft material: sine partials,
// triangles, low-passed band-limited saws and filtered noise; bright notes sit
// in a C-major pentatonic so overlapping sounds never clash. The ball-hit
// clips are pitched notes (they are replayed faster and faster within a
// burst, so a tonal hit reads as a rising run) and decay within a quarter
// second so a stream of them stays clean.
#include "presentation/game_sounds.h"

#include <cmath>
#include <initializer_list>
#include <iterator>
#include <numbers>
#include <string_view>
#include <system_error>
#include <thread>

#include "engine/audio/synth.h"

namespace sf {

namespace {

using synth::Buffer;
using synth::Envelope;
using synth::NoteHz;
using synth::Partial;
using synth::Strike;
using synth::Tone;
using synth::Wave;

// Semitones from A4.
constexpr float kG4 = -2, kC5 = 3, kE5 = 7, kG5 = 10, kB5 = 14, kC6 = 15, kD6 = 17, kE6 = 19, kG6 = 22,
                kA6 = 24, kC7 = 27, kD7 = 29, kE7 = 31;

// Glassy bell: inharmonic bar partials, the upper ones dying fast.
Strike Bell(float semis, float decay, float length) {
  return Strike{
      .hz = NoteHz(semis),
      .partials = {{1.0f, 1.0f, decay}, {2.76f, 0.22f, decay * 0.35f}, {5.40f, 0.06f, decay * 0.15f}},
      .attack = 0.0015f,
      .length = length};
}

// Finishing pass shared by every clip: no DC, no silent tail, clean edges,
// then its loudness from the table (a clip missing there keeps its peak at
// kGameSoundPeak).
AudioClip Finish(Buffer buffer, int sr, const char* name) {
  synth::HighPass(buffer, 35.0f, sr);
  synth::TrimTail(buffer, 0.0005f * synth::Peak(buffer));
  synth::Fade(buffer, 0.002f, 0.02f, sr);
  synth::Normalise(buffer, kGameSoundPeak);
  for (const GameSoundLevel& level : kGameSoundLevels)
    if (std::string_view(level.name) == name)
      synth::SetLoudness(buffer, level.loudnessDb - 20.0f * std::log10(level.playbackVolume), kGameSoundPeak,
                         sr);
  // The soft knee rounds peaks of one sign more than the other on a lopsided
  // wave, and a short clip made louder carries its offset up with it: take
  // the mean out under a raised-cosine window (the ends stay at silence).
  if (buffer.size() > 2) {
    double mean = 0;
    for (float v : buffer) mean += v;
    mean /= static_cast<double>(buffer.size());
    const double last = static_cast<double>(buffer.size() - 1);
    for (size_t i = 0; i < buffer.size(); ++i) {
      const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / last);
      buffer[i] -= static_cast<float>(2.0 * mean * window);
    }
  }
  synth::Fade(buffer, 0.0f, 0.005f, sr);  // the soft knee may have lifted the last samples
  return AudioClip::FromFloat(std::move(buffer), sr, name);
}

// ---- ball hits ----

// Marimba: fundamental with the bar's 4th partial, a felt-mallet tick.
Buffer HitMarimba(int sr) {
  Buffer out =
      synth::Render(Strike{.hz = NoteHz(kC5),
                           .partials = {{1.0f, 1.0f, 0.13f}, {2.0f, 0.06f, 0.05f}, {3.93f, 0.22f, 0.03f}},
                           .attack = 0.0015f,
                           .length = 0.3f},
                    sr);
  Buffer tick =
      synth::NoiseBurst(0.006f, Envelope{.attack = 0.0005f, .decay = 0.004f, .release = 0.001f}, 11, sr);
  synth::BandPass(tick, 2200.0f, 1.2f, sr);
  synth::MixInto(out, tick, 0.0f, 0.5f, sr);
  return out;
}

// Bubble pop: a sine that leaps up an octave as it fades.
Buffer HitBubble(int sr) {
  Tone pop{.wave = Wave::Sine,
           .startHz = NoteHz(kC5) * 0.9f,
           .endHz = NoteHz(kC6) * 1.05f,
           .sweepTime = 0.06f,
           .gate = 0.03f,
           .envelope = {.attack = 0.003f, .decay = 0.05f, .sustain = 0.3f, .release = 0.07f}};
  Buffer out = synth::Render(pop, sr);
  Tone shine = pop;
  shine.wave = Wave::Triangle;
  shine.startHz *= 2.0f;
  shine.endHz *= 2.0f;
  synth::MixInto(out, synth::Render(shine, sr), 0.0f, 0.12f, sr);
  synth::LowPass(out, 5000.0f, sr);
  return out;
}

// Kalimba: warm tine with a quick upward settle.
Buffer HitKalimba(int sr) {
  return synth::Render(Strike{.hz = NoteHz(kE5),
                              .partials = {{1.0f, 1.0f, 0.2f}, {3.0f, 0.1f, 0.05f}, {5.95f, 0.05f, 0.02f}},
                              .attack = 0.001f,
                              .length = 0.35f,
                              .bendSemitones = 0.4f,
                              .bendTime = 0.02f},
                       sr);
}

// Wooden "tok": short harmonic pluck with a small pitch drop.
Buffer HitWood(int sr) {
  Buffer out = synth::Render(Strike{.hz = NoteHz(kG4),
                                    .partials = {{1.0f, 1.0f, 0.08f},
                                                 {2.0f, 0.35f, 0.045f},
                                                 {3.0f, 0.18f, 0.03f},
                                                 {4.1f, 0.08f, 0.02f}},
                                    .attack = 0.001f,
                                    .length = 0.22f,
                                    .bendSemitones = 2.0f,
                                    .bendTime = 0.015f},
                             sr);
  synth::LowPass(out, 6000.0f, sr);
  return out;
}

// ---- event sounds ----

// Rubbery bonk, then a two-step "oh no" slide down.
Buffer LevelFail(int sr) {
  Buffer out;
  Tone bonk{.wave = Wave::Sine,
            .startHz = 260.0f,
            .endHz = 90.0f,
            .sweepTime = 0.18f,
            .gate = 0.05f,
            .envelope = {.attack = 0.002f, .decay = 0.12f, .sustain = 0.2f, .release = 0.1f}};
  synth::MixInto(out, synth::Render(bonk, sr), 0.0f, 0.9f, sr);
  Buffer thump =
      synth::NoiseBurst(0.08f, Envelope{.attack = 0.001f, .decay = 0.05f, .release = 0.02f}, 7, sr);
  synth::LowPass(thump, 500.0f, sr);
  synth::LowPass(thump, 500.0f, sr);
  synth::MixInto(out, thump, 0.0f, 1.4f, sr);

  Buffer slide;
  Tone first{.wave = Wave::Triangle,
             .startHz = NoteHz(kG4),
             .endHz = NoteHz(kG4 - 0.6f),
             .gate = 0.13f,
             .envelope = {.attack = 0.015f, .decay = 0.1f, .sustain = 0.7f, .release = 0.05f}};
  Tone second{.wave = Wave::Triangle,
              .startHz = NoteHz(kG4 - 3.0f),
              .endHz = NoteHz(kG4 - 5.0f),
              .gate = 0.32f,
              .envelope = {.attack = 0.02f, .decay = 0.2f, .sustain = 0.6f, .release = 0.15f},
              .vibratoHz = 6.0f,
              .vibratoSemitones = 0.25f,
              .vibratoDelay = 0.12f};
  synth::MixInto(slide, synth::Render(first, sr), 0.0f, 1.0f, sr);
  synth::MixInto(slide, synth::Render(second, sr), 0.2f, 1.0f, sr);
  synth::LowPass(slide, 1800.0f, sr);
  synth::MixInto(out, slide, 0.14f, 0.55f, sr);
  return out;
}

// Sparkling arpeggio over a soft major pad, then a few twinkles.
Buffer LevelClear(int sr) {
  Buffer out;
  float t = 0.0f;
  for (float n : {kC6, kE6, kG6, kC7}) {
    synth::MixInto(out, synth::Render(Bell(n, 0.35f, 0.7f), sr), t, 0.5f, sr);
    t += 0.07f;
  }
  Buffer pad;
  for (float n : {kC5, kE5, kG5}) {
    Tone tone{.wave = Wave::Triangle,
              .startHz = NoteHz(n),
              .endHz = NoteHz(n),
              .gate = 0.45f,
              .envelope = {.attack = 0.06f, .decay = 0.3f, .sustain = 0.5f, .release = 0.45f}};
    synth::MixInto(pad, synth::Render(tone, sr), 0.0f, 1.0f, sr);
  }
  synth::LowPass(pad, 2500.0f, sr);
  synth::MixInto(out, pad, 0.05f, 0.16f, sr);
  synth::Noise pick(23);
  const float twinkles[] = {kC7, kE7, kG6, kD7, kA6, kE7};
  for (int i = 0; i < 6; ++i) {
    float at = 0.3f + 0.09f * static_cast<float>(i) + 0.03f * pick.Uniform();
    synth::MixInto(out, synth::Render(Bell(twinkles[i], 0.12f, 0.3f), sr), at, 0.14f, sr);
  }
  synth::Echo(out, 0.11f, 0.35f, 0.3f, sr);
  return out;
}

// Party popper, then a short brass-like fanfare ending on a held major chord.
Buffer MapLevelClearSound(int sr) {
  Buffer out;
  Buffer pop = synth::NoiseBurst(0.12f, Envelope{.attack = 0.001f, .decay = 0.05f, .release = 0.05f}, 5, sr);
  synth::BandPass(pop, 2500.0f, 0.8f, sr);
  synth::MixInto(out, pop, 0.0f, 1.2f, sr);

  auto brass = [sr](float semis, float gate, float release, float vibrato) {
    Tone tone{.wave = Wave::Saw,
              .startHz = NoteHz(semis),
              .endHz = NoteHz(semis),
              .gate = gate,
              .envelope = {.attack = 0.018f, .decay = 0.08f, .sustain = 0.75f, .release = release},
              .vibratoHz = 5.5f,
              .vibratoSemitones = vibrato,
              .vibratoDelay = 0.15f};
    Buffer b = synth::Render(tone, sr);
    synth::LowPass(b, 2400.0f, sr);
    synth::LowPass(b, 2400.0f, sr);
    return b;
  };
  Buffer fanfare;
  float t = 0.0f;
  for (float n : {kG4, kC5, kE5}) {
    synth::MixInto(fanfare, brass(n, 0.08f, 0.04f, 0.0f), t, 0.8f, sr);
    t += 0.1f;
  }
  synth::MixInto(fanfare, brass(kG5, 0.5f, 0.3f, 0.15f), t, 0.8f, sr);
  synth::MixInto(fanfare, brass(kE5, 0.5f, 0.3f, 0.0f), t, 0.4f, sr);
  synth::MixInto(fanfare, brass(kC5, 0.5f, 0.3f, 0.0f), t, 0.4f, sr);
  synth::Saturate(fanfare, 0.8f);
  synth::MixInto(out, fanfare, 0.06f, 0.45f, sr);

  const float sparkles[] = {kC7, kG6, kE7, kD7, kC7};
  for (int i = 0; i < 5; ++i)
    synth::MixInto(out, synth::Render(Bell(sparkles[i], 0.1f, 0.25f), sr), 0.42f + 0.08f * i, 0.12f, sr);
  synth::Echo(out, 0.13f, 0.3f, 0.25f, sr);
  return out;
}

// Coin "ka-ching" and a quick upward run of gem pings.
Buffer BonusGemCollectSound(int sr) {
  Buffer out;
  auto coin = [sr](float semis) {
    return synth::Render(Strike{.hz = NoteHz(semis),
                                .partials = {{1.0f, 1.0f, 0.25f}, {2.0f, 0.25f, 0.1f}, {3.0f, 0.12f, 0.05f}},
                                .attack = 0.001f,
                                .length = 0.45f},
                         sr);
  };
  synth::MixInto(out, coin(kB5), 0.0f, 0.5f, sr);
  synth::MixInto(out, coin(kE6), 0.075f, 0.6f, sr);
  float t = 0.2f;
  for (float n : {kC6, kD6, kE6, kG6, kA6, kC7}) {
    synth::MixInto(out, synth::Render(Bell(n, 0.15f, 0.3f), sr), t, 0.28f, sr);
    t += 0.05f;
  }
  synth::Echo(out, 0.09f, 0.3f, 0.22f, sr);
  return out;
}

// ---- level clear and the interface ----

// The level-clear screen's own jingle: a bright four-note rise, a bouncing
// answer and a warm major chord that rings out under a shimmer.
Buffer LevelClearJingle(int sr) {
  Buffer out;
  auto note = [sr](float semis, float length) {
    return synth::Render(Strike{.hz = NoteHz(semis),
                                .partials = {{1.0f, 1.0f, 0.3f}, {2.0f, 0.3f, 0.12f}, {3.93f, 0.12f, 0.04f}},
                                .attack = 0.002f,
                                .length = length},
                         sr);
  };
  const std::pair<float, float> melody[] = {{kC5, 0.0f}, {kE5, 0.1f}, {kG5, 0.2f},
                                            {kC6, 0.3f}, {kG5, 0.5f}, {kC6, 0.6f}};
  for (auto [n, at] : melody) synth::MixInto(out, note(n, 0.45f), at, 0.5f, sr);
  Buffer chord;
  for (float n : {kC5, kE5, kG5, kC6}) {
    Tone tone{.wave = Wave::Triangle,
              .startHz = NoteHz(n),
              .endHz = NoteHz(n),
              .gate = 0.5f,
              .envelope = {.attack = 0.02f, .decay = 0.25f, .sustain = 0.55f, .release = 0.5f},
              .vibratoHz = 5.0f,
              .vibratoSemitones = 0.08f,
              .vibratoDelay = 0.2f};
    synth::MixInto(chord, synth::Render(tone, sr), 0.0f, 1.0f, sr);
  }
  synth::LowPass(chord, 2200.0f, sr);
  synth::MixInto(out, chord, 0.72f, 0.22f, sr);
  const float shimmer[] = {kE7, kC7, kG6, kE7, kD7};
  for (int i = 0; i < 5; ++i)
    synth::MixInto(out, synth::Render(Bell(shimmer[i], 0.12f, 0.3f), sr), 0.74f + 0.06f * i, 0.1f, sr);
  synth::Echo(out, 0.12f, 0.3f, 0.25f, sr);
  return out;
}

// A soft, short wooden tap: a muted note with a hint of click.
Buffer UIClick(int sr) {
  Buffer out = synth::Render(Strike{.hz = NoteHz(kE6),
                                    .partials = {{1.0f, 1.0f, 0.025f}, {2.0f, 0.2f, 0.012f}},
                                    .attack = 0.001f,
                                    .length = 0.08f,
                                    .bendSemitones = 1.0f,
                                    .bendTime = 0.008f},
                             sr);
  synth::LowPass(out, 5000.0f, sr);
  return out;
}

// Two quick notes, rising: the switch has moved.
Buffer UIToggle(int sr) {
  Buffer out;
  auto tick = [sr](float semis) {
    return synth::Render(Strike{.hz = NoteHz(semis),
                                .partials = {{1.0f, 1.0f, 0.03f}, {3.0f, 0.08f, 0.01f}},
                                .attack = 0.001f,
                                .length = 0.07f},
                         sr);
  };
  synth::MixInto(out, tick(kG5), 0.0f, 0.8f, sr);
  synth::MixInto(out, tick(kC6), 0.05f, 1.0f, sr);
  synth::LowPass(out, 6000.0f, sr);
  return out;
}

}  // namespace

std::vector<std::pair<std::string, AudioClip>> BuildGameSounds(int sampleRate) {
  const int sr = sampleRate > 0 ? sampleRate : 44100;
  struct Recipe {
    const char* name;
    Buffer (*make)(int);
  };
  static constexpr Recipe kRecipes[] = {
      {"perfectClips[0]", HitMarimba},
      {"perfectClips[1]", HitBubble},
      {"perfectClips[2]", HitKalimba},
      {"perfectClips[3]", HitWood},
      {"LevelFailSound", LevelFail},
      {"LevelClearSound", LevelClear},
      {"MapLevelClear", MapLevelClearSound},
      {"BonusGemCollect", BonusGemCollectSound},
      {"LevelClearJingle", LevelClearJingle},
      {"UIClick", UIClick},
      {"UIToggle", UIToggle},
  };
  constexpr size_t kCount = std::size(kRecipes);
  // The recipes share nothing, so off the web each renders on its own thread
  // (start-up waits for the slowest instead of the sum); the clips are made
  // here, in order.
  Buffer buffers[kCount];
#ifdef __EMSCRIPTEN__
  for (size_t i = 0; i < kCount; ++i) buffers[i] = kRecipes[i].make(sr);
#else
  {
    std::vector<std::jthread> workers;
    for (size_t i = 1; i < kCount; ++i) {
      auto render = [&buffers, i, sr] { buffers[i] = kRecipes[i].make(sr); };
      try {
        workers.emplace_back(render);
      } catch (const std::system_error&) {
        render();  // no thread to be had: render it here
      }
    }
    buffers[0] = kRecipes[0].make(sr);
  }
#endif
  std::vector<std::pair<std::string, AudioClip>> sounds;
  for (size_t i = 0; i < kCount; ++i)
    sounds.emplace_back(kRecipes[i].name, Finish(std::move(buffers[i]), sr, kRecipes[i].name));
  return sounds;
}

}  // namespace sf
