// Flat polygons with holes: triangulation (ear clipping, holes bridged into the
// outline) and extrusion into slab meshes.
//
// 2D convention: x right, y up, counter-clockwise = positive area. Extrusion
// maps a 2D point (x, y) to the mesh point (x, height, y), so seen from above
// (looking down -y, x right, z up the screen) the outline appears unmirrored.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/mesh.h"

namespace sf {

using Contour = std::vector<Vector2>;

// One solid island: an outline and the holes cut into it. Either orientation
// is accepted for any loop; holes must lie inside the outline and not touch it
// or each other.
struct PolygonShape {
  Contour outer;
  std::vector<Contour> holes;
};

// Twice the signed area would be the shoelace sum; this is the area itself,
// positive for counter-clockwise loops.
float SignedArea(const Contour& loop);

// Drops non-finite points, repeated points and (near-)collinear points. Returns
// an empty contour when fewer than three points or no area remain.
Contour CleanContour(const Contour& loop);

struct Triangulation {
  std::vector<Vector2> points;      // the cleaned outline (CCW), then each kept hole (CW)
  std::vector<uint32_t> indices;    // three per triangle, counter-clockwise, into points
  std::vector<uint32_t> loopStart;  // index in points where each kept loop begins; outline first
};

// Triangulates one shape. Degenerate input (too few points, no area, NaNs)
// gives an empty result and false; holes that clean away are skipped. A
// simple polygon with n points and h holes yields n + 2h - 2 triangles.
bool Triangulate(const PolygonShape& shape, Triangulation& out);

struct ExtrudeOptions {
  float height = 1.0f;  // bottom cap at y = 0, top cap at y = height
  // Side walls share vertices (and average their normals) across a corner
  // that turns by less than this many degrees; 0 keeps every edge flat.
  float smoothAngle = 0.0f;
};

// Replaces the contents of `out` with the extruded shapes: top caps, bottom
// caps, then side walls whose normals point away from the solid. Triangles are
// clockwise seen from their visible side. UVs: caps planar over the shapes'
// bounding square, walls (distance along the loop, height fraction).
void Extrude(std::span<const PolygonShape> shapes, const ExtrudeOptions& options, Mesh& out);

}  // namespace sf
