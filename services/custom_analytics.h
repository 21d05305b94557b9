// The one place game code sends analytics events through: progression events
// (a status and the progression name, "Level_" + level) and design events.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/component.h"

class Custom_Analytics : public sf::Behaviour<Custom_Analytics> {
 public:
  enum class ProgressionState : int32_t { Start = 0, Fail = 1, Complete = 2, Other = 3 };

  static Custom_Analytics* instance;  // first one created wins; cleared when it is destroyed
  // instance, looked up in the scene when empty.
  static Custom_Analytics* Instance();

  const char* TypeName() const override { return "Custom_Analytics"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  // States outside 0-3 send nothing.
  void SendProgressionEvent(ProgressionState _state, std::string_view _eventName);
  void SendDesignEvent(std::string_view _eventName);
};
