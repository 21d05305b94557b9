/*
 * Builds ring meshes from parameters and checks their counts, positions, normals, winding and
 * texture coordinates against worked values. Vertices lie in the order outer wall, inner wall, top
 * cap, bottom cap, then the two end faces if the ring is an arc, and the triangles follow the same
 * order. The tests find these ranges through ComputeRingGeometryLayout, which must be given the
 * same parameters as the mesh. Angles are in degrees about the y axis, growing from +x towards +z.
 */
#include "tower/ring_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/log.h"

using sf::Mesh;
using sf::Vector3;

namespace {

constexpr float kEps = 1e-4f;

Mesh Build(const RingGeometryParams& p) {
  Mesh m;
  GenerateRingGeometry(p, m);
  return m;
}

// Maps atan2's range to 0 to 360, so -90 becomes 270. The small negative margin keeps a vertex
// that rounding puts just below 0 from being read as nearly 360.
float AngleDeg(Vector3 v) {
  float a = std::atan2(v.z, v.x) * sf::kRad2Deg;
  return a < -1e-3f ? a + 360.0f : a;
}

float Radius(Vector3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// t is the position of the triangle's first entry in the index array, a multiple of 3, and not the
// triangle's number. The result is not normalised: its length is twice the triangle's area, so
// zero means a degenerate triangle.
Vector3 FaceNormal(const Mesh& m, size_t t) {
  const Vector3 a = m.vertices[m.triangles[t]], b = m.vertices[m.triangles[t + 1]],
                c = m.vertices[m.triangles[t + 2]];
  return Vector3::Cross(b - a, c - a);
}

Vector3 Centroid(const Mesh& m, size_t t) {
  return (m.vertices[m.triangles[t]] + m.vertices[m.triangles[t + 1]] + m.vertices[m.triangles[t + 2]]) /
         3.0f;
}

// sides, heightSegments and slice are given as a caller would pass them, before clamping, while n
// and arc are what the layout must make of them.
struct CountCase {
  const char* name;
  int sides, heightSegments;
  float slice;
  RingNormalsType normals;
  int n;  // expected segment count
  bool arc;
};

// These become part of the test names, which GoogleTest requires to be unique and made of letters
// and digits.
std::string CaseName(const testing::TestParamInfo<CountCase>& info) { return info.param.name; }

class RingCounts : public testing::TestWithParam<CountCase> {};

}  // namespace

TEST_P(RingCounts, VertexAndIndexCountsFollowTheLayout) {
  const CountCase& c = GetParam();
  RingGeometryParams p{.radius0 = 1,
                       .radius1 = 2,
                       .height = 1,
                       .sides = c.sides,
                       .heightSegments = c.heightSegments,
                       .slice = c.slice,
                       .normalsType = c.normals};
  const Mesh m = Build(p);
  const RingGeometryLayout l = ComputeRingGeometryLayout(p);
  // Repeats the builder's limits on bands, since some cases pass 0 or 500.
  const int hs = std::clamp(c.heightSegments, 1, 100);
  // Smooth walls share each column between neighbouring segments, giving n + 1 columns per wall.
  // Face walls give every segment two columns of its own, so that normals can break at the edges.
  // For 60 segments and one band, smooth walls need 2 * 2 * 61 = 244 vertices and face walls 4 * 2
  // * 60 = 480.
  const int W = c.normals == RingNormalsType::Vertex ? 2 * (hs + 1) * (c.n + 1) : 4 * (hs + 1) * c.n;
  const int T = W + 4 * (c.n + 1);
  EXPECT_EQ(l.segments, c.n);
  EXPECT_EQ(l.isArc, c.arc);
  // An arc adds two end faces with four vertices each.
  EXPECT_EQ(m.vertices.size(), size_t(T + (c.arc ? 8 : 0)));
  EXPECT_EQ(m.normals.size(), m.vertices.size());
  EXPECT_EQ(m.uv.size(), m.vertices.size());
  EXPECT_TRUE(m.colors.empty());
  // Two walls of n * hs quads and two caps of n quads, at 6 indices a quad, come to 12 * n * (hs +
  // 1). The end faces add two quads, or 12 indices.
  EXPECT_EQ(m.triangles.size(), size_t(12 * c.n * (hs + 1) + (c.arc ? 12 : 0)));
  for (uint32_t i : m.triangles) ASSERT_LT(i, m.vertices.size());
}

// slice is the angle cut out, so n = trunc(sides * (360 - slice) / 360), and at least 1. With 100
// sides and a slice of 350, 2.78 becomes 2. Sides are held to 3 to 100 first, and a slice of zero
// or less leaves the ring closed.
INSTANTIATE_TEST_SUITE_P(
    Ring, RingCounts,
    testing::Values(CountCase{"ClosedVertex", 60, 1, 0, RingNormalsType::Vertex, 60, false},
                    CountCase{"ClosedFace", 60, 2, 0, RingNormalsType::Face, 60, false},
                    CountCase{"NegativeSliceIsClosed", 40, 1, -30, RingNormalsType::Vertex, 40, false},
                    CountCase{"HalfArcVertex", 60, 3, 180, RingNormalsType::Vertex, 30, true},
                    CountCase{"HalfArcFace", 60, 3, 180, RingNormalsType::Face, 30, true},
                    CountCase{"TenDegreeArc", 100, 1, 350, RingNormalsType::Vertex, 2, true},
                    CountCase{"FullSliceLeavesOneSegment", 60, 1, 360, RingNormalsType::Face, 1, true},
                    CountCase{"SliceAbove360", 60, 1, 720, RingNormalsType::Vertex, 1, true},
                    CountCase{"TwoSidesBuildAsThree", 2, 1, 0, RingNormalsType::Vertex, 3, false},
                    CountCase{"FiveHundredSidesBuildAsHundred", 500, 1, 0, RingNormalsType::Face, 100, false},
                    CountCase{"ZeroBandsBuildAsOne", 60, 0, 0, RingNormalsType::Vertex, 60, false},
                    CountCase{"FiveHundredBandsBuildAsHundred", 10, 500, 0, RingNormalsType::Face, 10,
                              false}),
    CaseName);

TEST(Ring, TenDegreeArcSpansExactlyTenDegrees) {
  for (RingNormalsType t : {RingNormalsType::Vertex, RingNormalsType::Face}) {
    const Mesh m = Build({.sides = 100, .slice = 350, .normalsType = t});
    const RingGeometryLayout l = ComputeRingGeometryLayout({.sides = 100, .slice = 350, .normalsType = t});
    // The caps always end at f of the circle.
    EXPECT_NEAR(AngleDeg(m.vertices[l.capStart]), 0.0f, 1e-3f);
    // Caps store an inner and an outer vertex per column, so the outer one of the last column is
    // at capStart + 2n + 1, here capStart + 5.
    EXPECT_NEAR(AngleDeg(m.vertices[l.capStart + 2 * l.segments + 1]), 10.0f, 1e-3f);
    // Face walls step by 360 / S whatever f is: two 3.6° segments.
    float wallEnd = 0;
    for (int i = 0; i < l.wallVertices; ++i) wallEnd = std::max(wallEnd, AngleDeg(m.vertices[i]));
    EXPECT_NEAR(wallEnd, t == RingNormalsType::Vertex ? 10.0f : 7.2f, 1e-3f);
  }
}

TEST(Ring, FaceWallsCoverWholeSegmentsWhileCapsSpanTheFraction) {
  // f = 260/360, n = trunc(f * 7) = 5: walls end at 5 * 360/7, caps at 260.
  const RingGeometryParams p{.sides = 7, .slice = 100, .normalsType = RingNormalsType::Face};
  const Mesh m = Build(p);
  const RingGeometryLayout l = ComputeRingGeometryLayout(p);
  ASSERT_EQ(l.segments, 5);
  // The first four end-face vertices belong to the start of the arc, so + 6 is the third vertex of
  // the other end. It lies at about 257.1°, short of the cap's 260°.
  EXPECT_NEAR(AngleDeg(m.vertices[l.endFaceStart + 6]), 5 * 360.0f / 7, 1e-3f);  // outer-bottom end
  EXPECT_NEAR(AngleDeg(m.vertices[l.capStart + 2 * 5 + 1]), 260.0f, 1e-3f);
}

TEST(Ring, RangesHoldTheirPartsWithTheirNormals) {
  for (RingNormalsType t : {RingNormalsType::Vertex, RingNormalsType::Face}) {
    const RingGeometryParams p{.radius0 = 1.5f,
                               .radius1 = 2.5f,
                               .height = 0.8f,
                               .sides = 36,
                               .heightSegments = 2,
                               .slice = 90,
                               .normalsType = t};
    const Mesh m = Build(p);
    const RingGeometryLayout l = ComputeRingGeometryLayout(p);
    // H is where the inner wall starts and B where the bottom cap starts.
    const int H = l.wallVertices / 2, B = l.capStart + 2 * (l.segments + 1);
    for (int i = 0; i < l.endFaceStart; ++i) {
      const Vector3 v = m.vertices[i], n = m.normals[i];
      SCOPED_TRACE(i);
      if (i < l.wallVertices) {
        const bool outer = i < H;
        EXPECT_NEAR(Radius(v), outer ? 2.5f : 1.5f, kEps);
        EXPECT_NEAR(n.y, 0.0f, kEps);
        EXPECT_NEAR(n.magnitude(), 1.0f, kEps);
        const Vector3 radial{v.x, 0, v.z};
        // n has length 1 and radial has length Radius(v), so this asks for a cosine above 0.9. The
        // margin is needed because a face normal points to the middle of its segment and not
        // exactly through the vertex.
        EXPECT_GT(Vector3::Dot(n, radial) * (outer ? 1 : -1), 0.9f * Radius(v));
      } else {
        const bool top = i < B;
        const bool inner = (i - (top ? l.capStart : B)) % 2 == 0;
        EXPECT_NEAR(v.y, top ? 0.8f : 0.0f, kEps);
        EXPECT_NEAR(Radius(v), inner ? 1.5f : 2.5f, kEps);
        EXPECT_EQ(n, top ? Vector3::up() : Vector3::down());
      }
    }
    // Walls band from y 0 to 0.8 in steps of 0.4.
    for (int i = 0; i < l.wallVertices; ++i) {
      // k is the band line the vertex lies on and must come out whole: 0, 1 or 2.
      const float k = m.vertices[i].y / 0.4f;
      EXPECT_NEAR(k, std::round(k), kEps);
    }
    // End faces: unnormalised, length (r1 - r0) * h.
    for (int i = l.endFaceStart; i < l.vertexCount; ++i) {
      EXPECT_NEAR(m.normals[i].magnitude(), 1.0f * 0.8f, kEps);
      EXPECT_EQ(m.uv[i], sf::Vector2(1, 1));
    }
  }
}

// Every triangle's (b - a) x (c - a) must face the visible side of its part,
// and agree with the normals stored at its corners.
TEST(Ring, TrianglesFaceTheirVisibleSide) {
  for (RingNormalsType t : {RingNormalsType::Vertex, RingNormalsType::Face}) {
    for (float slice : {0.0f, 350.0f, 200.0f}) {
      const RingGeometryParams p{.radius0 = 3.9f,
                                 .radius1 = 4.3f,
                                 .height = 0.5f,
                                 .sides = 103,
                                 .heightSegments = 2,
                                 .slice = slice,
                                 .normalsType = t};
      const Mesh m = Build(p);
      const RingGeometryLayout l = ComputeRingGeometryLayout(p);
      const int n = l.segments, hs = l.heightSegments;
      // Each wall takes 6 * n * hs indices and each cap 6 * n. The 103 sides are clamped to 100,
      // so the closed ring has its limits at 1200, 2400, 3000 and 3600; n is read from the layout
      // for that reason.
      const size_t outerEnd = 6 * n * hs, innerEnd = 12 * n * hs, topEnd = innerEnd + 6 * n,
                   bottomEnd = 12 * n * (hs + 1);
      for (size_t i = 0; i < m.triangles.size(); i += 3) {
        SCOPED_TRACE(testing::Message() << "slice " << slice << " triangle " << i / 3);
        const Vector3 f = FaceNormal(m, i), c = Centroid(m, i);
        const Vector3 radial = Vector3{c.x, 0, c.z}.normalized();
        ASSERT_GT(f.magnitude(), 0.0f);
        if (i < outerEnd) {
          EXPECT_GT(Vector3::Dot(f.normalized(), radial), 0.99f);
        } else if (i < innerEnd) {
          EXPECT_LT(Vector3::Dot(f.normalized(), radial), -0.99f);
        } else if (i < topEnd) {
          EXPECT_GT(f.normalized().y, 0.999f);
        } else if (i < bottomEnd) {
          EXPECT_LT(f.normalized().y, -0.999f);
        } else {
          // End faces point away from the solid: backwards along the arc at
          // the start, forwards at the end.
          const bool start = i < bottomEnd + 6;
          const Vector3 tangent{-c.z, 0, c.x};  // direction of growing angle
          EXPECT_LT(Vector3::Dot(f.normalized(), tangent.normalized()) * (start ? 1 : -1), -0.99f);
        }
        // Only the sign counts here, so the end faces' normals need not have unit length.
        for (int k = 0; k < 3; ++k) EXPECT_GT(Vector3::Dot(f, m.normals[m.triangles[i + k]]), 0.0f);
      }
    }
  }
}

TEST(Ring, PivotPlacesTheWalls) {
  struct Case {
    RingPivotPosition pivot;
    float lo, hi;
  };
  // With a height of 2, the pivot shifts the walls down by nothing, half the height or all of it.
  for (Case c : {Case{RingPivotPosition::Botttom, 0, 2}, Case{RingPivotPosition::Center, -1, 1},
                 Case{RingPivotPosition::Top, -2, 0}}) {
    const Mesh m = Build({.radius0 = 1, .radius1 = 2, .height = 2, .sides = 60, .pivotPosition = c.pivot});
    EXPECT_NEAR(m.bounds.min().y, c.lo, kEps);
    EXPECT_NEAR(m.bounds.max().y, c.hi, kEps);
    // Closed ring with 60 sides reaches every axis: the box is ±r1.
    EXPECT_NEAR(m.bounds.min().x, -2, kEps);
    EXPECT_NEAR(m.bounds.max().x, 2, kEps);
    EXPECT_NEAR(m.bounds.min().z, -2, kEps);
    EXPECT_NEAR(m.bounds.max().z, 2, kEps);
  }
}

TEST(Ring, BoundsOfAQuarterArc) {
  // Cutting out 270° leaves the quarter between +x and +z. Its 10 segments of 9° end exactly on
  // the axes, so both minimums are 0 although the inner radius is 1.
  const Mesh m = Build({.radius0 = 1, .radius1 = 2, .height = 0.5f, .sides = 40, .slice = 270});
  EXPECT_NEAR(m.bounds.min().x, 0, kEps);
  EXPECT_NEAR(m.bounds.max().x, 2, kEps);
  EXPECT_NEAR(m.bounds.min().z, 0, kEps);
  EXPECT_NEAR(m.bounds.max().z, 2, kEps);
  // Extents are half sizes, so a height of 0.5 gives 0.25.
  EXPECT_NEAR(m.bounds.extents.y, 0.25f, kEps);
}

TEST(Ring, InputsAreClamped) {
  {
    const Mesh m = Build({.radius0 = -1, .radius1 = 150, .height = 5000, .sides = 12});
    const RingGeometryLayout l =
        ComputeRingGeometryLayout({.radius0 = -1, .radius1 = 150, .height = 5000, .sides = 12});
    // The second half of the wall vertices is the inner wall, whose radius of -1 is raised to 0.
    // The outer radius is cut from 150 to 100 and the height from 5000 to 1000.
    for (int i = l.wallVertices / 2; i < l.wallVertices; ++i) EXPECT_NEAR(Radius(m.vertices[i]), 0, kEps);
    EXPECT_NEAR(Radius(m.vertices[0]), 100, kEps);
    // Near 1000, neighbouring floats are about 6e-5 apart, so kEps would leave hardly any room for
    // rounding.
    EXPECT_NEAR(m.bounds.max().y, 1000, 1e-2f);
  }
  {
    // Height below zero builds as zero; the end faces of such an arc have zero normals.
    const RingGeometryParams p{.height = -3, .sides = 20, .slice = 180};
    const Mesh m = Build(p);
    const RingGeometryLayout l = ComputeRingGeometryLayout(p);
    EXPECT_NEAR(m.bounds.extents.y, 0, kEps);
    for (int i = l.endFaceStart; i < l.vertexCount; ++i) EXPECT_EQ(m.normals[i], Vector3::zero());
  }
  {
    // All-zero radii: no NaNs anywhere (planar mapping divides by r1).
    const Mesh m = Build({.radius0 = 0, .radius1 = 0, .height = 0, .sides = 3, .slice = 100});
    for (const sf::Vector2& uv : m.uv) EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y));
    for (const Vector3& n : m.normals)
      EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
  }
}

TEST(Ring, TextureCoordinates) {
  const int S = 20;
  {
    const RingGeometryParams p{
        .radius0 = 1, .radius1 = 2, .sides = S, .heightSegments = 2, .slice = 180, .radialMapping = true};
    const Mesh m = Build(p);
    const RingGeometryLayout l = ComputeRingGeometryLayout(p);
    const int H = l.wallVertices / 2, hs = 2;
    // Vertex walls divide the column by S (not n), bands by 0.333.
    const int c = 7, k = 1, o = c * (hs + 1) + k;
    // Columns are stored one after another with hs + 1 rows each, so column 7, row 1 is vertex 7 *
    // 3 + 1 = 22. Its u is 7 / 20 = 0.35, although the half ring has just 10 segments.
    EXPECT_NEAR(m.uv[o].x, float(c) / S, kEps);
    EXPECT_NEAR(m.uv[o].y, 0.333f * 0.5f, kEps);
    // The inner wall runs its v downwards from 1, so the middle row is at 1 - 0.1665 = 0.8335.
    EXPECT_NEAR(m.uv[H + o].y, 1 - 0.333f * 0.5f, kEps);
    const int W = l.capStart, B = W + 2 * (l.segments + 1);
    // With radial mapping u follows the column, and v depends on the rim alone: 0.666 inside and
    // 0.333 outside on the top, 1 and 0 on the bottom.
    EXPECT_EQ(m.uv[W + 2 * c], sf::Vector2(float(c) / S, 0.666f));
    EXPECT_EQ(m.uv[W + 2 * c + 1], sf::Vector2(float(c) / S, 0.333f));
    EXPECT_EQ(m.uv[B + 2 * c], sf::Vector2(float(c) / S, 1.0f));
    EXPECT_EQ(m.uv[B + 2 * c + 1], sf::Vector2(float(c) / S, 0.0f));
  }
  {
    // Planar caps: inner rim at r0/r1 of the unit disc, outer on it.
    const RingGeometryParams p{.radius0 = 1, .radius1 = 2, .sides = S, .slice = 0, .radialMapping = false};
    const Mesh m = Build(p);
    const RingGeometryLayout l = ComputeRingGeometryLayout(p);
    const int W = l.capStart, c = 5;  // 90°
    // Column 5 of 20 points along +z, so u stays at the centre, 0.5. v is 0.5 + 0.5 * r / r1,
    // which gives 0.75 for the inner rim and 1 for the outer.
    EXPECT_NEAR(m.uv[W + 2 * c].x, 0.5f, kEps);
    EXPECT_NEAR(m.uv[W + 2 * c].y, 0.75f, kEps);
    EXPECT_NEAR(m.uv[W + 2 * c + 1].y, 1.0f, kEps);
    // The bottom cap starts 2 * (n + 1) vertices after the top one and uses the same planar
    // mapping.
    EXPECT_EQ(m.uv[W + 2 * c], m.uv[W + 2 * (l.segments + 1) + 2 * c]);
  }
  {
    // Face walls: (c / S, k / hs) and ((c + 1) / S, k / hs), inner the same.
    const RingGeometryParams p{.sides = S, .heightSegments = 4, .normalsType = RingNormalsType::Face};
    const Mesh m = Build(p);
    // A face segment holds 2 * (hs + 1) = 10 vertices, stored as a left and right pair per row, so
    // segment 3, row 2 starts at 3 * 10 + 4 = 34.
    const int hs = 4, c = 3, k = 2, v = c * 2 * (hs + 1) + 2 * k,
              H = ComputeRingGeometryLayout(p).wallVertices / 2;
    EXPECT_EQ(m.uv[v], sf::Vector2(float(c) / S, 0.5f));
    EXPECT_EQ(m.uv[v + 1], sf::Vector2(float(c + 1) / S, 0.5f));
    EXPECT_EQ(m.uv[H + v + 1], m.uv[v + 1]);
  }
}

TEST(Ring, RebuildReplacesEverything) {
  Mesh m;
  m.colors.assign(3, sf::Color::red());
  // The larger mesh comes first, so anything the smaller rebuild failed to replace would show up
  // as surplus vertices.
  GenerateRingGeometry({.sides = 100, .heightSegments = 10}, m);
  const uint64_t v = m.version;
  GenerateRingGeometry({.sides = 3, .slice = 300}, m);
  // The version must grow on a rebuild, so that whoever remembers the old number can tell that the
  // mesh has changed.
  EXPECT_GT(m.version, v);
  EXPECT_TRUE(m.colors.empty());
  EXPECT_EQ(m.vertices.size(), size_t(ComputeRingGeometryLayout({.sides = 3, .slice = 300}).vertexCount));
}

TEST(Ring, LargestClampedRingStaysUnderTheVertexLimit) {
  // Discards lines logged by earlier tests, so the search below sees only what this build logs.
  sf::Log::Drain();
  const Mesh m =
      Build({.sides = 1000, .heightSegments = 1000, .slice = 1, .normalsType = RingNormalsType::Face});
  // Sides and bands are both clamped to 100, and a slice of 1 leaves 99 segments: 4 * 101 * 99
  // wall vertices, 400 for the caps and 8 for the ends make 40404.
  EXPECT_LT(m.vertices.size(), 60000u);
  for (const std::string& line : sf::Log::Drain())
    EXPECT_EQ(line.find("Too much vertices!"), std::string::npos);
}
