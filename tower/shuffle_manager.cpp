/*
 * Holds the one generator behind Shuffle and reseeds it from the engine clock.
 */
#include "tower/shuffle_manager.h"

#include "engine/core/engine.h"

sf::RandomGenerator& ShuffleManager::rng() {
  static sf::RandomGenerator generator(0);
  return generator;
}

void ShuffleManager::ReseedFromClock() { rng().InitState(sf::Engine::Get().ClockSeed()); }
