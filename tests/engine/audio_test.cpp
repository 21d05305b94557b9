/*
 * Tests sound from the output device down to single samples: voices and sources, clip conversion,
 * the synthesiser and the game's finished sound set. Most device tests must pass with or without
 * sound hardware, so they accept a silent device and check the log line it leaves. Checks that
 * need real mixing run in a child process on OpenAL Soft's null backend and report through their
 * exit code. The log is shared between tests, so a test that counts lines drains it before making
 * its device. Synthesis is judged by measurement, using zero crossings for pitch, RMS for filters
 * and exact samples for buffer edits.
 */
#include <AL/al.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/synth.h"
#include "engine/core/log.h"
#include "presentation/game_sounds.h"

using namespace sf;

namespace {

constexpr int kRate = 44100;

AudioClip Beep(float seconds = 0.1f) {
  synth::Tone tone{.startHz = 440.0f, .endHz = 440.0f, .gate = seconds};
  return AudioClip::FromFloat(synth::Render(tone, kRate), kRate, "beep");
}

// Zero crossings per second of a sine of f Hz is 2f.
float MeasuredHz(std::span<const float> s, size_t from, size_t to) {
  int crossings = 0;
  // Starts one past from because each step looks back at the sample before it, and to is
  // exclusive. The range must not be empty, since its length is the divisor below.
  for (size_t i = from + 1; i < to; ++i)
    if ((s[i - 1] < 0.0f) != (s[i] < 0.0f)) ++crossings;
  // Two crossings make one cycle. At 44100 Hz, 704 crossings in 35280 samples (0.8 s) give 704 *
  // 0.5 * 44100 / 35280 = 440 Hz. One crossing more or less shifts that by 0.625 Hz, but by 10 Hz
  // in a window of 2205 samples, so short windows need wider tolerances.
  return crossings * 0.5f * kRate / static_cast<float>(to - from);
}

}  // namespace

// ---- device and sources ----

TEST(AudioDevice, DisabledRunsSilentWithOneLogLine) {
  // Throws away lines left by earlier tests, so the next drain holds only what this device logs.
  Log::Drain();
  AudioClip clip = Beep();
  {
    AudioDevice device(AudioDeviceConfig{.enabled = false});
    // Draining also empties the log, which lets the later emptiness check prove that none of the
    // calls in between logged anything.
    EXPECT_EQ(Log::Drain(), std::vector<std::string>{"Audio: no device, running silent"});
    EXPECT_FALSE(device.IsActive());
    EXPECT_EQ(AudioDevice::Current(), &device);

    AudioSource source;
    source.SetClip(clip);
    source.SetLoop(true);
    source.SetVolume(0.5f);
    source.SetPitch(1.3f);
    source.Play();
    source.PlayOneShot(clip, 0.7f);
    source.Pause();
    source.UnPause();
    // Still false after Play, PlayOneShot and UnPause: without a device a source never reports
    // playing, so callers must not wait for it to start.
    EXPECT_FALSE(source.IsPlaying());
    source.Stop();
    source.StopAll();
    device.SetMasterVolume(0.2f);
    device.CollectClips();
    EXPECT_EQ(device.ActiveVoices(), 0);
    EXPECT_TRUE(Log::Drain().empty());
  }
  EXPECT_EQ(AudioDevice::Current(), nullptr);
}

TEST(AudioDevice, SourcesOutliveTheirDeviceHarmlessly) {
  AudioClip clip = Beep();
  // Declared outside the device's block so that it is destroyed after the device and can be used
  // in between.
  AudioSource source;
  {
    AudioDevice device;  // a real open attempt: silent on machines without sound
    source.SetClip(clip);
    source.Play();
  }
  // No device exists from here on, and both ways of starting a sound must be harmless.
  source.Play();
  source.PlayOneShot(clip);
  EXPECT_FALSE(source.IsPlaying());
}

TEST(AudioDevice, OpenAttemptLogsExactlyOneLine) {
  Log::Drain();
  AudioDevice device;
  std::vector<std::string> lines = Log::Drain();
  ASSERT_EQ(lines.size(), 1u);
  // Either outcome is valid, as it depends on the machine; what is fixed is the single line and
  // its wording for each case.
  if (device.IsActive()) {
    EXPECT_EQ(lines[0].rfind("Audio: device \"", 0), 0u) << lines[0];
    EXPECT_GT(device.VoiceCount(), 0);
  } else {
    EXPECT_EQ(lines[0], "Audio: no device, running silent");
  }
}

TEST(AudioDevice, OnlyTheFirstDeviceRegisters) {
  AudioDevice first(AudioDeviceConfig{.enabled = false});
  {
    AudioDevice second(AudioDeviceConfig{.enabled = false});
    EXPECT_EQ(AudioDevice::Current(), &first);
  }
  // Destroying the second device must not clear the registration, which still belongs to the
  // first.
  EXPECT_EQ(AudioDevice::Current(), &first);
}

// The voice pool against a live OpenAL context: OpenAL Soft's null backend
// mixes without a sound card, but it is chosen only through the environment
// before the library first starts, so this runs in a fresh process.
void VoicePoolChecks() {
  // Must come before the device is made, because the library reads its driver choice when it
  // starts. The final 1 overrides a value already in the environment.
  setenv("ALSOFT_DRIVERS", "null", 1);
  // Ends the process at once with status 1, without running destructors; the parent test sees only
  // the status and the text on stderr.
  auto fail = [](const char* what) {
    std::fprintf(stderr, "pool check failed: %s\n", what);
    std::_Exit(1);
  };
  AudioDevice device(AudioDeviceConfig{.voices = 4});
  if (!device.IsActive()) {
    std::fprintf(stderr, "no null backend in this OpenAL; nothing checked\n");
    // Status 0 lets the parent test pass on an OpenAL that lacks the null backend.
    std::_Exit(0);
  }
  // Two seconds is long enough that no sound should end by itself while the checks run, so a
  // change in the voice count comes from the calls made here.
  AudioClip longClip = Beep(2.0f);
  AudioSource music;
  music.SetClip(longClip);
  music.SetLoop(true);
  music.Play();
  if (!music.IsPlaying()) fail("Play");
  {
    AudioSource effects;
    // With four voices and one held by the music, three are free for ten requests. The count must
    // reach the pool's size and the loop must survive the shortage.
    for (int i = 0; i < 10; ++i) effects.PlayOneShot(longClip, 0.5f);
    if (device.ActiveVoices() != device.VoiceCount()) fail("one-shots fill the free voices");
    if (!music.IsPlaying()) fail("a looping clip is never cut for a one-shot");
  }
  // The effects source has just gone out of scope, so only the music's voice may remain.
  if (device.ActiveVoices() != 1) fail("a destroyed source stops its one-shots");
  music.Pause();
  if (music.IsPlaying()) fail("Pause");
  music.UnPause();
  if (!music.IsPlaying()) fail("UnPause");
  music.Play();  // restarts on the same count of voices
  if (device.ActiveVoices() != 1) fail("Play restarts instead of layering");
  music.Stop();
  if (music.IsPlaying() || device.ActiveVoices() != 0) fail("Stop");
  {
    // A clip dropped while it plays keeps sounding; its buffer goes once both are done.
    AudioSource effects;
    // The clip is a temporary that is gone at the end of this statement, while its sound has half
    // a second to run.
    effects.PlayOneShot(Beep(0.5f));
    if (device.ActiveVoices() != 1) fail("one-shot of a temporary clip");
    device.CollectClips();
    if (device.ActiveVoices() != 1) fail("collecting spares a playing clip");
  }
  // Now both the temporary clip and the source that played it are gone, so its buffer may be
  // released. The music's clip is still held and must play afterwards.
  device.CollectClips();
  music.Play();
  if (!music.IsPlaying()) fail("playing after a collection");
  std::_Exit(0);
}

TEST(AudioDevice, VoicePoolSharesVoicesAndNeverCutsLoops) {
  // The threadsafe style starts the test binary afresh for the child instead of only forking, so
  // OpenAL has not been started there and the driver setting takes effect.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(VoicePoolChecks(), ::testing::ExitedWithCode(0), "");
}

// A deferred device opens only when told to (or at the first sound) and
// counts as active until then, so the game prepares its sounds.
TEST(AudioDevice, DeferredOpenWaitsAndCountsAsActiveUntilItEnds) {
  Log::Drain();
  AudioDevice device(AudioDeviceConfig{.deferOpen = true});
  EXPECT_TRUE(device.IsActive());
  // Active but without voices is the state before opening: the voice count, not IsActive, tells
  // whether the device has really opened.
  EXPECT_EQ(device.VoiceCount(), 0);
  AudioSource source;
  source.SetClip(Beep());
  source.SetVolume(0.5f);
  source.Pause();
  source.Stop();
  device.CollectClips();
  EXPECT_FALSE(source.IsPlaying());
  EXPECT_TRUE(Log::Drain().empty()) << "nothing but a sound or an explicit open opens it";
  device.OpenInBackground();
  device.OpenInBackground();  // a second call changes nothing
  // The worker writes the log line, so the log and the voice count are read only after it has
  // finished.
  device.WaitUntilOpen();
  EXPECT_EQ(Log::Drain().size(), 1u) << "the open ends with its one line";
  // Once the open has ended, active means having voices, which holds on a silent machine too.
  EXPECT_EQ(device.IsActive(), device.VoiceCount() > 0);
}

// Against OpenAL Soft's null backend (see VoicePoolChecks): sounds started
// while the open runs on its worker, or before anyone opened the device,
// play; the master volume set before the open applies; a device destroyed
// mid-open waits for its worker.
void DeferredOpenChecks() {
  setenv("ALSOFT_DRIVERS", "null", 1);
  auto fail = [](const char* what) {
    std::fprintf(stderr, "deferred open check failed: %s\n", what);
    std::_Exit(1);
  };
  AudioClip longClip = Beep(2.0f);
  {
    AudioDevice device(AudioDeviceConfig{.deferOpen = true});
    device.SetMasterVolume(0.25f);
    device.OpenInBackground();
    AudioSource music;
    music.SetClip(longClip);
    music.SetLoop(true);
    music.Play();  // most likely while the worker is still opening
    if (!device.IsActive()) {
      std::fprintf(stderr, "no null backend in this OpenAL; nothing checked\n");
      std::_Exit(0);
    }
    if (!music.IsPlaying()) fail("a sound started during the open plays");
    // Reads the gain from OpenAL itself, to show that the stored volume reached the listener and
    // was not merely remembered by the device.
    ALfloat gain = 0;
    alGetListenerf(AL_GAIN, &gain);
    if (std::fabs(gain - 0.25f) > 1e-4f) fail("the master volume set before the open applies");
  }
  {
    AudioDevice device(AudioDeviceConfig{.deferOpen = true});
    AudioSource effects;
    // Nothing has called OpenInBackground here, so this call has to open the device and still play
    // its sound.
    effects.PlayOneShot(longClip);
    if (device.ActiveVoices() != 1) fail("the first sound opens a device nobody opened");
  }
  {
    AudioDevice device(AudioDeviceConfig{.deferOpen = true});
    // The block ends straight after this, so the destructor probably runs while the worker is
    // still opening.
    device.OpenInBackground();
  }
  std::_Exit(0);
}

TEST(AudioDevice, SoundsAskedForBeforeADeferredOpenEndsArePlayed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(DeferredOpenChecks(), ::testing::ExitedWithCode(0), "");
}

// ---- clips ----

TEST(AudioClip, SanitisesAndConvertsSamples) {
  std::vector<float> raw = {0.0f, 0.5f, -1.5f, 2.0f, std::nanf("")};
  AudioClip clip = AudioClip::FromFloat(raw, 8000, "x");
  // Out-of-range samples are clamped to -1 and 1, and NaN becomes silence.
  std::vector<float> expect = {0.0f, 0.5f, -1.0f, 1.0f, 0.0f};
  EXPECT_EQ(std::vector<float>(clip.Samples().begin(), clip.Samples().end()), expect);
  // Full scale is 32767 on both sides, so -1 gives -32767 and not -32768. 0.5 * 32767 is 16383.5,
  // which rounds to 16384.
  EXPECT_EQ(clip.ToPcm16(), (std::vector<int16_t>{0, 16384, -32767, 32767, 0}));
  EXPECT_FLOAT_EQ(clip.Length(), 5.0f / 8000.0f);

  std::vector<int16_t> pcm = {0, 32767, -32767, 1000};
  EXPECT_EQ(AudioClip::FromPcm16(pcm, 8000).ToPcm16(), pcm);

  EXPECT_TRUE(AudioClip::FromFloat(raw, 0).Empty()) << "a sample rate of 0 makes an empty clip";
  EXPECT_TRUE(AudioClip().Empty());
  // The same samples and rate still give a new id: it identifies the clip, not its content.
  EXPECT_NE(AudioClip::FromFloat(raw, 8000).Id(), clip.Id());
}

// ---- synthesis ----

TEST(Synth, EnvelopeStartsAndEndsAtZero) {
  synth::Envelope env{.attack = 0.01f, .decay = 0.1f, .sustain = 0.5f, .release = 0.2f};
  // The arguments are the time and the gate length. With a 0.3 s gate, the attack peaks at 0.01 s,
  // the decay has reached the sustain by 0.2 s, and 0.45 s lies 0.15 s into the release.
  EXPECT_FLOAT_EQ(env.Level(0.0f, 0.3f), 0.0f);
  EXPECT_FLOAT_EQ(env.Level(0.01f, 0.3f), 1.0f);
  EXPECT_FLOAT_EQ(env.Level(0.2f, 0.3f), 0.5f);
  EXPECT_NEAR(env.Level(env.Length(0.3f), 0.3f), 0.0f, 1e-6f);
  EXPECT_LT(env.Level(0.45f, 0.3f), 0.5f);
  // Released during the attack: falls from where it was, not from the sustain.
  EXPECT_LT(env.Level(0.006f, 0.005f), 0.5f);
}

TEST(Synth, ToneFollowsItsPitchSweep) {
  synth::Tone steady{.startHz = 440.0f, .endHz = 440.0f, .gate = 1.0f, .envelope = {.sustain = 1.0f}};
  synth::Buffer a = synth::Render(steady, kRate);
  // Measures only the middle 80 percent of the gate, away from the attack and the release.
  EXPECT_NEAR(MeasuredHz(a, kRate / 10, kRate * 9 / 10), 440.0f, 3.0f);

  synth::Tone sweep{.startHz = 200.0f, .endHz = 800.0f, .gate = 1.0f, .envelope = {.sustain = 1.0f}};
  synth::Buffer b = synth::Render(sweep, kRate);
  float early = MeasuredHz(b, 0, kRate / 20);
  float late = MeasuredHz(b, kRate - kRate / 20, kRate);
  // The sweep is exponential: the pitch at time t is 200 * 4^t, as 800 / 200 is 4. The window
  // covers the first 0.05 s, so its average is taken at the middle, 0.025 s, about 207 Hz. The
  // late window mirrors this at about 773 Hz.
  EXPECT_NEAR(early, 200.0f * std::pow(4.0f, 0.025f), 25.0f);
  EXPECT_NEAR(late, 800.0f * std::pow(4.0f, -0.025f), 40.0f);
}

TEST(Synth, BandPassKeepsItsCentreAndCutsTheRest) {
  auto rms = [](const synth::Buffer& s) {
    double sum = 0;
    // Skips the first half, where the filter is still settling from silence.
    for (size_t i = s.size() / 2; i < s.size(); ++i) sum += s[i] * s[i];
    return std::sqrt(sum / (s.size() / 2));
  };
  synth::Envelope flat{.attack = 0.0f, .sustain = 1.0f, .release = 0.0f};
  synth::Buffer centre =
      synth::Render(synth::Tone{.startHz = 1000, .endHz = 1000, .gate = 0.5f, .envelope = flat}, kRate);
  synth::Buffer far =
      synth::Render(synth::Tone{.startHz = 8000, .endHz = 8000, .gate = 0.5f, .envelope = flat}, kRate);
  double before = rms(centre);
  synth::BandPass(centre, 1000.0f, 2.0f, kRate);
  synth::BandPass(far, 1000.0f, 2.0f, kRate);
  EXPECT_NEAR(rms(centre), before, before * 0.05);
  // The far tone is compared with the level of the centre tone before filtering; both have the
  // same envelope, so they start equally loud.
  EXPECT_LT(rms(far), before * 0.1);
}

TEST(Synth, BufferToolsKeepEdgesClean) {
  synth::Buffer b(1000, 0.5f);
  // Each fade covers about 44 samples, so sample 500 keeps its value.
  synth::Fade(b, 0.001f, 0.001f, kRate);
  EXPECT_EQ(b.front(), 0.0f);
  EXPECT_EQ(b.back(), 0.0f);
  EXPECT_FLOAT_EQ(b[500], 0.5f);
  synth::Normalise(b, 0.8f);
  EXPECT_FLOAT_EQ(synth::Peak(b), 0.8f);

  synth::Buffer silent(10, 0.0f);
  // Silence has no peak to scale from and must stay silent instead of turning into NaN.
  synth::Normalise(silent, 0.8f);
  EXPECT_EQ(synth::Peak(silent), 0.0f);

  synth::Buffer click(100, 0.0f);
  click[0] = 1.0f;
  synth::Echo(click, 0.001f, 0.5f, 0.5f, kRate);
  ASSERT_GT(click.size(), 100u);
  EXPECT_FLOAT_EQ(click[44], 0.5f) << "first repeat one delay (44 samples) later at mix";
  // The second repeat is the first one times the feedback: 0.5 * 0.5.
  EXPECT_FLOAT_EQ(click[88], 0.25f);

  synth::Buffer tail = {0.5f, 0.2f, 0.0f, 0.0001f, 0.0f};
  synth::TrimTail(tail, 0.001f);
  // Trimming works back from the end to the last sample above the threshold. 0.0001 is under
  // 0.001, so only 0.5 and 0.2 stay.
  EXPECT_EQ(tail.size(), 2u);

  synth::Noise n1(7), n2(7);
  for (int i = 0; i < 1000; ++i) {
    float v = n1.Next();
    // Equal seeds must give equal sequences, which lets a sound built with noise come out the same
    // each time.
    ASSERT_EQ(v, n2.Next());
    ASSERT_GE(v, -1.0f);
    ASSERT_LT(v, 1.0f);
  }
}

// ---- the game's sounds ----

// The clips are balanced by loudness now (tests/presentation/music_test.cpp
// checks each level); no peak passes the common ceiling.
TEST(GameSounds, EveryClipIsCleanAndNormalised) {
  for (int rate : {44100, 22050}) {
    auto sounds = BuildGameSounds(rate);
    std::set<std::string> names;
    for (const auto& [name, clip] : sounds) {
      SCOPED_TRACE(name + " @ " + std::to_string(rate));
      names.insert(name);
      EXPECT_EQ(clip.Name(), name);
      EXPECT_EQ(clip.SampleRate(), rate);
      // An assertion, not an expectation, because front and back are read below and need at least
      // one sample.
      ASSERT_FALSE(clip.Empty());
      EXPECT_GT(clip.Length(), 0.05f);
      EXPECT_LT(clip.Length(), 3.0f);
      std::span<const float> s = clip.Samples();
      double sum = 0;
      for (float v : s) {
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_LE(std::fabs(v), 1.0f);
        sum += v;
      }
      EXPECT_LE(synth::Peak(s), kGameSoundPeak + 1e-4);
      EXPECT_GT(synth::Peak(s), 0.05f) << "not left near silence";
      EXPECT_LT(std::fabs(s.front()), 1e-3f) << "starts at silence";
      EXPECT_LT(std::fabs(s.back()), 1e-3f) << "ends at silence";
      EXPECT_LT(std::fabs(sum / s.size()), 0.01) << "no DC offset";
    }
    std::set<std::string> expect = {"perfectClips[0]", "perfectClips[1]", "perfectClips[2]",
                                    "perfectClips[3]", "LevelFailSound",  "LevelClearSound",
                                    "MapLevelClear",   "BonusGemCollect", "LevelClearJingle",
                                    "UIClick",         "UIToggle"};
    EXPECT_EQ(names, expect);
    // The set hides repeated names, so the list's own size is compared too.
    EXPECT_EQ(sounds.size(), expect.size());
  }
}

TEST(GameSounds, HitClipsStayShortAndBuildsRepeat) {
  auto a = BuildGameSounds(kRate);
  auto b = BuildGameSounds(kRate);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i].first);
    // Compares lengths as well as samples, as both ends of both ranges are given. Clips are paired
    // by index, so their order must also repeat.
    EXPECT_TRUE(std::equal(a[i].second.Samples().begin(), a[i].second.Samples().end(),
                           b[i].second.Samples().begin(), b[i].second.Samples().end()));
    // A burst fires several balls a second: hit sounds must not pile up.
    if (a[i].first.rfind("perfectClips", 0) == 0) {
      EXPECT_LE(a[i].second.Length(), 0.4f);
    }
  }
}
