// Achievements and the level leaderboard.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class Leaderboard : public sf::Behaviour<Leaderboard> {
 public:
  static Leaderboard* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "Leaderboard"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  void SendScoreLeaderboard(int _score);
};
