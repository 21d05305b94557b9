// The game's sound effects, synthesised at start-up (the repository holds no
// recorded audio). Names are the clip fields of the sound players:
//   "perfectClips[0]" … "perfectClips[3]"  ball hits; one per level in turn,
//                                          replayed at a rising pitch
//   "LevelFailSound"   a ball bounces off an obstacle
//   "LevelClearSound"  the chest shows its gems
//   "MapLevelClear"    confetti burst / a level cleared on the world map
//   "BonusGemCollect"  the slot machine pays out
//   "LevelClearJingle" the level-clear screen comes up
//   "UIClick"          a button is pressed
//   "UIToggle"         a switch is flipped (sound, vibration)
// Every clip is mono, starts and ends at silence (no clicks) and is balanced
// by its loudness where it is heard: the RMS of its loudest 100 ms, times
// the volume it is played at, is its kGameSoundLevels entry, so the hits
// sit together and the events stand a clear step above them. Building all
// of them takes about 25 ms on one desktop core.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace sf {

inline constexpr int kPerfectClipCount = 4;
inline constexpr float kGameSoundPeak = 0.89f;  // no clip's peak passes this

struct GameSoundLevel {
  const char* name;
  float playbackVolume;  // the volume the game plays the clip at
  float loudnessDb;      // loudest 100 ms RMS at that volume, dBFS
};
// The hits are played at 0.08 and the events at 0.7 or 1.0 (their fixed
// volumes); the clips themselves carry the balance.
inline constexpr GameSoundLevel kGameSoundLevels[] = {
    {"perfectClips[0]", 0.08f, -29}, {"perfectClips[1]", 0.08f, -29}, {"perfectClips[2]", 0.08f, -29},
    {"perfectClips[3]", 0.08f, -29}, {"LevelFailSound", 0.7f, -16},   {"LevelClearSound", 1.0f, -15},
    {"MapLevelClear", 1.0f, -15},    {"BonusGemCollect", 0.7f, -16},  {"LevelClearJingle", 1.0f, -15},
    {"UIClick", 1.0f, -32},          {"UIToggle", 1.0f, -32},
};

std::vector<std::pair<std::string, AudioClip>> BuildGameSounds(int sampleRate = 44100);

}  // namespace sf
