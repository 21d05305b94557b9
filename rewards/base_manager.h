// The route of bases of the current level and their reward objects.
//
// Base 0 stands where the scene puts it. Every further base i is placed
// 4.8 units from the previous base's tower centre at an angle a of 10°–39°
// from world +z, −a on odd and +a on even bases, so the route zig-zags, and
// is turned to face away from that tower centre. Each shown base gets a
// reward object at its tower centre: a gem, or on the last base a chest or
// the boss.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "rewards/base.h"
#include "rewards/gem.h"

class BaseManager : public sf::Behaviour<BaseManager> {
 public:
  static BaseManager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "BaseManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  std::vector<sf::Ref<Base>> BaseArray = {};
  sf::Ref<sf::Node> GemPrefab = nullptr;  // templates, each with a Gem of its kind
  sf::Ref<sf::Node> ChestPrefab = nullptr;
  sf::Ref<sf::Node> BossPrefab = nullptr;
  std::vector<sf::Ref<Gem>> GemList = {};  // reward objects of this level, by base

  void SetAllBase();
  void GenerateGem(int _index);
  void ClearAllGems();
  void SetStaticCollider();
  // Puts the current base's reward object on the tower node, 0.55 lower.
  void AssignParent(sf::Node* _parent);
  // "BOSS LEVEL" announces the boss on the way there: only the last base of
  // a boss level carries it (its text node), and it is shown (its label's
  // canvas) while the cannon stands at an earlier base and no full screen
  // covers the world. The HUD calls it whenever that cover changes.
  void ShowBossLevelLabels(bool worldCovered);
  // (center.x + sin(_ang°)·radius, center.y, center.z + cos(_ang°)·radius).
  static sf::Vector3 RandomCircle(sf::Vector3 center, float radius, float _ang);

 private:
  bool worldCovered_ = false;  // as the HUD last said
};
