// What the layers below the flow ask of it. Each request is the same
// synchronous call on the scene's GameManager that the caller would make
// through GameManager::Instance(), and does nothing before the flow exists;
// only the include points down (this header includes nothing of the game).
#pragma once

namespace FlowRequests {

// The attempt's endings (each guarded by canAcceptCall in the flow).
void SubLevelClear();
// SubLevelClear on the flow's timer after `seconds` (cancelled with the attempt's timers).
void SubLevelClearAfter(double seconds);
void LevelFail();
void DirectLevelClear();
void StopRings();

// The sequence of a level.
void StartSubLevel();
void StartGameFromMenu();
void InitiateGame();
void ContinueGame();

void ShowInterstitial();
void SetDevicePerformance(float temp);

}  // namespace FlowRequests
