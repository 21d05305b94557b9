// World-space shapes and the exact tests the contact pass and the queries
// share, plus what is kept of world transforms from pass to pass. Internal
// to physics.
//
// Distances along a path are in world units along a unit direction; a
// sweep's result is the first distance at which the moving sphere touches the
// shape (0 when it already does at the start).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace sf {

class Node;
class Collider;

namespace physics_detail {

struct Aabb {
  Vector3 min, max;
  bool Overlaps(const Aabb& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
           max.z >= o.min.z;
  }
};

struct WorldShape {
  enum class Kind : uint8_t { Sphere, Box };
  Kind kind = Kind::Sphere;
  Vector3 centre;
  Vector3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // box: orthonormal world axes
  Vector3 half;                                         // box: half extents along axis[i]
  float radius = 0;                                     // sphere

  Aabb bounds() const;
  Vector3 ClosestPoint(Vector3 p) const;
  float SqrDistance(Vector3 p) const;
};

// Sphere of radius r moving from origin along unit dir, at most maxDist.
bool SweepSphere(const WorldShape& s, Vector3 origin, Vector3 dir, float maxDist, float r, float* dist);
// Ray from outside the shape; a ray starting inside does not hit it.
bool RaycastShape(const WorldShape& s, Vector3 origin, Vector3 dir, float maxDist, float* dist,
                  Vector3* normal);

// 3x4 affine transform, column-major: c[0..2] linear part, c[3] translation.
struct Affine {
  Vector3 c[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  Vector3 Point(Vector3 p) const { return c[0] * p.x + c[1] * p.y + c[2] * p.z + c[3]; }
  Vector3 Vector(Vector3 v) const { return c[0] * v.x + c[1] * v.y + c[2] * v.z; }
  Affine operator*(const Affine& o) const;
  static Affine TRS(Vector3 t, Quaternion q, Vector3 s);
};

// World transforms of shared nodes (nullptr, the scene, or a node with
// several children), kept from pass to pass. A pass or query takes each
// entry's pose as computed the last time if the largest change stamp from the
// node up to the root is still the one it was computed under (nothing on the
// way changed: see Node::changeStamp); otherwise it composes it again, once
// per pass. Entries of nodes no pass has asked for in a long while are
// dropped when the table fills.
class PoseCache {
 public:
  struct Pose {
    Affine world;
    float stretch = 1;  // bound on how much world.Vector() lengthens any vector
    bool live = false;  // active in the hierarchy, nothing queued for destruction
  };
  static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
  static constexpr uint32_t kRootSlot = 0xFFFFFFFEu;  // the scene's frame

  PoseCache();
  // Starts a pass or query: every pose is checked once more before use.
  void BeginPass();
  // Pose of nullptr or a node with several children, current for this pass.
  // *slot is the caller's hint where the node's entry sits (kNoSlot when
  // unknown); it is updated.
  const Pose& Shared(const Node* n, uint32_t* slot);
  // A pose Shared() returned during this pass, by the slot it left.
  const Pose& At(uint32_t slot) const { return slot == kRootSlot ? root_ : entries_[slot].pose; }
  // True when slot holds n's entry. Entries go with their node (Forget), so
  // n, only compared here, may be read once this holds.
  bool Holds(uint32_t slot, const Node* n) const {
    return slot < entries_.size() && entries_[slot].node == n;
  }
  // Drops the entries of a subtree about to be destroyed.
  void Forget(const Node* subtreeRoot);
  static Pose Compose(const Pose& parent, const Node* n);
  size_t entryCount() const { return entries_.size(); }

 private:
  struct Entry {
    const Node* node = nullptr;
    uint64_t stamp = 0;  // largest change stamp from the node up when the pose was composed; 0 none
    uint32_t pass = 0;   // pass it was last checked in
    uint32_t parentSlot = kNoSlot;
    Pose pose;
  };
  // Pose of any node (single-child ones are composed, not kept).
  Pose Of(const Node* n, uint32_t* slot);
  uint32_t SlotOf(const Node* n);  // finds or adds the node's entry
  void Index(uint32_t slot);
  void Reindex(size_t tableSize);
  void DropStale();
  std::vector<Entry> entries_;
  std::vector<uint32_t> index_;  // open addressing over entries_: slot + 1, 0 empty
  uint32_t pass_ = 1;
  size_t dropAt_;  // entry count at which stale entries go
  Pose root_{Affine{}, 1, true};
};

// Where a collider sits relative to its anchor: the nearest ancestor with
// several children (or the scene). The nodes in between and the collider's
// own node are its private chain; what they add is kept between frames and
// rebuilt only when one of them changes (the largest change stamp on the
// chain moves) or the collider's shape fields do (rings turn at the anchor,
// not below it). While the anchor's subtree stamp stays at or below
// `checked` (and it keeps several children) the chain is not even walked.
struct Placement {
  uint64_t chainStamp = 0;  // largest change stamp over the chain when walked; 0 never
  uint64_t checked = 0;     // the same and the anchor's subtree stamp then
  const Node* anchor = nullptr;
  bool live = false;                       // every chain node active and not queued for destruction
  bool built = false;                      // the fields below belong to this chain
  uint32_t poseSlot = PoseCache::kNoSlot;  // the anchor's entry
  Vector3 center, size;                    // shape fields it was made from (size.x holds a sphere's radius)
  Affine inAnchor;                         // the collider node's transform in the anchor's frame
  Vector3 centreInAnchor;
  float radiusInAnchor = 0;  // bounding sphere, anchor's frame
};

// A collider located for one pass or query.
struct Located {
  uint32_t poseSlot;  // the anchor's pose, valid for this pass
  const Placement* placement;
  Vector3 centre;  // bounding sphere, world
  float radius;
  Affine World(const PoseCache& poses) const { return poses.At(poseSlot).world * placement->inAnchor; }
};
// False when the collider's node is inactive or queued for destruction.
bool Locate(const Collider& c, Placement& cache, PoseCache& poses, Located* out);

// World shape of a collider from its node's world transform.
WorldShape ShapeOf(const Collider& c, const Affine& world);
// World shape of a box collider of that centre and size.
WorldShape BoxShapeOf(const Affine& world, Vector3 center, Vector3 size);
// The contact pass's test of a trigger body of radius r swept from `from` to
// `to` against s: false when they never touch; else *dist is the distance
// along the sweep to the first touch and *touchingAtEnd whether they still
// touch at `to` (a sweep too short to have a direction counts only then).
bool SweepContact(const WorldShape& s, Vector3 from, Vector3 to, float r, float* dist, bool* touchingAtEnd);

}  // namespace physics_detail
}  // namespace sf
