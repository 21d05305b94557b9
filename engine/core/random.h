// Seedable pseudo-random generators (xorshift128, state seeded the same way on
// every target). Integer ranges exclude the top; float ranges include it.
#pragma once

#include <cstdint>

#include "engine/core/math.h"

namespace sf {

class RandomGenerator {
 public:
  explicit RandomGenerator(uint32_t seed = 0) { InitState(seed); }
  void InitState(uint32_t seed);
  uint32_t NextU32();
  // a <= x < b; returns a when b <= a.
  int Range(int a, int b);
  // a <= x <= b.
  float Range(float a, float b);
  float value();  // [0, 1] inclusive
  Vector3 insideUnitSphere();
  Vector2 insideUnitCircle();
  Vector3 onUnitSphere();

 private:
  uint32_t s_[4] = {};
};

// The one shared generator of the game (the engine owns its state).
namespace Random {
void InitState(int seed);
int Range(int a, int b);
float Range(float a, float b);
float value();
Vector3 insideUnitSphere();
Vector2 insideUnitCircle();
Vector3 onUnitSphere();
RandomGenerator& Shared();
}  // namespace Random

}  // namespace sf
