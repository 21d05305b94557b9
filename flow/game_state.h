// What every layer reads of the flow, without including it: the feature
// flags and the plain state of a play (the attempt guard, score, theme).
// GameManager derives from GameState, so the driver and the saved scene values
// name these fields as GameManager's ("GameManager.isV16_FeverMode").
//
// A leaf header: it includes nothing of the game, so any layer may read the
// flow's state through it; what a layer asks the flow to do goes through
// flow/flow_requests.h.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

namespace sf {
class Node;
}

struct GameState {
  bool canAcceptCall = false;  // the attempt guard
  int32_t multiplier = 1;      // as set in the scene; 1 after giving up
  int64_t score = 0;           // running score, carried across levels until the player gives up
  sf::Ref<sf::Node> CameraParent;
  bool isLevelCleared = false;  // set by the level-clear screen's next button, cleared by InitiateGame
  // The level is won (its last sub-level cleared, or skipped) and the next
  // one has not started: nothing of this level can be played or skipped now.
  bool levelWon = false;
  int32_t prevTheme = 0;
  int32_t currentTheme = 0;  // floor((level - 1) / 7) mod 6

  // Feature flags, in declaration order. The flow's creation forces most of
  // them; the rest keep their scene values.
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

  // Either boss variant.
  bool IsBossVariantOn() const { return isV118_BossLevel || isV118_BossLevelWithObstacle; }
};

// The flow's state: the scene's GameManager (looked up in the scene and kept
// when none is registered yet), or null before the flow exists.
GameState* Game();
// The flow's state to read; before the flow exists, every flag false and the
// rest at its defaults.
const GameState& Flags();
