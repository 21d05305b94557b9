// CPU-side mesh data built at run time. The renderer uploads a mesh when its
// version changes; game code only writes the arrays and calls Touch().
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/gpu_link.h"

namespace sf {

// Mesh-space box (named apart from the physics module's world Bounds so both
// headers can meet in one file).
struct MeshBounds {
  Vector3 center;
  Vector3 extents;  // half size
  Vector3 size() const { return extents * 2.0f; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
};

struct Mesh {
  std::vector<Vector3> vertices;
  std::vector<Vector3> normals;     // same length as vertices, or empty
  std::vector<Vector2> uv;          // same length as vertices, or empty
  std::vector<Color> colors;        // optional per-vertex colour, multiplies the material colour
  std::vector<uint32_t> triangles;  // indices, three per triangle, clockwise seen from the visible side
  MeshBounds bounds;
  uint64_t version = 0;  // bumped by Touch(); the renderer re-uploads on change
  GpuLink gpu;           // identity of the GPU copy; copies get their own

  void Clear();
  void RecalculateBounds();
  // Smooth normals: each vertex gets the normalised sum of its triangles' face normals.
  void RecalculateNormals();
  void Touch() { ++version; }
  size_t triangleCount() const { return triangles.size() / 3; }
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace sf
