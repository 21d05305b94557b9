/*
 * Sets up one base's signs and recolours its ground arrows. Awake fills the boss sign and turns
 * the arrows on when the game state asks for them. ChangeColorOfArrow repaints them on each call,
 * and Reflect exposes the fields and that call by name.
 */
#include "rewards/base.h"

#include <vector>

#include "engine/render/mesh_renderer.h"
#include "flow/game_state.h"
#include "services/localization_manager.h"

void Base::Awake() {
  // The localised "BOSS" and "LEVEL".
  if (BossLevelText)
    BossLevelText->text = LocalizationManager::Lookup("BOSS") + "\n" + LocalizationManager::Lookup("LEVEL");
  GameState* gm = Game();
  // Awake only ever switches the arrows on: without a game state, or with the flag off, they keep
  // the active state they already had.
  if (gm && gm->isV110_ShowPath && ArrowsImage) ArrowsImage->SetActive(true);
}

void Base::ChangeColorOfArrow(bool _isBase) {
  sf::Node* arrows = ArrowsImage.get();
  if (!arrows) return;
  const sf::Color c = _isBase ? Arrow_HighlightColor : Arrow_DullColor;
  std::vector<sf::MeshRenderer*> renderers;
  arrows->GetComponentsInChildren<sf::MeshRenderer>(renderers, true);
  // The arrows share one material: colour it once.
  for (sf::MeshRenderer* mr : renderers)
    if (mr->sharedMaterial) mr->sharedMaterial->color = c;
}

void Base::Reflect(sf::Reflector& r) {
  r.Field("TankPos", TankPos);
  r.Field("StackPos", StackPos);
  r.Field("MiddlePos", MiddlePos);
  r.Field("StaticCollider", StaticCollider);
  r.Field("HitText", HitText);
  r.Field("BossLevelText", BossLevelText);
  r.Field("ArrowsImage", ArrowsImage);
  r.Field("ConfettiParticlePos", ConfettiParticlePos);
  r.Field("Arrow_HighlightColor", Arrow_HighlightColor);
  r.Field("Arrow_DullColor", Arrow_DullColor);
  r.Call("ChangeColorOfArrow", [this](const sf::CallArgs& a) { ChangeColorOfArrow(a.Bool(0)); });
}
