/*
 * Builds the mesh of a full or partly cut ring: outer and inner walls, top and bottom caps, and
 * two end faces when the ring is open. The layout function first clamps the parameters and works
 * out the vertex offsets and the index count. The generator sizes its arrays from that and writes
 * each part at its own offset, so a change to the number of vertices in a part has to be made in
 * both functions.
 */
#include "tower/ring_geometry.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

using sf::Vector2;
using sf::Vector3;

namespace {

constexpr float kTwoPi = 2.0f * sf::kPi;
constexpr int32_t kMaxVertices = 60000;

float ClampRadius(float r) { return r < 0.0f ? 0.0f : std::min(r, 100.0f); }

Vector3 Dir(float theta) { return {std::cos(theta), 0.0f, std::sin(theta)}; }

// Angle of cap / smooth-wall column c: the last column lands exactly on 2π·f
// so the arc covers exactly f of the circle.
float ColumnAngle(int32_t c, int32_t n, float f) {
  if (c == n) return kTwoPi * f;
  return kTwoPi * f * static_cast<float>(c) / static_cast<float>(n);
}

}  // namespace

RingGeometryLayout ComputeRingGeometryLayout(const RingGeometryParams& p) {
  RingGeometryLayout l;
  l.r0 = ClampRadius(p.radius0);
  l.r1 = ClampRadius(p.radius1);
  l.h = p.height < 0.0f ? 0.0f : std::min(p.height, 1000.0f);
  l.sides = std::clamp<int32_t>(p.sides, 3, 100);
  l.heightSegments = std::clamp<int32_t>(p.heightSegments, 1, 100);
  // Single-precision on purpose: the segment count is the truncation of this
  // float product, as the stored 32-bit fields give it.
  l.fraction = p.slice >= 0.0f ? 1.0f - std::min(p.slice, 360.0f) / 360.0f : 1.0f;
  // A slice of 100 degrees with 10 sides leaves a fraction of 0.722 and 7.22 segments, cut to 7.
  l.segments = static_cast<int32_t>(l.fraction * static_cast<float>(l.sides));
  // A slice of 360 gives zero segments; one is kept so that the column angles never divide by
  // zero.
  if (l.segments <= 0) l.segments = 1;
  // Decided by the segment count, not by the slice: at 36 sides even a slice of 1 degree drops to
  // 35 segments and gets end faces.
  l.isArc = l.segments < l.sides;

  const int32_t n = l.segments, hs = l.heightSegments;
  // Flat shading needs separate vertices for each segment, four per height level; smooth shading
  // shares columns but needs one more to close. With 27 segments and one height segment that is
  // 216 against 112 vertices.
  l.wallVertices = p.normalsType == RingNormalsType::Face ? 4 * (hs + 1) * n : 2 * (hs + 1) * (n + 1);
  l.capStart = l.wallVertices;
  l.endFaceStart = l.wallVertices + 4 * (n + 1);
  l.vertexCount = l.endFaceStart + (l.isArc ? 8 : 0);
  // Walls take 12 indices per segment and height step, two triangles outside and two inside; the
  // caps take another 12 per segment, hence hs + 1. With 27 segments, one height step and an arc:
  // 12 * 27 * 2 + 12 = 660.
  l.indexCount = 12 * n * (hs + 1) + (l.isArc ? 12 : 0);
  return l;
}

void GenerateRingGeometry(const RingGeometryParams& p, sf::Mesh& mesh) {
  const RingGeometryLayout l = ComputeRingGeometryLayout(p);
  const float r0 = l.r0, r1 = l.r1, h = l.h, f = l.fraction;
  const int32_t S = l.sides, hs = l.heightSegments, n = l.segments;
  // W is the start of the caps, T that of the end faces. Inner wall vertices mirror the outer ones
  // in the second half, so adding H to an outer index gives its inner partner.
  const int32_t W = l.wallVertices, H = W / 2, T = l.endFaceStart;

  mesh.Clear();
  if (T > kMaxVertices) sf::Log::Error("Too much vertices!");

  std::vector<Vector3> pos(l.vertexCount);
  std::vector<Vector3> nrm(l.vertexCount);
  std::vector<Vector2> uv(l.vertexCount);
  std::vector<uint32_t> tri;
  tri.reserve(l.indexCount);
  auto add = [&tri](int32_t a, int32_t b, int32_t c) {
    tri.push_back(static_cast<uint32_t>(a));
    tri.push_back(static_cast<uint32_t>(b));
    tri.push_back(static_cast<uint32_t>(c));
  };

  // Height of the bottom edge. For a height of 2 it is 0 by default, -1 for Center and -2 for Top.
  float y0 = 0.0f;
  if (p.pivotPosition == RingPivotPosition::Center) y0 = -h / 2.0f;
  if (p.pivotPosition == RingPivotPosition::Top) y0 = -h;
  const float dy = h / static_cast<float>(hs);
  const float fS = static_cast<float>(S), fHs = static_cast<float>(hs);

  // Walls. The outer triangles of all columns come first, then the inner ones.
  std::vector<int32_t> innerTris;
  innerTris.reserve(6 * n * hs);
  auto addInner = [&innerTris](int32_t a, int32_t b, int32_t c) {
    innerTris.insert(innerTris.end(), {a, b, c});
  };
  if (p.normalsType == RingNormalsType::Vertex) {
    // Runs to n inclusive. On a full ring the last column lies on the first but carries u = 1
    // instead of 0, so the texture does not run backwards across the last segment.
    for (int32_t c = 0; c <= n; ++c) {
      const Vector3 d = Dir(ColumnAngle(c, n, f));
      for (int32_t k = 0; k <= hs; ++k) {
        const float y = y0 + static_cast<float>(k) * dy;
        const float fk = static_cast<float>(k) / fHs;
        const int32_t o = c * (hs + 1) + k, i = H + o;
        pos[o] = {r1 * d.x, y, r1 * d.z};
        nrm[o] = d;
        uv[o] = {static_cast<float>(c) / fS, 0.333f * fk};
        pos[i] = {r0 * d.x, y, r0 * d.z};
        nrm[i] = -d;
        uv[i] = {static_cast<float>(c) / fS, 1.0f - 0.333f * fk};
      }
    }
    for (int32_t c = 0; c < n; ++c) {
      for (int32_t k = 0; k < hs; ++k) {
        const int32_t a = c * (hs + 1) + k, b = a + 1, a2 = a + hs + 1, b2 = a2 + 1;
        add(a, b, a2);
        add(a2, b, b2);
        // The inner wall lists its corners in reverse, because its front faces the axis.
        addInner(a2 + H, b + H, a + H);
        addInner(b2 + H, b + H, a2 + H);
      }
    }
  } else {
    for (int32_t c = 0; c < n; ++c) {
      const Vector3 d0 = Dir(kTwoPi * static_cast<float>(c) / fS);
      const Vector3 d1 = Dir(kTwoPi * static_cast<float>(c + 1) / fS);
      const Vector3 N = (d0 + d1).normalized();  // zero when shorter than 1e-5
      for (int32_t k = 0; k <= hs; ++k) {
        const float y = y0 + static_cast<float>(k) * dy;
        const float v = static_cast<float>(k) / fHs;
        // Each height level holds a pair: the even index is the segment's starting edge, the odd
        // one its closing edge. Adding 2 therefore moves one level up on the same edge.
        const int32_t o = c * 2 * (hs + 1) + 2 * k, i = H + o;
        const Vector2 uv0{static_cast<float>(c) / fS, v}, uv1{static_cast<float>(c + 1) / fS, v};
        pos[o] = {r1 * d0.x, y, r1 * d0.z};
        pos[o + 1] = {r1 * d1.x, y, r1 * d1.z};
        pos[i] = {r0 * d0.x, y, r0 * d0.z};
        pos[i + 1] = {r0 * d1.x, y, r0 * d1.z};
        nrm[o] = nrm[o + 1] = N;
        nrm[i] = nrm[i + 1] = -N;
        uv[o] = uv[i] = uv0;
        uv[o + 1] = uv[i + 1] = uv1;
      }
    }
    for (int32_t c = 0; c < n; ++c) {
      for (int32_t k = 0; k < hs; ++k) {
        const int32_t v = c * 2 * (hs + 1) + 2 * k, L = H + v;
        add(v, v + 2, v + 1);
        add(v + 2, v + 3, v + 1);
        addInner(L + 1, L + 2, L);
        addInner(L + 1, L + 3, L + 2);
      }
    }
  }
  for (int32_t idx : innerTris) tri.push_back(static_cast<uint32_t>(idx));

  // Caps, spanning exactly f of the circle for both normal types.
  const int32_t B = W + 2 * (n + 1);                // first bottom-cap vertex
  // With radii 1 and 2 the ratio is 0.5: the inner rim maps to a circle of radius 0.25 around the
  // texture's centre, the outer rim to 0.5. An outer radius of zero would otherwise divide by
  // zero.
  const float ratio = r1 != 0.0f ? r0 / r1 : 0.0f;  // planar mapping of the inner rim
  for (int32_t c = 0; c <= n; ++c) {
    const float theta = ColumnAngle(c, n, f);
    const Vector3 d = Dir(theta);
    const int32_t ti = W + 2 * c, bi = B + 2 * c;
    pos[ti] = {r0 * d.x, y0 + h, r0 * d.z};
    pos[ti + 1] = {r1 * d.x, y0 + h, r1 * d.z};
    pos[bi] = {r0 * d.x, y0, r0 * d.z};
    pos[bi + 1] = {r1 * d.x, y0, r1 * d.z};
    // Caps have vertices of their own, although the positions repeat the wall's rims, because one
    // vertex cannot hold both a sideways and a vertical normal.
    nrm[ti] = nrm[ti + 1] = Vector3::up();
    nrm[bi] = nrm[bi + 1] = Vector3::down();
    if (p.radialMapping) {
      const float u = static_cast<float>(c) / fS;
      uv[ti] = {u, 0.666f};
      uv[ti + 1] = {u, 0.333f};
      uv[bi] = {u, 1.0f};
      uv[bi + 1] = {u, 0.0f};
    } else {
      const float cs = std::cos(theta), sn = std::sin(theta);
      uv[ti] = uv[bi] = {0.5f * ratio * cs + 0.5f, 0.5f * ratio * sn + 0.5f};
      uv[ti + 1] = uv[bi + 1] = {0.5f * cs + 0.5f, 0.5f * sn + 0.5f};
    }
  }
  for (int32_t c = 0; c < n; ++c) {
    const int32_t v = W + 2 * c;
    add(v + 2, v + 1, v);
    add(v + 3, v + 1, v + 2);
  }
  for (int32_t c = 0; c < n; ++c) {
    const int32_t u = B + 2 * c;
    // The bottom cap runs the opposite way round to the top one, so that it faces down.
    add(u, u + 1, u + 2);
    add(u + 2, u + 1, u + 3);
  }

  // End faces copy wall corners; their normals keep the cross product's length.
  if (l.isArc) {
    int32_t outerBottomEnd, outerTopEnd;
    // The last outer edge is stored differently in each mode. With 27 segments and one height
    // step, bottom and top are 54 and 55 for Vertex, 105 and 107 for the other.
    if (p.normalsType == RingNormalsType::Vertex) {
      outerBottomEnd = n * (hs + 1);
      outerTopEnd = n * (hs + 1) + hs;
    } else {
      outerBottomEnd = (n - 1) * 2 * (hs + 1) + 1;
      outerTopEnd = (n - 1) * 2 * (hs + 1) + 2 * hs + 1;
    }
    const int32_t outerTopStart = p.normalsType == RingNormalsType::Vertex ? hs : 2 * hs;
    // The four corners at the start are in the order outer bottom, inner bottom, outer top, inner
    // top. Those at the end begin with outer top, inner bottom, outer bottom, inner top, and the
    // triangles below depend on both orders.
    pos[T] = pos[0];
    pos[T + 1] = pos[H];
    pos[T + 2] = pos[outerTopStart];
    pos[T + 3] = pos[H + outerTopStart];
    pos[T + 4] = pos[outerTopEnd];
    pos[T + 5] = pos[H + outerBottomEnd];
    pos[T + 6] = pos[outerBottomEnd];
    pos[T + 7] = pos[H + outerTopEnd];
    // The length equals wall thickness times height: radii 1 and 1.5 with a height of 0.5 give
    // 0.25.
    const Vector3 startN = Vector3::Cross(pos[T + 1] - pos[T], pos[T + 2] - pos[T]);
    const Vector3 endN = Vector3::Cross(pos[T + 5] - pos[T + 4], pos[T + 6] - pos[T + 4]);
    for (int32_t i = 0; i < 4; ++i) nrm[T + i] = startN;
    for (int32_t i = 4; i < 8; ++i) nrm[T + i] = endN;
    for (int32_t i = 0; i < 8; ++i) uv[T + i] = {1.0f, 1.0f};
    add(T, T + 1, T + 2);
    add(T + 3, T + 2, T + 1);
    add(T + 4, T + 5, T + 6);
    add(T + 7, T + 5, T + 4);
  }

  mesh.vertices = std::move(pos);
  mesh.normals = std::move(nrm);
  mesh.uv = std::move(uv);
  mesh.triangles = std::move(tri);
  // Has to follow the moves above, since the bounds come from the new vertices.
  mesh.RecalculateBounds();
  mesh.Touch();
}
