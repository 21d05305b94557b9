/*
 * Passes game events on to the analytics service, translating the game's own progression states
 * into the service's statuses on the way. Callers reach the component through Instance().
 */
#include "services/custom_analytics.h"

#include "engine/core/engine.h"
#include "platform/services/services.h"

Custom_Analytics* Custom_Analytics::instance = nullptr;

Custom_Analytics* Custom_Analytics::Instance() {
  // The engine is checked first because the search goes through it. A search that finds nothing
  // leaves instance null, so the next call tries again.
  if (!instance && sf::Engine::instance) instance = sf::Engine::Get().FindObjectOfType<Custom_Analytics>();
  return instance;
}

void Custom_Analytics::Awake() {
  if (!instance) instance = this;
}

void Custom_Analytics::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void Custom_Analytics::SendProgressionEvent(ProgressionState _state, std::string_view _eventName) {
  sf::ProgressionStatus status;
  switch (_state) {
    case ProgressionState::Start:
      status = sf::ProgressionStatus::Start;
      break;
    case ProgressionState::Fail:
      status = sf::ProgressionStatus::Fail;
      break;
    case ProgressionState::Complete:
      status = sf::ProgressionStatus::Complete;
      break;
    // Still sent, with the status Undefined.
    case ProgressionState::Other:
      status = sf::ProgressionStatus::Undefined;
      break;
    // Reachable because Reflect casts a plain integer to the enum; returning here also keeps
    // status from being read unset.
    default:
      return;
  }
  sf::Services::Get().analytics.ProgressionEvent(status, _eventName);
}

void Custom_Analytics::SendDesignEvent(std::string_view _eventName) {
  sf::Services::Get().analytics.DesignEvent(_eventName);
}

void Custom_Analytics::Reflect(sf::Reflector& r) {
  r.Call("SendProgressionEvent", [this](const sf::CallArgs& a) {
    SendProgressionEvent(static_cast<ProgressionState>(a.Int(0)), a.Str(1));
  });
  r.Call("SendDesignEvent", [this](const sf::CallArgs& a) { SendDesignEvent(a.Str(0)); });
}
