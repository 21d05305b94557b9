// One slab of the tower. The slab template holds one child per shape, in
// StackElementType order, all hidden; SetMatColors shows the slab's shape,
// gives it the tower's shared material for its colour and destroys the
// other shape children.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/render/material.h"

class StackElement : public sf::Behaviour<StackElement> {
 public:
  const char* TypeName() const override { return "StackElement"; }
  void Reflect(sf::Reflector& r) override;

  // The slab's colour as bytes (each channel k / 255), read by the hit particles.
  sf::Color myColor = sf::Color::white();
  sf::MaterialPtr MyMaterial;                  // shared with every slab of the same colour
  sf::Ref<sf::Node> CurrentActiveChild;        // the shape child that is shown
  std::vector<sf::Ref<sf::Node>> ChildsArray;  // shape children, in StackElementType order

  // Shows shape _index (an index out of range shows nothing) with
  // _sharedMat as its renderer's shared material.
  void SetMatColors(int _index, sf::MaterialPtr _sharedMat);
};

// A colour as stored in bytes: each channel clamped to 0…1, times 255,
// rounded to nearest with ties to even, and divided back.
sf::Color ToByteColor(sf::Color c);
