#include "rewards/cash_machine.h"

#include "flow/game_manager.h"

CashMachine* CashMachine::instance = nullptr;

void CashMachine::Awake() {
  if (!instance) instance = this;
}

void CashMachine::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void CashMachine::Reflect(sf::Reflector& r) {
  r.Call("DisableObj", [this] { DisableObj(); });
  r.Call("EnableCashMachine", [this](const sf::CallArgs& a) {
    EnableCashMachine({a.Float(0), a.Float(1), a.Float(2)});
  });
}

void CashMachine::DisableObj() {
  // not built yet
}

void CashMachine::EnableCashMachine(sf::Vector3 /*_pos*/) {
  // No machine yet: the bonus pays nothing and the boss sub-level ends here,
  // as the machine's pay-out would end it.
  if (GameManager* gm = GameManager::Instance()) gm->SubLevelClear();
}
