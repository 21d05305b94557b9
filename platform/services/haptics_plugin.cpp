/*
 * Counts and logs each haptic pulse, then, in Emscripten builds with vibration switched on, passes
 * a length chosen by its kind to the browser.
 */
#include "platform/services/haptics_plugin.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace sf {

const char* HapticKindName(HapticKind kind) {
  switch (kind) {
    case HapticKind::LightImpact:
      return "Light";
    case HapticKind::MediumImpact:
      return "Medium";
    case HapticKind::HeavyImpact:
      break;
  }
  return "Heavy";
}

int LocalHaptics::PulseMilliseconds(HapticKind kind) {
  switch (kind) {
    case HapticKind::LightImpact:
      return 10;
    case HapticKind::MediumImpact:
      return 20;
    case HapticKind::HeavyImpact:
      break;
  }
  return 40;
}

void LocalHaptics::Haptic(HapticKind kind, bool) {
  ++pulses_;
  log_.Record("haptic", {HapticKindName(kind)});
  // Checked after counting and logging, so tests and headless runs see the same pulses whether
  // vibration is on or off.
  if (!vibrate_) return;
#ifdef __EMSCRIPTEN__
  // Browsers without a vibration motor (or that refuse without a gesture)
  // simply return false.
  EM_ASM(
      {
        if (typeof navigator != 'undefined' && navigator.vibrate) navigator.vibrate($0);
      },
      PulseMilliseconds(kind));
#endif
}

}  // namespace sf
