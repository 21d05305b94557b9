// Music and the balance of the game's sounds: every clip at its loudness
// where it is heard, the loops seamless and at theirs; the music following
// the screens, the world and the sound switch and ducking under effects; the
// click of buttons and switches through the UI toolkit's hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/synth.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "presentation/audio_manager.h"
#include "presentation/game_music.h"
#include "presentation/game_sounds.h"
#include "presentation/music_manager.h"
#include "services/prefs_keys.h"
#include "tests/support/test_game.h"

namespace {

float Db(float gain) { return 20.0f * std::log10(gain); }

bool IsHit(const std::string& name) { return name.rfind("perfectClips", 0) == 0; }

TEST(SoundBalance, EveryClipSitsAtItsLoudnessWhereItIsHeard) {
  const auto sounds = sf::BuildGameSounds(44100);
  ASSERT_EQ(sounds.size(), std::size(sf::kGameSoundLevels));
  float loudestHit = -200, quietestEvent = 0;
  for (const auto& [name, clip] : sounds) {
    SCOPED_TRACE(name);
    const sf::GameSoundLevel* level = nullptr;
    for (const auto& l : sf::kGameSoundLevels)
      if (name == l.name) level = &l;
    ASSERT_NE(level, nullptr);
    const float heard =
        sf::synth::LoudestRmsDb(clip.Samples(), clip.SampleRate()) + Db(level->playbackVolume);
    EXPECT_NEAR(heard, level->loudnessDb, 0.6f);
    EXPECT_LE(sf::synth::Peak(clip.Samples()), sf::kGameSoundPeak + 1e-4f);
    EXPECT_EQ(clip.Samples().front(), 0.0f);
    EXPECT_EQ(clip.Samples().back(), 0.0f);
    if (IsHit(name))
      loudestHit = std::max(loudestHit, heard);
    else if (name.rfind("UI", 0) != 0)
      quietestEvent = std::min(quietestEvent, heard);
  }
  // The events stand clear above the stream of hits.
  EXPECT_GE(quietestEvent - loudestHit, 10.0f);
}

// The balance is in the clips: the game plays them at its fixed volumes.
TEST(SoundBalance, ThePlaybackVolumesAreTheGamesOwn) {
  for (const auto& l : sf::kGameSoundLevels) {
    const std::string name = l.name;
    float volume = 1.0f;
    if (IsHit(name)) volume = AudioManager_Pitch::kHitVolume;
    if (name == "LevelFailSound") volume = AudioManager::kLevelFailVolume;
    if (name == "BonusGemCollect") volume = AudioManager::kBonusGemVolume;
    EXPECT_FLOAT_EQ(l.playbackVolume, volume) << name;
  }
}

TEST(MusicLoops, EachTrackIsItsOwnSeamlessLoopAtTheMusicLevel) {
  constexpr int kRate = 11025;  // the same music, cheaper to check
  std::set<std::string> names;
  for (int t = 0; t < sf::kMusicTrackCount; ++t) {
    const sf::AudioClip clip = sf::BuildMusicLoop(t, kRate);
    SCOPED_TRACE(clip.Name());
    ASSERT_FALSE(clip.Empty());
    EXPECT_TRUE(names.insert(clip.Name()).second);
    EXPECT_EQ(clip.Name(), sf::MusicTrackName(t));
    EXPECT_GT(clip.Length(), 12.0f);
    const auto x = clip.Samples();
    double sum = 0;
    float steepest = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      sum += static_cast<double>(x[i]) * x[i];
      if (i) steepest = std::max(steepest, std::abs(x[i] - x[i - 1]));
    }
    EXPECT_NEAR(10 * std::log10(sum / static_cast<double>(x.size())), sf::kMusicLoudnessDb, 0.5);
    EXPECT_LT(sf::synth::Peak(x), 0.95f);
    // Round the loop, the last sample leads into the first like any two neighbours.
    EXPECT_LE(std::abs(x.front() - x.back()), steepest);
  }
  EXPECT_TRUE(sf::BuildMusicLoop(sf::kMusicTrackCount).Empty());
  EXPECT_TRUE(sf::BuildMusicLoop(-1).Empty());
}

class Music : public ::testing::Test {
 protected:
  static MusicManager* music() { return MusicManager::instance; }
  void StartAtLevel(int level) {
    SavedKeys::CurrentLevel.Set(level);
    game.StartAndInitiate();
    game.Wait(1.0);
  }
  // The first active node of that name with a button.
  sf::Button* FindButton(const std::string& name) {
    std::vector<sf::Node*> stack;
    for (const auto& r : game.engine().roots()) stack.push_back(r.get());
    while (!stack.empty()) {
      sf::Node* n = stack.back();
      stack.pop_back();
      if (!n->activeInHierarchy()) continue;
      if (n->name() == name)
        if (auto* b = n->GetComponent<sf::Button>()) return b;
      for (const auto& c : n->children()) stack.push_back(c.get());
    }
    return nullptr;
  }
  TestGame game;
};

TEST(MusicTracks, TheMenuHasItsLoopAndEachWorldItsOwn) {
  struct Case {
    int level;
    const char* world;
  };
  for (const Case& c : {Case{1, "Music_Sea"}, Case{8, "Music_Chocolate"}, Case{22, "Music_Desert"}}) {
    TestGame fresh;
    SavedKeys::CurrentLevel.Set(c.level);
    fresh.StartAndInitiate();
    fresh.Wait(1.0);
    EXPECT_EQ(fresh.Get("MusicManager.track"), "Music_Menu") << c.level;
    EXPECT_EQ(fresh.Get("MusicManager.fade"), "1");
    fresh.Call("Menu.PlayBtn");
    fresh.Wait(1.5);  // out of the menu's loop and into the world's
    EXPECT_EQ(fresh.Get("MusicManager.track"), c.world) << c.level;
    EXPECT_EQ(fresh.Get("MusicManager.clip"), c.world);
    EXPECT_EQ(fresh.Get("MusicManager.fade"), "1");
  }
}

TEST_F(Music, FollowsTheSoundSwitchAtOnce) {
  StartAtLevel(1);
  ASSERT_EQ(music()->playing, 0);
  SavedKeys::Sound.Set(0);
  game.Step(1);
  EXPECT_EQ(music()->playing, -1);
  EXPECT_EQ(game.Get("MusicManager.track"), "");
  game.Wait(1.0);
  EXPECT_EQ(music()->playing, -1);
  SavedKeys::Sound.Set(1);
  game.Wait(1.0);
  EXPECT_EQ(music()->playing, 0);
  EXPECT_FLOAT_EQ(music()->fade, 1.0f);
}

TEST_F(Music, DucksUnderEffectsAndComesBack) {
  StartAtLevel(1);
  ASSERT_FLOAT_EQ(music()->duck, 1.0f);
  AudioManager::instance->PlayLevelFailSound();
  game.Wait(0.1);
  EXPECT_NEAR(music()->duck, MusicManager::kDuckGain, 1e-4f);
  game.Wait(2.0);
  EXPECT_FLOAT_EQ(music()->duck, 1.0f);
  // A hit ducks less deeply, and with the sound off nothing ducks.
  AudioManager::instance->PlayFireSound(0);
  game.Wait(0.05);
  EXPECT_NEAR(music()->duck, MusicManager::kHitDuckGain, 1e-4f);
  game.Wait(1.0);
  SavedKeys::Sound.Set(0);
  AudioManager::instance->PlayLevelFailSound();
  game.Wait(0.1);
  EXPECT_FLOAT_EQ(music()->duck, 1.0f);
}

TEST_F(Music, ButtonsClickAndTheSoundSwitchTogglesAudibly) {
  StartAtLevel(1);
  SoundPlayer& player = AudioManager::instance->audioSource;
  sf::Button* settings = FindButton("SettingsBtn");
  ASSERT_NE(settings, nullptr);
  int before = player.playCount;
  ASSERT_TRUE(settings->Click());
  EXPECT_EQ(player.playCount, before + 1);
  EXPECT_EQ(player.lastPlayed, "UIClick");
  game.Wait(1.0);  // the panel opens

  sf::Button* sound = FindButton("SoundBtn");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->clickSound, sf::ClickSound::kToggle);
  before = player.playCount;
  ASSERT_TRUE(sound->Click());  // off: the switch's own sound is already silenced
  EXPECT_EQ(SavedKeys::Sound.Get(), 0);
  EXPECT_EQ(player.playCount, before);
  ASSERT_TRUE(sound->Click());  // on again: heard
  EXPECT_EQ(SavedKeys::Sound.Get(), 1);
  EXPECT_EQ(player.playCount, before + 1);
  EXPECT_EQ(player.lastPlayed, "UIToggle");

  // A control that asks for silence stays silent.
  settings->clickSound = sf::ClickSound::kNone;
  before = player.playCount;
  settings->Click();
  EXPECT_EQ(player.playCount, before);
}

}  // namespace
