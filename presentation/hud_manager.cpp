#include "presentation/hud_manager.h"

HUD_Manager* HUD_Manager::instance = nullptr;

void HUD_Manager::Awake() {
  if (!instance) instance = this;
}

void HUD_Manager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void HUD_Manager::Reflect(sf::Reflector& r) {
  r.Field("hitCount", hitCount);
  r.Field("rewardHitCount", rewardHitCount);
  r.Field("currentProgressionBar", currentProgressionBar);
  r.Call("EnableScreen", [this](const sf::CallArgs& a) { EnableScreen(a.Bool(0)); });
  r.Call("CreateDots", [this] { CreateDots(); });
  r.Call("UpdateScoreText", [this] { UpdateScoreText(); });
  r.Call("SetHitCountValues", [this] { SetHitCountValues(); });
}

void HUD_Manager::EnableScreen(bool /*_isEnable*/) {
  // not built yet
}

void HUD_Manager::CreateDots() {
  // not built yet
}

void HUD_Manager::UpdateScoreText() {
  // not built yet
}

void HUD_Manager::SetHitCountValues() {
  // not built yet
}
