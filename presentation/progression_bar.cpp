#include "presentation/progression_bar.h"

void ProgressionBar::Reflect(sf::Reflector& r) {
  r.Call("SetHitCountValues", [this](const sf::CallArgs& a) { SetHitCountValues(a.Int(0)); });
  r.Call("SetLevelText", [this] { SetLevelText(); });
  r.Call("BallHit", [this](const sf::CallArgs& a) { BallHit(a.Int(0)); });
  r.Call("SubLevelClear", [this] { SubLevelClear(); });
  r.Call("MainLevelClear", [this] { MainLevelClear(); });
}

void ProgressionBar::SubLevelClear() {
  // not built yet
}

void ProgressionBar::SetHitCountValues(int /*_totalHit*/) {
  // Not built yet: keep the sub-level's total and colour its marker.
}

void ProgressionBar::SetLevelText() {
  // Not built yet: write the level number(s) into the bar's labels.
}

void ProgressionBar::BallHit(int /*_hitCount*/) {
  // Not built yet: fill the current sub-level's dot as the tower is shot away.
}

void ProgressionBar::MainLevelClear() {
  // Not built yet: colour the bar's end marker when the last sub-level's reward opens.
}
