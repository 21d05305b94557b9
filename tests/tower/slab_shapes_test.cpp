/*
 * Tests slab outlines and the meshes built from them by holding one against the other: the outline
 * supplies polygons, and the mesh's caps and walls are measured against those polygons. The
 * helpers work on flat points, with a mesh vertex's x and z taken as a Vector2's x and y. InLoop
 * is the base of InSolid, which the wall and axis tests probe, while Loops and SegmentsCross serve
 * the outline test. One suite runs over the full range of type numbers, the other over a list of
 * shapes that must be open in the middle.
 */
#include "tower/slab_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using sf::Contour;
using sf::PolygonShape;
using sf::Vector2;
using sf::Vector3;

namespace {

// Also called with numbers outside the enumeration, such as 99 and -5, to reach the fallbacks.
StackElementType Type(int i) { return static_cast<StackElementType>(i); }

// Positive when b lies counter-clockwise from a: (1, 0) with (0, 1) gives 1.
float Cross(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }

// Even-odd test: a ray from p towards +x flips the answer at each edge it crosses. An empty loop
// gives false, because the wrapped start value of j is never used.
bool InLoop(const Contour& loop, Vector2 p) {
  bool in = false;
  for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
    const Vector2 a = loop[i], b = loop[j];
    // One end must be above p.y and the other not, so a corner shared by two edges is not counted
    // twice. Horizontal edges fail this check, which keeps the division away from zero.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

bool InSolid(const std::vector<PolygonShape>& shapes, Vector2 p) {
  for (const PolygonShape& s : shapes) {
    if (!InLoop(s.outer, p)) continue;
    bool inHole = false;
    for (const Contour& h : s.holes) inHole = inHole || InLoop(h, p);
    // A point in one shape's hole may still be filled by another shape, so the search goes on
    // instead of returning false.
    if (!inHole) return true;
  }
  return false;
}

// True only for a proper crossing; touching ends and collinear overlap do not count. For
// (0,0)-(2,2) against (0,2)-(2,0) the values are 4, -4, -4 and 4: opposite signs in both pairs, so
// they cross.
bool SegmentsCross(Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
  const float d1 = Cross(b - a, c - a), d2 = Cross(b - a, d - a), d3 = Cross(d - c, a - c),
              d4 = Cross(d - c, b - c);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// The pointers refer into shapes, which must outlive the result and stay unmodified.
std::vector<const Contour*> Loops(const std::vector<PolygonShape>& shapes) {
  std::vector<const Contour*> loops;
  for (const PolygonShape& s : shapes) {
    loops.push_back(&s.outer);
    for (const Contour& h : s.holes) loops.push_back(&h);
  }
  return loops;
}

class SlabShape : public testing::TestWithParam<int> {};

// The framework needs test names that are unique and made of letters, digits and underscores, so
// the type names must be too.
std::string ShapeName(const testing::TestParamInfo<int>& info) {
  return StackElementTypeName(Type(info.param));
}

}  // namespace

TEST(SlabShapeNames, FollowTheEnumeration) {
  EXPECT_EQ(static_cast<int>(StackElementType::RoundRing), 0);
  EXPECT_EQ(static_cast<int>(StackElementType::Round), 7);
  EXPECT_EQ(static_cast<int>(StackElementType::Apple), 18);
  EXPECT_EQ(static_cast<int>(StackElementType::CenterRound), 43);
  EXPECT_STREQ(StackElementTypeName(StackElementType::Building_4), "Building_4");
  EXPECT_STREQ(StackElementTypeName(Type(29)), "Building_4");
  EXPECT_STREQ(StackElementTypeName(Type(34)), "Cutter3");
  EXPECT_STREQ(StackElementTypeName(Type(38)), "Round_Shape_1");
  EXPECT_STREQ(StackElementTypeName(Type(39)), "star");
  EXPECT_STREQ(StackElementTypeName(Type(43)), "CenterRound");
  // EXPECT_STREQ tells null from empty, so an unknown type must give an empty string and not a
  // null pointer.
  EXPECT_STREQ(StackElementTypeName(Type(44)), "");
  EXPECT_STREQ(StackElementTypeName(Type(-1)), "");
  // A set drops duplicates, so its size reaches the count only if no two types share a name.
  std::set<std::string> names;
  for (int i = 0; i < kStackElementTypeCount; ++i) names.insert(StackElementTypeName(Type(i)));
  EXPECT_EQ(names.size(), size_t(kStackElementTypeCount));
}

TEST(SlabShapeCache, BuildsEachShapeOnceAndFallsBackToRoundRing) {
  const sf::MeshPtr a = BuildSlabMesh(StackElementType::Heart);
  // Pointers are compared, so equality means the very same mesh object and not merely equal
  // geometry.
  EXPECT_EQ(a, BuildSlabMesh(StackElementType::Heart));
  EXPECT_NE(a, BuildSlabMesh(StackElementType::Fish));
  EXPECT_EQ(BuildSlabMesh(Type(99)), BuildSlabMesh(StackElementType::RoundRing));
  EXPECT_EQ(BuildSlabMesh(Type(-5)), BuildSlabMesh(StackElementType::RoundRing));
}

TEST_P(SlabShape, IsAModestIndexedSlabWithinTheRadius) {
  const sf::MeshPtr m = BuildSlabMesh(Type(GetParam()));
  ASSERT_TRUE(m);
  ASSERT_FALSE(m->triangles.empty());
  EXPECT_LT(m->vertices.size(), 600u);
  ASSERT_EQ(m->normals.size(), m->vertices.size());
  ASSERT_EQ(m->uv.size(), m->vertices.size());
  // The later tests index vertices through these values without a check of their own.
  for (uint32_t i : m->triangles) ASSERT_LT(i, m->vertices.size());
  float far = 0;
  // Distance from the vertical axis, ignoring height.
  for (const Vector3& v : m->vertices) far = std::max(far, std::hypot(v.x, v.z));
  EXPECT_GE(far, 1.6f);
  EXPECT_LE(far, 1.9f);
  EXPECT_NEAR(m->bounds.min().y, 0.0f, 1e-6f);
  EXPECT_NEAR(m->bounds.max().y, kSlabHeight, 1e-6f);
}

TEST_P(SlabShape, OutlineIsSimpleWithHolesInside) {
  const std::vector<PolygonShape> shapes = SlabOutline(Type(GetParam()));
  ASSERT_FALSE(shapes.empty());
  for (const PolygonShape& s : shapes) {
    // Outer loops have positive area and holes negative; the cap test relies on these signs when
    // it sums areas.
    EXPECT_GT(sf::SignedArea(s.outer), 0.0f);
    for (const Contour& h : s.holes) {
      EXPECT_LT(sf::SignedArea(h), 0.0f);
      for (const Vector2& p : h) EXPECT_TRUE(InLoop(s.outer, p));
    }
  }
  const std::vector<const Contour*> loops = Loops(shapes);
  for (size_t a = 0; a < loops.size(); ++a) {
    // Starting at a compares each pair of loops once and includes a loop with itself.
    for (size_t b = a; b < loops.size(); ++b) {
      const Contour &la = *loops[a], &lb = *loops[b];
      for (size_t i = 0; i < la.size(); ++i) {
        for (size_t j = 0; j < lb.size(); ++j) {
          // Within one loop an edge meets itself and its two neighbours at shared corners. In a
          // loop of six, edge 0 skips 0, 1 and 5.
          if (a == b && (j == i || j == (i + 1) % la.size() || i == (j + 1) % la.size())) continue;
          ASSERT_FALSE(SegmentsCross(la[i], la[(i + 1) % la.size()], lb[j], lb[(j + 1) % lb.size()]))
              << "loops " << a << " and " << b << " cross at edges " << i << ", " << j;
        }
      }
    }
  }
}

// Top and bottom caps cover the outline exactly; every wall has empty space in
// front of it and solid behind; every triangle agrees with its normals.
TEST_P(SlabShape, CapsCoverTheOutlineAndWallsFaceOutward) {
  const StackElementType type = Type(GetParam());
  const sf::MeshPtr m = BuildSlabMesh(type);
  const std::vector<PolygonShape> shapes = SlabOutline(type);
  float area = 0;
  for (const PolygonShape& s : shapes) {
    area += sf::SignedArea(s.outer);
    for (const Contour& h : s.holes) area += sf::SignedArea(h);  // negative
  }
  float top = 0, bottom = 0;
  int walls = 0;
  for (size_t i = 0; i < m->triangles.size(); i += 3) {
    const Vector3 a = m->vertices[m->triangles[i]], b = m->vertices[m->triangles[i + 1]],
                  c = m->vertices[m->triangles[i + 2]];
    // The length of f is twice the triangle's area, hence the factor 0.5 in the cap sums.
    const Vector3 f = Vector3::Cross(b - a, c - a);
    for (int k = 0; k < 3; ++k) ASSERT_GT(Vector3::Dot(f, m->normals[m->triangles[i + k]]), 0.0f);
    ASSERT_GT(f.magnitude(), 0.0f);
    const Vector3 n = f / f.magnitude();  // tiny slivers are below normalized()'s cut-off
    if (n.y > 0.999f) {
      top += 0.5f * f.magnitude();
    } else if (n.y < -0.999f) {
      bottom += 0.5f * f.magnitude();
    } else {
      ++walls;
      // The wall's edge seen from above runs between the two distinct corners;
      // probe just off its middle, closer for short edges in tight notches.
      const Vector2 pa{a.x, a.z}, pb{b.x, b.z}, pc{c.x, c.z};
      // Seen from above, two corners of a wall triangle coincide. The one farther from pa is
      // therefore the edge's other end, whichever pair coincides.
      const Vector2 q = (pb - pa).magnitude() > (pc - pa).magnitude() ? pb : pc;
      // Edges longer than 0.04 use the full 0.002; one of length 0.02 uses 0.001.
      const float offset = std::min(2e-3f, 0.05f * (q - pa).magnitude());
      const Vector2 p = (pa + q) * 0.5f, d{n.x * offset, n.z * offset};
      ASSERT_FALSE(InSolid(shapes, p + d)) << "wall at (" << p.x << ", " << p.y << ") faces inward";
      ASSERT_TRUE(InSolid(shapes, p - d)) << "wall at (" << p.x << ", " << p.y << ") has no solid behind";
    }
  }
  // Without this, a mesh with no walls would pass the probes above unchecked.
  EXPECT_GT(walls, 0);
  EXPECT_NEAR(top, area, 1e-3f * area);
  EXPECT_NEAR(bottom, area, 1e-3f * area);
}

class SlabShapeWithCentreHole : public testing::TestWithParam<StackElementType> {};

TEST_P(SlabShapeWithCentreHole, LeavesTheAxisOpen) {
  const StackElementType type = GetParam();
  EXPECT_FALSE(InSolid(SlabOutline(type), {0, 0}));
  const sf::MeshPtr m = BuildSlabMesh(type);
  for (size_t i = 0; i < m->triangles.size(); i += 3) {
    const Vector3 a = m->vertices[m->triangles[i]], b = m->vertices[m->triangles[i + 1]],
                  c = m->vertices[m->triangles[i + 2]];
    const Vector2 pa{a.x, a.z}, pb{b.x, b.z}, pc{c.x, c.z}, o{0, 0};
    // The origin is strictly inside when it lies on the same side of all three edges. Both signs
    // are accepted because top and bottom caps wind opposite ways seen from above. A wall
    // collapses to a line, its three values sum to zero, and it can never count as covering.
    const float w0 = Cross(pb - pa, o - pa), w1 = Cross(pc - pb, o - pb), w2 = Cross(pa - pc, o - pc);
    const bool covers = (w0 > 0 && w1 > 0 && w2 > 0) || (w0 < 0 && w1 < 0 && w2 < 0);
    ASSERT_FALSE(covers) << "triangle " << i / 3 << " covers the axis";
  }
}

INSTANTIATE_TEST_SUITE_P(Holes, SlabShapeWithCentreHole,
                         testing::Values(StackElementType::RoundRing, StackElementType::TriangleRing,
                                         StackElementType::SquareRing, StackElementType::PentagonRing,
                                         StackElementType::HexagonRing, StackElementType::SeptagonRing,
                                         StackElementType::OctagonRing, StackElementType::DiamondRing,
                                         StackElementType::OvalRing, StackElementType::CenterRound,
                                         StackElementType::Gear, StackElementType::Cutter_1,
                                         StackElementType::Cutter_2, StackElementType::Cutter3),
                         [](const testing::TestParamInfo<StackElementType>& info) {
                           // ShapeName takes an int parameter, so this suite, whose parameter is
                           // the type itself, needs its own naming function.
                           return StackElementTypeName(info.param);
                         });

// The end of the range is exclusive, so the last index run is the count minus one.
INSTANTIATE_TEST_SUITE_P(All, SlabShape, testing::Range(0, kStackElementTypeCount), ShapeName);
