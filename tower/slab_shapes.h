// The 44 slab shapes of the tower, generated in code: each is a flat outline
// (holes included) extruded to a slab 0.5 high with its pivot at the bottom.
// Outlines are centred on the tower's axis and scaled so their farthest point
// lies kSlabRadius from it; 2D (x, y) becomes mesh (x, z), so a shape reads
// unmirrored from above with +y of the outline pointing along local +z.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/mesh.h"
#include "engine/render/polygon.h"

// Slab shapes; the value is the index of the shape's child in the slab template.
enum class StackElementType : int32_t {
  RoundRing = 0,
  TriangleRing,
  SquareRing,
  PentagonRing,
  HexagonRing,
  SeptagonRing,
  OctagonRing,
  Round,  // 7
  Triangle,
  Square,
  Pentagon,
  Hexagon,
  Septagon,
  Octagon,
  Oval,
  Rectangle,
  DiamondRing,
  OvalRing,
  Apple,  // 18
  Cloud,
  Gear,
  Heart,
  Plus,
  RoundedPlus,
  Strawberry,
  Building_1,
  Building_2,
  Building_3,
  Bread,
  Building_4,
  Cutter_1,
  Cutter_2,
  Leaf,
  CurveSquare,
  Cutter3,
  Dollar,
  Fan,
  Building_5,
  Round_Shape_1,
  star,
  LeafSingle,
  Leaf8,
  Fish,
  CenterRound,  // 43
};

inline constexpr int32_t kStackElementTypeCount = 44;
inline constexpr float kSlabHeight = 0.5f;  // units, bottom at y = 0
inline constexpr float kSlabRadius = 1.8f;  // farthest outline point from the axis

// The enumerator's name ("RoundRing", "Building_1", "star" …); "" when out of range.
const char* StackElementTypeName(StackElementType type);

// The shape's outline in slab units: islands with their holes, outlines
// counter-clockwise, holes clockwise. Out-of-range values give RoundRing.
std::vector<sf::PolygonShape> SlabOutline(StackElementType type);

// The slab mesh of a shape: indexed, with normals and uvs, under 600 vertices.
// Built on first request and shared afterwards; treat it as read-only.
// Out-of-range values give RoundRing's mesh.
sf::MeshPtr BuildSlabMesh(StackElementType type);
