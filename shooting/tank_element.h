// One cannon skin: a child node of the cannon root (TankAnimation) with its
// barrel (FireNozzle), muzzle (FirePos) and its own animations: the recoil at
// every shot, hops while driving, the idle loop on a base, the jump-and-turn
// into the play pose and the fever pulse.
//
// Scales. With m = multiplier, "squash (a, b)" is the local scale
// (m·a, m·b, m). Every scale tween of the idle and hop loops carries the id
// myNumber and first kills the tweens of that id; the fever pulse uses the id
// "Fever". A skin's model faces its own −z at rest: the play pose turns it to
// local yaw 180, facing the root's forward (the tower).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/tween/ease.h"

class TankElement : public sf::Behaviour<TankElement> {
 public:
  enum class CharacterBehaviour : int32_t { NoMovement = 0, Jumping = 1, Flying = 2 };

  const char* TypeName() const override { return "TankElement"; }
  void Awake() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Node> FireNozzle = nullptr;  // barrel; the recoil of a plain cannon moves it
  sf::Ref<sf::Node> FirePos = nullptr;     // muzzle: balls spawn and aim from its world position
  std::vector<sf::Ref<sf::Node>> WheelsArray = {};
  sf::Vector3 TankDefaultPos = {};    // rest local position of FireNozzle, or of this node (animated)
  int32_t multiplier = 1;             // squash factor and jump height (units)
  std::string myNumber = "GamePlay";  // id of the squash tweens
  bool isAnimated = true;
  bool isStartCalled = false;
  sf::Color MyColor = sf::Color::white();  // explosion particles
  std::string myName = "";
  CharacterBehaviour _characterBehaviour = CharacterBehaviour::Jumping;

  // Recoil.
  void TankAnim_Start();
  void TankAnim_Back();
  // Hops while driving.
  void StartJumping();
  void JumpScale();
  void JumpScaleOver();
  // End of a drive.
  void ReachFinalDestination();
  // Rest pose and idle loop.
  void PoseCharacter();
  void StartJumpingIdle();
  void SquizCharacter();
  void JumpScaleIdle();
  void JumpScaleOverIdle();
  void UnSquizIdle();
  void CallIdleAgain();
  // Jump-and-turn into the play pose, and into the selection screen's pose.
  void AllignedToPerfectPos();
  void AllginedComplete();
  void AllignedToPerfectPos_CharacterScreen();
  void AllginedComplete_CharacterScreen();
  void DoKillEverything();
  // Fever pulse.
  void StartFever();
  void SquizCharacter_Fever();
  void StopFever();
  void StopFever_GameOver();
  // Sideways drag, clamped to ±0.7.
  void MoveTankParent(float _distance);
  void SetDefaultPos_EverySubLevelClear();
  void SetFinalPos();

 private:
  // The once-only set-up of TankDefaultPos (creation, or the first pose).
  void SetUpOnce();
  sf::Vector3 Squash(float a, float b) const;
  // Kills the tweens of id myNumber, shows squash `from` and tweens to `to`.
  void SquashStep(sf::Vector3 from, sf::Vector3 to, float seconds, sf::Ease ease,
                  void (TankElement::*next)());
  void JumpAndTurn(float seconds, sf::Vector3 euler, void (TankElement::*done)());
};
