/*
 * Draws pseudo-random numbers from four 32-bit state words and shapes them into ranges and points.
 * The draws all go through NextU32, which advances the state, so a seed repeats its results only
 * when the same calls come in the same order. The free functions at the end forward to the
 * engine's generator and so share one sequence.
 */
#include "engine/core/random.h"

#include <cmath>

#include "engine/core/engine.h"

namespace sf {

void RandomGenerator::InitState(uint32_t seed) {
  // Each state word from the previous by the Knuth multiplicative step, so
  // nearby seeds still give unrelated sequences.
  s_[0] = seed;
  for (int i = 1; i < 4; ++i)
    s_[i] = 1812433253u * (s_[i - 1] ^ (s_[i - 1] >> 30)) + static_cast<uint32_t>(i);
  // Shifts and xors turn an all-zero state into zero again, so NextU32 would return 0 forever.
  if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[3] = 1;
}

uint32_t RandomGenerator::NextU32() {
  uint32_t t = s_[0] ^ (s_[0] << 11);
  s_[0] = s_[1];
  s_[1] = s_[2];
  s_[2] = s_[3];
  s_[3] = s_[3] ^ (s_[3] >> 19) ^ t ^ (t >> 8);
  return s_[3];
}

int RandomGenerator::Range(int a, int b) {
  if (b <= a) return a;
  // Subtracting in 64 bits keeps wide ranges from overflowing int: -2000000000 to 2000000000 gives
  // 4000000000, which still fits uint32_t.
  uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(b) - a);
  return static_cast<int>(static_cast<int64_t>(a) + NextU32() % span);
}

// Keeps 23 bits and divides by their maximum, so both 0 and 1 can come up.
float RandomGenerator::value() { return static_cast<float>(NextU32() & 0x7FFFFFu) / 8388607.0f; }

float RandomGenerator::Range(float a, float b) { return a + (b - a) * value(); }

Vector3 RandomGenerator::insideUnitSphere() {
  for (;;) {
    // Braces evaluate left to right, which fixes the order in which x, y and z take their draws.
    Vector3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (p.sqrMagnitude() <= 1.0f) return p;
  }
}

Vector2 RandomGenerator::insideUnitCircle() {
  for (;;) {
    Vector2 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (p.x * p.x + p.y * p.y <= 1.0f) return p;
  }
}

Vector3 RandomGenerator::onUnitSphere() {
  for (;;) {
    Vector3 p = insideUnitSphere();
    // Points within 0.01 of the centre are redrawn, being too short to normalize well.
    if (p.sqrMagnitude() > 1e-4f) return p.normalized();
  }
}

namespace Random {
RandomGenerator& Shared() { return Engine::Get().random; }
void InitState(int seed) { Shared().InitState(static_cast<uint32_t>(seed)); }
int Range(int a, int b) { return Shared().Range(a, b); }
float Range(float a, float b) { return Shared().Range(a, b); }
float value() { return Shared().value(); }
Vector3 insideUnitSphere() { return Shared().insideUnitSphere(); }
Vector2 insideUnitCircle() { return Shared().insideUnitCircle(); }
Vector3 onUnitSphere() { return Shared().onUnitSphere(); }
}  // namespace Random

}  // namespace sf
