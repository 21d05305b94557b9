// A level pattern: the obstacle rings that guard one sub-level's tower.
//
// A pattern is a component on its own template node (the node's name is the
// pattern's name). The level composer copies a template for each sub-level and
// overwrites HitCounter, every rotationType and, for derived harder patterns,
// every rotationDuration on the copy. The obstacle rings consume a copy's
// cells while building arcs (solid cells are reset to 0), so a copy serves
// one build of its sub-level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"

// One obstacle ring of a pattern.
struct Parts {
  static constexpr int kCellCount = 36;  // 10-degree sectors
  // Cell k is the k-th 10° sector: 1 is solid (an obstacle), any other value
  // open. Consecutive solid cells, counted circularly, form one arc.
  std::vector<int32_t> partArray = std::vector<int32_t>(kCellCount, 0);
  // Difficulty tier of the ring's motion: 0 initial, 1 easy … 4 expert;
  // anything else behaves as 0.
  int32_t rotationType = 0;
  // Base duration of the ring's motion, hundredths of a second (400: one
  // plain turn in 4 s).
  int32_t rotationDuration = 0;

  // Cells as a 36-character string of '0' and '1' (other values print as '0').
  std::string CellsText() const;
};

class PresetPattern : public sf::Behaviour<PresetPattern> {
 public:
  const char* TypeName() const override { return "PresetPattern"; }
  void Reflect(sf::Reflector& r) override;

  // Slabs of the sub-level's tower. Overwritten on every copy by the level
  // composer; templates saved by the editor carry 0.
  int32_t HitCounter = 0;
  // Entry 0 is the innermost ring; each further ring lies 0.6 units further out.
  std::vector<Parts> RingList;
};
