#include "services/leaderboard.h"

Leaderboard* Leaderboard::instance = nullptr;

void Leaderboard::Awake() {
  if (!instance) instance = this;
}

void Leaderboard::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void Leaderboard::Reflect(sf::Reflector& r) {
  r.Call("SendScoreLeaderboard", [this](const sf::CallArgs& a) { SendScoreLeaderboard(a.Int(0)); });
}

void Leaderboard::SendScoreLeaderboard(int /*_score*/) {
  // not built yet
}
