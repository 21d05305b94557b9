// Decorative rocks: one small rock on every base of the level, each base a
// different one, and one large scenery rock standing behind the route.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"

// Where a small rock sits in its base's frame.
inline constexpr sf::Vector3 kRockOnBase{0, -1.99f, 7.99f};
// How far behind the last base the scenery rock stands, along its facing.
inline constexpr float kEnvironmentRockDistance = 20.0f;

class RockManager : public sf::Behaviour<RockManager> {
 public:
  static RockManager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "RockManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  std::vector<sf::Ref<sf::Node>> RockSmallArray;        // at least as many as the most bases of a level
  std::vector<sf::Ref<sf::Node>> EnvironmentRockArray;  // large scenery rocks
  std::vector<sf::Ref<sf::Node>> RockList;              // small rocks not yet placed this level

  // Every small rock back under this node, hidden and unused.
  void ResetRocks();
  // An unused small rock, drawn at random, onto _base (a base's node).
  void PickAndSetRock(sf::Node* _base);
  // One scenery rock, drawn at random, behind the level's last base.
  void SetEnvironmentRocks();
};

// A rock's look per theme: shows the variant of the current theme each time
// its object is shown (none in the super-bowl and green themes).
class RockParentElement : public sf::Behaviour<RockParentElement> {
 public:
  const char* TypeName() const override { return "RockParentElement"; }
  void OnEnable() override { PickLook(); }
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Node> SeaTheme, IceTheme, DesertTheme, ForestTheme, ChocolateTheme;

  void PickLook();
};
