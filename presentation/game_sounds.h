// The game's sound effects, synthesised at start-up (the repository holds no
// recorded audio). Names are the clip fields of the sound players:
//   "perfectClips[0]" … "perfectClips[3]"  ball hits; one per level in turn,
//                                          replayed at a rising pitch
//   "LevelFailSound"   a ball bounces off an obstacle
//   "LevelClearSound"  the chest shows its gems
//   "MapLevelClear"    confetti burst / a level cleared on the world map
//   "BonusGemCollect"  the slot machine pays out
// Every clip is mono, normalised to the same peak, and starts and ends at
// silence (no clicks). Building all of them takes about 25 ms on one desktop core.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace sf {

inline constexpr int kPerfectClipCount = 4;
inline constexpr float kGameSoundPeak = 0.89f;  // normalised peak of every clip

std::vector<std::pair<std::string, AudioClip>> BuildGameSounds(int sampleRate = 44100);

}  // namespace sf
