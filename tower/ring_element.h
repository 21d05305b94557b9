// One obstacle ring's node: its rotation (from RotateRing_Editor) plus its
// rise out of the ground, its sink, and the look of its arcs (the ring
// node's children) during the golden-ball fever.
#pragma once

#include <memory>

#include "engine/render/material.h"
#include "tower/rotate_ring_editor.h"

class RingElement : public RotateRing_Editor {
 public:
  const char* TypeName() const override { return "RingElement"; }
  std::unique_ptr<sf::Component> Clone() const override { return std::make_unique<RingElement>(*this); }
  void Reflect(sf::Reflector& r) override;

  bool isRingRenderEnable = true;  // what StartBlinking shows next

  // Local y to 0.51 in 0.5 s, linear, after _delay seconds.
  void GoUp(float _delay);
  // Stops everything, sinks 0.51 in 0.5 s and destroys the ring.
  void GoDown();
  void StartFever();
  void StopFever();
  // Shared material of every arc.
  void ChangeMat(const sf::MaterialPtr& _mat);
  // Shows or hides every arc.
  void ChangeRenderer(bool _isEnable);
  // Toggles the arcs every 0.1 s until StopFever.
  void StartBlinking();
  void RingScaleAnimation();
};
