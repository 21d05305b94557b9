// Array shuffles for tower designs.
//
// ShuffleShared draws with the game's shared generator, so a fixed seed gives
// a fixed play order: for i = 0 … n − 1 it swaps entry i with an entry drawn
// uniformly from the whole array. That is not Fisher–Yates (the results are
// not equally likely), and the draw order is part of the play order.
// Shuffle is a Fisher–Yates shuffle with its own generator, reseeded from the
// clock on every call.
#pragma once

#include <utility>
#include <vector>

#include "engine/core/random.h"

class ShuffleManager {
 public:
  // Seeded with 0 on first use; replaced by a clock-seeded one by Shuffle.
  static sf::RandomGenerator& rng();

  template <class T>
  static void ShuffleShared(std::vector<T>& array) {
    const int n = static_cast<int>(array.size());
    for (int i = 0; i < n; ++i) {
      const int r = sf::Random::Range(0, n);
      std::swap(array[static_cast<size_t>(i)], array[static_cast<size_t>(r)]);
    }
  }

  template <class T>
  static void Shuffle(std::vector<T>& array) {
    ReseedFromClock();
    sf::RandomGenerator& g = rng();
    for (int n = static_cast<int>(array.size()); n > 1; --n) {
      const int k = g.Range(0, n);
      std::swap(array[static_cast<size_t>(n - 1)], array[static_cast<size_t>(k)]);
    }
  }

 private:
  static void ReseedFromClock();
};
