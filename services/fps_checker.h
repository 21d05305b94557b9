// Performance monitor: measures the frame rate once per launch, shortly
// after start-up, and hands the average to GameManager.SetDevicePerformance,
// which picks the rendering quality level.
//
//   waiting  (a one-shot timer runs, the per-frame step is off)
//   sampling (the step is on: every frame feeds AddFrames)
//   done     (the step is off again; the monitor costs nothing in play)
//
// The average is frames over elapsed unscaled seconds, not the mean of
// per-frame rates: the mean of 1/dt overstates an uneven frame rate (one 5 ms
// and one 45 ms frame average 111 fps although 40 frames a second were
// drawn) and a zero-length frame would make it infinite. AddFrames is the one
// place a measurement is fed, so a platform whose frames are counted
// elsewhere (displayed frames of a fixed-step loop) can feed it directly.
#pragma once

#include <vector>

#include "engine/core/component.h"

class FPSChecker : public sf::Behaviour<FPSChecker> {
 public:
  // Reading `instance` gives the registered checker; when none is registered
  // yet, the first FPSChecker of the scene (nullptr when there is none).
  class Instance {
   public:
    FPSChecker* get() const;
    operator FPSChecker*() const { return get(); }
    FPSChecker* operator->() const { return get(); }
  };
  static Instance instance;
  static FPSChecker* _instance;

  static constexpr float kStartDelay = 3.0f;    // seconds after start-up
  static constexpr float kSampleWindow = 2.0f;  // seconds sampled

  const char* TypeName() const override { return "FPSChecker"; }
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  // Per-frame rates of the current window, for inspection (finite values only).
  std::vector<float> FPSList;
  float timeForFPSCheck = kSampleWindow;  // seconds
  float timeCounter = 0;                  // unscaled seconds sampled so far
  int frameCounter = 0;                   // frames sampled so far
  float lastAverage = 0;                  // the last figure handed on, 0 before any

  void StartCheckingFPS(float _delayInStart, float _timeForFPSCheck);
  void StartChecking();
  // Feeds `frames` frames that took `unscaledSeconds` together; ends the
  // window once more than timeForFPSCheck seconds have been fed. The frame
  // that crosses the window is counted.
  void AddFrames(int frames, float unscaledSeconds);
  void CheckDevicePerformance();
  void FinalFPSCount(float _fps);
  bool isSampling() const { return enabled(); }
};
