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

namespace sf {
class Node;
}

class GameManager : public sf::Behaviour<GameManager> {
 public:
  static GameManager* instance;  // first one created wins; cleared when it is destroyed
  // instance, looked up in the scene (and kept) when empty.
  static GameManager* Instance();

  const char* TypeName() const override { return "GameManager"; }
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  bool isFog = true;           // not read
  bool canAcceptCall = false;  // the attempt guard
  int32_t multiplier = 1;      // as set in the scene; 1 after giving up
  int64_t score = 0;           // running score, carried across levels until the player gives up
  sf::Ref<sf::Node> CameraParent;
  bool isLevelCleared = false;  // set by the level-clear screen's next button, cleared by InitiateGame
  int32_t prevTheme = 0;
  int32_t currentTheme = 0;  // floor((level - 1) / 7) mod 6

  // Feature flags, in declaration order. Creation forces most of them; the
  // rest keep their scene values.
  bool isV15_Progression = false;
  bool isV15_NearMiss = false;
  bool isV15_3DShapes = false;
  bool isV15_NoBarrier_Boss = false;
  bool isV15_FireRate = false;
  bool isV15_RedoTapStart = false;
  bool isV15_RedBarrier = false;
  bool isV15_ExplodeCannon = false;
  bool isV16_FeverMode = false;
  bool isV16_CannonSkins = false;
  bool isV17_TNT = false;
  bool isV17_Splash = false;
  bool isV17_FruitShapes = false;
  bool isV17_OtherShapes = false;
  bool isV17_SharpShapes = false;
  bool isV17_AnimalSkins = false;
  bool isV17_FSAds = false;
  bool isV17_Splash_StayLonger = false;
  bool isV17_FeverMode_AutoExtended = false;
  bool isV17_FeverMode_Auto = false;
  bool isV17_FeverMode_Trigger = false;
  bool isV18_SingleFireTrigger_Tap_Btn = false;
  bool isV18_SingleFireTrigger_Instant = false;
  bool isV18_SingleFireTrigger_Tap = false;
  bool isV18_SingleFireTrigger_Instant_Auto = false;
  bool isV18_SnowFallEveryLevel = false;
  bool isV110_CharacterMove = false;
  bool isV110_TowerDifferentDir = false;
  bool isV110_RandomTowerSize = false;
  bool isV110_NoFeverChest = false;
  bool isV110_BiggerBalls = false;
  bool isV110_MovementFaster = false;
  bool isV110_FeverMode_GoldenBall = false;
  bool isV110_FeverMode_GoldenBallFixedCount = false;
  bool isV110_DiffTowerLength = false;
  bool isV110_ShowPath = false;
  bool isV110_CameraSmoothMovement = false;
  bool isV110_PositionsOfButton = false;
  bool isV112_ReduceObstacle = false;
  bool isV112_NoFever = false;
  bool isV112_SwallowFever = false;
  bool isV112_NewSkins = false;
  bool isV112_MapScreen_HomeBtn = false;
  bool isV112_MapScreen_AsMainMenu = false;
  bool isV112_MapScreen_WorldOver_CloundAnimation = false;
  bool isV112_MapScreen_CompleteFirstWorld = false;
  bool isV113_Skins = false;
  bool isV114_MainMenuUI = false;
  bool isV114_ProgressionBar_A = false;
  bool isV114_ProgressionBar_B = false;
  bool isV114_ProgressionBar_C = false;
  bool isV114_ProgressionBar_D = false;
  bool isV114_ProgressionBar_E = false;
  bool isV114_ProgressionBar_F = false;
  bool isV118_BossLevel = false;
  bool isV118_BossLevelWithObstacle = false;
  bool isV118_CounterABTest = false;
  bool isV119_SkipLevelGamePlayBtn = false;

  bool isThemesLastLevel = false;       // the level number is a multiple of 7
  bool is_BossLevelAtSubLevel = false;  // boss variant, last level of a world, last sub-level
  int32_t fsAdsCounter = 0;             // remaining interstitial checks; as set in the scene

  // Either boss variant.
  bool IsBossVariantOn() const { return isV118_BossLevel || isV118_BossLevelWithObstacle; }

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

  double outOfBallsSince_ = -1;  // game seconds when the supply ran out with hits left; −1: it has not
};
