// Performance monitor: measures the frame rate once per launch, shortly
// after start-up, and hands the average to GameManager.SetDevicePerformance,
// which picks the rendering quality level.
//
//   waiting  (a one-shot timer runs; frames fed are ignored)
//   sampling (every displayed frame feeds AddFrames)
//   done     (frames fed are ignored again; the monitor costs nothing in play)
//
// The average is the mean of the per-frame rates, 1 / (frame time) of every
// displayed frame sampled: a steady 50 fps gives exactly 50 (which the
// device rule counts as slow), and one long stall among fast frames costs
// the mean one low sample, not the whole window's figure. A frame of no
// length has no rate and is not sampled. The game runs in fixed 1/120 s
// steps, several or none per displayed frame, so the loop that displays
// frames feeds AddFrames (GameApp::Frame), never a per-step Update; frames
// shown while the game is hidden are not fed.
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
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  // Per-frame rates of the current window in order (the first ones, up to
  // the room reserved at creation: a sampled frame never allocates).
  std::vector<float> FPSList;
  float timeForFPSCheck = kSampleWindow;  // seconds
  float timeCounter = 0;                  // unscaled seconds sampled so far
  int frameCounter = 0;                   // frames sampled so far
  double rateSum = 0;                     // of every sampled frame's rate, in order
  float lastAverage = 0;                  // the last figure handed on, 0 before any

  void StartCheckingFPS(float _delayInStart, float _timeForFPSCheck);
  void StartChecking();
  // Feeds `frames` frames that took `unscaledSeconds` together (each a rate
  // of frames / seconds); ends the window once more than timeForFPSCheck
  // seconds have been fed. The frame that crosses the window is sampled.
  void AddFrames(int frames, float unscaledSeconds);
  void CheckDevicePerformance();
  void FinalFPSCount(float _fps);
  bool isSampling() const { return enabled(); }
};
