#include "rewards/base.h"

void Base::Reflect(sf::Reflector& r) {
  r.Field("TankPos", TankPos);
  r.Field("StackPos", StackPos);
  r.Field("MiddlePos", MiddlePos);
  r.Field("StaticCollider", StaticCollider);
}
