// One design of the level progression bar.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class ProgressionBar : public sf::Behaviour<ProgressionBar> {
 public:
  const char* TypeName() const override { return "ProgressionBar"; }
  void Reflect(sf::Reflector& r) override;

  void SetHitCountValues(int _totalHit);
  void SetLevelText();
  void BallHit(int _hitCount);  // _hitCount: hits still needed in the sub-level
  void SubLevelClear();
  void MainLevelClear();
};
