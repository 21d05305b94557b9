/*
 * Holds one settings object, built on the first Get call.
 */
#include "presentation/display_settings.h"

DisplaySettings& DisplaySettings::Get() {
  static DisplaySettings settings;
  return settings;
}
