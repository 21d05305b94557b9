#include "engine/render/polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sf;

namespace {

Contour Square(float cx, float cy, float half) {
  return {{cx - half, cy - half}, {cx + half, cy - half}, {cx + half, cy + half}, {cx - half, cy + half}};
}

Contour Reverse(Contour c) {
  std::reverse(c.begin(), c.end());
  return c;
}

Contour Circle(float r, int n, Vector2 c = {}) {
  Contour out;
  for (int i = 0; i < n; ++i) {
    const float a = 2 * kPi * i / n;
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}

float Cross(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }

bool InLoop(const Contour& loop, Vector2 p) {
  bool in = false;
  for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
    const Vector2 a = loop[i], b = loop[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

bool InShape(const PolygonShape& s, Vector2 p) {
  if (!InLoop(s.outer, p)) return false;
  for (const Contour& h : s.holes)
    if (InLoop(h, p)) return false;
  return true;
}

float ShapeArea(const PolygonShape& s) {
  float a = std::fabs(SignedArea(s.outer));
  for (const Contour& h : s.holes) a -= std::fabs(SignedArea(h));
  return a;
}

// Checks a triangulation against its shape: counter-clockwise triangles whose
// areas add up to the shape's, and every sample point covered by exactly one
// triangle if it is solid and by none if it is not.
void ExpectExactCover(const PolygonShape& shape, const Triangulation& t, float extent) {
  float area = 0;
  for (size_t i = 0; i < t.indices.size(); i += 3) {
    const Vector2 a = t.points[t.indices[i]], b = t.points[t.indices[i + 1]], c = t.points[t.indices[i + 2]];
    const float twice = Cross(b - a, c - a);
    EXPECT_GT(twice, 0.0f) << "triangle " << i / 3 << " is not counter-clockwise";
    area += 0.5f * twice;
  }
  EXPECT_NEAR(area, ShapeArea(shape), 1e-3f * extent * extent);
  const int kSteps = 53;  // odd, irrational-ish offsets keep samples off the edges
  for (int iy = 0; iy < kSteps; ++iy) {
    for (int ix = 0; ix < kSteps; ++ix) {
      const Vector2 p{-extent + 2 * extent * (ix + 0.377f) / kSteps,
                      -extent + 2 * extent * (iy + 0.613f) / kSteps};
      int covered = 0;
      for (size_t i = 0; i < t.indices.size(); i += 3) {
        const Vector2 a = t.points[t.indices[i]], b = t.points[t.indices[i + 1]],
                      c = t.points[t.indices[i + 2]];
        if (Cross(b - a, p - a) > 0 && Cross(c - b, p - b) > 0 && Cross(a - c, p - c) > 0) ++covered;
      }
      ASSERT_EQ(covered, InShape(shape, p) ? 1 : 0) << "at (" << p.x << ", " << p.y << ")";
    }
  }
}

}  // namespace

TEST(PolygonTriangulate, SquareWithSquareHoleCoversTheRing) {
  // Both loop orientations are accepted.
  for (bool flip : {false, true}) {
    PolygonShape s{Square(0, 0, 2), {Square(0, 0, 1)}};
    if (flip) s = {Reverse(s.outer), {Reverse(s.holes[0])}};
    Triangulation t;
    ASSERT_TRUE(Triangulate(s, t));
    EXPECT_EQ(t.indices.size() / 3, 8u);  // n + 2h - 2
    EXPECT_EQ(t.points.size(), 8u);
    ExpectExactCover(s, t, 2.5f);
  }
}

TEST(PolygonTriangulate, ConcaveOutlinesAndManyHoles) {
  // A comb: deep notches whose tips line up with each other.
  Contour comb = {{-2, -1}, {2, -1}, {2, 1.5f}};
  for (int k = 0; k < 3; ++k) {
    const float x = 1.5f - k;
    comb.push_back({x, 1.5f});
    comb.push_back({x, -0.5f});
    comb.push_back({x - 0.5f, -0.5f});
    comb.push_back({x - 0.5f, 1.5f});
  }
  comb.push_back({-2, 1.5f});
  // A plate with a 3 x 3 grid of holes whose rightmost points share rows,
  // so later bridges land on vertices that earlier bridges duplicated.
  PolygonShape plate{Square(0, 0, 2), {}};
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j) plate.holes.push_back(Square(1.2f * i, 1.2f * j, 0.3f));
  // A star with a hexagonal hole.
  Contour star;
  for (int k = 0; k < 10; ++k) {
    const float a = kPi / 2 + k * kPi / 5, r = k % 2 ? 0.8f : 2.0f;
    star.push_back({r * std::cos(a), r * std::sin(a)});
  }
  for (const PolygonShape& s :
       {PolygonShape{comb, {}}, plate, PolygonShape{star, {Circle(0.5f, 6)}},
        PolygonShape{Circle(2, 40),
                     {Circle(0.4f, 12, {1, 0}), Circle(0.4f, 12, {-1, 0}), Circle(0.3f, 8, {0, 1})}}}) {
    Triangulation t;
    ASSERT_TRUE(Triangulate(s, t));
    size_t points = s.outer.size();
    for (const Contour& h : s.holes) points += h.size();
    // Vertices that end up collinear while clipping are dropped without a
    // triangle, so the count may fall short of n + 2h - 2.
    EXPECT_LE(t.indices.size() / 3, points + 2 * s.holes.size() - 2);
    ExpectExactCover(s, t, 2.2f);
  }
}

TEST(PolygonTriangulate, DegenerateInputGivesNothingAndDoesNotCrash) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Triangulation t;
  EXPECT_FALSE(Triangulate({}, t));
  EXPECT_FALSE(Triangulate({{{0, 0}, {1, 1}}, {}}, t));
  EXPECT_FALSE(Triangulate({{{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {}}, t));  // collinear
  EXPECT_FALSE(Triangulate({{{1, 1}, {1, 1}, {1, 1}}, {}}, t));
  EXPECT_FALSE(Triangulate({{{nan, 0}, {1, nan}, {nan, nan}}, {}}, t));
  EXPECT_TRUE(t.indices.empty() && t.points.empty());

  // Repeated and NaN points are dropped; bad holes are skipped.
  PolygonShape s{{{0, 0}, {0, 0}, {4, 0}, {nan, 1}, {4, 4}, {2, 4}, {0, 4}}, {}};
  s.holes.push_back({{1, 1}, {1, 1}});          // too few points
  s.holes.push_back(Square(10, 10, 1));         // outside the outline
  s.holes.push_back({{1, 1}, {2, 2}, {3, 3}});  // no area
  s.holes.push_back({{1, 1}, {nan, nan}, {2, 1}, {2, 2}, {1, 2}});
  ASSERT_TRUE(Triangulate(s, t));
  EXPECT_EQ(t.loopStart.size(), 2u);
  PolygonShape expected{Square(2, 2, 2), {Square(1.5f, 1.5f, 0.5f)}};
  ExpectExactCover(expected, t, 5);

  // A self-intersecting bow tie is not a valid shape, but clipping still ends.
  Triangulate({{{0, 0}, {2, 2}, {2, 0}, {0, 2}}, {}}, t);

  Mesh m;
  Extrude({}, {}, m);
  EXPECT_TRUE(m.vertices.empty() && m.triangles.empty());
  const PolygonShape bad[] = {{{{0, 0}, {1, 1}}, {}}};
  Extrude(bad, {.height = 1}, m);
  EXPECT_TRUE(m.vertices.empty() && m.triangles.empty());
}

TEST(PolygonExtrude, CapsAndWallsFaceOutward) {
  // An L with holes: convex and concave corners, and hole walls (sharp and
  // smoothed) whose normals point into the holes.
  const PolygonShape shape{
      {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}},
      {Square(0.5f, 0.5f, 0.25f), Circle(0.25f, 12, {0.5f, 2}), Circle(0.25f, 12, {2, 0.5f})}};
  for (float smooth : {0.0f, 50.0f}) {
    Mesh m;
    Extrude(std::span(&shape, 1), {.height = 0.5f, .smoothAngle = smooth}, m);
    ASSERT_FALSE(m.triangles.empty());
    ASSERT_EQ(m.normals.size(), m.vertices.size());
    ASSERT_EQ(m.uv.size(), m.vertices.size());
    // 2D (x, y) is mesh (x, z): the long arm of the L runs along +x.
    EXPECT_NEAR(m.bounds.min().x, 0, 1e-5f);
    EXPECT_NEAR(m.bounds.max().x, 3, 1e-5f);
    EXPECT_NEAR(m.bounds.max().z, 3, 1e-5f);
    EXPECT_NEAR(m.bounds.min().y, 0, 1e-5f);
    EXPECT_NEAR(m.bounds.max().y, 0.5f, 1e-5f);
    float topArea = 0, bottomArea = 0;
    for (size_t i = 0; i < m.triangles.size(); i += 3) {
      const Vector3 a = m.vertices[m.triangles[i]], b = m.vertices[m.triangles[i + 1]],
                    c = m.vertices[m.triangles[i + 2]];
      const Vector3 f = Vector3::Cross(b - a, c - a);
      ASSERT_GT(f.magnitude(), 0.0f);
      for (int k = 0; k < 3; ++k) EXPECT_GT(Vector3::Dot(f, m.normals[m.triangles[i + k]]), 0.0f);
      const Vector3 n = f / f.magnitude(), centre = (a + b + c) / 3.0f;
      if (n.y > 0.999f) {
        EXPECT_NEAR(a.y, 0.5f, 1e-6f);
        topArea += 0.5f * f.magnitude();
      } else if (n.y < -0.999f) {
        EXPECT_NEAR(a.y, 0.0f, 1e-6f);
        bottomArea += 0.5f * f.magnitude();
      } else {
        // A wall: just in front of it is empty space, just behind it solid.
        ASSERT_NEAR(n.y, 0.0f, 1e-5f);
        const Vector2 p{centre.x, centre.z}, d{n.x * 1e-3f, n.z * 1e-3f};
        EXPECT_FALSE(InShape(shape, p + d)) << "wall at (" << p.x << ", " << p.y << ")";
        EXPECT_TRUE(InShape(shape, p - d)) << "wall at (" << p.x << ", " << p.y << ")";
      }
    }
    EXPECT_NEAR(topArea, ShapeArea(shape), 1e-4f);
    EXPECT_NEAR(bottomArea, ShapeArea(shape), 1e-4f);
  }
}

TEST(PolygonExtrude, FlatWallsHaveOneNormalPerEdgeAndSmoothingSharesCorners) {
  const PolygonShape disc{Circle(1, 32), {}};
  Mesh flat, smooth;
  Extrude(std::span(&disc, 1), {.height = 1}, flat);
  Extrude(std::span(&disc, 1), {.height = 1, .smoothAngle = 30}, smooth);
  const size_t caps = 2 * 32;
  EXPECT_EQ(flat.vertices.size(), caps + 4 * 32);
  EXPECT_EQ(smooth.vertices.size(), caps + 2 * 33);  // one pair per corner, the seam twice
  EXPECT_EQ(flat.triangles.size(), smooth.triangles.size());
  for (size_t i = caps; i < flat.vertices.size(); i += 4) {
    // Both ends of an edge share the edge's own normal.
    EXPECT_EQ(flat.normals[i], flat.normals[i + 2]);
    const Vector3 mid = (flat.vertices[i] + flat.vertices[i + 2]) * 0.5f;
    EXPECT_GT(Vector3::Dot(flat.normals[i], Vector3{mid.x, 0, mid.z}.normalized()), 0.9999f);
  }
  for (size_t i = caps; i < smooth.vertices.size(); ++i) {
    const Vector3 v = smooth.vertices[i];
    EXPECT_GT(Vector3::Dot(smooth.normals[i], Vector3{v.x, 0, v.z}.normalized()), 0.9999f);
  }
  // A square's right angles stay sharp under a 30° smoothing angle.
  const PolygonShape square{Square(0, 0, 1), {}};
  Mesh box;
  Extrude(std::span(&square, 1), {.height = 1, .smoothAngle = 30}, box);
  EXPECT_EQ(box.vertices.size(), 8u + 16u);
}
