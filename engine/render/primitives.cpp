/*
 * Builds box, sphere, quad, plane and ring meshes by appending vertices, normals and uv together,
 * then triangles that index them. Triangles go through AddTriangle, which picks the winding from
 * an outward direction, so the shape code need not order its corners by hand. Flat faces go
 * through AddFace, while the sphere and ring lay out rows of vertices and join neighbours. Each
 * new mesh ends in Finish, which must run after the last vertex is added.
 */
#include "engine/render/primitives.h"

#include <algorithm>
#include <utility>

namespace sf {

void AddTriangle(Mesh& m, uint32_t a, uint32_t b, uint32_t c, Vector3 outward) {
  // Clockwise seen from the visible side in our left-handed frame means
  // Cross(b - a, c - a) points toward the viewer.
  Vector3 n = Vector3::Cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
  // Swapping two corners flips the cross product and so the facing. A zero dot product, as from a
  // triangle without area, keeps the given order.
  if (Vector3::Dot(n, outward) < 0) std::swap(b, c);
  m.triangles.insert(m.triangles.end(), {a, b, c});
}

namespace {
// Four corners in order around the face; normal shared.
void AddFace(Mesh& m, Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, Vector3 normal) {
  // The corners must run around the perimeter, in either direction: the two triangles share the
  // diagonal p0 to p2, and a crossed order would make them overlap. The uv puts p0 at (0, 1) and
  // p1 at (0, 0), so v grows from p1 towards p0.
  uint32_t base = static_cast<uint32_t>(m.vertices.size());
  m.vertices.insert(m.vertices.end(), {p0, p1, p2, p3});
  m.normals.insert(m.normals.end(), {normal, normal, normal, normal});
  m.uv.insert(m.uv.end(), {Vector2{0, 1}, Vector2{0, 0}, Vector2{1, 0}, Vector2{1, 1}});
  AddTriangle(m, base, base + 1, base + 2, normal);
  AddTriangle(m, base, base + 2, base + 3, normal);
}

MeshPtr Finish(MeshPtr m) {
  m->RecalculateBounds();
  m->Touch();
  return m;
}
}  // namespace

// Centred on the origin. Faces share no vertices, which keeps edges sharp: 6 faces give 24
// vertices and 12 triangles.
MeshPtr MakeBox(Vector3 s) {
  auto m = std::make_shared<Mesh>();
  const float x = s.x * 0.5f, y = s.y * 0.5f, z = s.z * 0.5f;
  AddFace(*m, {x, -y, -z}, {x, y, -z}, {x, y, z}, {x, -y, z}, {1, 0, 0});
  AddFace(*m, {-x, -y, z}, {-x, y, z}, {-x, y, -z}, {-x, -y, -z}, {-1, 0, 0});
  AddFace(*m, {-x, y, -z}, {-x, y, z}, {x, y, z}, {x, y, -z}, {0, 1, 0});
  AddFace(*m, {-x, -y, z}, {-x, -y, -z}, {x, -y, -z}, {x, -y, z}, {0, -1, 0});
  AddFace(*m, {x, -y, z}, {x, y, z}, {-x, y, z}, {-x, -y, z}, {0, 0, 1});
  AddFace(*m, {-x, -y, -z}, {-x, y, -z}, {x, y, -z}, {x, -y, -z}, {0, 0, -1});
  return Finish(m);
}

MeshPtr MakeCube(float size) { return MakeBox({size, size, size}); }

MeshPtr MakeSphere(float radius, int slices, int stacks) {
  auto m = std::make_shared<Mesh>();
  // Fewer slices enclose no volume, and a single stack would be both top and bottom row below, so
  // both triangles of each cell would be skipped.
  slices = std::max(slices, 3);
  stacks = std::max(stacks, 2);
  for (int j = 0; j <= stacks; ++j) {
    float v = static_cast<float>(j) / static_cast<float>(stacks);
    float phi = v * kPi;  // 0 at the top
    // Runs one step past the last slice: the seam column repeats the first positions with u = 1,
    // so the texture does not run backwards across the last slice.
    for (int i = 0; i <= slices; ++i) {
      float u = static_cast<float>(i) / static_cast<float>(slices);
      float theta = u * 2 * kPi;
      Vector3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
      m->vertices.push_back(n * radius);
      m->normals.push_back(n);
      m->uv.push_back({u, v});
    }
  }
  // With 24 slices a row holds 25 vertices, so j = 1, i = 2 gives a = 27, b = 28 and, one row
  // lower, c = 52, d = 53.
  const int row = slices + 1;
  for (int j = 0; j < stacks; ++j) {
    for (int i = 0; i < slices; ++i) {
      uint32_t a = static_cast<uint32_t>(j * row + i), b = a + 1;
      uint32_t c = static_cast<uint32_t>((j + 1) * row + i), d = c + 1;
      // The normals of two opposite corners add up to a direction out through the middle of the
      // cell, which serves both of its triangles.
      Vector3 out = m->normals[a] + m->normals[d];
      if (j != 0) AddTriangle(*m, a, b, d, out);           // the top row's upper triangle is degenerate
      if (j != stacks - 1) AddTriangle(*m, a, d, c, out);  // and the bottom row's lower one
    }
  }
  return Finish(m);
}

MeshPtr MakeQuad(float w, float h) {
  auto m = std::make_shared<Mesh>();
  float x = w * 0.5f, y = h * 0.5f;
  AddFace(*m, {-x, -y, 0}, {-x, y, 0}, {x, y, 0}, {x, -y, 0}, {0, 0, -1});
  return Finish(m);
}

MeshPtr MakePlane(float w, float d) {
  auto m = std::make_shared<Mesh>();
  float x = w * 0.5f, z = d * 0.5f;
  AddFace(*m, {-x, 0, -z}, {-x, 0, z}, {x, 0, z}, {x, 0, -z}, {0, 1, 0});
  return Finish(m);
}

MeshPtr MakeRing(float inner, float outer, float height, int segments) {
  auto m = std::make_shared<Mesh>();
  segments = std::max(segments, 3);
  // Separate vertices per side so edges stay sharp: top, bottom, outer wall, inner wall.
  for (int side = 0; side < 4; ++side) {
    // Each side starts its own block of vertex pairs. At 48 segments that is 49 pairs, as the
    // first is repeated with t = 1 to close the seam, so 98 vertices a side.
    uint32_t base = static_cast<uint32_t>(m->vertices.size());
    for (int i = 0; i <= segments; ++i) {
      float t = static_cast<float>(i) / static_cast<float>(segments);
      float a = t * 2 * kPi;
      Vector3 dir{std::cos(a), 0, std::sin(a)};
      Vector3 p0, p1, n;
      switch (side) {
        case 0:
          p0 = dir * inner + Vector3{0, height, 0};
          p1 = dir * outer + Vector3{0, height, 0};
          n = Vector3::up();
          break;
        case 1:
          p0 = dir * inner;
          p1 = dir * outer;
          n = Vector3::down();
          break;
        case 2:
          p0 = dir * outer;
          p1 = dir * outer + Vector3{0, height, 0};
          n = dir;
          break;
        default:
          p0 = dir * inner;
          p1 = dir * inner + Vector3{0, height, 0};
          n = -dir;
          break;
      }
      m->vertices.insert(m->vertices.end(), {p0, p1});
      m->normals.insert(m->normals.end(), {n, n});
      m->uv.insert(m->uv.end(), {Vector2{t, 0}, Vector2{t, 1}});
    }
    for (int i = 0; i < segments; ++i) {
      // Pairs are two indices apart: a and b are this step's p0 and p1, c and d the next step's.
      uint32_t a = base + static_cast<uint32_t>(i * 2), b = a + 1, c = a + 2, d = a + 3;
      Vector3 out = m->normals[a];
      // A wall's normal turns along the segment, so the sum of both ends faces its middle; a cap
      // has one normal throughout.
      if (side >= 2) out = (m->normals[a] + m->normals[c]);
      AddTriangle(*m, a, b, d, out);
      AddTriangle(*m, a, d, c, out);
    }
  }
  return Finish(m);
}

}  // namespace sf
