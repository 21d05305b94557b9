// Colour schemes of the level.
// Not built yet: the fields the game flow reads and the operations it calls,
// the operations doing nothing until this subsystem is written.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"

// Slab colours for a scheme that has none: three cheerful ones.
inline constexpr sf::Color kDefaultSlabColors[] = {sf::Color::FromBytes(255, 96, 122),
                                                   sf::Color::FromBytes(255, 199, 56),
                                                   sf::Color::FromBytes(72, 196, 255)};

// A colour scheme. Only the slab colours so far; the scheme's other colours
// come with the authored schemes.
struct ColorClass {
  std::vector<sf::Color> StackArray;  // one per slab colour of the tower, cycled up the tower
};

class ColorManager : public sf::Behaviour<ColorManager> {
 public:
  static ColorManager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "ColorManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  // The working scheme everybody reads (the tower's slabs, the chest's hit
  // bursts). Until the schemes are authored it holds the default slab colours.
  ColorClass CurrentColorObj = {.StackArray = {std::begin(kDefaultSlabColors), std::end(kDefaultSlabColors)}};

  void SetColor();
  void DeactivateBoostMode();
};
