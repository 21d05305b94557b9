// Pop-ups over the play area (boss notice, cross-promotion).
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

// Kinds of pop-up; the value is stored as a 32-bit integer.
enum class PopUpEnum : int32_t { None = 0, CrossPromo = 1, ReadyForBossLevel = 2 };

class Popup : public sf::Behaviour<Popup> {
 public:
  static Popup* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "Popup"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  PopUpEnum popUpEnum = PopUpEnum::None;

  void EnableObj(bool _isEnable, PopUpEnum _popupEnum);
};
