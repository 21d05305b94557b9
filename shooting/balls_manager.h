// Ball supply and fire input. The component sits on the ball holder, a node
// one unit behind the cannon at the balls' flight height, looking the way the
// cannon looks. For every sub-level it parks exactly as many balls under the
// holder as the sub-level needs hits, and while a finger is down (and not on
// a control) it fires the next one every few frames:
//
//   timer        frames to the next shot; −1 every frame shooting is on, also
//                while no finger touches, so a fresh hold fires at once
//   interval     5 frames at the start of a hold, −0.1 after every shot in
//                32-bit float down to 3: gaps of 5 (×11), then 4 (×10), then 3
//                — balls in frames 1, 6, …, 56, 60, …, 96, 99, 102 of a hold
//   perfectCount balls of the current hold; raises the hit sound's pitch
//   barCounter   fever energy, +0.01 per touching frame, −0.0033 per free
//                frame, kept even while the bar is hidden
//
// The per-frame handler thisUpdate is GetInput while shooting is on, empty
// between sub-levels, and a fever handler during a fever.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/physics/physics.h"

namespace sf {
class Image;
class Text;
}  // namespace sf

class BallsManager : public sf::Behaviour<BallsManager> {
 public:
  static BallsManager* instance;  // first one created wins; cleared when it is destroyed

  // The per-frame handler: one operation of this component, or none.
  using Handler = void (BallsManager::*)();

  const char* TypeName() const override { return "BallsManager"; }
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Node> dotPrefab;    // the glossy ball
  sf::Ref<sf::Node> RugbyPrefab;  // the stadium world's ball
  int32_t counter = 0;            // index in BallsList of the next ball to fire
  // Balls of the current sub-level in firing order; destroyed balls stay as
  // dead entries until the list is rebuilt.
  std::vector<sf::Ref<sf::Node>> BallsList;
  Handler thisUpdate = nullptr;
  float timer = 0;  // frames to the next shot
  sf::Ref<sf::Image> BarImage;
  float barCounter = 0;  // energy; 1 or more is full
  sf::Ref<sf::Node> V15Canvas;
  sf::Ref<sf::Node> V16Canvas;
  sf::Ref<sf::Image> FireBallBtnImage;
  sf::Ref<sf::Text> PercentageText;
  int32_t perfectCount = 0;       // balls fired in the current hold
  float fireRateDecrease = 0;     // frames between shots
  sf::Vector2 prevMousePosition;  // drag variant, screen pixels
  sf::Vector3 currentWorldPos;
  sf::Vector3 prevWorldPos;
  sf::RaycastHit hit;      // the aiming-path cast
  int32_t frameCount = 0;  // frames handled by GetInput
  sf::Vector3 firePos;
  sf::Vector3 baseColliderPos;
  int32_t layerMask = 0;  // "Ignore Raycast": the obstacle colliders
  bool isPrevEnable = false;
  float powerGatherTimer = 0;  // seconds
  bool isFeverExtended = false;

  void GenerateBalls();
  void GenerateBalls_Continue();
  // Destroys the next _numberOfBalls unfired balls and moves counter past them.
  void RemoveBalls(int _numberOfBalls);
  void ClearBalls();
  void StartInput();
  void StopInput();
  void StopAllBalls();
  void ResetBar();
  void ActivateBarImage(bool _isActivate);
  void ActivateFireBtn(bool _isEnable, bool _isGameOver);
  void FireBtnClick();
  void DeactivateFireBtn();
  // The attempt has ended (a fail of any kind, a skip, a clear): whatever of a
  // fever is still running ends with it, as a fail ends it — the switch, the
  // label, emitters, boost colours, golden arcs, the fireball button and bar,
  // a gather's shake and pose, the swallow's timer. Input stays off. Safe to
  // call when no fever runs.
  void EndFeverWithAttempt();

  // Per-frame handlers.
  void GetInput();
  void LiftFinger_FireBall();
  void StartFiring_Fever();
  void PowerBallsFire_Auto();

  // Fever sequences, entered from ActivateFireBtn and FireBtnClick.
  void StartGatherEnergy();
  void GatherEnergyFinish();
  void TriggerFireBall();
  void SwallowFire();
  void SwallowOver();

  // Name of the current handler ("GetInput", "" when none), for the driver.
  std::string HandlerName() const;

 private:
  // Any of the flags that show the energy bar.
  bool AnyBarFlag() const;
  // Fill amount and percentage label from a raw energy value (the image clamps).
  void ShowEnergy(float value);
  void AimingPath();
  void Drag();
  // One parked ball of the current world's kind under the holder.
  void AddBall(sf::Vector3 localPosition);
  void AbortGather();
  void FireNextAsFireBall(bool withParticle);

  bool gathering_ = false;     // a gather has started and not yet finished
  float tapWait_ = 0;          // seconds a tap variant has waited for its releasing press
  int32_t feverEndCount_ = 0;  // perfectCount at which the fixed-count golden stream ends
};
