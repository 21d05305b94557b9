// The haptics plugin: one call, a light, medium or heavy impact pulse with an
// optional fall-back to a plain vibration.
//
// LocalHaptics records every pulse ("haptic Light"). On the web, when
// vibration is enabled, it also asks the browser for a short vibration
// (navigator.vibrate: 10, 20 or 40 ms); on the desktop there is no motor.
#pragma once

#include "platform/services/event_log.h"

namespace sf {

enum class HapticKind { LightImpact, MediumImpact, HeavyImpact };

// "Light", "Medium", "Heavy".
const char* HapticKindName(HapticKind kind);

class HapticsPlugin {
 public:
  virtual ~HapticsPlugin() = default;
  virtual void Haptic(HapticKind kind, bool fallbackToVibration) = 0;
};

class LocalHaptics final : public HapticsPlugin {
 public:
  explicit LocalHaptics(ServiceEventLog& log, bool vibrate = false) : log_(log), vibrate_(vibrate) {}

  void Haptic(HapticKind kind, bool fallbackToVibration) override;

  void SetVibrate(bool vibrate) { vibrate_ = vibrate; }
  bool Vibrate() const { return vibrate_; }
  int PulseCount() const { return pulses_; }

  // Vibration length in milliseconds for a pulse of this kind.
  static int PulseMilliseconds(HapticKind kind);

 private:
  ServiceEventLog& log_;
  bool vibrate_;
  int pulses_ = 0;
};

}  // namespace sf
