// Narrow-phase geometry. The moving sphere against an oriented box works in
// the box's frame: the path is clipped against the box grown by the radius;
// where it enters a face region that entry is exact, where it enters an edge
// or corner region the first touch is against the capsules round the edges
// there (the rounded box holds no other surface in those regions).
#include "engine/physics/shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/hash.h"
#include "engine/core/node.h"
#include "engine/physics/collider.h"

namespace sf {

struct ColliderAccess {
  static bool IsBox(const Collider& c) { return c.kind_ == Collider::Kind::Box; }
};

namespace physics_detail {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// First distance in [0, maxDist] at which a point from o along unit d is
// within r of c; the start is known to be outside.
bool PointToSphere(Vector3 o, Vector3 d, float maxDist, Vector3 c, float r, float* t) {
  Vector3 oc = o - c;
  float b = Vector3::Dot(oc, d);
  float cc = oc.sqrMagnitude() - r * r;
  if (cc <= 0) {
    *t = 0;
    return true;
  }
  if (b > 0) return false;  // moving away
  float disc = b * b - cc;
  if (disc < 0) return false;
  float s = -b - std::sqrt(disc);
  if (s < 0) s = 0;
  if (s > maxDist) return false;
  *t = s;
  return true;
}

// Same against the capsule of radius r round segment a-b.
bool PointToCapsule(Vector3 o, Vector3 d, float maxDist, Vector3 a, Vector3 b, float r, float* t) {
  float best = kInf;
  Vector3 ba = b - a, oa = o - a;
  float baba = Vector3::Dot(ba, ba), bard = Vector3::Dot(ba, d), baoa = Vector3::Dot(ba, oa);
  float rdoa = Vector3::Dot(d, oa), oaoa = Vector3::Dot(oa, oa);
  float qa = baba - bard * bard;  // |d| = 1
  if (qa > 1e-9f * baba) {
    float qb = baba * rdoa - baoa * bard;
    float qc = baba * oaoa - baoa * baoa - r * r * baba;
    float h = qb * qb - qa * qc;
    if (h >= 0) {
      float s = (-qb - std::sqrt(h)) / qa;
      float y = baoa + s * bard;
      if (y >= 0 && y <= baba && s >= 0 && s <= maxDist) best = s;
    }
  }
  float s;
  if (PointToSphere(o, d, maxDist, a, r, &s)) best = std::min(best, s);
  if (PointToSphere(o, d, maxDist, b, r, &s)) best = std::min(best, s);
  if (best == kInf) return false;
  *t = best;
  return true;
}

// Slab clip of the path against [-e, e]; false when it misses within maxDist.
bool ClipSlabs(Vector3 o, Vector3 d, Vector3 e, float maxDist, float* tEnter, int* enterAxis) {
  float tmin = 0, tmax = maxDist;
  *enterAxis = -1;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < -e[i] || o[i] > e[i]) return false;
      continue;
    }
    float inv = 1.0f / d[i];
    float t1 = (-e[i] - o[i]) * inv, t2 = (e[i] - o[i]) * inv;
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > tmin) {
      tmin = t1;
      *enterAxis = i;
    }
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  *tEnter = tmin;
  return true;
}

Vector3 ToLocal(const WorldShape& s, Vector3 v) {
  return {Vector3::Dot(v, s.axis[0]), Vector3::Dot(v, s.axis[1]), Vector3::Dot(v, s.axis[2])};
}

bool SweepSphereBox(const WorldShape& s, Vector3 origin, Vector3 dir, float maxDist, float r, float* dist) {
  const Vector3 o = ToLocal(s, origin - s.centre), d = ToLocal(s, dir), h = s.half;
  // Already touching at the start.
  float sq = 0;
  for (int i = 0; i < 3; ++i) {
    float ex = std::fabs(o[i]) - h[i];
    if (ex > 0) sq += ex * ex;
  }
  if (sq <= r * r) {
    *dist = 0;
    return true;
  }
  float t;
  int axis;
  if (!ClipSlabs(o, d, h + Vector3(r, r, r), maxDist, &t, &axis)) return false;
  Vector3 p = o + d * t;
  // Regions of the entry point relative to the unswollen box; the tolerance
  // keeps a face entry that rounding pushed a hair past an edge a face entry.
  int lo = 0, hi = 0;
  for (int i = 0; i < 3; ++i) {
    float tol = 1e-5f * (1.0f + h[i] + r);
    if (p[i] < -h[i] - tol) lo |= 1 << i;
    if (p[i] > h[i] + tol) hi |= 1 << i;
  }
  int m = lo | hi;
  if ((m & (m - 1)) == 0) {  // face region (or no bit at all)
    *dist = t;
    return true;
  }
  auto corner = [&](int maxBits) {
    return Vector3((maxBits & 1) ? h.x : -h.x, (maxBits & 2) ? h.y : -h.y, (maxBits & 4) ? h.z : -h.z);
  };
  if (m == 7) {  // corner region: the three edges meeting at that corner
    float best = kInf, e;
    Vector3 c = corner(hi);
    for (int bit = 1; bit < 8; bit <<= 1)
      if (PointToCapsule(o, d, maxDist, c, corner(hi ^ bit), r, &e)) best = std::min(best, e);
    if (best == kInf) return false;
    *dist = best;
    return true;
  }
  // Edge region: the edge along the one axis not in m, on the sides in hi.
  int free = 7 ^ m;
  return PointToCapsule(o, d, maxDist, corner(hi), corner(hi | free), r, dist);
}

}  // namespace

Aabb WorldShape::bounds() const {
  if (kind == Kind::Sphere) {
    Vector3 e(radius, radius, radius);
    return {centre - e, centre + e};
  }
  Vector3 e;
  for (int j = 0; j < 3; ++j)
    e[j] = half.x * std::fabs(axis[0][j]) + half.y * std::fabs(axis[1][j]) + half.z * std::fabs(axis[2][j]);
  return {centre - e, centre + e};
}

Vector3 WorldShape::ClosestPoint(Vector3 p) const {
  if (kind == Kind::Sphere) {
    Vector3 d = p - centre;
    float m = d.magnitude();
    if (m <= radius) return p;
    return centre + d * (radius / m);
  }
  Vector3 l = ToLocal(*this, p - centre);
  Vector3 q = centre;
  for (int i = 0; i < 3; ++i) q += axis[i] * Mathf::Clamp(l[i], -half[i], half[i]);
  return q;
}

float WorldShape::SqrDistance(Vector3 p) const {
  if (kind == Kind::Sphere) {
    float m = (p - centre).magnitude() - radius;
    return m > 0 ? m * m : 0;
  }
  Vector3 l = ToLocal(*this, p - centre);
  float sq = 0;
  for (int i = 0; i < 3; ++i) {
    float ex = std::fabs(l[i]) - half[i];
    if (ex > 0) sq += ex * ex;
  }
  return sq;
}

bool SweepSphere(const WorldShape& s, Vector3 origin, Vector3 dir, float maxDist, float r, float* dist) {
  if (s.kind == WorldShape::Kind::Sphere)
    return PointToSphere(origin, dir, maxDist, s.centre, s.radius + r, dist);
  return SweepSphereBox(s, origin, dir, maxDist, r, dist);
}

bool RaycastShape(const WorldShape& s, Vector3 origin, Vector3 dir, float maxDist, float* dist,
                  Vector3* normal) {
  if (s.kind == WorldShape::Kind::Sphere) {
    Vector3 oc = origin - s.centre;
    if (oc.sqrMagnitude() <= s.radius * s.radius) return false;
    float t;
    if (!PointToSphere(origin, dir, maxDist, s.centre, s.radius, &t)) return false;
    *dist = t;
    *normal = (origin + dir * t - s.centre).normalized();
    return true;
  }
  Vector3 o = ToLocal(s, origin - s.centre), d = ToLocal(s, dir);
  if (std::fabs(o.x) <= s.half.x && std::fabs(o.y) <= s.half.y && std::fabs(o.z) <= s.half.z) return false;
  float t;
  int axis;
  if (!ClipSlabs(o, d, s.half, maxDist, &t, &axis) || axis < 0) return false;
  *dist = t;
  *normal = d[axis] > 0 ? -s.axis[axis] : s.axis[axis];
  return true;
}

Affine Affine::operator*(const Affine& o) const {
  Affine r;
  for (int i = 0; i < 3; ++i) r.c[i] = Vector(o.c[i]);
  r.c[3] = Point(o.c[3]);
  return r;
}

Affine Affine::TRS(Vector3 t, Quaternion q, Vector3 s) {
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  Affine r;
  r.c[0] = Vector3(1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy)) * s.x;
  r.c[1] = Vector3(2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx)) * s.y;
  r.c[2] = Vector3(2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy)) * s.z;
  r.c[3] = t;
  return r;
}

// ---- PoseCache ----

namespace {
constexpr size_t kFirstDrop = 512;       // entries kept before stale ones are looked for
constexpr uint32_t kStalePasses = 4096;  // passes and queries an unused entry survives

inline size_t HashNode(const Node* n, size_t mask) {
  return HashSlot(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(n)), mask);
}

// Largest change stamp from n up to the root: it stays put exactly while
// nothing that places n in the world changes.
uint64_t ChainStamp(const Node* n) {
  uint64_t s = 0;
  for (; n; n = n->parent()) s = std::max(s, n->changeStamp());
  return s;
}

float MaxAbs(Vector3 v) { return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z))); }
}  // namespace

PoseCache::PoseCache() : dropAt_(kFirstDrop) {
  entries_.reserve(kFirstDrop);
  Reindex(kFirstDrop * 2);
}

void PoseCache::BeginPass() {
  if (++pass_ == 0) {  // wrapped: an old entry could look checked
    for (Entry& e : entries_) e.pass = 0;
    pass_ = 1;
  }
  if (entries_.size() >= dropAt_) DropStale();
}

void PoseCache::DropStale() {
  // In place: the table keeps its room (no allocation when nothing is new).
  size_t keep = 0;
  for (const Entry& e : entries_)
    if (e.node && pass_ - e.pass <= kStalePasses) entries_[keep++] = e;
  entries_.resize(keep);
  for (Entry& e : entries_) e.parentSlot = kNoSlot;  // slots moved
  Reindex(index_.size());
  dropAt_ = std::max(kFirstDrop, entries_.size() * 2);
}

void PoseCache::Index(uint32_t slot) {
  size_t mask = index_.size() - 1;
  size_t i = HashNode(entries_[slot].node, mask);
  while (index_[i] != 0) i = (i + 1) & mask;
  index_[i] = slot + 1;
}

void PoseCache::Reindex(size_t tableSize) {
  index_.assign(tableSize, 0);
  for (uint32_t i = 0; i < entries_.size(); ++i) Index(i);
}

uint32_t PoseCache::SlotOf(const Node* n) {
  size_t mask = index_.size() - 1;
  for (size_t i = HashNode(n, mask); index_[i] != 0; i = (i + 1) & mask)
    if (entries_[index_[i] - 1].node == n) return index_[i] - 1;
  // A node met for the first time, or again after being dropped. (A freed
  // node's entry was cleared, so a node at its address starts afresh.)
  const auto slot = static_cast<uint32_t>(entries_.size());
  Entry fresh;
  fresh.node = n;
  entries_.push_back(fresh);
  if (entries_.size() * 2 > index_.size())
    Reindex(index_.size() * 2);
  else
    Index(slot);
  return slot;
}

void PoseCache::Forget(const Node* subtreeRoot) {
  if (entries_.empty()) return;
  const size_t mask = index_.size() - 1;
  // Entry slots stay (the index still leads there); a cleared node matches no lookup.
  auto forget = [&](const Node* n, auto& self) -> void {
    for (size_t i = HashNode(n, mask); index_[i] != 0; i = (i + 1) & mask)
      if (entries_[index_[i] - 1].node == n) {
        entries_[index_[i] - 1].node = nullptr;
        break;
      }
    for (const auto& ch : n->children()) self(ch.get(), self);
  };
  forget(subtreeRoot, forget);
}

const PoseCache::Pose& PoseCache::Shared(const Node* n, uint32_t* slot) {
  if (!n) {
    *slot = kRootSlot;
    return root_;
  }
  uint32_t s = *slot;
  if (s >= entries_.size() || entries_[s].node != n) *slot = s = SlotOf(n);
  if (entries_[s].pass == pass_) return entries_[s].pose;
  const uint64_t stamp = ChainStamp(n);
  if (stamp != entries_[s].stamp) {
    uint32_t parentSlot = entries_[s].parentSlot;
    Pose p = Compose(Of(n->parent(), &parentSlot), n);  // may add entries
    Entry& e = entries_[s];
    e.pose = p;
    e.stamp = stamp;
    e.parentSlot = parentSlot;
  }
  entries_[s].pass = pass_;
  return entries_[s].pose;
}

PoseCache::Pose PoseCache::Of(const Node* n, uint32_t* slot) {
  if (!n) return root_;
  if (n->childCount() > 1) return Shared(n, slot);
  return Compose(Of(n->parent(), slot), n);  // not worth keeping
}

PoseCache::Pose PoseCache::Compose(const Pose& parent, const Node* n) {
  Pose p;
  p.live = parent.live && n->activeSelf() && !n->destroyQueued();
  if (!p.live) return p;
  Vector3 s = n->localScale();
  p.world = parent.world * Affine::TRS(n->localPosition(), n->localRotation(), s);
  // Rotation keeps lengths, so the local scale's largest factor bounds what
  // this level adds.
  p.stretch = parent.stretch * MaxAbs(s);
  return p;
}

bool Locate(const Collider& c, Placement& cache, PoseCache& poses, Located* out) {
  const Node* n = c.node();
  const Node* anchor = cache.anchor;
  // Nothing changed below the anchor since the chain was last walked: every
  // change there, a node leaving included, moves the anchor's subtree stamp;
  // the anchor is known alive while its pose entry is.
  const bool unchanged = anchor && cache.chainStamp != 0 && poses.Holds(cache.poseSlot, anchor) &&
                         anchor->subtreeStamp() <= cache.checked && anchor->childCount() > 1;
  if (!unchanged) {
    // Walk the private chain for its largest change stamp: while that and
    // the anchor stay, nothing on the chain changed.
    uint64_t stamp = 0;
    for (const Node* at = n;;) {
      stamp = std::max(stamp, at->changeStamp());
      const Node* up = at->parent();
      if (!up || up->childCount() > 1) {
        anchor = up;
        break;
      }
      at = up;
    }
    cache.checked = anchor ? std::max(stamp, anchor->subtreeStamp()) : stamp;
    if (stamp != cache.chainStamp || anchor != cache.anchor) {
      cache.chainStamp = stamp;
      cache.anchor = anchor;
      cache.built = false;
      cache.live = true;
      for (const Node* at = n; at != anchor; at = at->parent())
        if (!at->activeSelf() || at->destroyQueued()) {
          cache.live = false;
          break;
        }
    }
  }
  if (!cache.live) return false;
  const PoseCache::Pose& anchorPose = poses.Shared(anchor, &cache.poseSlot);
  if (!anchorPose.live) return false;
  const bool box = ColliderAccess::IsBox(c);
  Vector3 size = box ? static_cast<const BoxCollider&>(c).size
                     : Vector3(static_cast<const SphereCollider&>(c).radius, 0, 0);
  if (!cache.built || !(cache.center == c.center) || !(cache.size == size)) {
    // Rebuild: compose the chain bottom-up into the anchor's frame.
    Affine a;
    float stretch = 1;
    for (const Node* at = n; at != anchor; at = at->parent()) {
      a = Affine::TRS(at->localPosition(), at->localRotation(), at->localScale()) * a;
      stretch *= MaxAbs(at->localScale());
    }
    cache.built = true;
    cache.center = c.center;
    cache.size = size;
    cache.inAnchor = a;
    cache.centreInAnchor = a.Point(c.center);
    cache.radiusInAnchor = (box ? size.magnitude() * 0.5f : std::fabs(size.x)) * stretch;
  }
  out->poseSlot = cache.poseSlot;
  out->centre = anchorPose.world.Point(cache.centreInAnchor);
  // Slack for rounding: the cut must never be tight.
  out->radius = cache.radiusInAnchor * anchorPose.stretch * 1.0001f + 1e-6f;
  out->placement = &cache;
  return true;
}

WorldShape ShapeOf(const Collider& c, const Affine& world) {
  if (ColliderAccess::IsBox(c)) return BoxShapeOf(world, c.center, static_cast<const BoxCollider&>(c).size);
  WorldShape s;
  s.centre = world.Point(c.center);
  float len[3];
  for (int i = 0; i < 3; ++i) len[i] = world.c[i].magnitude();
  const auto& sc = static_cast<const SphereCollider&>(c);
  s.kind = WorldShape::Kind::Sphere;
  s.radius = std::fabs(sc.radius) * std::max(len[0], std::max(len[1], len[2]));
  return s;
}

WorldShape BoxShapeOf(const Affine& world, Vector3 center, Vector3 size) {
  WorldShape s;
  s.centre = world.Point(center);
  float len[3];
  for (int i = 0; i < 3; ++i) len[i] = world.c[i].magnitude();
  s.kind = WorldShape::Kind::Box;
  for (int i = 0; i < 3; ++i) s.half[i] = std::fabs(size[i]) * 0.5f * len[i];
  // Orthonormal axes from the linear part (exact without shear; with shear
  // the box keeps the first two directions and the lengths of all three).
  Vector3 a0 = len[0] > 1e-12f ? world.c[0] / len[0] : Vector3(1, 0, 0);
  Vector3 a1 = world.c[1] - a0 * Vector3::Dot(world.c[1], a0);
  float l1 = a1.magnitude();
  if (l1 > 1e-12f) {
    a1 = a1 / l1;
  } else {
    // Degenerate second axis: any direction perpendicular to a0.
    Vector3 t = std::fabs(a0.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    a1 = Vector3::Cross(t, a0).normalized();
  }
  s.axis[0] = a0;
  s.axis[1] = a1;
  s.axis[2] = Vector3::Cross(a0, a1);
  return s;
}

bool SweepContact(const WorldShape& s, Vector3 from, Vector3 to, float r, float* dist, bool* touchingAtEnd) {
  const Vector3 delta = to - from;
  const float len = delta.magnitude();
  *dist = 0;
  if (len > 1e-6f && !SweepSphere(s, from, delta / len, len, r, dist)) return false;
  *touchingAtEnd = s.SqrDistance(to) <= r * r;
  return len > 1e-6f || *touchingAtEnd;
}

}  // namespace physics_detail
}  // namespace sf
