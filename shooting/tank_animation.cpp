/*
 * Chooses the skin in play and drives the cannon root along a path with tweens. Start narrows
 * AllTankArray to the active set, and SetTankTemporary then picks CurrentTank from it, the skin
 * that receives the animation commands. A drive is a chain of callbacks: AssignPosition stores the
 * path, StartMovement tweens one leg, and MoveComplete starts the next leg or ends in
 * ReachFinalDestination, which asks the flow for the sub-level and puts the skin at rest.
 * DestroyTankParticle and EnableTank are a pair joined by isDestroyTankCalled.
 */
#include "shooting/tank_animation.h"

#include <string>

#include "engine/core/log.h"
#include "engine/tween/tween.h"
#include "flow/flow_requests.h"
#include "flow/game_state.h"
#include "presentation/custom_haptic.h"
#include "presentation/particles_manager.h"
#include "services/prefs_keys.h"
#include "shooting/shooting_requests.h"
#include "shooting/tank_element.h"

using sf::Vector3;

TankAnimation* TankAnimation::instance = nullptr;

namespace {

constexpr float kPathHeight = -1.65f;  // world y of every driven point
constexpr float kDriveSpeed = 8.0f;    // units per second
constexpr float kDriveSpeedFast = 11.0f;
constexpr float kTurnSpeed = 288.0f;  // degrees per second
constexpr float kTurnSpeedFast = 383.04f;

bool AnimalSkins() { return Game() && Game()->isV17_AnimalSkins; }
bool Faster() { return Game() && Game()->isV110_MovementFaster; }

}  // namespace

void TankAnimation::Awake() {
  if (!instance) instance = this;
}

void TankAnimation::OnDestroy() {
  // Only the registered object clears the pointer, so destroying a second TankAnimation leaves the
  // first one reachable.
  if (instance == this) instance = nullptr;
}

const std::vector<int32_t>& TankAnimation::ActiveSkinList() const {
  GameState* gm = Game();
  // isV112_NewSkins is tested first, so it wins when both flags are set; without a GameState the
  // default list applies.
  if (gm && gm->isV112_NewSkins) return NewSkinsArray;
  if (gm && gm->isV113_Skins) return Skins_V13Array;
  return DefaultSkinsArray;
}

void TankAnimation::Start() {
  // The filter must not run twice: the indices refer to the authored order, which AllTankArray no
  // longer has after the first pass.
  if (skinSetChosen_) return;
  skinSetChosen_ = true;
  // The copy keeps the authored order for the lookups and still holds the skins dropped from the
  // set, which must be hidden below. With authored skins A, B, C and list {2, 0}, AllTankArray
  // becomes C, A.
  const std::vector<sf::Ref<TankElement>> authored = AllTankArray;
  const std::vector<int32_t>& list = ActiveSkinList();
  AllTankArray.clear();
  for (int32_t index : list) {
    if (index >= 0 && index < static_cast<int32_t>(authored.size())) {
      AllTankArray.push_back(authored[static_cast<size_t>(index)]);
    } else {
      sf::Log::Error("TankAnimation: skin index " + std::to_string(index) + " is outside the " +
                     std::to_string(authored.size()) + " authored skins; skipped");
    }
  }
  // Skins outside the active set never show.
  for (const auto& skin : authored)
    if (skin) skin->node()->SetActive(false);
  SetTankTemporary();
}

void TankAnimation::SetTankTemporary() {
  // Without animal skins the saved choice is ignored and the first skin of the set plays; an empty
  // set leaves CurrentTank null.
  CurrentTank = AnimalSkins() ? GetCurrentCannon() : (AllTankArray.empty() ? nullptr : AllTankArray[0].get());
  for (size_t i = 0; i < AllTankArray.size(); ++i) {
    TankElement* skin = AllTankArray[i].get();
    if (!skin) continue;
    skin->node()->SetActive(false);
    if (skin == CurrentTank.get()) skin->node()->SetActive(true);
    // The index gives each skin its own tween id, such as GamePlay_2, so a squash step that kills
    // by id leaves the other skins' tweens running.
    skin->myNumber = "GamePlay_" + std::to_string(i);
  }
}

TankElement* TankAnimation::GetCurrentCannon() {
  const std::string selected = SavedKeys::SelectedCannon.Get();
  for (const auto& skin : AllTankArray)
    if (skin && skin->myName == selected) return skin.get();
  return AllTankArray.empty() ? nullptr : AllTankArray[0].get();
}

void TankAnimation::EnableTank() {
  if (Particles_Manager::instance) Particles_Manager::instance->ClearPlayerTankParticle();
  isDestroyTankCalled = false;
  if (CurrentTank) CurrentTank->node()->SetActive(true);
}

void TankAnimation::DestroyTankParticle() {
  if (isDestroyTankCalled) return;
  if (CustomHaptic::instance) CustomHaptic::instance->Trigger_Heavy();
  // Set before the null check, so a call without a skin also uses up the one run allowed until
  // EnableTank.
  isDestroyTankCalled = true;
  TankElement* tank = CurrentTank.get();
  if (!tank) return;
  tank->node()->SetActive(false);
  if (Particles_Manager::instance)
    Particles_Manager::instance->Play_DestroyTank(tank->node()->position(), tank->MyColor, tank->isAnimated);
}

// ---- driving --------------------------------------------------------------

void TankAnimation::AssignPosition(std::vector<Vector3> _posGlobalArray) {
  posGlobalArray = std::move(_posGlobalArray);
  for (Vector3& p : posGlobalArray) p.y = kPathHeight;
  if (posGlobalArray.empty()) return;
  // A single point is a placement, not a drive: the root jumps there with its rotation zeroed, and
  // no sub-level is started.
  if (posGlobalArray.size() == 1) {
    node()->SetPosition(posGlobalArray[0]);
    node()->SetLocalEulerAngles({0, 0, 0});
    return;
  }
  moveCounter = 0;
  StartMovement();
  // Called once per drive, not per leg: the hops or the flyer's bob repeat by themselves until
  // ReachFinalDestination kills them.
  if (AnimalSkins() && CurrentTank && CurrentTank->isAnimated) CurrentTank->StartJumping();
}

void TankAnimation::StartMovement() {
  const int k = moveCounter;
  const int n = static_cast<int>(posGlobalArray.size());
  if (k < 0 || k >= n) return;
  // With four points the legs k = 0, 1, 2 get InSine, Linear, OutSine. With two points the only
  // leg is k = 0 and the first test wins, so it gets InSine.
  const sf::Ease ease = k == 0 ? sf::Ease::InSine : (k + 2 == n ? sf::Ease::OutSine : sf::Ease::Linear);
  const Vector3 target = posGlobalArray[static_cast<size_t>(k)];
  sf::Ref<TankAnimation> self(this);
  node()
      ->DOMove(target, Faster() ? kDriveSpeedFast : kDriveSpeed)
      .SetSpeedBased()
      .SetEase(ease)
      .OnComplete([self] {
        if (self) self->MoveComplete();
      });
  // The turn's duration follows from its angle and it has no callback; only the end of the move
  // advances the path.
  node()
      ->DOLookAt(target, Faster() ? kTurnSpeedFast : kTurnSpeed, Vector3::up())
      .SetSpeedBased()
      .SetEase(ease);
}

void TankAnimation::MoveComplete() {
  moveCounter += 1;
  // For four points moveCounter becomes 1, 2, then 3: the first two start a leg, and 3 < 3 fails
  // and ends the drive. The cast comes before the subtraction, so an empty path gives -1 and not a
  // wrapped size.
  if (moveCounter < static_cast<int32_t>(posGlobalArray.size()) - 1)
    StartMovement();
  else
    ReachFinalDestination();
}

void TankAnimation::ReachFinalDestination() {
  FlowRequests::StartSubLevel();
  if (CurrentTank) CurrentTank->ReachFinalDestination();
}

// ---- forwarded to the current skin ----------------------------------------

void TankAnimation::TankAnim_Start() {
  if (CurrentTank) CurrentTank->TankAnim_Start();
}

void TankAnimation::PoseCharacter() {
  for (const auto& skin : AllTankArray)
    if (skin && skin != CurrentTank) skin->node()->DOKill();
  if (CurrentTank) CurrentTank->PoseCharacter();
}

void TankAnimation::AllignedToPerfectPos() {
  if (CurrentTank) CurrentTank->AllignedToPerfectPos();
}

void TankAnimation::DoKillEverything() {
  if (CurrentTank) CurrentTank->DoKillEverything();
}

void TankAnimation::StartFever() {
  if (CurrentTank) CurrentTank->StartFever();
}

void TankAnimation::StopFever() {
  if (CurrentTank) CurrentTank->StopFever();
}

void TankAnimation::StopFever_GameOver() {
  if (CurrentTank) CurrentTank->StopFever_GameOver();
}

void TankAnimation::MoveTankParent(float _distance) {
  if (CurrentTank) CurrentTank->MoveTankParent(_distance);
}

void TankAnimation::SetDefaultPos_EverySubLevelClear() {
  if (CurrentTank) CurrentTank->SetDefaultPos_EverySubLevelClear();
}

// ---- reflection -----------------------------------------------------------

void TankAnimation::Reflect(sf::Reflector& r) {
  r.Field("posGlobalArray", posGlobalArray);
  r.Field("moveCounter", moveCounter);
  r.Field("isDestroyTankCalled", isDestroyTankCalled);
  r.Field("CurrentTank", CurrentTank);
  r.Field("AllTankArray", AllTankArray);
  r.Field("PonyDefaultArray", PonyDefaultArray);
  r.Field("WhaleDefaultArray", WhaleDefaultArray);
  r.Field("OctopusDefaultArray", OctopusDefaultArray);
  r.Field("PigDefaultArray", PigDefaultArray);
  r.Field("SeahorseDefaultArray", SeahorseDefaultArray);
  r.Field("NewSkinsArray", NewSkinsArray);
  r.Field("Skins_V13Array", Skins_V13Array);
  r.Field("DefaultSkinsArray", DefaultSkinsArray);

  r.Call("SetTankTemporary", [this] { SetTankTemporary(); });
  r.Call("GetCurrentCannon", [this] { GetCurrentCannon(); });
  r.Call("EnableTank", [this] { EnableTank(); });
  r.Call("DestroyTankParticle", [this] { DestroyTankParticle(); });
  // Driver form: x y z for each point.
  r.Call("AssignPosition", [this](const sf::CallArgs& a) {
    std::vector<Vector3> points;
    // Whole triples only: seven numbers give two points and the seventh is dropped.
    for (size_t i = 0; i + 2 < a.size(); i += 3)
      points.push_back({a.Float(i), a.Float(i + 1), a.Float(i + 2)});
    AssignPosition(std::move(points));
  });
  r.Call("StartMovement", [this] { StartMovement(); });
  r.Call("MoveComplete", [this] { MoveComplete(); });
  r.Call("ReachFinalDestination", [this] { ReachFinalDestination(); });
  r.Call("TankAnim_Start", [this] { TankAnim_Start(); });
  r.Call("PoseCharacter", [this] { PoseCharacter(); });
  r.Call("AllignedToPerfectPos", [this] { AllignedToPerfectPos(); });
  r.Call("DoKillEverything", [this] { DoKillEverything(); });
  r.Call("StartFever", [this] { StartFever(); });
  r.Call("StopFever", [this] { StopFever(); });
  r.Call("StopFever_GameOver", [this] { StopFever_GameOver(); });
  r.Call("MoveTankParent", [this](const sf::CallArgs& a) { MoveTankParent(a.Float(0)); });
  r.Call("SetDefaultPos_EverySubLevelClear", [this] { SetDefaultPos_EverySubLevelClear(); });
}

// ---- where the cannon is, for the layers below ------------------------------------

namespace ShootingRequests {

sf::Node* CannonNode() { return TankAnimation::instance ? TankAnimation::instance->node() : nullptr; }

bool CannonMuzzle(sf::Vector3* at) {
  // Without a cannon or a current skin the result is false and *at stays untouched; a skin without
  // FirePos reports its own position instead.
  TankElement* tank = TankAnimation::instance ? TankAnimation::instance->CurrentTank.get() : nullptr;
  if (!tank) return false;
  *at = tank->FirePos ? tank->FirePos->position() : tank->node()->position();
  return true;
}

}  // namespace ShootingRequests
