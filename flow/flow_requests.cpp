/*
 * Forwards requests from lower layers to the scene's GameManager, looking it up afresh on each
 * call and dropping the request when none is found.
 */
#include "flow/flow_requests.h"

#include "flow/game_manager.h"

namespace FlowRequests {

void SubLevelClear() {
  if (GameManager* gm = GameManager::Instance()) gm->SubLevelClear();
}
void SubLevelClearAfter(double seconds) {
  // The string is the name GameManager::Reflect registers. canAcceptCall is tested when the timer
  // fires, not here, so a clear that comes after another ending does nothing.
  if (GameManager* gm = GameManager::Instance()) gm->Invoke("SubLevelClear", seconds);
}
void LevelFail() {
  if (GameManager* gm = GameManager::Instance()) gm->LevelFail();
}
void DirectLevelClear() {
  if (GameManager* gm = GameManager::Instance()) gm->DirectLevelClear();
}
void StopRings() {
  if (GameManager* gm = GameManager::Instance()) gm->StopRings();
}
void StartSubLevel() {
  if (GameManager* gm = GameManager::Instance()) gm->StartSubLevel();
}
void StartGameFromMenu() {
  if (GameManager* gm = GameManager::Instance()) gm->StartGameFromMenu();
}
void InitiateGame() {
  if (GameManager* gm = GameManager::Instance()) gm->InitiateGame();
}
void ContinueGame() {
  if (GameManager* gm = GameManager::Instance()) gm->ContinueGame();
}
void ShowInterstitial() {
  if (GameManager* gm = GameManager::Instance()) gm->ShowInterstitial();
}
void SetDevicePerformance(float temp) {
  if (GameManager* gm = GameManager::Instance()) gm->SetDevicePerformance(temp);
}

}  // namespace FlowRequests
