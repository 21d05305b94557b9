// Ear clipping with holes bridged into the outline: each hole, taken by its
// rightmost point M, is joined to a vertex P of the outline that M can see
// (cast a ray toward +x, take the hit edge's right end, or the reflex vertex
// inside the triangle that blocks it), giving one weakly simple polygon
// ... P M h1 … hk M P .... That polygon is clipped ear by ear, always taking the
// best-shaped ear, so long slivers are avoided where the outline allows.
// Geometry is done in double precision; the inputs are small hand-built
// outlines, so the quadratic clipping cost does not matter.
#include "engine/render/polygon.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sf {
namespace {

struct P2 {
  double x, y;
};

P2 ToP(Vector2 v) { return {v.x, v.y}; }

double Orient(P2 a, P2 b, P2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

double Dist2(P2 a, P2 b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// Inclusive test: a point on an edge counts as inside, which keeps an ear from
// being cut through a vertex that merely touches its diagonal.
bool InTriangle(P2 a, P2 b, P2 c, P2 p, double eps) {
  return Orient(a, b, p) >= -eps && Orient(b, c, p) >= -eps && Orient(c, a, p) >= -eps;
}

float Extent(const Contour& loop) {
  float lo = std::numeric_limits<float>::max(), hi = -lo;
  for (const Vector2& v : loop) {
    lo = std::min({lo, v.x, v.y});
    hi = std::max({hi, v.x, v.y});
  }
  return loop.empty() ? 0.0f : hi - lo;
}

bool PointInLoop(const std::vector<P2>& loop, P2 p) {
  bool inside = false;
  for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
    const P2 a = loop[i], b = loop[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

class Clipper {
 public:
  Clipper(const std::vector<P2>& pts, std::vector<uint32_t> ring, double eps)
      : pts_(pts), ring_(std::move(ring)), eps_(eps) {}

  void Run(std::vector<uint32_t>& out) {
    const int n = static_cast<int>(ring_.size());
    next_.resize(n);
    prev_.resize(n);
    for (int i = 0; i < n; ++i) {
      next_[i] = (i + 1) % n;
      prev_[i] = (i + n - 1) % n;
    }
    int count = n, start = 0;
    while (count > 3) {
      int best = -1;
      double bestQuality = -1.0;
      int i = start;
      do {
        const double q = EarQuality(i);
        if (q > bestQuality) {
          bestQuality = q;
          best = i;
        }
        i = next_[i];
      } while (i != start);
      if (best < 0) best = FallbackEar(start);
      const int p = prev_[best], nx = next_[best];
      if (Orient(At(p), At(best), At(nx)) > eps_) Emit(out, p, best, nx);
      next_[p] = nx;
      prev_[nx] = p;
      start = nx;
      --count;
    }
    if (count == 3 && Orient(At(prev_[start]), At(start), At(next_[start])) > eps_)
      Emit(out, prev_[start], start, next_[start]);
  }

 private:
  P2 At(int node) const { return pts_[ring_[node]]; }

  void Emit(std::vector<uint32_t>& out, int a, int b, int c) {
    out.push_back(ring_[a]);
    out.push_back(ring_[b]);
    out.push_back(ring_[c]);
  }

  // Negative when the vertex is not an ear; otherwise the shape quality of its
  // triangle in (0, 1], 1 for equilateral. A collinear vertex scores 2 so that
  // it is dropped (without a triangle) before anything else.
  double EarQuality(int i) const {
    const int p = prev_[i], nx = next_[i];
    const P2 a = At(p), b = At(i), c = At(nx);
    const double o = Orient(a, b, c);
    if (std::fabs(o) <= eps_) {
      // Dropping a collinear vertex only removes it if it lies between its
      // neighbours; a spike that doubles back is left for the fallback.
      const double dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
      return dot > 0 ? 2.0 : -1.0;
    }
    if (o < 0) return -1.0;
    for (int j = next_[nx]; j != p; j = next_[j]) {
      const uint32_t id = ring_[j];
      if (id == ring_[p] || id == ring_[i] || id == ring_[nx]) continue;
      const P2 q = pts_[id];
      // Only reflex vertices can lie inside an ear of a simple polygon.
      if (Orient(At(prev_[j]), q, At(next_[j])) > eps_) continue;
      if (InTriangle(a, b, c, q, eps_)) return -1.0;
    }
    const double s = Dist2(a, b) + Dist2(b, c) + Dist2(c, a);
    return s > 0 ? 2.0 * std::sqrt(3.0) * o / s : 0.0;
  }

  // No proper ear: the loop is not simple (or rounding broke it). Cut the most
  // convex vertex anyway, or drop the flattest one, so clipping always ends.
  int FallbackEar(int start) const {
    int best = start;
    double bestO = -std::numeric_limits<double>::max();
    int i = start;
    do {
      const double o = Orient(At(prev_[i]), At(i), At(next_[i]));
      if (o > bestO) {
        bestO = o;
        best = i;
      }
      i = next_[i];
    } while (i != start);
    return best;
  }

  const std::vector<P2>& pts_;
  std::vector<uint32_t> ring_;
  double eps_;
  std::vector<int> next_, prev_;
};

// Whether direction q - p leaves vertex p (between prev and next of a CCW
// loop) into the polygon's interior.
bool InWedge(P2 prev, P2 p, P2 next, P2 q) {
  const double left1 = Orient(prev, p, q), left2 = Orient(p, next, q);
  if (Orient(prev, p, next) > 0) return left1 > 0 && left2 > 0;
  return left1 > 0 || left2 > 0;
}

// Splices hole (CW, point ids) into ring (CCW, point ids). False when no
// visible outline vertex was found (the hole is not inside).
bool BridgeHole(const std::vector<P2>& pts, std::vector<uint32_t>& ring, const std::vector<uint32_t>& hole,
                double eps) {
  size_t mi = 0;
  for (size_t i = 1; i < hole.size(); ++i)
    if (pts[hole[i]].x > pts[hole[mi]].x) mi = i;
  const P2 m = pts[hole[mi]];
  const size_t n = ring.size();

  double bestX = std::numeric_limits<double>::max();
  int hitA = -1;
  for (size_t i = 0; i < n; ++i) {
    const P2 a = pts[ring[i]], b = pts[ring[(i + 1) % n]];
    if ((a.y - m.y) * (b.y - m.y) > 0) continue;
    double x;
    if (a.y == b.y) {
      if (a.y != m.y) continue;
      x = std::min(a.x >= m.x ? a.x : bestX, b.x >= m.x ? b.x : bestX);
    } else {
      x = a.x + (m.y - a.y) * (b.x - a.x) / (b.y - a.y);
    }
    if (x >= m.x && x < bestX) {
      bestX = x;
      hitA = static_cast<int>(i);
    }
  }
  if (hitA < 0) return false;

  const int hitB = static_cast<int>((hitA + 1) % n);
  const P2 hit{bestX, m.y};
  int pick;
  if (Dist2(hit, pts[ring[hitA]]) <= eps * eps) {
    pick = hitA;
  } else if (Dist2(hit, pts[ring[hitB]]) <= eps * eps) {
    pick = hitB;
  } else {
    pick = pts[ring[hitA]].x > pts[ring[hitB]].x ? hitA : hitB;
    // A reflex vertex inside triangle (m, hit, P) would hide P from m; the one
    // closest in angle to the ray is visible.
    const P2 pp = pts[ring[pick]];
    const P2 t0 = m, t1 = Orient(m, hit, pp) >= 0 ? hit : pp, t2 = Orient(m, hit, pp) >= 0 ? pp : hit;
    double bestTan = std::numeric_limits<double>::max(), bestD = bestTan;
    for (size_t i = 0; i < n; ++i) {
      if (static_cast<int>(i) == pick) continue;
      const P2 q = pts[ring[i]];
      const P2 qp = pts[ring[(i + n - 1) % n]], qn = pts[ring[(i + 1) % n]];
      if (Orient(qp, q, qn) > 0) continue;
      if (!InTriangle(t0, t1, t2, q, eps)) continue;
      const double dx = q.x - m.x;
      if (dx <= 0) continue;
      const double tan = std::fabs(q.y - m.y) / dx, d = Dist2(q, m);
      if (tan < bestTan - 1e-12 || (tan <= bestTan + 1e-12 && d < bestD)) {
        bestTan = tan;
        bestD = d;
        pick = static_cast<int>(i);
      }
    }
  }
  // The chosen point may occur more than once after earlier bridges; use the
  // occurrence whose interior wedge faces m.
  for (size_t i = 0; i < n; ++i) {
    if (ring[i] != ring[pick]) continue;
    if (InWedge(pts[ring[(i + n - 1) % n]], pts[ring[i]], pts[ring[(i + 1) % n]], m)) {
      pick = static_cast<int>(i);
      break;
    }
  }

  std::vector<uint32_t> merged;
  merged.reserve(n + hole.size() + 2);
  merged.insert(merged.end(), ring.begin(), ring.begin() + pick + 1);
  for (size_t k = 0; k <= hole.size(); ++k) merged.push_back(hole[(mi + k) % hole.size()]);
  merged.push_back(ring[pick]);
  merged.insert(merged.end(), ring.begin() + pick + 1, ring.end());
  ring = std::move(merged);
  return true;
}

}  // namespace

float SignedArea(const Contour& loop) {
  double s = 0;
  for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++)
    s += static_cast<double>(loop[j].x) * loop[i].y - static_cast<double>(loop[i].x) * loop[j].y;
  return loop.size() < 3 ? 0.0f : static_cast<float>(s * 0.5);
}

Contour CleanContour(const Contour& loop) {
  Contour pts;
  pts.reserve(loop.size());
  for (const Vector2& v : loop)
    if (std::isfinite(v.x) && std::isfinite(v.y)) pts.push_back(v);
  const double scale = std::max(Extent(pts), 1e-30f);
  const double eps = 1e-6 * scale;
  bool changed = true;
  while (changed && pts.size() >= 3) {
    changed = false;
    for (size_t i = 0; i < pts.size() && pts.size() >= 3;) {
      const size_t n = pts.size();
      const P2 a = ToP(pts[(i + n - 1) % n]), b = ToP(pts[i]), c = ToP(pts[(i + 1) % n]);
      const bool repeated = Dist2(a, b) <= eps * eps;
      const double base = std::sqrt(Dist2(a, c));
      const bool collinear = std::fabs(Orient(a, b, c)) <= eps * std::max(base, eps);
      if (repeated || collinear) {
        pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
      } else {
        ++i;
      }
    }
  }
  if (pts.size() < 3 || std::fabs(SignedArea(pts)) <= eps * scale) return {};
  return pts;
}

bool Triangulate(const PolygonShape& shape, Triangulation& out) {
  out = {};
  Contour outer = CleanContour(shape.outer);
  if (outer.empty()) return false;
  if (SignedArea(outer) < 0) std::reverse(outer.begin(), outer.end());
  const double extent = std::max(static_cast<double>(Extent(outer)), 1e-30);
  const double distEps = 1e-7 * extent, areaEps = 1e-12 * extent * extent;

  std::vector<P2> pts;
  auto addLoop = [&](const Contour& loop) {
    out.loopStart.push_back(static_cast<uint32_t>(out.points.size()));
    std::vector<uint32_t> ids;
    for (const Vector2& v : loop) {
      ids.push_back(static_cast<uint32_t>(out.points.size()));
      out.points.push_back(v);
      pts.push_back(ToP(v));
    }
    return ids;
  };
  std::vector<uint32_t> ring = addLoop(outer);
  std::vector<P2> outerPts = pts;

  struct Hole {
    Contour loop;
    float maxX;
  };
  std::vector<Hole> holes;
  for (const Contour& h : shape.holes) {
    Contour c = CleanContour(h);
    if (c.empty()) continue;
    if (SignedArea(c) > 0) std::reverse(c.begin(), c.end());
    if (!PointInLoop(outerPts, ToP(c[0]))) continue;
    float mx = c[0].x;
    for (const Vector2& v : c) mx = std::max(mx, v.x);
    holes.push_back({std::move(c), mx});
  }
  std::stable_sort(holes.begin(), holes.end(), [](const Hole& a, const Hole& b) { return a.maxX > b.maxX; });
  for (const Hole& h : holes) {
    const size_t pointsBefore = out.points.size(), loopsBefore = out.loopStart.size();
    std::vector<uint32_t> ids = addLoop(h.loop);
    if (!BridgeHole(pts, ring, ids, distEps)) {
      out.points.resize(pointsBefore);
      pts.resize(pointsBefore);
      out.loopStart.resize(loopsBefore);
    }
  }

  Clipper clipper(pts, std::move(ring), areaEps);
  clipper.Run(out.indices);
  return !out.indices.empty();
}

void Extrude(std::span<const PolygonShape> shapes, const ExtrudeOptions& options, Mesh& out) {
  out.Clear();
  const float h = options.height;
  const float cosSmooth = std::cos(options.smoothAngle * kDeg2Rad);
  const bool smoothing = options.smoothAngle > 0.0f;

  std::vector<Triangulation> tris;
  float minX = std::numeric_limits<float>::max(), minY = minX, maxX = -minX, maxY = -minX;
  for (const PolygonShape& s : shapes) {
    Triangulation t;
    if (!Triangulate(s, t)) continue;
    for (const Vector2& v : t.points) {
      minX = std::min(minX, v.x);
      maxX = std::max(maxX, v.x);
      minY = std::min(minY, v.y);
      maxY = std::max(maxY, v.y);
    }
    tris.push_back(std::move(t));
  }
  if (tris.empty()) {
    out.RecalculateBounds();
    return;
  }
  const float span = std::max({maxX - minX, maxY - minY, 1e-6f});

  auto addVertex = [&out](Vector3 p, Vector3 n, Vector2 uv) {
    out.vertices.push_back(p);
    out.normals.push_back(n);
    out.uv.push_back(uv);
    return static_cast<uint32_t>(out.vertices.size() - 1);
  };
  auto addTri = [&out](uint32_t a, uint32_t b, uint32_t c) {
    out.triangles.insert(out.triangles.end(), {a, b, c});
  };

  // Caps: the triangulation is counter-clockwise in 2D, which is clockwise
  // seen from below, so the top cap takes it reversed.
  for (bool top : {true, false}) {
    for (const Triangulation& t : tris) {
      const uint32_t base = static_cast<uint32_t>(out.vertices.size());
      for (const Vector2& v : t.points)
        addVertex({v.x, top ? h : 0.0f, v.y}, top ? Vector3::up() : Vector3::down(),
                  {(v.x - minX) / span, (v.y - minY) / span});
      for (size_t i = 0; i + 2 < t.indices.size(); i += 3) {
        const uint32_t a = base + t.indices[i], b = base + t.indices[i + 1], c = base + t.indices[i + 2];
        if (top)
          addTri(a, c, b);
        else
          addTri(a, b, c);
      }
    }
  }

  // Walls. Outlines run counter-clockwise and holes clockwise, so the right
  // side of every edge, (dy, -dx), is away from the solid.
  for (const Triangulation& t : tris) {
    for (size_t l = 0; l < t.loopStart.size(); ++l) {
      const size_t first = t.loopStart[l];
      const size_t end = l + 1 < t.loopStart.size() ? t.loopStart[l + 1] : t.points.size();
      const size_t n = end - first;
      auto pt = [&](size_t i) { return t.points[first + i % n]; };
      std::vector<Vector3> edgeNormal(n);
      float perimeter = 0;
      for (size_t i = 0; i < n; ++i) {
        const Vector2 d = pt(i + 1) - pt(i);
        perimeter += d.magnitude();
        edgeNormal[i] = Vector3{d.y, 0.0f, -d.x}.normalized();
      }
      // Per corner i (between edge i-1 and edge i): the shared normal, if smooth.
      std::vector<bool> smooth(n, false);
      std::vector<Vector3> cornerNormal(n);
      for (size_t i = 0; i < n && smoothing; ++i) {
        const Vector3 a = edgeNormal[(i + n - 1) % n], b = edgeNormal[i];
        if (Vector3::Dot(a, b) >= cosSmooth) {
          smooth[i] = true;
          cornerNormal[i] = (a + b).normalized();
        }
      }
      const float invPerimeter = perimeter > 0 ? 1.0f / perimeter : 0.0f;
      float along = 0;
      uint32_t carried = 0;  // bottom vertex of the shared pair left by the previous edge
      bool haveCarried = false;
      for (size_t i = 0; i < n; ++i) {
        const Vector2 p = pt(i), q = pt(i + 1);
        const float len = (q - p).magnitude();
        const float u0 = along * invPerimeter, u1 = (along + len) * invPerimeter;
        uint32_t p0;
        if (smooth[i] && haveCarried) {
          p0 = carried;
        } else {
          const Vector3 nrm = smooth[i] ? cornerNormal[i] : edgeNormal[i];
          p0 = addVertex({p.x, 0.0f, p.y}, nrm, {u0, 0.0f});
          addVertex({p.x, h, p.y}, nrm, {u0, 1.0f});
        }
        const size_t j = (i + 1) % n;
        const Vector3 endNormal = smooth[j] ? cornerNormal[j] : edgeNormal[i];
        const uint32_t q0 = addVertex({q.x, 0.0f, q.y}, endNormal, {u1, 0.0f});
        addVertex({q.x, h, q.y}, endNormal, {u1, 1.0f});
        carried = q0;
        haveCarried = true;
        const uint32_t p1 = p0 + 1, q1 = q0 + 1;
        addTri(p0, p1, q0);
        addTri(q0, p1, q1);
        along += len;
      }
    }
  }
  out.RecalculateBounds();
  out.Touch();
}

}  // namespace sf
