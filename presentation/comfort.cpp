/*
 * Reads the saved setting on every call; with it on, a 0.8-second glide lasts 0.4.
 */
#include "presentation/comfort.h"

#include "services/prefs_keys.h"

namespace Comfort {

bool ReduceMotion() { return SavedKeys::ReduceMotion.Get() != 0; }

float GlideSeconds(float seconds) { return ReduceMotion() ? seconds * kGlideFactor : seconds; }

}  // namespace Comfort
