// Ball supply and fire input: the balls of the current sub-level and the finger's fire loop.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class BallsManager : public sf::Behaviour<BallsManager> {
 public:
  static BallsManager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "BallsManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  bool isFeverExtended = false;

  void StartInput();
  void StopInput();
  void StopAllBalls();
  void GenerateBalls();
  void GenerateBalls_Continue();
  void ResetBar();
};
