// Contact pass and queries.
//
// Sections: registry · contact pass (collect, shortlist, pairs, narrow
// phase, dispatch) · queries.
//
// The pass rebuilds its picture of the scene each frame (rings turn, so
// colliders move every frame):
//  - collect: every live collider is located by a bounding sphere; what its
//    own node and single-child parents add is kept between frames (see
//    Placement in shapes.h), shared ancestors' world poses too, composed
//    again (once per pass) only when a change stamp up their chain moved;
//  - shortlist: only colliders whose sphere meets the box round all the
//    bodies' sweeps get their exact oriented shape (the balls fly in a strip
//    from the cannon to the tower, so most of the rings drop out here);
//  - pairs: for up to kDirectBodies bodies, sweep and prune on the axis where
//    the bodies spread most; beyond that a uniform grid of the sweeps;
//  - narrow phase: exact swept sphere against box or sphere (shapes.cpp);
//  - dispatch: events sorted by time of impact, each checked again just
//    before its handlers run.
#include "engine/physics/physics.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/collider.h"
#include "engine/physics/shapes.h"

namespace sf {

using physics_detail::Aabb;
using physics_detail::Located;
using physics_detail::PoseCache;
using physics_detail::ShapeOf;
using physics_detail::WorldShape;

Node* RaycastHit::node() const {
  Collider* c = collider.get();
  return c ? c->node() : nullptr;
}

int LayerMask::GetMask(std::initializer_list<std::string_view> layerNames) {
  int mask = 0;
  for (std::string_view n : layerNames) {
    int layer = Layers::FromName(n);
    if (layer >= 0) mask |= Bit(layer);
  }
  return mask;
}

struct Physics::State {
  struct Candidate {
    Located at;
    Collider* collider;
  };
  struct StaticEntry {
    WorldShape shape;
    Aabb box;
    Collider* collider;
  };
  struct BodyEntry {
    Collider* collider;
    Vector3 from, to;
    float radius;
    Aabb swept;
  };
  struct Event {
    float time;  // fraction of the frame's sweep, 0..1
    uint64_t bodySerial, hitSerial;
    Ref<Collider> body, hit;
  };
  struct Cell {
    uint64_t key = 0;
    uint32_t generation = 0;
    int head = -1;  // first entry in cellEntries, -1 none
  };
  struct CellEntry {
    int body;
    int next;
  };

  std::vector<Collider*> colliders;  // registered: awake and not destroyed
  // What each one's chain adds, kept between passes; side by side with
  // colliders (same index), so a pass reads them in order.
  std::vector<physics_detail::Placement> placements;
  uint64_t nextSerial = 1;
  PoseCache poses;

  // Scratch of one pass, kept for its capacity.
  std::vector<Candidate> candidates;  // every live non-body collider
  std::vector<StaticEntry> statics;   // those near enough to a body, with their shapes
  std::vector<BodyEntry> bodies;
  std::vector<std::vector<uint64_t>> newOverlaps;  // per body: serials overlapped at the end
  std::vector<Event> events;
  std::vector<Cell> cells;
  uint32_t cellGeneration = 1;
  uint32_t cellsUsed = 0;
  std::vector<CellEntry> cellEntries;
  std::vector<int> bodyMark;                 // grid: last static index that looked at the body, +1
  std::vector<std::pair<float, int>> order;  // bodies by the low end of their sweep on one axis
  bool dispatching = false;
  PassStats stats;

  // Room for a busy scene before the first pass, so the lists do not grow
  // (allocate) while a volley is building up.
  State() {
    statics.reserve(1024);
    bodies.reserve(256);
    events.reserve(256);
    order.reserve(256);
  }

  void Prefetch(size_t i) const;
  void Collect();
  void FindPairs();
  void Shortlist();
  void SearchSorted();
  void SearchGrid();
  static constexpr size_t kDirectBodies = 32;  // up to this many bodies, sweep and prune
  void TestPair(const StaticEntry& s, int bodyIndex);
  void Dispatch();
  void Deliver(Node* receiver, Collider& other);
  void ClearCells();
  void GrowCells();
  int* CellHead(uint64_t key, bool create);

  template <class Near, class F>
  void ForEachQueryShape(int layerMask, Near&& mayTouch, F&& f);
};

namespace {

bool InMask(int layerMask, int layer) {
  return layer >= 0 && layer < 32 && ((static_cast<uint32_t>(layerMask) >> layer) & 1u);
}

// Changes whenever the node or an ancestor had its position set directly or
// the node was given a new parent.
uint64_t PoseKey(const Node* n) {
  uint64_t stamps = 0;
  for (const Node* p = n; p; p = p->parent()) stamps += p->teleportStamp();
  auto parent = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(n->parent()));
  return stamps ^ (parent * 0x9E3779B97F4A7C15ull);
}

// Still taking part: enabled, active in the hierarchy, nothing on the way up
// queued for destruction.
bool Participates(const Collider* c) {
  if (!c->enabled() || c->destroyQueued()) return false;
  for (const Node* n = c->node(); n; n = n->parent())
    if (!n->activeSelf() || n->destroyQueued()) return false;
  return true;
}

bool IsAncestorOf(const Node* ancestor, const Node* n) {
  for (; n; n = n->parent())
    if (n == ancestor) return true;
  return false;
}

float BodyRadius(const WorldShape& s) {
  return s.kind == WorldShape::Kind::Sphere ? s.radius : s.half.magnitude();
}

// Cell index along one axis, clamped so far-off or broken (NaN) values stay
// representable; clamping only merges cells, it never loses a pair.
int64_t CellCoord(float v, float inv) {
  constexpr float kLimit = 1 << 20;
  float f = std::floor(v * inv);
  if (!(f > -kLimit)) f = -kLimit;
  if (f > kLimit) f = kLimit;
  return static_cast<int64_t>(f);
}

uint64_t CellKey(int64_t x, int64_t y, int64_t z) {
  auto m = [](int64_t v) { return static_cast<uint64_t>(v) & 0x1FFFFFull; };
  return m(x) | (m(y) << 21) | (m(z) << 42);
}

}  // namespace

// ---------------------------------------------------------------- registry

Physics::Physics() : s_(std::make_unique<State>()) {}
Physics::~Physics() {
  for (Collider* c : s_->colliders) c->registeredIndex_ = -1;
}

void Physics::Register(Collider* c) {
  if (c->registeredIndex_ >= 0) return;
  c->registeredIndex_ = static_cast<int>(s_->colliders.size());
  c->serial_ = s_->nextSerial++;
  c->sweepValid_ = false;
  c->overlaps_.clear();
  s_->colliders.push_back(c);
  s_->placements.emplace_back();
  auto* rb = c->node()->GetComponent<Rigidbody>();
  c->body_ = rb && rb->registered_ ? rb : nullptr;
}

void Physics::Unregister(Collider* c) {
  int i = c->registeredIndex_;
  auto& list = s_->colliders;
  if (i < 0 || static_cast<size_t>(i) >= list.size() || list[static_cast<size_t>(i)] != c) return;
  list[static_cast<size_t>(i)] = list.back();
  list[static_cast<size_t>(i)]->registeredIndex_ = i;
  list.pop_back();
  s_->placements[static_cast<size_t>(i)] = s_->placements.back();
  s_->placements.pop_back();
  c->registeredIndex_ = -1;
  c->body_ = nullptr;
}

void Physics::Register(Rigidbody* rb) {
  rb->registered_ = true;
  for (const auto& comp : rb->node()->components())
    if (auto* c = dynamic_cast<Collider*>(comp.get())) {
      c->body_ = rb;
      c->sweepValid_ = false;
      c->overlaps_.clear();
    }
}

void Physics::Unregister(Rigidbody* rb) {
  rb->registered_ = false;
  for (const auto& comp : rb->node()->components())
    if (auto* c = dynamic_cast<Collider*>(comp.get()))
      if (c->body_ == rb) {
        c->body_ = nullptr;
        c->overlaps_.clear();
      }
}

void Physics::Reset() {
  for (Collider* c : s_->colliders) c->registeredIndex_ = -1;
  auto fresh = std::make_unique<State>();
  fresh->nextSerial = s_->nextSerial;
  s_ = std::move(fresh);
  stats_ = {};
}

void Physics::OnNodeDestroyed(Node* node) { s_->poses.Forget(node); }

void Physics::Step(FrameStage stage) {
  if (stage == FrameStage::Physics) RunContactPass();
}

// ------------------------------------------------------------ contact pass

void Physics::RunContactPass() {
  State& s = *s_;
  assert(!s.dispatching && "the contact pass is not re-entrant");
  s.stats = {};
  s.Collect();
  s.FindPairs();
  s.Dispatch();
  stats_ = s.stats;
}

// The colliders and their nodes lie all over the heap: fetch ahead of a walk
// over the registry.
void Physics::State::Prefetch(size_t i) const {
#if defined(__GNUC__) || defined(__clang__)
  const size_t count = colliders.size();
  if (i + 8 < count) __builtin_prefetch(colliders[i + 8]);
  if (i + 4 < count) __builtin_prefetch(colliders[i + 4]->node());
#else
  (void)i;
#endif
}

void Physics::State::Collect() {
  poses.BeginPass();
  candidates.clear();
  statics.clear();
  bodies.clear();
  const size_t count = colliders.size();
  for (size_t i = 0; i < count; ++i) {
    Prefetch(i);
    Collider* c = colliders[i];
    Located at;
    bool live = c->enabled() && !c->destroyQueued() && Locate(*c, placements[i], poses, &at);
    if (!live) {
      // A body that sits out starts afresh when it comes back.
      c->sweepValid_ = false;
      c->overlaps_.clear();
      continue;
    }
    if (!c->body_) {
      candidates.push_back({at, c});
      continue;
    }
    WorldShape shape = ShapeOf(*c, at.World(poses));
    if (!std::isfinite(shape.centre.x + shape.centre.y + shape.centre.z)) continue;  // a broken transform
    BodyEntry b;
    b.collider = c;
    b.to = shape.centre;
    b.radius = BodyRadius(shape);
    uint64_t key = PoseKey(c->node());
    b.from = c->sweepValid_ && c->sweepPoseKey_ == key ? c->sweepFrom_ : b.to;
    c->sweepValid_ = true;
    c->sweepFrom_ = b.to;
    c->sweepPoseKey_ = key;
    Vector3 e(b.radius, b.radius, b.radius);
    b.swept = {
        Vector3(std::min(b.from.x, b.to.x), std::min(b.from.y, b.to.y), std::min(b.from.z, b.to.z)) - e,
        Vector3(std::max(b.from.x, b.to.x), std::max(b.from.y, b.to.y), std::max(b.from.z, b.to.z)) + e};
    bodies.push_back(b);
  }
  stats.colliders = static_cast<int>(candidates.size() + bodies.size());
  stats.bodies = static_cast<int>(bodies.size());
  if (newOverlaps.size() < bodies.size()) {
    // Grown ahead of need, each with room for the usual contacts, so a
    // volley of new balls in flight does not allocate frame after frame.
    const size_t old = newOverlaps.size();
    newOverlaps.resize(std::max<size_t>(bodies.size() * 2, 64));
    for (size_t i = old; i < newOverlaps.size(); ++i) newOverlaps[i].reserve(4);
  }
  for (size_t i = 0; i < bodies.size(); ++i) newOverlaps[i].clear();
  events.clear();
}

// First cut: only colliders whose bounding sphere meets the box round all
// sweeps get their exact world shape.
void Physics::State::Shortlist() {
  if (bodies.empty()) return;
  Aabb all = bodies[0].swept;
  for (const BodyEntry& b : bodies) {
    all.min = {std::min(all.min.x, b.swept.min.x), std::min(all.min.y, b.swept.min.y),
               std::min(all.min.z, b.swept.min.z)};
    all.max = {std::max(all.max.x, b.swept.max.x), std::max(all.max.y, b.swept.max.y),
               std::max(all.max.z, b.swept.max.z)};
  }
  for (const Candidate& k : candidates) {
    Vector3 e(k.at.radius, k.at.radius, k.at.radius);
    if (!Aabb{k.at.centre - e, k.at.centre + e}.Overlaps(all)) continue;
    WorldShape shape = ShapeOf(*k.collider, k.at.World(poses));
    statics.push_back({shape, shape.bounds(), k.collider});
  }
  stats.shortlisted = static_cast<int>(statics.size());
}

void Physics::State::ClearCells() {
  ++cellGeneration;
  cellsUsed = 0;
  cellEntries.clear();
  if (cellGeneration == 0) {
    for (Cell& c : cells) c.generation = 0;
    cellGeneration = 1;
  }
}

void Physics::State::GrowCells() {
  std::vector<Cell> old = std::move(cells);
  cells.assign(std::max<size_t>(64, old.size() * 2), Cell{});
  cellsUsed = 0;
  for (const Cell& c : old)
    if (c.generation == cellGeneration) *CellHead(c.key, true) = c.head;
}

int* Physics::State::CellHead(uint64_t key, bool create) {
  if (create && (cellsUsed + 1) * 2 > cells.size()) GrowCells();
  if (cells.empty()) return nullptr;
  size_t mask = cells.size() - 1;
  size_t i = HashSlot(key, mask);
  for (;; i = (i + 1) & mask) {
    Cell& c = cells[i];
    if (c.generation != cellGeneration) {
      if (!create) return nullptr;
      c = Cell{key, cellGeneration, -1};
      ++cellsUsed;
      return &c.head;
    }
    if (c.key == key) return &c.head;
  }
}

void Physics::State::FindPairs() {
  Shortlist();
  if (!bodies.empty() && !statics.empty()) {
    if (bodies.size() <= kDirectBodies)
      SearchSorted();
    else
      SearchGrid();
  }
  // Hand each body its new overlap set.
  // Copied rather than swapped: each keeps its own buffer, so a body that
  // starts touching does not allocate once warm (see Collider::Awake).
  for (size_t bi = 0; bi < bodies.size(); ++bi)
    bodies[bi].collider->overlaps_.assign(newOverlaps[bi].begin(), newOverlaps[bi].end());
}

// Few bodies: sweep and prune on one axis. Bodies sorted by the low end of
// their swept boxes along the axis where they spread most; each shortlisted
// collider looks only at the run of bodies that can reach it on that axis.
void Physics::State::SearchSorted() {
  Vector3 lo = bodies[0].swept.min, hi = lo;
  float reach = 0;
  for (const BodyEntry& b : bodies)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], b.swept.min[a]);
      hi[a] = std::max(hi[a], b.swept.min[a]);
    }
  Vector3 spread = hi - lo;
  const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : (spread.y >= spread.z ? 1 : 2);
  order.clear();
  for (int i = 0; i < static_cast<int>(bodies.size()); ++i) {
    const Aabb& sw = bodies[static_cast<size_t>(i)].swept;
    order.push_back({sw.min[axis], i});
    reach = std::max(reach, sw.max[axis] - sw.min[axis]);
  }
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first < b.first || (a.first == b.first && a.second < b.second);
  });
  for (const StaticEntry& st : statics) {
    const float from = st.box.min[axis] - reach, to = st.box.max[axis];
    auto it = std::lower_bound(order.begin(), order.end(), from,
                               [](const std::pair<float, int>& e, float v) { return e.first < v; });
    for (; it != order.end() && it->first <= to; ++it) TestPair(st, it->second);
  }
}

// Many bodies: a uniform grid of their swept boxes.
void Physics::State::SearchGrid() {
  ClearCells();
  // Cell size: the largest swept box, so each body lands in at most 8
  // cells, and no smaller than the statics' average box.
  float size = 0.25f, staticSum = 0;
  for (const BodyEntry& b : bodies) {
    Vector3 d = b.swept.max - b.swept.min;
    size = std::max(size, std::max(d.x, std::max(d.y, d.z)));
  }
  for (const StaticEntry& st : statics) {
    Vector3 d = st.box.max - st.box.min;
    staticSum += std::max(d.x, std::max(d.y, d.z));
  }
  size = std::max(size, staticSum / static_cast<float>(statics.size()));
  const float inv = 1.0f / size;
  for (int bi = 0; bi < static_cast<int>(bodies.size()); ++bi) {
    const Aabb& a = bodies[static_cast<size_t>(bi)].swept;
    for (int64_t x = CellCoord(a.min.x, inv); x <= CellCoord(a.max.x, inv); ++x)
      for (int64_t y = CellCoord(a.min.y, inv); y <= CellCoord(a.max.y, inv); ++y)
        for (int64_t z = CellCoord(a.min.z, inv); z <= CellCoord(a.max.z, inv); ++z) {
          int* head = CellHead(CellKey(x, y, z), true);
          cellEntries.push_back({bi, *head});
          *head = static_cast<int>(cellEntries.size()) - 1;
        }
  }
  bodyMark.assign(bodies.size(), 0);
  for (size_t si = 0; si < statics.size(); ++si) {
    const StaticEntry& st = statics[si];
    const int mark = static_cast<int>(si) + 1;
    int64_t x0 = CellCoord(st.box.min.x, inv), x1 = CellCoord(st.box.max.x, inv);
    int64_t y0 = CellCoord(st.box.min.y, inv), y1 = CellCoord(st.box.max.y, inv);
    int64_t z0 = CellCoord(st.box.min.z, inv), z1 = CellCoord(st.box.max.z, inv);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1) > 27) {
      // Much larger than any sweep (a floor, a wall): every body.
      for (int bi = 0; bi < static_cast<int>(bodies.size()); ++bi) TestPair(st, bi);
      continue;
    }
    for (int64_t x = x0; x <= x1; ++x)
      for (int64_t y = y0; y <= y1; ++y)
        for (int64_t z = z0; z <= z1; ++z) {
          int* head = CellHead(CellKey(x, y, z), false);
          if (!head) continue;
          for (int e = *head; e >= 0; e = cellEntries[static_cast<size_t>(e)].next) {
            int bi = cellEntries[static_cast<size_t>(e)].body;
            if (bodyMark[static_cast<size_t>(bi)] == mark) continue;
            bodyMark[static_cast<size_t>(bi)] = mark;
            TestPair(st, bi);
          }
        }
  }
}

void Physics::State::TestPair(const StaticEntry& st, int bodyIndex) {
  BodyEntry& b = bodies[static_cast<size_t>(bodyIndex)];
  if (!st.box.Overlaps(b.swept)) return;
  if (IsAncestorOf(b.collider->node(), st.collider->node())) return;  // the body's own parts
  ++stats.pairsTested;
  float dist = 0;
  bool touchingAtEnd = false;
  if (!physics_detail::SweepContact(st.shape, b.from, b.to, b.radius, &dist, &touchingAtEnd)) return;
  // Still touching at the end: the contact goes on into the next frame.
  const uint64_t serial = st.collider->serial_;
  if (touchingAtEnd) newOverlaps[static_cast<size_t>(bodyIndex)].push_back(serial);
  const auto& old = b.collider->overlaps_;
  if (std::find(old.begin(), old.end(), serial) != old.end()) return;  // still inside
  const float len = (b.to - b.from).magnitude();
  float t = len > 1e-6f ? std::min(1.0f, dist / len) : 0.0f;
  events.push_back({t, b.collider->serial_, serial, Ref<Collider>(b.collider), Ref<Collider>(st.collider)});
}

void Physics::State::Dispatch() {
  if (events.empty()) return;
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.bodySerial != b.bodySerial) return a.bodySerial < b.bodySerial;
    return a.hitSerial < b.hitSerial;
  });
  dispatching = true;
  for (const Event& e : events) {
    Collider* body = e.body.get();
    Collider* hit = e.hit.get();
    if (!body || !hit || !Participates(body) || !Participates(hit)) continue;
    ++stats.eventsDispatched;
    // Nothing is freed before the end of the frame; the handles guard
    // against a handler that breaks that rule.
    Deliver(body->node(), *hit);
    if (e.body && e.hit) Deliver(hit->node(), *body);
  }
  dispatching = false;
  events.clear();
}

void Physics::State::Deliver(Node* receiver, Collider& other) {
  // Components are only removed at the end of the frame, so indices hold;
  // ones added by a handler wait for the next contact.
  const auto& comps = receiver->components();
  const size_t n = comps.size();
  for (size_t i = 0; i < n && i < comps.size(); ++i) {
    Component* c = comps[i].get();
    if (!c->enabled() || c->destroyQueued() || !receiver->activeInHierarchy()) continue;
    c->OnTriggerEnter(other);
  }
}

// ----------------------------------------------------------------- queries

// Every live collider in the mask whose bounding sphere passes mayTouch,
// with its exact world shape.
template <class Near, class F>
void Physics::State::ForEachQueryShape(int layerMask, Near&& mayTouch, F&& f) {
  poses.BeginPass();
  const size_t count = colliders.size();
  for (size_t i = 0; i < count; ++i) {
    Prefetch(i);
    Collider* c = colliders[i];
    if (!c->enabled() || c->destroyQueued() || !InMask(layerMask, c->node()->layer)) continue;
    Located at;
    if (!Locate(*c, placements[i], poses, &at) || !mayTouch(at.centre, at.radius)) continue;
    f(c, ShapeOf(*c, at.World(poses)));
  }
}

namespace {
Physics& Module() { return Engine::Get().Module<Physics>(); }

// Bounding-sphere cut for a cast: the sphere comes within reach of the path.
auto NearPath(Vector3 origin, Vector3 dir, float maxDistance, float radius) {
  return [=](Vector3 centre, float r) {
    float t = std::clamp(Vector3::Dot(centre - origin, dir), 0.0f, maxDistance);
    float reach = r + radius;
    return (origin + dir * t - centre).sqrMagnitude() <= reach * reach;
  };
}

bool ValidCast(Vector3& direction, float maxDistance, float radius) {
  if (!(maxDistance >= 0) || !(radius >= 0)) return false;
  float m = direction.magnitude();
  if (!(m > 1e-12f) || !std::isfinite(m)) return false;
  direction = direction / m;
  return true;
}
}  // namespace

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, RaycastHit* hit) {
  return SphereCast(origin, 0.0f, direction, maxDistance, layerMask, hit);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit* hit, float maxDistance, int layerMask) {
  return SphereCast(origin, 0.0f, direction, maxDistance, layerMask, hit);
}

bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit* hit, float maxDistance,
                         int layerMask) {
  return SphereCast(origin, radius, direction, maxDistance, layerMask, hit);
}

namespace {
// One collider against a ray (radius 0) or a moving sphere; false when it
// misses or already contains / touches the start.
bool CastShape(const WorldShape& shape, Vector3 origin, float radius, Vector3 dir, float maxDistance,
               RaycastHit* out) {
  float dist;
  if (radius == 0) {
    Vector3 normal;
    if (!physics_detail::RaycastShape(shape, origin, dir, maxDistance, &dist, &normal)) return false;
    out->point = origin + dir * dist;
    out->normal = normal;
    out->distance = dist;
    return true;
  }
  if (shape.SqrDistance(origin) <= radius * radius) return false;
  if (!physics_detail::SweepSphere(shape, origin, dir, maxDistance, radius, &dist)) return false;
  Vector3 centre = origin + dir * dist;
  out->point = shape.ClosestPoint(centre);
  Vector3 n = (centre - out->point).normalized();
  out->normal = n == Vector3::zero() ? -dir : n;
  out->distance = dist;
  return true;
}
}  // namespace

bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, float maxDistance, int layerMask,
                         RaycastHit* hit) {
  if (!ValidCast(direction, maxDistance, radius)) return false;
  RaycastHit best;
  bool found = false;
  uint64_t bestSerial = 0;
  Module().s_->ForEachQueryShape(
      layerMask, NearPath(origin, direction, maxDistance, radius), [&](Collider* c, const WorldShape& shape) {
        RaycastHit h;
        if (!CastShape(shape, origin, radius, direction, maxDistance, &h)) return;
        if (found && (h.distance > best.distance || (h.distance == best.distance && c->serial_ > bestSerial)))
          return;
        h.collider = c;
        best = h;
        bestSerial = c->serial_;
        found = true;
      });
  if (found && hit) *hit = best;
  return found;
}

std::vector<RaycastHit> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                            int layerMask) {
  std::vector<std::pair<uint64_t, RaycastHit>> hits;
  if (ValidCast(direction, maxDistance, 0)) {
    Module().s_->ForEachQueryShape(layerMask, NearPath(origin, direction, maxDistance, 0.0f),
                                   [&](Collider* c, const WorldShape& shape) {
                                     RaycastHit h;
                                     if (!CastShape(shape, origin, 0.0f, direction, maxDistance, &h)) return;
                                     h.collider = c;
                                     hits.emplace_back(c->serial_, h);
                                   });
  }
  std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
    if (a.second.distance != b.second.distance) return a.second.distance < b.second.distance;
    return a.first < b.first;
  });
  std::vector<RaycastHit> out;
  out.reserve(hits.size());
  for (auto& h : hits) out.push_back(h.second);
  return out;
}

std::vector<Collider*> Physics::OverlapSphere(Vector3 position, float radius, int layerMask) {
  std::vector<Collider*> out;
  if (!(radius >= 0)) return out;
  auto near = [&](Vector3 centre, float r) {
    return (centre - position).sqrMagnitude() <= (r + radius) * (r + radius);
  };
  Module().s_->ForEachQueryShape(layerMask, near, [&](Collider* c, const WorldShape& shape) {
    if (shape.SqrDistance(position) <= radius * radius) out.push_back(c);
  });
  std::sort(out.begin(), out.end(),
            [](const Collider* a, const Collider* b) { return a->serial_ < b->serial_; });
  return out;
}

}  // namespace sf
