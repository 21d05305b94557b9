/*
 * Creates lit and unlit materials with other fields left at their defaults, and draws ids from one
 * atomic counter that starts at 1.
 */
#include "engine/render/material.h"

#include <atomic>

namespace sf {

uint32_t Material::Id::Next() {
  static std::atomic<uint32_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

MaterialPtr MakeLitMaterial(Color color, float specular) {
  auto m = std::make_shared<Material>();
  m->color = color;
  m->specular = specular;
  return m;
}

MaterialPtr MakeUnlitMaterial(Color color) {
  auto m = std::make_shared<Material>();
  m->color = color;
  m->lit = false;
  return m;
}

}  // namespace sf
