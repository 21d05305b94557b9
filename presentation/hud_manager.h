// Head-up display: hit count, score, gems and the progression bar.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "presentation/progression_bar.h"

class HUD_Manager : public sf::Behaviour<HUD_Manager> {
 public:
  static HUD_Manager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "HUD_Manager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  int32_t hitCount = 0;
  int32_t rewardHitCount = 0;
  sf::Ref<ProgressionBar> currentProgressionBar = nullptr;

  void EnableScreen(bool _isEnable);
  void CreateDots();
  void UpdateScoreText();
  void SetHitCountValues();
};
