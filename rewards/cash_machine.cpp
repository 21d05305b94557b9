#include "rewards/cash_machine.h"

CashMachine* CashMachine::instance = nullptr;

void CashMachine::Awake() {
  if (!instance) instance = this;
}

void CashMachine::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void CashMachine::Reflect(sf::Reflector& r) {
  r.Call("DisableObj", [this] { DisableObj(); });
}

void CashMachine::DisableObj() {
  // not built yet
}
