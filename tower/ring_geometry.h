// Geometry of a ring segment: the solid between an inner and an outer circle,
// extruded over a height and cut down to an arc. The obstacle rings use it for
// their flat track rings and for every solid arc; `RingObject` calls
// GenerateRingGeometry with its own fields.
//
// Layout of the result (n = built segment count, S = sides, hs = height bands):
//   vertices  outer wall [0, H) | inner wall [H, W) | top cap [W, W+2(n+1))
//             | bottom cap [W+2(n+1), T) | end faces [T, T+8) for an arc only
//   with W = 2(hs+1)(n+1) (Vertex normals) or 4(hs+1)n (Face normals), H = W/2,
//   T = W + 4(n+1);
//   indices   outer wall 6·n·hs | inner wall 6·n·hs | top cap 6n | bottom cap 6n
//             | end faces 12 for an arc only.
// A point at angle θ (radians) and radius r lies at (r cos θ, y, r sin θ), so an
// arc grows from local +x towards local +z. Triangles are clockwise seen from
// their visible side (outward, toward the axis, up, down, away from the solid).
#pragma once

#include <cstdint>

#include "engine/render/mesh.h"

enum class RingNormalsType : int32_t {
  Vertex = 0,  // smooth normals that follow the circle
  Face = 1,    // one flat normal per wall segment
};

// Where the mesh's own origin sits on the walls (the three t's are the name's).
enum class RingPivotPosition : int32_t {
  Botttom = 0,
  Center = 1,
  Top = 2,
};

struct RingGeometryParams {
  float radius0 = 0.5f;        // inner radius, built within 0…100
  float radius1 = 1.0f;        // outer radius, built within 0…100
  float height = 1.0f;         // wall height, built within 0…1000
  int32_t sides = 60;          // segments of a full circle, built within 3…100
  int32_t heightSegments = 1;  // vertical bands of the walls, built within 1…100
  float slice = 0.0f;          // degrees cut away from the full circle; <= 0 is closed
  bool radialMapping = false;  // caps: true maps (c / S, band), false maps planar
  RingNormalsType normalsType = RingNormalsType::Vertex;
  RingPivotPosition pivotPosition = RingPivotPosition::Botttom;
};

// The counts a set of parameters builds to, after clamping.
struct RingGeometryLayout {
  float r0 = 0, r1 = 0, h = 0;
  int32_t sides = 3;           // S
  int32_t heightSegments = 1;  // hs
  float fraction = 1;          // f, share of the full circle that is built
  int32_t segments = 1;        // n
  bool isArc = false;          // n < S: the mesh has two end faces
  int32_t wallVertices = 0;    // W
  int32_t capStart = 0;        // W, first top-cap vertex
  int32_t endFaceStart = 0;    // T, first end-face vertex (== vertex count when closed)
  int32_t vertexCount = 0;     // T (+ 8 for an arc)
  int32_t indexCount = 0;      // 12·n·(hs+1) (+ 12 for an arc)
};

RingGeometryLayout ComputeRingGeometryLayout(const RingGeometryParams& p);

// Clears `mesh` and fills positions, normals, uv and triangles anew, then
// recomputes its bounds and bumps its version. No state survives between calls.
// End-face normals are left unnormalised: their length is (r1 - r0)·h.
// Logs "Too much vertices!" if the vertex count passes 60000 (unreachable
// within the clamps) and builds anyway.
void GenerateRingGeometry(const RingGeometryParams& p, sf::Mesh& mesh);
