// The spine of the game: start-up (frame rate, screen, feature flags, saved
// key migration) and every level as the same sequence of steps:
//
//   InitiateGame → StartNewLevel → StartSubLevel ─(tower, camera, play)→ input
//   reward destroyed → SubLevelClear → cannon drives → StartSubLevel …
//   last sub-level → LevelClear → (1 s) EnableLevelClearScreeen, level + 1
//   ball on an obstacle → LevelFail → (2 s) continue screen → ContinueGame
//
// canAcceptCall lets exactly one of SubLevelClear, LevelFail and
// DirectLevelClear happen per attempt; StartSubLevel and ContinueGame re-arm it.
// Delays are named timers on this component, so cancelling by name cancels
// every pending one of that name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "flow/game_state.h"

namespace sf {
class Node;
}

class GameManager : public sf::Behaviour<GameManager>, public GameState {
 public:
  static GameManager* instance;  // first one created wins; cleared when it is destroyed
  // instance, looked up in the scene (and kept) when empty.
  static GameManager* Instance();

  const char* TypeName() const override { return "GameManager"; }
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  bool isFog = true;         // not read
  int32_t fsAdsCounter = 0;  // remaining interstitial checks; as set in the scene

  void InitiateGame();
  void StartNewLevel();
  void StartSubLevel();
  void StartGameFromMenu();
  void StartInput();
  void SubLevelClear();
  void LevelClear();
  void EnableLevelClearScreeen();
  void DirectLevelClear();
  void LevelFail();
  void ContinueGame();
  void StopRings();
  void SetDevicePerformance(float temp);
  void ShowInterstitial();
  void CheckForFSAds();
  bool SetABTests(std::string_view _testName);
  void StartCameraRotation();

  // Timer targets and SDK callbacks.
  void ShowCountinue();
  void DelayHapticTriggerHeavy();
  void InitilizeTarvex(bool result);
  void AdsShown();
  void MyInterstitialCompleteCallback();

 private:
  void ForceFeatureFlags();
  void MigrateSkinKeys();
  // Progression and, with character cannons, the cannon's design event.
  void ReportLevelEnd(bool complete);
  void SetQualityLevel(int level);
  // Cancels the delayed endings that belong to the attempt a new sub-level or
  // level replaces.
  void CancelAttemptTimers();
  // What every ending of an attempt does to the shooting, whichever ending it
  // is: input off, and a fever still running ends with the attempt.
  void EndAttempt();

  double outOfBallsSince_ = -1;  // game seconds when the supply ran out with hits left; −1: it has not
};
