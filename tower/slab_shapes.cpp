// Slab outlines come from two kinds of recipe:
//  - exact ones (circles, regular polygons and their rings, stars, gear and
//    blade profiles, fish, fan, buildings): point lists built directly, corners
//    filleted where a softer look helps;
//  - traced ones (apple, cloud, strawberry, clover, dollar sign, bread, single
//    leaf, domed and walled buildings): a signed-distance function made of
//    circles, boxes, capsules and polygons combined by union and difference,
//    traced with marching squares and thinned with Douglas-Peucker so that
//    overlapping parts merge into one clean outline and counters become holes.
// Every outline is then scaled so its farthest point lies kSlabRadius from the
// axis (irregular ones first moved so their area centroid sits on it), and
// extruded with walls smoothed across corners gentler than kSmoothAngle.
// Raw recipe units are arbitrary; they are only ever seen after that scaling.
#include "tower/slab_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <mutex>

using sf::Contour;
using sf::PolygonShape;
using sf::Vector2;

namespace {

// A square's corner fillet turns 90° in three chords, 30° at each joint, and is shaded smooth; a
// triangle's turns 120°, 40° at each inner joint, and keeps visible creases there.
constexpr float kSmoothAngle = 35.0f;  // degrees
// Counted on the extruded mesh, not on the outline. Only traced recipes can be thinned to meet it,
// since the exact ones take no tolerance.
constexpr size_t kVertexBudget = 580;  // stay clear of the 600 a software rasteriser copes with

// Indexed by the enum's value, so the order here must follow StackElementType. A missing entry
// would shift the later names and leave a null pointer at the end.
constexpr const char* kNames[kStackElementTypeCount] = {
    "RoundRing", "TriangleRing", "SquareRing",  "PentagonRing",  "HexagonRing", "SeptagonRing", "OctagonRing",
    "Round",     "Triangle",     "Square",      "Pentagon",      "Hexagon",     "Septagon",     "Octagon",
    "Oval",      "Rectangle",    "DiamondRing", "OvalRing",      "Apple",       "Cloud",        "Gear",
    "Heart",     "Plus",         "RoundedPlus", "Strawberry",    "Building_1",  "Building_2",   "Building_3",
    "Bread",     "Building_4",   "Cutter_1",    "Cutter_2",      "Leaf",        "CurveSquare",  "Cutter3",
    "Dollar",    "Fan",          "Building_5",  "Round_Shape_1", "star",        "LeafSingle",   "Leaf8",
    "Fish",      "CenterRound",
};

// Positive when b points counter-clockwise of a. Divided by the length of a, its size is the
// distance of b's end from the line along a, which SimplifyOpen uses.
float Cross(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }
// A vector too short to have a direction gives zero instead of a division by almost nothing, so
// repeated points yield no NaN.
Vector2 Normalized(Vector2 v) {
  const float m = v.magnitude();
  return m > 1e-9f ? v / m : Vector2{};
}
// Angles run counter-clockwise from +x, so 90 is straight up and rising angles list a
// counter-clockwise loop.
Vector2 Polar(float radius, float degrees) {
  return {radius * std::cos(degrees * sf::kDeg2Rad), radius * std::sin(degrees * sf::kDeg2Rad)};
}
Vector2 Rotate(Vector2 v, float degrees) {
  const float c = std::cos(degrees * sf::kDeg2Rad), s = std::sin(degrees * sf::kDeg2Rad);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// ---- Exact outlines -------------------------------------------------------

Contour Ellipse(float a, float b, int segments, Vector2 centre = {}, float phaseDeg = 0) {
  // The loop closes implicitly: the last point is one step short of the first and the first is not
  // repeated. Loops here are walked that way, with indices wrapping round.
  Contour c;
  for (int i = 0; i < segments; ++i) {
    const float t = (phaseDeg + 360.0f * i / segments) * sf::kDeg2Rad;
    c.push_back({centre.x + a * std::cos(t), centre.y + b * std::sin(t)});
  }
  return c;
}
Contour Circle(float r, int segments, Vector2 centre = {}) { return Ellipse(r, r, segments, centre); }

// First vertex straight up (+y).
Contour RegularPolygon(int sides, float circumradius, float rotationDeg = 0) {
  Contour c;
  for (int i = 0; i < sides; ++i) c.push_back(Polar(circumradius, 90.0f + rotationDeg + 360.0f * i / sides));
  return c;
}

// Counter-clockwise as long as x0 < x1 and y0 < y1. Boxes used as holes are listed this way too;
// Orient turns them round later.
Contour Box(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

Contour Reversed(Contour c) {
  std::reverse(c.begin(), c.end());
  return c;
}
Contour Ccw(Contour c) { return sf::SignedArea(c) < 0 ? Reversed(std::move(c)) : c; }

// Moves every edge of a convex loop inward by `inset`.
Contour InsetConvex(const Contour& loop, float inset) {
  // The normals below point inward only for a counter-clockwise loop, so the direction is settled
  // first.
  const Contour c = Ccw(loop);
  const size_t n = c.size();
  Contour out;
  for (size_t i = 0; i < n; ++i) {
    const Vector2 prev = c[(i + n - 1) % n], p = c[i], next = c[(i + 1) % n];
    const Vector2 d1 = Normalized(p - prev), d2 = Normalized(next - p);
    const Vector2 n1{-d1.y, d1.x}, n2{-d2.y, d2.x};  // inward for a CCW loop
    // The new corner lies `inset` from both edges. On a triangle the normals are 120° apart, their
    // dot product is -0.5 and their sum has length 1, so an inset of 0.52 moves the corner 0.52 /
    // 0.5 = 1.04 inward, from radius 1.8 to 0.76. The inset must stay below the distance from the
    // centre to the sides, or the loop turns inside out.
    out.push_back(p + (n1 + n2) * (inset / (1.0f + Vector2::Dot(n1, n2))));
  }
  return out;
}

// Replaces each corner by a circular fillet: `convex` radius on corners that
// turn toward the inside, `concave` on the others (0 leaves them sharp). A
// fillet never takes more than half of either edge.
Contour RoundCorners(const Contour& loop, float convex, float concave, int segments) {
  // Lets the convex test below work for loops listed in either direction.
  const float orientation = sf::SignedArea(loop) >= 0 ? 1.0f : -1.0f;
  const size_t n = loop.size();
  Contour out;
  for (size_t i = 0; i < n; ++i) {
    const Vector2 prev = loop[(i + n - 1) % n], p = loop[i], next = loop[(i + 1) % n];
    const bool isConvex = Cross(p - prev, next - p) * orientation > 0;
    float r = isConvex ? convex : concave;
    const Vector2 ua = Normalized(prev - p), ub = Normalized(next - p);
    const float cosAngle = std::clamp(Vector2::Dot(ua, ub), -1.0f, 1.0f);
    // Half the angle between the two edges: 45° at a square corner, nearly 90° where the outline
    // runs almost straight, nearly 0 where it folds back on itself. The last two would make the
    // fillet formulas useless or unstable, so both are left as plain points.
    const float half = 0.5f * std::acos(cosAngle);
    // Gentle corners (turning by under 15°) are left as they are.
    if (r <= 0 || half > 0.5f * sf::kPi - 7.5f * sf::kDeg2Rad || half < 1e-3f) {
      out.push_back(p);
      continue;
    }
    // Distance from the corner to where the arc touches each edge. At a 60° corner with r = 0.16
    // this is 0.16 / tan 30° = 0.277.
    float t = r / std::tan(half);
    // Two fillets sharing an edge take at most 0.49 of it each, so they cannot overlap and the
    // points stay in order along the edge.
    const float tMax = 0.49f * std::min((prev - p).magnitude(), (next - p).magnitude());
    if (t > tMax) {
      t = tMax;
      // The radius shrinks with the touching distance, otherwise the arc would no longer meet the
      // edges smoothly.
      r = t * std::tan(half);
    }
    const Vector2 t1 = p + ua * t, t2 = p + ub * t;
    const Vector2 centre = p + Normalized(ua + ub) * (r / std::sin(half));
    const float a1 = std::atan2(t1.y - centre.y, t1.x - centre.x);
    // The two angles may lie on either side of the ±180° seam of atan2. Wrapping the difference
    // into ±180° makes the arc take the short way, on the side of the corner.
    float sweep = std::atan2(t2.y - centre.y, t2.x - centre.x) - a1;
    while (sweep > sf::kPi) sweep -= 2.0f * sf::kPi;
    while (sweep < -sf::kPi) sweep += 2.0f * sf::kPi;
    // Both touching points are included, so a corner becomes segments + 1 points.
    for (int s = 0; s <= segments; ++s) {
      const float a = a1 + sweep * s / segments;
      out.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
  }
  return out;
}

// Outline of r(angle) sampled at `samples` even steps (angle in degrees).
Contour PolarCurve(const std::function<float(float)>& radius, int samples) {
  Contour c;
  for (int i = 0; i < samples; ++i) {
    const float a = 360.0f * i / samples;
    c.push_back(Polar(radius(a), a));
  }
  return c;
}

// Starts at the dimple (0, 5), runs clockwise, and reaches the tip at (0, -17) halfway round; x
// spans ±16. Clover relies on that tip position. The direction does not matter to SdPolygon, which
// counts crossings.
Contour HeartCurve(int samples) {
  Contour c;
  for (int i = 0; i < samples; ++i) {
    const float t = 2.0f * sf::kPi * i / samples;
    const float s = std::sin(t);
    c.push_back({16.0f * s * s * s,
                 13.0f * std::cos(t) - 5.0f * std::cos(2 * t) - 2.0f * std::cos(3 * t) - std::cos(4 * t)});
  }
  return c;
}

// ---- Traced outlines ------------------------------------------------------

using Field = std::function<float(Vector2)>;  // negative inside

// Distances combine by sign: min of two fields is their union, max their intersection, and max(d,
// -cut) removes `cut` from d.
float SdCircle(Vector2 p, Vector2 c, float r) { return (p - c).magnitude() - r; }
// The box is first shrunk by `round` and the distance then reduced by it, so the corners become
// arcs while the overall size stays lo to hi. `round` may not exceed half the shorter side.
float SdBox(Vector2 p, Vector2 lo, Vector2 hi, float round = 0) {
  const Vector2 c = (lo + hi) * 0.5f, h = (hi - lo) * 0.5f - Vector2{round, round};
  const float qx = std::fabs(p.x - c.x) - h.x, qy = std::fabs(p.y - c.y) - h.y;
  const float outside = Vector2{std::max(qx, 0.0f), std::max(qy, 0.0f)}.magnitude();
  // Outside the shrunken box only the first term counts; inside it is zero and the second gives
  // the negative depth to the nearest side.
  return outside + std::min(std::max(qx, qy), 0.0f) - round;
}
// A capsule: the distance to the nearest point of the segment, less r. The floor on the squared
// length keeps a segment of zero length from dividing by zero; it then acts as a circle about a.
float SdSegment(Vector2 p, Vector2 a, Vector2 b, float r) {
  const Vector2 ab = b - a, ap = p - a;
  const float t = std::clamp(Vector2::Dot(ap, ab) / std::max(Vector2::Dot(ab, ab), 1e-12f), 0.0f, 1.0f);
  return (ap - ab * t).magnitude() - r;
}
// A point list with its bounding box. Far from the box (beyond kNear) the
// distance functions return the distance to the box instead: a lower bound
// with the right sign, exact enough wherever the tracer interpolates.
struct Poly {
  // Must stay declared before lo and hi: members are initialised in declaration order and both
  // read pts[0]. The contour may not be empty.
  Contour pts;
  Vector2 lo, hi;
  explicit Poly(Contour c) : pts(std::move(c)), lo(pts[0]), hi(pts[0]) {
    for (const Vector2& p : pts) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
  }
};
// Must stay above the tracer's cell size. An outside grid point used for interpolation is at most
// one step (4.6 / 200 = 0.023) from the outline, so its box distance is under 0.1 and it gets the
// true distance.
constexpr float kNear = 0.1f;

// Squared, so that the loops over many segments compare without a square root and take just one at
// the end.
float SqDistToSegment(Vector2 p, Vector2 a, Vector2 b) {
  const Vector2 ab = b - a, ap = p - a;
  const float t = std::clamp(Vector2::Dot(ap, ab) / std::max(Vector2::Dot(ab, ab), 1e-12f), 0.0f, 1.0f);
  const Vector2 d = ap - ab * t;
  return Vector2::Dot(d, d);
}
// An open stroke of half width r with round ends; no segment joins the last point back to the
// first.
float SdPolyline(Vector2 p, const Poly& line, float r) {
  const float box = SdBox(p, line.lo, line.hi) - r;
  if (box > kNear) return box;
  float d = 1e18f;
  for (size_t i = 0; i + 1 < line.pts.size(); ++i)
    d = std::min(d, SqDistToSegment(p, line.pts[i], line.pts[i + 1]));
  return std::sqrt(d) - r;
}
// The size comes from the nearest edge, the sign from a crossing count along a ray toward +x, so
// the loop may run in either direction.
float SdPolygon(Vector2 p, const Poly& poly) {
  const float box = SdBox(p, poly.lo, poly.hi);
  if (box > kNear) return box;
  float d = 1e18f;
  bool inside = false;
  const Contour& c = poly.pts;
  for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
    const Vector2 a = c[i], b = c[j];
    d = std::min(d, SqDistToSegment(p, a, b));
    // Comparing one end with > and the other the same way counts a vertex on the ray once. It also
    // skips horizontal edges, which keeps b.y - a.y from being zero in the division.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside ? -std::sqrt(d) : std::sqrt(d);
}
// Pointed leaf between tips a and b, `halfWidth` at its middle: the
// intersection of two circles.
float SdLens(Vector2 p, Vector2 a, Vector2 b, float halfWidth) {
  const Vector2 mid = (a + b) * 0.5f, along = b - a;
  const float half = along.magnitude() * 0.5f;
  const Vector2 side = Normalized({-along.y, along.x});
  // Radius of a circle through both tips whose arc rises halfWidth above the line between them.
  // With tips 2 apart and halfWidth 0.5 it is (1 + 0.25) / 1 = 1.25, and the centres sit 0.75 to
  // either side: 0.75² + 1² = 1.25².
  const float radius = (half * half + halfWidth * halfWidth) / (2.0f * halfWidth);
  const float offset = radius - halfWidth;
  return std::max(SdCircle(p, mid + side * offset, radius), SdCircle(p, mid - side * offset, radius));
}

Contour SimplifyOpen(const Contour& pts, size_t first, size_t last, float tolerance) {
  // Iterative Douglas-Peucker over pts[first..last]; returns the kept points
  // without `last`.
  std::vector<bool> keep(last - first + 1, false);
  // Both ends survive whatever the tolerance.
  keep.front() = keep.back() = true;
  std::vector<std::pair<size_t, size_t>> stack{{first, last}};
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    // Points between a and b are measured against the straight line a to b. When the two ends
    // coincide there is no line, and the distance from a is used instead.
    const Vector2 pa = pts[a], ab = pts[b % pts.size()] - pa;
    const float len = ab.magnitude();
    float worst = -1;
    size_t at = a;
    for (size_t i = a + 1; i < b; ++i) {
      const Vector2 ap = pts[i] - pa;
      const float d = len > 1e-9f ? std::fabs(Cross(ab, ap)) / len : ap.magnitude();
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    // With no points between a and b, worst is still -1 and the span is finished. Otherwise the
    // farthest point is kept and both halves are examined in turn.
    if (worst > tolerance) {
      keep[at - first] = true;
      stack.push_back({a, at});
      stack.push_back({at, b});
    }
  }
  Contour out;
  // Leaving out `last` lets the caller join two runs without repeating the point they share.
  for (size_t i = first; i < last; ++i)
    if (keep[i - first]) out.push_back(pts[i]);
  return out;
}

// A loop has no ends for SimplifyOpen to hold on to, so it is cut in two at its first point and at
// the point farthest from it. Those two are kept by this pass.
Contour SimplifyClosed(const Contour& loop, float tolerance) {
  if (loop.size() < 4) return loop;
  size_t far = 0;
  float best = -1;
  for (size_t i = 1; i < loop.size(); ++i) {
    const float d = (loop[i] - loop[0]).magnitude();
    if (d > best) {
      best = d;
      far = i;
    }
  }
  // Repeating the first point at the end lets the second half run back to the start as an ordinary
  // open span.
  Contour closed = loop;
  closed.push_back(loop[0]);
  Contour a = SimplifyOpen(closed, 0, far, tolerance);
  const Contour b = SimplifyOpen(closed, far, closed.size() - 1, tolerance);
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Traces the zero set of `field` over [-extent, extent]^2 with marching
// squares. Inside stays on the left of every traced segment, so outlines come
// out counter-clockwise and holes clockwise; saddles are split by the cell's
// mean value.
std::vector<PolygonShape> Trace(const Field& field, float extent, int cells, float tolerance) {
  // Grid points per side, one more than cells. Array indices and edge ids use n as the row length,
  // although only `cells` of each row start a cell.
  const int n = cells + 1;
  const float step = 2.0f * extent / cells;
  auto at = [&](int i, int j) { return Vector2{-extent + i * step, -extent + j * step}; };
  std::vector<float> value(static_cast<size_t>(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) value[static_cast<size_t>(j) * n + i] = field(at(i, j));
  auto v = [&](int i, int j) { return value[static_cast<size_t>(j) * n + i]; };
  // Edge ids: horizontal edge from (i, j) is 2(j n + i), vertical is that + 1.
  auto hEdge = [&](int i, int j) { return 2 * (j * n + i); };
  // The low bit tells the two kinds apart, and id / 2 gives back the grid point. Neighbouring
  // cells compute the same id for the edge they share, which joins their segments without
  // comparing coordinates.
  auto vEdge = [&](int i, int j) { return 2 * (j * n + i) + 1; };
  // Linear interpolation to where the field is zero. It is asked only about edges with one end
  // negative and the other not, so a - b is never zero.
  auto crossing = [&](int id) {
    const int cell = id / 2, i = cell % n, j = cell / n;
    const int i2 = (id & 1) ? i : i + 1, j2 = (id & 1) ? j + 1 : j;
    const float a = v(i, j), b = v(i2, j2);
    return Vector2::Lerp(at(i, j), at(i2, j2), a / (a - b));
  };
  // For each crossed edge, the edge the outline goes to next, or -1. An edge is left by the
  // outline in one of its two cells and reached in the other, so one successor is enough.
  std::vector<int> next(static_cast<size_t>(2) * n * n, -1);
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      // Corners run counter-clockwise from the lower left, and edge k joins corner k to corner k +
      // 1: bottom, right, top, left.
      const float c[4] = {v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1)};
      const int edge[4] = {hEdge(i, j), vEdge(i + 1, j), hEdge(i, j + 1), vEdge(i, j)};
      int list[4], leaving[4], count = 0;
      for (int k = 0; k < 4; ++k) {
        const bool in = c[k] < 0, inNext = c[(k + 1) % 4] < 0;
        if (in != inNext) {
          list[count] = edge[k];
          // True where the walk round the cell passes from inside to outside. Outline segments
          // start at these crossings and end at the others. With only the lower left corner
          // inside, the segment runs from the bottom edge to the left edge and keeps that corner
          // on its left.
          leaving[count++] = in;
        }
      }
      const bool centreIn = (c[0] + c[1] + c[2] + c[3]) < 0;
      for (int m = 0; m < count; ++m) {
        if (!leaving[m]) continue;
        // With two crossings both choices name the same partner; the centre matters only for the
        // four of a saddle. If corners 0 and 2 are inside and the mean is negative, the bottom
        // crossing goes to the right one, cutting off outside corner 1 and keeping the middle
        // filled. Otherwise it goes to the left one, and corner 0 becomes a piece of its own.
        const int partner = centreIn ? (m + 1) % count : (m + count - 1) % count;
        next[list[m]] = list[partner];
      }
    }
  }
  std::vector<Contour> outers, holes;
  for (size_t start = 0; start < next.size(); ++start) {
    if (next[start] < 0) continue;
    Contour loop;
    // Each visited entry is erased, so the walk stops on returning to its start and no outline is
    // traced twice. The shape has to stay within the grid: an outline cut by the border has no
    // successor there and would come out in loose pieces.
    for (int id = static_cast<int>(start); id >= 0 && next[id] >= 0;) {
      loop.push_back(crossing(id));
      const int following = next[id];
      next[id] = -1;
      id = following;
    }
    // Thinning happens before the area test below, so a loop that vanishes here is dropped and
    // never becomes a shape or a hole.
    loop = sf::CleanContour(SimplifyClosed(loop, tolerance));
    if (loop.empty()) continue;
    (sf::SignedArea(loop) > 0 ? outers : holes).push_back(std::move(loop));
  }
  std::vector<PolygonShape> shapes;
  for (Contour& o : outers) shapes.push_back({std::move(o), {}});
  for (Contour& h : holes) {
    // A hole belongs to the smallest outline around its first point, so a hole in an island that
    // itself lies within another shape's hole goes to the island. A hole with no outline around it
    // is dropped.
    int owner = -1;
    float ownerArea = 0;
    for (size_t s = 0; s < shapes.size(); ++s) {
      const float area = sf::SignedArea(shapes[s].outer);
      if (SdPolygon(h[0], Poly(shapes[s].outer)) < 0 && (owner < 0 || area < ownerArea)) {
        owner = static_cast<int>(s);
        ownerArea = area;
      }
    }
    if (owner >= 0) shapes[owner].holes.push_back(std::move(h));
  }
  return shapes;
}

// ---- Placement ------------------------------------------------------------

void Orient(std::vector<PolygonShape>& shapes) {
  // Outers become counter-clockwise and holes clockwise, however the recipe listed them.
  for (PolygonShape& s : shapes) {
    s.outer = Ccw(std::move(s.outer));
    for (Contour& h : s.holes) h = Reversed(Ccw(std::move(h)));
  }
}

// Moves the area centroid onto the axis (when asked) and scales the farthest
// point to kSlabRadius.
void Fit(std::vector<PolygonShape>& shapes, bool recentre) {
  // Comes first because the sums below need holes to carry negative area.
  Orient(shapes);
  if (recentre) {
    double area = 0, cx = 0, cy = 0;
    auto accumulate = [&](const Contour& c) {
      for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
        // Twice the signed area of the triangle formed by the origin and this edge. Summed over
        // all loops it gives twice the net area, which is why the centroid divides by 3 · area
        // rather than the usual 6.
        const double cross = static_cast<double>(c[j].x) * c[i].y - static_cast<double>(c[i].x) * c[j].y;
        area += cross;
        cx += (c[j].x + c[i].x) * cross;
        cy += (c[j].y + c[i].y) * cross;
      }
    };
    for (const PolygonShape& s : shapes) {
      accumulate(s.outer);
      for (const Contour& h : s.holes) accumulate(h);
    }
    // A shape with practically no area has no usable centroid and stays where it is.
    if (std::fabs(area) > 1e-12) {
      const Vector2 centroid{static_cast<float>(cx / (3.0 * area)), static_cast<float>(cy / (3.0 * area))};
      for (PolygonShape& s : shapes) {
        for (Vector2& p : s.outer) p -= centroid;
        for (Contour& h : s.holes)
          for (Vector2& p : h) p -= centroid;
      }
    }
  }
  // Measured after the move, since recentring changes which point is farthest. Holes lie within
  // their outer loop and need not be looked at.
  float far = 0;
  for (const PolygonShape& s : shapes)
    for (const Vector2& p : s.outer) far = std::max(far, p.magnitude());
  // Nothing to scale when there are no points, or all sit on the axis.
  if (far <= 0) return;
  // One factor for everything keeps proportions: a ring with raw radii 1.8 and 1.2 always ends
  // with its hole at two thirds of kSlabRadius.
  const float k = kSlabRadius / far;
  for (PolygonShape& s : shapes) {
    for (Vector2& p : s.outer) p = p * k;
    for (Contour& h : s.holes)
      for (Vector2& p : h) p = p * k;
  }
}

std::vector<PolygonShape> One(Contour outer, std::vector<Contour> holes = {}) {
  std::vector<PolygonShape> s;
  s.push_back({std::move(outer), std::move(holes)});
  return s;
}

// A regular polygon with a hole of the same shape, walls `wall` thick.
std::vector<PolygonShape> PolygonRing(int sides, float wall, float rotationDeg = 0) {
  const Contour outer = RegularPolygon(sides, 1.8f, rotationDeg);
  // The wall is measured square to the sides, in raw units before Fit. It must stay below 1.8 ·
  // cos(180° / sides), which is 0.9 for the triangle and 1.27 for the square.
  const Contour inner = InsetConvex(outer, wall);
  return One(RoundCorners(outer, 0.16f, 0, 3), {RoundCorners(inner, 0.07f, 0, 2)});
}

std::vector<PolygonShape> SolidPolygon(int sides, float rotationDeg = 0) {
  return One(RoundCorners(RegularPolygon(sides, 1.8f, rotationDeg), 0.16f, 0, 3));
}

// Tolerance for tracing, in raw recipe units (traced recipes span about ±2).
constexpr float kTraceExtent = 2.3f;
// Gives a step of 0.023 and 201 × 201 = 40401 evaluations of the field for each trace. Details
// thinner than a step can be lost, and kNear must remain larger than the step.
constexpr int kTraceCells = 200;

std::vector<PolygonShape> Traced(const Field& field, float tolerance = 0.006f) {
  return Trace(field, kTraceExtent, kTraceCells, tolerance);
}

// ---- The recipes ----------------------------------------------------------

std::vector<PolygonShape> Apple(float tol) {
  return Traced(
      [](Vector2 p) {
        float d = std::min({SdCircle(p, {-0.45f, 0.0f}, 1.0f), SdCircle(p, {0.45f, 0.0f}, 1.0f),
                            SdCircle(p, {0.0f, -0.3f}, 0.98f)});
        d = std::max(d, -SdCircle(p, {0.0f, -1.42f}, 0.14f));                  // blossom dimple
        // The stem starts well inside the body, so the union leaves no seam between them.
        d = std::min(d, SdSegment(p, {0.0f, 0.75f}, {0.14f, 1.55f}, 0.075f));  // stem
        // The leaf's lower tip falls within the stem's thickness, which keeps the leaf attached;
        // moved away, it would be traced as a separate shape.
        d = std::min(d, SdLens(p, {0.1f, 1.28f}, {0.9f, 1.62f}, 0.19f));       // leaf
        return d;
      },
      tol);
}

std::vector<PolygonShape> Cloud(float tol) {
  return Traced(
      [](Vector2 p) {
        // The box gives the cloud its flat underside. It is 0.7 high and rounded by 0.34, so its
        // ends are almost half circles.
        return std::min({SdCircle(p, {-0.95f, -0.1f}, 0.62f), SdCircle(p, {-0.3f, 0.35f}, 0.8f),
                         SdCircle(p, {0.5f, 0.42f}, 0.7f), SdCircle(p, {1.05f, -0.08f}, 0.57f),
                         SdBox(p, {-1.5f, -0.75f}, {1.55f, -0.05f}, 0.34f)});
      },
      tol);
}

std::vector<PolygonShape> Gear() {
  constexpr int kTeeth = 10;
  const float period = 360.0f / kTeeth;
  // One tooth takes 36°: 10.8° of root, a 5.4° rise, 14.4° of tip, and a 5.4° fall to the next
  // tooth's first point.
  Contour c;
  for (int k = 0; k < kTeeth; ++k) {
    const float a = k * period;
    c.push_back(Polar(1.42f, a));
    c.push_back(Polar(1.42f, a + 0.3f * period));
    c.push_back(Polar(1.8f, a + 0.45f * period));
    c.push_back(Polar(1.8f, a + 0.85f * period));
  }
  return One(RoundCorners(c, 0.05f, 0.05f, 1), {Circle(0.45f, 16)});
}

// A square standing on one corner with a half circle on each upper side:
// a right-angled tip at the bottom and a dimple at the top.
std::vector<PolygonShape> Heart() {
  // Makes the square's sides 1 long with its lowest corner at the origin, so half circles of
  // radius 0.5 fit the upper sides exactly.
  const float h = std::sqrt(0.5f);
  const Vector2 right{h, h}, top{0.0f, 2 * h}, left{-h, h};
  const Vector2 rightCentre = (right + top) * 0.5f, leftCentre = (left + top) * 0.5f;
  Contour c = {{0.0f, 0.0f}};
  // Sweeps from the right corner at -45° to the top corner at 135°, ends included.
  for (int s = 0; s <= 16; ++s) c.push_back(rightCentre + Polar(0.5f, -45.0f + 180.0f * s / 16));
  // Starts at s = 1 because s = 0 is the top corner, already added by the first arc. The last
  // point is the left corner, from which the loop closes to the tip.
  for (int s = 1; s <= 16; ++s) c.push_back(leftCentre + Polar(0.5f, 45.0f + 180.0f * s / 16));
  return One(RoundCorners(c, 0.06f, 0.04f, 3));
}

std::vector<PolygonShape> Plus(bool rounded) {
  const float w = 0.6f, l = 1.75f;
  Contour c = {{w, -l}, {w, -w}, {l, -w}, {l, w},   {w, w},   {w, l},
               {-w, l}, {-w, w}, {-l, w}, {-l, -w}, {-w, -w}, {-w, -l}};
  // The rounded form asks for radius 0.6 on the arm ends, but the arm sides are only 1.15 long, so
  // RoundCorners limits it to 0.49 · 1.15 = 0.56. The inner corners get their full 0.3.
  return One(rounded ? RoundCorners(c, w, 0.3f, 5) : RoundCorners(c, 0.1f, 0, 2));
}

// Centres of the seeds, in the raw units of the strawberry's body.
constexpr Vector2 kSeeds[] = {{-0.45f, 0.25f}, {0.45f, 0.25f}, {0.0f, -0.15f},
                              {-0.35f, -0.6f}, {0.35f, -0.6f}, {0.0f, -1.0f}};

std::vector<PolygonShape> Strawberry(float tol) {
  // Body: wide shoulders tapering to a rounded point.
  Contour body;
  for (int i = 0; i < 48; ++i) {
    const float t = 2.0f * sf::kPi * i / 48;
    const float up = -std::cos(t);  // -1 at the tip, +1 at the top
    // The lower half is stretched by 1.55, putting the tip at y = -1.55 and the top at y = 1. The
    // width factor grows from 0.48 at the tip to 1.32 at the top, which moves the widest part
    // above the middle.
    body.push_back({1.2f * std::sin(t) * (0.9f + 0.42f * up), up * (up > 0 ? 1.0f : 1.55f)});
  }
  Contour crown;
  // Five points alternating with five valleys; k = 2 falls at 90°, so one point stands straight
  // up.
  for (int k = 0; k < 10; ++k) crown.push_back(Polar(k % 2 == 0 ? 0.78f : 0.2f, 18.0f + 36.0f * k));
  for (Vector2& p : crown) p += {0.0f, 0.92f};
  // The polygons and their bounding boxes are built once and stored in the function, not rebuilt
  // for each of the grid's evaluations.
  return Traced(
      [body = Poly(body), crown = Poly(crown)](Vector2 p) {
        // The seeds are cut after this union. The crown's lower points reach down to about y =
        // 0.29 and would otherwise fill part of the two upper seeds, which span 0.16 to 0.34.
        float d = std::min(
            {SdPolygon(p, body), SdPolygon(p, crown), SdSegment(p, {0, 1.0f}, {0.12f, 1.55f}, 0.08f)});
        // Seeds.
        for (Vector2 s : kSeeds)
          d = std::max(d, -SdLens(p, s + Vector2{0, 0.09f}, s - Vector2{0, 0.09f}, 0.055f));
        return d;
      },
      tol);
}

std::vector<PolygonShape> House() {
  // The door is open at the bottom and so is a notch in the outline, not a hole. The chimney's
  // feet, (0.9, 0.66) and (0.55, 0.95), lie on the roof line from (1.45, 0.2) to (0, 1.4); a
  // changed roof slope has to move them too.
  Contour c = {{-1.1f, -1.4f}, {-0.28f, -1.4f}, {-0.28f, -0.55f}, {0.28f, -0.55f}, {0.28f, -1.4f},
               {1.1f, -1.4f},  {1.1f, 0.2f},    {1.45f, 0.2f},    {0.9f, 0.66f},   {0.9f, 1.3f},
               {0.55f, 1.3f},  {0.55f, 0.95f},  {0.0f, 1.4f},     {-1.45f, 0.2f},  {-1.1f, 0.2f}};
  return One(c, {Box(-0.85f, -0.35f, -0.45f, 0.05f), Box(0.45f, -0.35f, 0.85f, 0.05f)});
}

std::vector<PolygonShape> Castle() {
  // Wall with crenellations between two taller towers, and an arched gate.
  Contour c;
  // Adds the battlements from right to left, the way a counter-clockwise outline crosses the top.
  auto merlons = [&c](float x0, float x1, float y, int count) {
    // `count` merlons and the count - 1 gaps between them share one width: four across 1.6 give
    // 1.6 / 7 = 0.23, two across a tower's 0.6 give 0.2.
    const float w = (x1 - x0) / (2 * count - 1);
    for (int k = 0; k < count; ++k) {
      const float a = x1 - 2 * k * w, b = a - w;
      // Gap floors are added only between merlons, so the outer two end flush with x0 and x1.
      if (k > 0) c.push_back({a, y - 0.2f});
      c.push_back({a, y});
      c.push_back({b, y});
      if (k + 1 < count) c.push_back({b, y - 0.2f});
    }
  };
  c.push_back({-1.4f, -1.3f});
  c.push_back({-0.3f, -1.3f});
  // The angle falls from 180° to 0, carrying the outline over the gate from left to right; the
  // arch stays part of the outer loop.
  for (int s = 0; s <= 6; ++s) c.push_back(Polar(0.3f, 180.0f - 30.0f * s) + Vector2{0.0f, -0.75f});
  c.push_back({0.3f, -1.3f});
  c.push_back({1.4f, -1.3f});
  merlons(0.8f, 1.4f, 1.05f, 2);
  c.push_back({0.8f, 0.35f});
  merlons(-0.8f, 0.8f, 0.35f, 4);
  c.push_back({-0.8f, 0.35f});
  merlons(-1.4f, -0.8f, 1.05f, 2);
  return One(c, {Box(-1.22f, 0.3f, -0.98f, 0.65f), Box(0.98f, 0.3f, 1.22f, 0.65f)});
}

std::vector<PolygonShape> Skyline() {
  Contour c = {{-1.4f, -1.5f}, {1.4f, -1.5f},   {1.4f, 0.1f},    {0.45f, 0.1f},  {0.45f, 1.3f},
               {0.05f, 1.3f},  {0.05f, 1.95f},  {-0.05f, 1.95f}, {-0.05f, 1.3f}, {-0.5f, 1.3f},
               {-0.5f, 0.55f}, {-1.05f, 0.85f}, {-1.4f, 0.55f}};
  std::vector<Contour> windows;
  auto window = [&windows](float x, float y) {
    windows.push_back(Box(x - 0.1f, y - 0.12f, x + 0.1f, y + 0.12f));
  };
  // Each column stops below its own roof: the top edges are at 0.32 under a roof no lower than
  // 0.55, at 0.97 under 1.3, and at -0.28 under 0.1. A window crossing the outline would not be a
  // valid hole.
  for (float y : {-0.95f, -0.35f, 0.2f}) window(-0.95f, y);
  for (float y : {-0.95f, -0.35f, 0.25f, 0.85f}) window(-0.02f, y);
  for (float y : {-0.95f, -0.4f}) window(0.92f, y);
  return One(c, windows);
}

std::vector<PolygonShape> Bread(float tol) {
  return Traced(
      [](Vector2 p) {
        // The rounded box forms the loaf's body, and the three circles its wide top, which
        // overhangs the body on both sides.
        return std::min({SdCircle(p, {0.0f, 0.5f}, 1.08f), SdCircle(p, {-0.88f, 0.42f}, 0.5f),
                         SdCircle(p, {0.88f, 0.42f}, 0.5f), SdBox(p, {-0.98f, -1.4f}, {0.98f, 0.5f}, 0.22f)});
      },
      tol);
}

std::vector<PolygonShape> DomedHall(float tol) {
  return Traced(
      [](Vector2 p) {
        // The dome's circle is intersected with y > 0. The cut lies inside the middle block, which
        // is wider there, so it never shows in the outline.
        float d =
            std::min({SdBox(p, {-1.45f, -1.45f}, {1.45f, -0.3f}), SdBox(p, {-0.9f, -0.4f}, {0.9f, 0.25f}),
                      std::max(SdCircle(p, {0.0f, 0.25f}, 0.88f), -p.y),
                      SdSegment(p, {0, 1.0f}, {0, 1.5f}, 0.06f), SdCircle(p, {0.0f, 1.6f}, 0.13f)});
        for (float x : {-1.22f, 1.22f}) {
          d = std::min(d, SdBox(p, {x - 0.13f, -0.4f}, {x + 0.13f, 0.75f}));
          d = std::min(d, SdLens(p, {x - 0.13f, 0.75f}, {x + 0.13f, 0.75f}, 0.25f));
        }
        // Arched door and two windows.
        d = std::max(
            d, -std::min(SdBox(p, {-0.28f, -1.6f}, {0.28f, -0.95f}), SdCircle(p, {0.0f, -0.95f}, 0.28f)));
        // These lie wholly inside the base and become holes. The door box begins at -1.6, below
        // the base's lower edge at -1.45, so it opens the outline instead.
        for (float x : {-0.75f, 0.75f})
          d = std::max(d, -std::min(SdBox(p, {x - 0.17f, -1.05f}, {x + 0.17f, -0.7f}),
                                    SdCircle(p, {x, -0.7f}, 0.17f)));
        return d;
      },
      tol);
}

std::vector<PolygonShape> SawBlade() {
  constexpr int kTeeth = 14;
  const float period = 360.0f / kTeeth;
  // Each tooth climbs slowly from 1.38 through 1.52 to 1.8 over most of its 25.7°, then drops back
  // within the first 6% of the next. The corners stay unrounded to keep the tips sharp.
  Contour c;
  for (int k = 0; k < kTeeth; ++k) {
    const float a = k * period;
    c.push_back(Polar(1.38f, a + 0.06f * period));
    c.push_back(Polar(1.52f, a + 0.55f * period));
    c.push_back(Polar(1.8f, a + period));
  }
  return One(c, {Circle(0.42f, 16)});
}

std::vector<PolygonShape> Shuriken() {
  Contour c;
  for (int k = 0; k < 4; ++k) {
    const float tip = 45.0f + 90.0f * k;
    // The radius falls from 1.8 at the tip to 0.62 at the valley. The power 0.7 makes it fall
    // early: a quarter of the way along it is 1.35, where an even fall would give 1.51, and this
    // bends the edge inward.
    c.push_back(Polar(1.8f, tip));
    // Concave edge from this tip to the valley and on to the next tip.
    for (float f : {0.25f, 0.5f, 0.75f})
      c.push_back(Polar(1.8f - (1.8f - 0.62f) * std::pow(f, 0.7f), tip + 45.0f * f));
    // The valley belongs to both halves but is added once; the loop after it runs f backwards to
    // mirror the first half up to the next tip.
    c.push_back(Polar(0.62f, tip + 45.0f));
    for (float f : {0.75f, 0.5f, 0.25f})
      c.push_back(Polar(1.8f - (1.8f - 0.62f) * std::pow(f, 0.7f), tip + 90.0f - 45.0f * f));
  }
  return One(RoundCorners(c, 0.06f, 0.15f, 2), {Circle(0.3f, 12)});
}

std::vector<PolygonShape> Clover(float tol) {
  std::vector<Poly> hearts;
  // Forty points are enough for one heart; the tracer sets the final point count, and all four
  // leaves are turned copies of this loop.
  const Contour unit = HeartCurve(40);
  for (int k = 0; k < 4; ++k) {
    Contour h;
    for (Vector2 p : unit) {
      // Tip (0, -17) to the origin, lobes pointing outward along 45° + 90° k.
      const Vector2 q = (p + Vector2{0.0f, 17.0f}) * (1.0f / 24.0f);
      h.push_back(Rotate(q, -45.0f + 90.0f * k));
    }
    hearts.emplace_back(std::move(h));
  }
  const Contour stem = {{0.0f, -0.2f}, {0.12f, -0.9f}, {0.28f, -1.3f}, {0.5f, -1.65f}};
  return Traced(
      [hearts, stem = Poly(stem)](Vector2 p) {
        // The disc fills the middle, where the four hearts would otherwise touch only at their
        // tips.
        float d = std::min(SdCircle(p, {}, 0.3f), SdPolyline(p, stem, 0.075f));
        for (const Poly& h : hearts) d = std::min(d, SdPolygon(p, h));
        return d;
      },
      tol);
}

std::vector<PolygonShape> CurveSquare() {
  Contour c;
  const Vector2 corners[4] = {{1.25f, -1.25f}, {1.25f, 1.25f}, {-1.25f, 1.25f}, {-1.25f, -1.25f}};
  for (int k = 0; k < 4; ++k) {
    const Vector2 a = corners[k], b = corners[(k + 1) % 4];
    // Points from the middle of the side to the origin, which is square to the side only because
    // the square is centred there.
    const Vector2 inward = Normalized(Vector2{0, 0} - (a + b) * 0.5f);
    // Stops short of b, which the next side adds as its own first point.
    for (int s = 0; s < 8; ++s) {
      const float t = s / 8.0f;
      // The sine is 0 at the corners and 1 halfway, so each side is drawn in from 1.25 to 0.97 at
      // its middle while the corners stay put.
      c.push_back(Vector2::Lerp(a, b, t) + inward * (0.28f * std::sin(sf::kPi * t)));
    }
  }
  return One(RoundCorners(c, 0.14f, 0, 3));
}

std::vector<PolygonShape> Pinwheel() {
  Contour c;
  for (int k = 0; k < 3; ++k) {
    const float base = 120.0f * k;
    for (int s = 0; s <= 8; ++s) {
      const float f = s / 8.0f;
      // Each blade sweeps out from 0.72 to 1.8 over 95°, slowly at first (1.05 at half way). The
      // remaining 25° up to the next blade's start are crossed by one straight edge.
      c.push_back(Polar(0.72f + 1.08f * std::pow(f, 1.7f), base + 95.0f * f));
    }
  }
  return One(RoundCorners(c, 0.09f, 0.12f, 2), {Circle(0.3f, 12)});
}

std::vector<PolygonShape> Dollar(float tol) {
  // The S as two arcs of one stroke, crossed by the bar.
  Contour upper, lower;
  // Ends at 270° on the upper circle, the origin, which is also where the lower arc begins, so the
  // two strokes join.
  for (int i = 0; i <= 20; ++i) upper.push_back(Polar(0.5f, 25.0f + 245.0f * i / 20) + Vector2{0.0f, 0.5f});
  for (int i = 0; i <= 20; ++i) lower.push_back(Polar(0.5f, 90.0f - 245.0f * i / 20) + Vector2{0.0f, -0.5f});
  return Traced(
      [upper = Poly(upper), lower = Poly(lower)](Vector2 p) {
        // The bar closes off the left half of the upper bowl and the right half of the lower one;
        // the tracer turns those two areas into holes.
        return std::min({SdPolyline(p, upper, 0.17f), SdPolyline(p, lower, 0.17f),
                         SdBox(p, {-0.085f, -1.45f}, {0.085f, 1.45f})});
      },
      tol);
}

std::vector<PolygonShape> Fan() {
  const Vector2 pivot{0.0f, -1.25f};
  Contour c;
  // The handle's arc goes from 150° round the bottom to 390°, which is 30°, where the first rib
  // starts, so the whole loop runs counter-clockwise.
  for (int s = 0; s <= 8; ++s) c.push_back(pivot + Polar(0.32f, 150.0f + 240.0f * s / 8));
  constexpr int kRibs = 7;
  for (int r = 0; r < kRibs; ++r) {
    for (int s = 0; s < 4; ++s) {
      const float f = s / 4.0f;
      // Each rib bulges by up to 0.14 and returns to 2.5 at its borders. Since f stops at 0.75,
      // the next rib adds the shared border point.
      c.push_back(pivot + Polar(2.5f + 0.14f * std::sin(sf::kPi * f), 30.0f + 120.0f * (r + f) / kRibs));
    }
  }
  // The last rib has no successor to add its far border, so it is added here.
  c.push_back(pivot + Polar(2.5f, 150.0f));
  std::vector<Contour> slots;
  // Six slots for the six borders between seven ribs. Each is a thin diamond from 0.85 to 2.3,
  // ending short of the rim at 2.5 so that it stays a hole.
  for (int r = 1; r < kRibs; ++r) {
    const float a = 30.0f + 120.0f * r / kRibs;
    slots.push_back({pivot + Polar(0.85f, a), pivot + Polar(1.6f, a - 1.8f), pivot + Polar(2.3f, a),
                     pivot + Polar(1.6f, a + 1.8f)});
  }
  return One(c, slots);
}

std::vector<PolygonShape> SteppedTower() {
  Contour c = {{-1.0f, -1.6f}, {1.0f, -1.6f},  {1.0f, 0.0f},   {0.7f, 0.0f},  {0.7f, 0.8f},   {0.45f, 0.8f},
               {0.45f, 1.3f},  {0.2f, 1.3f},   {0.06f, 1.6f},  {0.06f, 2.1f}, {-0.06f, 2.1f}, {-0.06f, 1.6f},
               {-0.2f, 1.3f},  {-0.45f, 1.3f}, {-0.45f, 0.8f}, {-0.7f, 0.8f}, {-0.7f, 0.0f},  {-1.0f, 0.0f}};
  std::vector<Contour> windows;
  // Six windows in the broad lowest tier; the one added after them sits in the tier above, between
  // y = 0 and 0.8.
  for (float y : {-1.1f, -0.5f})
    for (float x : {-0.6f, 0.0f, 0.6f}) windows.push_back(Box(x - 0.14f, y - 0.17f, x + 0.14f, y + 0.17f));
  windows.push_back(Box(-0.15f, 0.25f, 0.15f, 0.55f));
  return One(c, windows);
}

std::vector<PolygonShape> Star() {
  Contour c;
  // Even points are tips and odd ones valleys, starting straight up. Straight pentagram lines
  // would put the valleys at about 0.69; 0.78 gives slightly fuller arms.
  for (int k = 0; k < 10; ++k) c.push_back(Polar(k % 2 == 0 ? 1.8f : 0.78f, 90.0f + 36.0f * k));
  return One(RoundCorners(c, 0.12f, 0.06f, 2));
}

std::vector<PolygonShape> LeafSingle(float tol) {
  const Vector2 base{-0.95f, -0.95f}, tip{1.15f, 1.15f};
  return Traced(
      [base, tip](Vector2 p) {
        // The stalk starts inside the blade's pointed base, so the two merge where the blade is
        // still narrow.
        float d =
            std::min(SdLens(p, base, tip, 0.68f), SdSegment(p, {-0.85f, -0.85f}, {-1.45f, -1.45f}, 0.08f));
        d = std::max(d, -SdLens(p, {-0.55f, -0.55f}, {0.8f, 0.8f}, 0.05f));  // midrib
        for (float t : {-0.15f, 0.35f}) {
          const Vector2 on{t, t};
          for (float side : {-1.0f, 1.0f}) {
            const Vector2 out = on + Vector2{-0.25f * side + 0.2f, 0.25f * side + 0.2f} * 1.3f;
            // Veins start 0.14 away from the midrib. This leaves a strip of leaf between the cuts,
            // so the midrib and the four veins come out as five separate holes.
            const Vector2 from = on + Normalized(out - on) * 0.14f;
            d = std::max(d, -SdLens(p, from, out, 0.04f));
          }
        }
        return d;
      },
      tol);
}

std::vector<PolygonShape> Leaf8(float tol) {
  return Traced(
      [](Vector2 p) {
        // Covers the inner tips of the eight leaves, which start only 0.1 from the centre.
        float d = SdCircle(p, {}, 0.45f);
        for (int k = 0; k < 8; ++k)
          d = std::min(d, SdLens(p, Polar(0.1f, 45.0f * k), Polar(1.8f, 45.0f * k), 0.33f));
        return d;
      },
      tol);
}

std::vector<PolygonShape> Fish() {
  Contour c;
  const Vector2 centre{0.2f, 0.0f};
  for (int s = 0; s <= 24; ++s) {
    // The body's ellipse is left open for 50° on the left. The three tail points bridge the gap,
    // and the loop closes from the lower fin to the arc's start.
    const float t = (-155.0f + 310.0f * s / 24) * sf::kDeg2Rad;
    c.push_back({centre.x + 1.1f * std::cos(t), centre.y + 0.72f * std::sin(t)});
  }
  for (Vector2 p : Contour{{-1.55f, 0.8f}, {-1.28f, 0.0f}, {-1.55f, -0.8f}}) c.push_back(p);
  return One(RoundCorners(c, 0.08f, 0.05f, 2), {Circle(0.13f, 10, {0.78f, 0.18f})});
}

// Traced recipes get a tolerance so that a busy one can be thinned until it
// fits the vertex budget.
std::vector<PolygonShape> Recipe(StackElementType type, float tol) {
  using T = StackElementType;
  // `tol` reaches only the traced recipes. The sizes here differ from shape to shape and need no
  // matching, since Fit rescales every result.
  switch (type) {
    case T::RoundRing:
      return One(Circle(1.8f, 40), {Circle(1.2f, 32)});
    case T::TriangleRing:
      return PolygonRing(3, 0.52f);
    case T::SquareRing:
      // A first corner straight up would stand the square on its tip; 45° gives it level sides.
      // The 30° for six sides and 22.5° for eight do the same.
      return PolygonRing(4, 0.55f, 45.0f);
    case T::PentagonRing:
      return PolygonRing(5, 0.58f);
    case T::HexagonRing:
      return PolygonRing(6, 0.6f, 30.0f);
    case T::SeptagonRing:
      return PolygonRing(7, 0.6f);
    case T::OctagonRing:
      return PolygonRing(8, 0.6f, 22.5f);
    case T::Round:
      return One(Circle(1.8f, 44));
    case T::Triangle:
      return SolidPolygon(3);
    case T::Square:
      return SolidPolygon(4, 45.0f);
    case T::Pentagon:
      return SolidPolygon(5);
    case T::Hexagon:
      return SolidPolygon(6, 30.0f);
    case T::Septagon:
      return SolidPolygon(7);
    case T::Octagon:
      return SolidPolygon(8, 22.5f);
    case T::Oval:
      return One(Ellipse(1.85f, 1.2f, 44));
    case T::Rectangle:
      return One(RoundCorners(Box(-1.6f, -0.85f, 1.6f, 0.85f), 0.16f, 0, 3));
    case T::DiamondRing: {
      const Contour outer = {{0.0f, -1.85f}, {1.2f, 0.0f}, {0.0f, 1.85f}, {-1.2f, 0.0f}};
      // Insetting keeps the wall 0.48 thick along every side; a scaled-down copy of the diamond
      // would do so only before its corners are rounded.
      return One(RoundCorners(outer, 0.14f, 0, 3), {RoundCorners(InsetConvex(outer, 0.48f), 0.06f, 0, 2)});
    }
    case T::OvalRing:
      // The hole's half axes are chosen separately, leaving walls of 0.6 at the ends and 0.58 at
      // the flat sides; scaling the outer ellipse would make them uneven.
      return One(Ellipse(1.85f, 1.2f, 44), {Ellipse(1.25f, 0.62f, 32)});
    case T::Apple:
      return Apple(tol);
    case T::Cloud:
      return Cloud(tol);
    case T::Gear:
      return Gear();
    case T::Heart:
      return Heart();
    case T::Plus:
      return Plus(false);
    case T::RoundedPlus:
      return Plus(true);
    case T::Strawberry:
      return Strawberry(tol);
    case T::Building_1:
      return House();
    case T::Building_2:
      return Castle();
    case T::Building_3:
      return Skyline();
    case T::Bread:
      return Bread(tol);
    case T::Building_4:
      return DomedHall(tol);
    case T::Cutter_1:
      return SawBlade();
    case T::Cutter_2:
      return Shuriken();
    case T::Leaf:
      return Clover(tol);
    case T::CurveSquare:
      return CurveSquare();
    case T::Cutter3:
      return Pinwheel();
    case T::Dollar:
      return Dollar(tol);
    case T::Fan:
      return Fan();
    case T::Building_5:
      return SteppedTower();
    // Samples are 3.75° apart, so one falls exactly on each notch at 15°, 45° and so on. A sample
    // count that is not a multiple of 24 would miss notches and blunt them.
    case T::Round_Shape_1:
      // Twelve round scallops meeting in sharp notches.
      return One(PolarCurve(
          [](float a) { return 1.55f + 0.25f * std::fabs(std::cos(6.0f * a * sf::kDeg2Rad)); }, 96));
    case T::star:
      return Star();
    case T::LeafSingle:
      return LeafSingle(tol);
    case T::Leaf8:
      return Leaf8(tol);
    case T::Fish:
      return Fish();
    case T::CenterRound:
      return One(RoundCorners(Box(-1.27f, -1.27f, 1.27f, 1.27f), 0.35f, 0, 4), {Circle(0.62f, 24)});
  }
  return {};
}

// Symmetric recipes are centred by construction; the rest are centred on
// their area so the tower turns about the shape's middle.
bool IsCentredByConstruction(StackElementType type) {
  const int i = static_cast<int>(type);
  // The first test goes by enum order and covers everything up to Rectangle. A type inserted
  // before it is taken as centred without being named here.
  return i <= static_cast<int>(StackElementType::Rectangle) || type == StackElementType::DiamondRing ||
         type == StackElementType::OvalRing || type == StackElementType::Gear ||
         type == StackElementType::Plus || type == StackElementType::RoundedPlus ||
         type == StackElementType::Cutter_1 || type == StackElementType::Cutter_2 ||
         type == StackElementType::CurveSquare || type == StackElementType::Cutter3 ||
         type == StackElementType::Round_Shape_1 || type == StackElementType::star ||
         type == StackElementType::Leaf8 || type == StackElementType::CenterRound;
}

// Keeps every later step in range: any value outside the enum is drawn as a RoundRing and shares
// its cache slot.
StackElementType Valid(StackElementType type) {
  const int i = static_cast<int>(type);
  return i >= 0 && i < kStackElementTypeCount ? type : StackElementType::RoundRing;
}

std::vector<PolygonShape> Outline(StackElementType type, float tol) {
  // The tolerance applies in raw recipe units, before Fit, so its size on the finished slab
  // depends on the recipe's scale.
  std::vector<PolygonShape> shapes = Recipe(type, tol);
  Fit(shapes, !IsCentredByConstruction(type));
  return shapes;
}

// The outline at the finest tracing tolerance whose slab fits the vertex budget.
std::vector<PolygonShape> BudgetedOutline(StackElementType type, sf::Mesh& mesh) {
  const sf::ExtrudeOptions options{.height = kSlabHeight, .smoothAngle = kSmoothAngle};
  // Tolerances run 0.006, 0.0096, 0.0154 and on to 0.1007, seven tries at most. The last outline
  // is returned even if it is over budget. An exact recipe gives the same outline each time, so
  // looping cannot thin it.
  for (float tol = 0.006f;; tol *= 1.6f) {
    std::vector<PolygonShape> shapes = Outline(type, tol);
    // The same mesh is passed on every try, which relies on the extrusion replacing its contents.
    sf::Extrude(shapes, options, mesh);
    if (mesh.vertices.size() <= kVertexBudget || tol > 0.1f) return shapes;
  }
}

}  // namespace

const char* StackElementTypeName(StackElementType type) {
  // An unknown type gets an empty name here, while the outline and mesh functions fall back to
  // RoundRing.
  const int i = static_cast<int>(type);
  return i >= 0 && i < kStackElementTypeCount ? kNames[i] : "";
}

std::vector<PolygonShape> SlabOutline(StackElementType type) {
  // The budget is checked on an extruded mesh, so one is built even though only the outline is
  // wanted. Nothing is cached: each call traces again, with the same result BuildSlabMesh
  // extrudes.
  sf::Mesh scratch;
  return BudgetedOutline(Valid(type), scratch);
}

sf::MeshPtr BuildSlabMesh(StackElementType type) {
  static std::mutex mutex;
  static std::array<sf::MeshPtr, kStackElementTypeCount> cache;
  // Has to precede the indexing below, which does no range check of its own.
  type = Valid(type);
  // Held while the mesh is built, so a type is built once even when several threads ask together;
  // requests for other types wait as well.
  std::lock_guard<std::mutex> lock(mutex);
  sf::MeshPtr& slot = cache[static_cast<size_t>(type)];
  if (!slot) {
    auto mesh = std::make_shared<sf::Mesh>();
    BudgetedOutline(type, *mesh);
    // The slot is filled only after the mesh is complete. If building throws, it stays empty and
    // the next call tries again.
    slot = std::move(mesh);
  }
  // All callers asking for a type share this one mesh, and the cache keeps it for the life of the
  // program.
  return slot;
}
