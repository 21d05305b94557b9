// The game's music, synthesised like its sound effects (the repository holds
// no recorded audio): one short loop for the menu and one per world. Every
// loop is eight bars long and seamless — whatever rings past the last bar is
// folded back onto the first, so the end flows into the start with no gap
// and no click — and sits at one loudness (kMusicLoudnessDb) well under the
// effects.
#pragma once

#include <string>

#include "engine/audio/audio_clip.h"

namespace sf {

// Track 0 is the menu; tracks 1 … 7 follow WorldTheme's order (sea,
// chocolate, ice, desert, forest, stadium, green).
inline constexpr int kMusicTrackCount = 8;
inline constexpr int kMusicSampleRate = 22050;     // soft instruments only: no need for more
inline constexpr float kMusicLoudnessDb = -37.0f;  // RMS of a whole loop, dBFS

// "Music_Menu", "Music_Sea", …; "" out of range.
const char* MusicTrackName(int track);
// Renders one loop (about 40 ms of one desktop core each); an empty clip out
// of range or for a sample rate below 1.
AudioClip BuildMusicLoop(int track, int sampleRate = kMusicSampleRate);

}  // namespace sf
