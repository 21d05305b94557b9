#include "presentation/progression_bar.h"

void ProgressionBar::Reflect(sf::Reflector& r) {
  r.Call("SubLevelClear", [this] { SubLevelClear(); });
}

void ProgressionBar::SubLevelClear() {
  // not built yet
}
