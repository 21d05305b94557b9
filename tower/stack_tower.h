// A tower design: the shape of its slabs and how they are offset, scaled and
// twisted up the tower.
// Not built yet: only the data the game flow needs to count the designs.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

struct StackTower {
  // Slab shapes, in the order of the shape children of the slab template.
  enum class StackElementType : int32_t { RoundRing = 0 };

  StackElementType StackType = StackElementType::RoundRing;
  std::vector<sf::Vector3> PositionArray;  // entry j mod length: slab j's x/z offset
  std::vector<sf::Vector3> ScaleArray;     // entry j mod length: slab j's local scale
  float AngleY = 0;                        // degrees of twist per slab
};
