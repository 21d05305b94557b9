#include "services/fps_checker.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "flow/flow_requests.h"

FPSChecker::Instance FPSChecker::instance;
FPSChecker* FPSChecker::_instance = nullptr;

namespace {
// Enough for the window at 240 frames a second, reserved at creation so that
// neither the start of sampling nor a sampled frame allocates.
constexpr size_t kReservedSamples = 512;
}  // namespace

FPSChecker* FPSChecker::Instance::get() const {
  if (!_instance && sf::Engine::instance) _instance = sf::Engine::Get().FindObjectOfType<FPSChecker>();
  return _instance;
}

void FPSChecker::Awake() {
  if (!_instance) _instance = this;
  SetEnabled(false);
  FPSList.reserve(kReservedSamples);
  StartCheckingFPS(kStartDelay, kSampleWindow);
}

void FPSChecker::OnDestroy() {
  if (_instance == this) _instance = nullptr;
}

void FPSChecker::StartCheckingFPS(float _delayInStart, float _timeForFPSCheck) {
  timeForFPSCheck = _timeForFPSCheck;
  // Drops a start that is still pending, so a repeated call replaces the timer instead of adding a
  // second one.
  CancelInvoke("StartChecking");
  Invoke("StartChecking", _delayInStart);
}

void FPSChecker::StartChecking() {
  timeCounter = 0;
  frameCounter = 0;
  rateSum = 0;
  FPSList.clear();  // keeps the reserved capacity
  SetEnabled(true);
}

void FPSChecker::AddFrames(int frames, float unscaledSeconds) {
  // A frame of no length (a stalled clock) has no rate.
  if (!enabled() || frames <= 0 || !(unscaledSeconds > 0) || !std::isfinite(unscaledSeconds)) return;
  const float rate = static_cast<float>(frames) / unscaledSeconds;  // 1 / dt of each of them
  for (int i = 0; i < frames; ++i) {
    if (FPSList.size() < FPSList.capacity()) FPSList.push_back(rate);
    rateSum += static_cast<double>(rate);
  }
  frameCounter += frames;
  timeCounter += unscaledSeconds;
  if (timeCounter > timeForFPSCheck) CheckDevicePerformance();
}

void FPSChecker::CheckDevicePerformance() {
  SetEnabled(false);
  // A window that saw no frame says nothing about the device.
  if (frameCounter <= 0) {
    sf::Log::Warning("FPSChecker: no frame time measured; device performance left as it is");
    return;
  }
  // The mean of the per-frame rates: their sum in order over their count.
  FinalFPSCount(static_cast<float>(rateSum / frameCounter));
}

void FPSChecker::FinalFPSCount(float _fps) {
  lastAverage = _fps;
  FlowRequests::SetDevicePerformance(_fps);
}

void FPSChecker::Reflect(sf::Reflector& r) {
  r.Field("FPSList", FPSList);
  r.Field("timeForFPSCheck", timeForFPSCheck);
  r.Field("timeCounter", timeCounter);
  r.Field("frameCounter", frameCounter);
  r.Field("rateSum", rateSum);
  r.Field("lastAverage", lastAverage);
  r.Call("StartCheckingFPS", [this](const sf::CallArgs& a) { StartCheckingFPS(a.Float(0), a.Float(1)); });
  r.Call("StartChecking", [this] { StartChecking(); });
  r.Call("CheckDevicePerformance", [this] { CheckDevicePerformance(); });
  r.Call("FinalFPSCount", [this](const sf::CallArgs& a) { FinalFPSCount(a.Float(0)); });
}
