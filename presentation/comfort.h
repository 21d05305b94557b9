// Comfort rules every moving or flashing effect keeps: the player's "reduce
// motion" setting (SavedKeys::ReduceMotion, off by default) takes out the
// camera shakes and the full-screen flashes and shortens the glides, and a
// full-screen flash never comes more than three times in any second.
//
// An effect that is left out draws nothing from the shared random generator,
// and none of them ever did: the shake has a generator of its own.
#pragma once

namespace Comfort {

inline constexpr float kGlideFactor = 0.5f;  // of a glide's length, with reduced motion
// Between the starts of two full-screen flashes: at most three in any second.
inline constexpr float kMinFlashInterval = 0.34f;

bool ReduceMotion();  // read at every use, so the switch takes effect at once
// A glide's length as played: `seconds`, or kGlideFactor of it with reduced motion.
float GlideSeconds(float seconds);

}  // namespace Comfort
