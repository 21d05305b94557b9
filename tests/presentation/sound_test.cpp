// Event sounds, the climbing hit sound and haptic pulses through the real
// scene. Tests run without a sound device, so what the players were asked to
// play is read from their record (play count, clip name, volume, pitch).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/store/prefs.h"
#include "presentation/audio_manager.h"
#include "presentation/audio_manager_pitch.h"
#include "presentation/custom_haptic.h"
#include "presentation/game_sounds.h"
#include "presentation/hud_manager.h"
#include "services/prefs_keys.h"
#include "tests/shooting/shooting_fixture.h"

namespace {

class Sound : public ShootingTest {
 protected:
  // A returning player who switched vibration on (a first start has it off).
  Sound() {
    // Both keys are stored here, before the test body starts the scene, so whatever start-up reads
    // of them already sees the returning player.
    SavedKeys::Haptic.Set(1);
    SavedKeys::FirstTimeGameOpen.Set(1);
  }
  static AudioManager* sounds() { return AudioManager::instance; }
  static AudioManager_Pitch* hits() { return AudioManager_Pitch::instance; }
  // Adds up both players, so a test for silence need not know which of them a sound would use. The
  // scene has to be started first, because both instances are dereferenced.
  static int Plays() { return sounds()->audioSource.playCount + hits()->audioSource.playCount; }

  // The haptic lines among the service events since the last call.
  std::vector<std::string> Haptics() {
    // Reading the events uses them up, including those without the prefix. Tests therefore call
    // game.Events() once to drop what the set-up sent, and then Haptics() for what came after.
    std::vector<std::string> out;
    for (const std::string& e : game.Events())
      if (e.rfind("haptic", 0) == 0) out.push_back(e);
    return out;
  }

  int HapticComponents() {
    int n = 0;
    // The component list can hold empty entries and components already queued for destruction.
    // Both are passed over, so the result is the number that will outlive the frame.
    for (sf::Component* c : game.engine().components())
      if (c && !c->destroyQueued() && dynamic_cast<CustomHaptic*>(c)) ++n;
    return n;
  }

  // Steps `frames` frames; the hit player's pitch at each hit sound started.
  void RecordHitPitches(int frames, std::vector<float>& pitches) {
    // The pitch is one value on the player, overwritten by the next hit, so it is sampled after
    // every frame in which the play count rose. A failed ASSERT leaves this helper but not the
    // calling test; the size check on the collected pitches catches a list cut short.
    for (int f = 0; f < frames; ++f) {
      const int before = hits()->audioSource.playCount;
      game.Step(1);
      const int started = hits()->audioSource.playCount - before;
      ASSERT_LE(started, 1) << "two hit sounds in one frame: the pitch of the first is lost";
      if (started) pitches.push_back(hits()->audioSource.Pitch());
    }
  }
};

TEST_F(Sound, HeadlessSceneGetsSilentClipsUnderTheFieldNames) {
  game.StartAndInitiate();
  // Reading a clip field gives the clip's name, and the name is there even though the clip has no
  // samples. That lets the headless tests tell the sounds apart.
  EXPECT_EQ(game.Get("AudioManager.LevelFailSound"), "LevelFailSound");
  EXPECT_EQ(game.Get("AudioManager.LevelClearSound"), "LevelClearSound");
  EXPECT_EQ(game.Get("AudioManager.MapLevelClear"), "MapLevelClear");
  EXPECT_EQ(game.Get("AudioManager.BonusGemCollect"), "BonusGemCollect");
  ASSERT_EQ(hits()->perfectClips.size(), static_cast<size_t>(sf::kPerfectClipCount));
  EXPECT_EQ(game.Get("AudioManager_Pitch.perfectClips[3]"), "perfectClips[3]");
  // No device: nothing synthesised, so start-up pays nothing for sound.
  EXPECT_TRUE(sounds()->LevelFailSound.Empty());
  for (const sf::AudioClip& c : hits()->perfectClips) EXPECT_TRUE(c.Empty());
}

TEST(SoundClips, SynthesisedClipsGoToTheFieldsOfTheirNames) {
  AudioManager sounds;
  AudioManager_Pitch hits;
  // No scene is needed: the two components are plain locals and the clips are written straight
  // into their fields. The low rate of 8000 keeps the synthesis short, and the clips must report
  // that same rate below.
  AssignGameSounds(sounds, hits, 8000);
  const sf::AudioClip* fields[] = {&sounds.LevelFailSound, &sounds.LevelClearSound, &sounds.MapLevelClear,
                                   &sounds.BonusGemCollect};
  // Runs parallel to the fields array, so fields[i] has to carry names[i]. Two clips assigned the
  // wrong way round would fail here even though neither is empty.
  const char* names[] = {"LevelFailSound", "LevelClearSound", "MapLevelClear", "BonusGemCollect"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(fields[i]->Name(), names[i]);
    EXPECT_FALSE(fields[i]->Empty()) << names[i];
    EXPECT_EQ(fields[i]->SampleRate(), 8000);
  }
  ASSERT_EQ(hits.perfectClips.size(), static_cast<size_t>(sf::kPerfectClipCount));
  for (int i = 0; i < sf::kPerfectClipCount; ++i) {
    EXPECT_EQ(hits.perfectClips[i].Name(), "perfectClips[" + std::to_string(i) + "]");
    EXPECT_FALSE(hits.perfectClips[i].Empty());
  }
  // A copy of a player plays on voices of its own but keeps the settings.
  hits.SetVolume(0.5f);
  AudioManager_Pitch copy(hits);
  EXPECT_FLOAT_EQ(copy.audioSource.Volume(), 0.5f);
}

TEST_F(Sound, EachSoundPlaysItsClipAtItsVolumeOnlyWhileSoundIsOn) {
  game.StartAndInitiate();
  struct Case {
    const char* what;
    std::function<void()> play;
    bool hitPlayer;  // played by AudioManager_Pitch
    const char* clip;
    float volume;
  };
  // PlayFireSound is given 2 and still has to play perfectClips[0]: the clip comes from the
  // level's counter, not from the argument.
  const std::vector<Case> cases = {
      {"fail", [] { sounds()->PlayLevelFailSound(); }, false, "LevelFailSound", 0.7f},
      {"chest", [] { sounds()->PlayLevelClearSound(); }, false, "LevelClearSound", 1.0f},
      {"confetti", [] { sounds()->PlayMapLevelClearSound(); }, false, "MapLevelClear", 1.0f},
      {"payout", [] { sounds()->PlayBonusGemCollectSound(); }, false, "BonusGemCollect", 0.7f},
      {"hit", [] { sounds()->PlayFireSound(2); }, true, "perfectClips[0]", 0.08f},
      {"hit direct", [] { hits()->PlayPerfectSound(0); }, true, "perfectClips[0]", 0.08f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SavedKeys::Sound.Set(0);
    // One starting count serves both halves of a case: the total must still be at it after the
    // call with sound off, and exactly one higher after the call with sound on. No frame passes
    // between the switch and the call, so the setting has to be read at the moment of playing.
    const int before = Plays();
    c.play();
    EXPECT_EQ(Plays(), before);

    SavedKeys::Sound.Set(1);
    c.play();
    EXPECT_EQ(Plays(), before + 1);
    // The summed count shows that one sound started but not where, so the record of the expected
    // player is checked for clip and volume.
    SoundPlayer& player = c.hitPlayer ? hits()->audioSource : sounds()->audioSource;
    EXPECT_EQ(player.lastPlayed, c.clip);
    EXPECT_FLOAT_EQ(player.lastVolume, c.volume);
  }
  // The record is what the driver reads.
  EXPECT_EQ(game.Get("AudioManager_Pitch.lastPlayed"), "\"perfectClips[0]\"");
  // The last case passes 0 and leaves the pitch at 0.9, the same pitch as the first hit of a
  // burst.
  EXPECT_EQ(game.Get("AudioManager_Pitch.pitch"), "0.9");
}

TEST_F(Sound, SoundOffSilencesBallHitsAndFailsOfTheRealGame) {
  Ready();
  Supply(20);
  PlaceTrigger("Base", 7);
  SavedKeys::Sound.Set(0);
  // Drops the pulses of the set-up, so that Haptics() below starts at the shot.
  game.Events();
  Ball(0)->Fire(0);
  game.Wait(0.6);
  // One hit out of the 20 supplied leaves 19. Without this check the silence below would also pass
  // if the ball had missed.
  EXPECT_EQ(HUD_Manager::instance->hitCount, 19) << "the ball never hit";
  // An absolute count and not a difference, so starting the scene and placing the trigger must
  // have played nothing either.
  EXPECT_EQ(Plays(), 0);
  // Sound and pulses are separate switches (the cannon's idle hops pulse too).
  const std::vector<std::string> pulses = Haptics();
  EXPECT_EQ(std::count(pulses.begin(), pulses.end(), "haptic Light"), 1);
}

TEST_F(Sound, PitchClimbsAlongABurstAndStartsLowAgainAfterLifting) {
  Ready();
  Supply(50);
  PlaceTrigger("Base", 7);
  game.Events();
  std::vector<float> pitches;
  FingerDown();  // shots in frames 1, 6, 11, 16, 21
  // The 21 frames end on the fifth shot, and the 90 after lifting give the balls still in flight
  // time to land. The second press lasts a single frame and so adds one hit.
  RecordHitPitches(21, pitches);
  FingerUp();
  RecordHitPitches(90, pitches);
  FingerDown();
  RecordHitPitches(1, pitches);
  FingerUp();
  RecordHitPitches(90, pitches);

  // Five hits rise from 0.9 in steps of 0.1 to 1.3. The sixth belongs to the second press and is
  // back at 0.9.
  const std::vector<float> expected = {0.9f, 1.0f, 1.1f, 1.2f, 1.3f, 0.9f};
  ASSERT_EQ(pitches.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(pitches[i], expected[i], 1e-5f) << "hit " << i;
  // Every hit pulses lightly as well.
  EXPECT_EQ(Haptics(), std::vector<std::string>(expected.size(), "haptic Light"));
}

TEST_F(Sound, HitClipFollowsTheLevelInTurn) {
  SavedKeys::CurrentLevel.Set(6);
  game.StartAndInitiate();
  EXPECT_EQ(hits()->counter, 1);  // (6 − 1) mod 4
  sounds()->PlayFireSound(0);
  EXPECT_EQ(hits()->audioSource.lastPlayed, "perfectClips[1]");

  // A new level chooses again.
  SavedKeys::CurrentLevel.Set(8);
  // Level 8 gives (8 − 1) mod 4 = 3. The store alone does not move the counter; starting the level
  // does.
  game.Call("GameManager.StartNewLevel");
  EXPECT_EQ(hits()->counter, 3);

  struct Case {
    int clips, level, counter;
  };
  // The divisor is the number of clips actually held. With three clips, level 7 gives 6 mod 3 = 0
  // and level 6 gives 5 mod 3 = 2; with one clip, level 9 gives 0. The rows go from four clips
  // down to one, so resize just drops clips from the end.
  for (const Case& c : {Case{4, 1, 0}, Case{4, 4, 3}, Case{4, 5, 0}, Case{3, 1, 0}, Case{3, 4, 0},
                        Case{3, 7, 0}, Case{3, 2, 1}, Case{3, 6, 2}, Case{1, 9, 0}}) {
    hits()->perfectClips.resize(static_cast<size_t>(c.clips));
    SavedKeys::CurrentLevel.Set(c.level);
    hits()->SetClipCounter();
    EXPECT_EQ(hits()->counter, c.counter) << c.clips << " clips, level " << c.level;
  }
}

TEST_F(Sound, HapticSettingIsReadAtEveryPulse) {
  game.StartAndInitiate();
  game.Events();
  // The scene is not restarted between the two halves, so a setting remembered from start-up would
  // fail one of them.
  SavedKeys::Haptic.Set(0);
  game.Call("CustomHaptic.Trigger_Light");
  game.Call("CustomHaptic.Trigger_Medium");
  game.Call("CustomHaptic.Trigger_Heavy");
  EXPECT_TRUE(Haptics().empty());

  SavedKeys::Haptic.Set(1);
  game.Call("CustomHaptic.Trigger_Light");
  game.Call("CustomHaptic.Trigger_Medium");
  game.Call("CustomHaptic.Trigger_Heavy");
  EXPECT_EQ(Haptics(), (std::vector<std::string>{"haptic Light", "haptic Medium", "haptic Heavy"}));
}

TEST_F(Sound, GameEventsPulseTheirKind) {
  Ready();
  Supply(20);
  game.Events();
  game.Call("GameManager.StartSubLevel");
  EXPECT_EQ(Haptics(), std::vector<std::string>{"haptic Medium"});

  SavedKeys::Haptic.Set(0);  // a failing ball sends nothing while switched off
  PlaceTrigger("Border", 5);
  Ball(0)->Fire(0);
  // canAcceptCall turns false once the ball fails. The limit of 120 frames ends the loop if the
  // ball misses, and the ASSERT after it reports that.
  int frames = 0;
  while (flow()->canAcceptCall && frames++ < 120) game.Step(1);
  ASSERT_FALSE(flow()->canAcceptCall) << "the ball never met the arc";
  // Gives late pulses a second to show up before the list is required to be empty. The fail sound
  // below proves that the failure really ran its course.
  game.Wait(1.0);
  EXPECT_TRUE(Haptics().empty());
  EXPECT_EQ(sounds()->audioSource.lastPlayed, "LevelFailSound");
}

TEST_F(Sound, FailingBallPulsesHeavily) {
  Ready();
  Supply(20);
  PlaceTrigger("Border", 5);
  game.Events();
  Ball(0)->Fire(0);
  int frames = 0;
  while (flow()->canAcceptCall && frames++ < 120) game.Step(1);
  ASSERT_FALSE(flow()->canAcceptCall) << "the ball never met the arc";
  const std::vector<std::string> pulses = Haptics();
  // The loop below would pass on an empty list, so at least one pulse is required first.
  ASSERT_FALSE(pulses.empty());
  for (const std::string& p : pulses) EXPECT_EQ(p, "haptic Heavy");
}

TEST_F(Sound, HapticsComponentIsMadeOnFirstUseAndStaysSingle) {
  game.StartAndInitiate();
  ASSERT_EQ(HapticComponents(), 1);
  // m_instance is the bare registration, while instance creates a component when none is
  // registered. Checks that nothing is registered must use m_instance, since asking instance would
  // change the answer.
  CustomHaptic* scenes = CustomHaptic::m_instance;
  ASSERT_TRUE(scenes);

  // A second one destroys its own object; the registered one stays.
  sf::Node* extra = sf::Node::Create("Extra");
  extra->AddComponent<CustomHaptic>();
  // The second component gets a frame to remove its object before the count.
  game.Step(1);
  EXPECT_EQ(HapticComponents(), 1);
  EXPECT_EQ(CustomHaptic::instance, scenes);

  // None registered: asking makes exactly one, under the class name.
  game.engine().DestroyImmediate(scenes->node());
  ASSERT_EQ(CustomHaptic::m_instance, nullptr);
  CustomHaptic* made = CustomHaptic::instance;
  ASSERT_TRUE(made);
  EXPECT_EQ(made->node()->name(), "CustomHaptic");
  EXPECT_EQ(CustomHaptic::instance, made);
  game.Events();
  CustomHaptic::instance->Trigger_Heavy();
  EXPECT_EQ(HapticComponents(), 1);
  EXPECT_EQ(Haptics(), std::vector<std::string>{"haptic Heavy"});
}

TEST_F(Sound, HapticStatusIsReadOnceWhenTheComponentIsCreated) {
  // HapticStatus is static and outlives the scene, so a value set before the start shows whether
  // creating the component overwrites it when the store has no entry.
  CustomHaptic::HapticStatus = 7;
  game.StartAndInitiate();
  EXPECT_EQ(CustomHaptic::HapticStatus, 7);  // absent from the store: the value it had

  sf::PlayerPrefs::SetInt("HapticStatus", 3);
  // Destroying the component makes the next use of instance create a new one, which reads the 3
  // now stored.
  game.engine().DestroyImmediate(CustomHaptic::m_instance->node());
  CustomHaptic::instance->Trigger_Light();
  EXPECT_EQ(CustomHaptic::HapticStatus, 3);

  // The component already exists this time, so the 9 is not picked up and the status stays at 3.
  sf::PlayerPrefs::SetInt("HapticStatus", 9);
  CustomHaptic::instance->Trigger_Medium();
  EXPECT_EQ(game.Get("CustomHaptic.HapticStatus"), "3");
  // Put back because the static value would otherwise carry over into later tests of the same
  // process.
  CustomHaptic::HapticStatus = 1;
}

}  // namespace
