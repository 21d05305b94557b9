// The route of bases of the current level.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "rewards/base.h"

class BaseManager : public sf::Behaviour<BaseManager> {
 public:
  static BaseManager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "BaseManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  std::vector<sf::Ref<Base>> BaseArray = {};

  void SetAllBase();
  void SetStaticCollider();
};
