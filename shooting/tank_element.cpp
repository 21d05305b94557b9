#include "shooting/tank_element.h"

void TankElement::Reflect(sf::Reflector& r) {
  r.Field("myName", myName);
  r.Field("myNumber", myNumber);
}
