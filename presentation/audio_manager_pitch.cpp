/*
 * Keeps a record of each sound started and picks the ball-hit clip for the level. SoundPlayer
 * notes the clip and its volume scale, then hands the work to its audio source. AudioManager_Pitch
 * chooses a clip index in SetClipCounter and reuses it for each hit, changing only the pitch, so
 * the index has to be worked out again when the level or the clip list changes.
 */
#include "presentation/audio_manager_pitch.h"

#include <memory>

#include "engine/core/saturate.h"
#include "services/prefs_keys.h"

AudioManager_Pitch* AudioManager_Pitch::instance = nullptr;

// The source is built fresh and given the settings one by one, so a sound in progress does not
// carry over to the copy. A setting added to the player has to be copied here too.
SoundPlayer::SoundPlayer(const SoundPlayer& o)
    : playCount(o.playCount), lastPlayed(o.lastPlayed), lastVolume(o.lastVolume) {
  source_.SetClip(o.source_.Clip());
  source_.SetVolume(o.source_.Volume());
  source_.SetPitch(o.source_.Pitch());
  source_.SetLoop(o.source_.Loop());
}

void SoundPlayer::Record(const sf::AudioClip& clip, float volumeScale) {
  // Saturating, so a very long run stops at the largest count instead of overflowing.
  playCount = sf::SaturatingAdd(playCount, 1);
  lastPlayed = clip.Name();
  lastVolume = volumeScale;
}

void SoundPlayer::PlayOneShot(const sf::AudioClip& clip, float volumeScale) {
  Record(clip, volumeScale);
  source_.PlayOneShot(clip, volumeScale);
}

void SoundPlayer::Play() {
  // The scale is noted as 1 because Play takes none; the player's own volume is reported
  // separately.
  Record(source_.Clip(), 1.0f);
  source_.Play();
}

void SoundPlayer::Reflect(sf::Reflector& r) {
  r.Field("playCount", playCount);
  r.Field("lastPlayed", lastPlayed);
  r.Field("lastVolume", lastVolume);
  r.Visit("pitch", sf::ScalarAccess{[this] { return sf::FormatFloat(Pitch()); },
                                    [this](std::string_view s) {
                                      float v = 0;
                                      // Parsed into a local first, so text that is not a number is
                                      // refused and leaves the pitch as it was.
                                      if (!sf::ParseIntoField(&v, s)) return false;
                                      SetPitch(v);
                                      return true;
                                    }});
  r.Visit("volume", sf::ScalarAccess{[this] { return sf::FormatFloat(Volume()); },
                                     [this](std::string_view s) {
                                       float v = 0;
                                       if (!sf::ParseIntoField(&v, s)) return false;
                                       SetVolume(v);
                                       return true;
                                     }});
}

void AudioManager_Pitch::Awake() {
  if (!instance) instance = this;
  SetClipCounter();
}

void AudioManager_Pitch::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void AudioManager_Pitch::Reflect(sf::Reflector& r) {
  audioSource.Reflect(r);
  auto names = std::make_shared<sf::ListAccess>();
  names->size = [this] { return perfectClips.size(); };
  names->at = [this](size_t i) -> sf::FieldHandle {
    // The index is checked at the time of reading, since the list may have shrunk after the handle
    // was made. The empty second accessor leaves the names without a setter.
    return sf::ScalarAccess{[this, i] { return i < perfectClips.size() ? perfectClips[i].Name() : ""; }, {}};
  };
  r.Visit("perfectClips", names);
  r.Field("counter", counter);
  r.Call("SetClipCounter", [this] { SetClipCounter(); });
  r.Call("PlayPerfectSound", [this](const sf::CallArgs& a) { PlayPerfectSound(a.Int(0)); });
  r.Call("PlayMusic", [this] { PlayMusic(); });
  r.Call("StopMusic", [this] { StopMusic(); });
  r.Call("PauseMusic", [this] { PauseMusic(); });
  r.Call("SetVolume", [this](const sf::CallArgs& a) { SetVolume(a.Float(0)); });
}

// With 5 clips, level 7 gives 6 % 5 = 1. Level 0 gives -1 % 5 = -1, which the added 5 and the
// second remainder turn into 4.
void AudioManager_Pitch::SetClipCounter() {
  const int clips = static_cast<int>(perfectClips.size());
  if (clips == 0) {  // no clips authored: nothing to choose from
    counter = 0;
    return;
  }
  // Non-negative even for a level below 1 read from a damaged store.
  counter = (sf::SaturatingSub(SavedKeys::CurrentLevel.Get(), 1) % clips + clips) % clips;
}

void AudioManager_Pitch::PlayPerfectSound(int _perfectCounter) {
  if (SavedKeys::Sound.Get() == 0) return;
  // This also covers an empty list, where counter is 0 and the size is 0.
  if (counter < 0 || counter >= static_cast<int>(perfectClips.size())) return;
  // Ball 0 plays at pitch 0.9, ball 1 at 1.0 and ball 5 at 1.4. The pitch is set before the shot
  // so that this hit starts with it.
  audioSource.SetPitch(1.0f + kPitchStep * (static_cast<float>(_perfectCounter) - 1.0f));
  audioSource.PlayOneShot(perfectClips[static_cast<size_t>(counter)], kHitVolume);
}
