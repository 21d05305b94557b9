// A tower design: the shape of its slabs and how they are offset, scaled and
// twisted up the tower; and the authored lists of designs the feature flags
// choose between (content/towers.json).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "tower/slab_shapes.h"

struct StackTower {
  // Slab shapes, in the order of the shape children of the slab template.
  using StackElementType = ::StackElementType;

  StackElementType StackType = StackElementType::RoundRing;
  std::vector<sf::Vector3> PositionArray;  // entry j mod length: slab j's x/z offset (y ignored)
  std::vector<sf::Vector3> ScaleArray;     // entry j mod length: slab j's local scale
  float AngleY = 0;                        // degrees of twist per slab
  std::string name;                        // the design's name in the content file (logs, errors)
};

// Every authored list of tower designs.
struct TowerLists {
  StackTower CircleStackTower;                         // always played first
  std::vector<StackTower> StackTowerArray;             // no shape flag set
  std::vector<StackTower> StackTowerArrayV15AB;        // 3D shapes
  std::vector<StackTower> StackTowerFruitsArrayV17AB;  // fruits
  std::vector<StackTower> StackTowerOtherArrayV17AB;   // other silhouettes
  std::vector<StackTower> StackTowerSharpArrayV17AB;   // sharp silhouettes
};

// Shape by its enumerator name ("Apple", "Building_1", "star"); false when unknown.
bool StackElementTypeFromName(std::string_view name, StackElementType* out);

// Parses a tower document (text read from `file`, which is only used in
// messages). False with *error naming the file, the entry and what is wrong
// at the first problem; *out is then untouched.
bool ParseTowerLists(std::string_view text, const std::string& file, TowerLists* out, std::string* error);
// Reads and parses a file, as above.
bool LoadTowerLists(const std::string& path, TowerLists* out, std::string* error);
// content/towers.json.
std::string TowerContentPath();
