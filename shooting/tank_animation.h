// The player's cannon root: owns every skin (TankElement children), picks the
// one in play, drives along paths between bases and forwards animation
// commands to the current skin.
//
// A drive (AssignPosition with several points) tweens the root's world
// position leg by leg at a fixed speed, easing in on the first leg and out on
// the last one driven, and turns it to look along each leg. The last point is
// never driven to: with the flow's four-point path (old tower, way point,
// cannon place, new tower) the cannon stops on its new place facing the new
// tower, and its arrival starts the next sub-level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "shooting/tank_element.h"

class TankAnimation : public sf::Behaviour<TankAnimation> {
 public:
  static TankAnimation* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "TankAnimation"; }
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  std::vector<sf::Vector3> posGlobalArray = {};  // the path being driven, every point at y −1.65
  int32_t moveCounter = 0;                       // index of the point being driven to
  bool isDestroyTankCalled = false;
  sf::Ref<TankElement> CurrentTank = nullptr;
  // Authored: every skin under the root. At start: the active skin set, in its order.
  std::vector<sf::Ref<TankElement>> AllTankArray = {};
  std::vector<int32_t> PonyDefaultArray = {};
  std::vector<int32_t> WhaleDefaultArray = {};
  std::vector<int32_t> OctopusDefaultArray = {};
  std::vector<int32_t> PigDefaultArray = {};
  std::vector<int32_t> SeahorseDefaultArray = {};
  // Index lists into the authored AllTankArray, one per skin set.
  std::vector<int32_t> NewSkinsArray = {};
  std::vector<int32_t> Skins_V13Array = {};
  std::vector<int32_t> DefaultSkinsArray = {};

  void SetTankTemporary();
  TankElement* GetCurrentCannon();
  void EnableTank();
  void DestroyTankParticle();
  void AssignPosition(std::vector<sf::Vector3> _posGlobalArray);
  void StartMovement();
  void MoveComplete();
  void ReachFinalDestination();

  // Forwarded to CurrentTank.
  void TankAnim_Start();
  void PoseCharacter();  // also stops every other skin's tweens
  void AllignedToPerfectPos();
  void DoKillEverything();
  void StartFever();
  void StopFever();
  void StopFever_GameOver();
  void MoveTankParent(float _distance);
  void SetDefaultPos_EverySubLevelClear();

  // The index list the flags choose (the cannon selection uses the same choice).
  const std::vector<int32_t>& ActiveSkinList() const;

 private:
  bool skinSetChosen_ = false;
};
