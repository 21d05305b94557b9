// One platform of the route, in its own frame (forward +z toward its tower):
// the cannon's place (TankPos), the tower centre (StackPos), the way point
// behind the cannon (MiddlePos), the collider in front of the tower that the
// aiming path and every tower-bound ball meet (StaticCollider), the labels
// and the path arrows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/ui/text.h"

class Base : public sf::Behaviour<Base> {
 public:
  const char* TypeName() const override { return "Base"; }
  void Awake() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Node> TankPos = nullptr;
  sf::Ref<sf::Node> StackPos = nullptr;
  sf::Ref<sf::Node> MiddlePos = nullptr;
  sf::Ref<sf::Node> StaticCollider = nullptr;
  sf::Ref<sf::Text> HitText = nullptr;        // hits still needed (the HUD writes it)
  sf::Ref<sf::Text> BossLevelText = nullptr;  // shown on the level's last base only
  // The path arrows on the ground in front of the base: a node whose mesh
  // renderers share one material, recoloured by ChangeColorOfArrow.
  sf::Ref<sf::Node> ArrowsImage = nullptr;
  std::vector<sf::Ref<sf::Node>> ConfettiParticlePos = {};
  sf::Color Arrow_HighlightColor = sf::Color::white();
  sf::Color Arrow_DullColor = sf::Color::white();

  // Highlight colour when the aiming path is clear, dull when it is blocked.
  void ChangeColorOfArrow(bool _isBase);
};
