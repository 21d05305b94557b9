// World-space shapes and the exact tests the contact pass and the queries
// share, plus a per-pass cache of world transforms. Internal to physics.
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

// World transforms of shared nodes (several children) met during one pass
// or query, each computed once.
class PoseCache {
 public:
  struct Pose {
    Affine world;
    float stretch = 1;  // bound on how much world.Vector() lengthens any vector
    bool live = false;  // active in the hierarchy, nothing queued for destruction
  };
  void Clear();
  // Pose of n, or the scene's frame for nullptr.
  Pose Of(const Node* n);
  // Same for nullptr or a node with several children; the reference holds
  // until the next call.
  const Pose& Shared(const Node* n);
  static Pose Compose(const Pose& parent, const Node* n);

 private:
  struct Entry {
    const Node* node = nullptr;
    uint32_t generation = 0;
    Pose pose;
  };
  Entry* Find(const Node* n);
  void Insert(const Node* n, const Pose& p);
  void Grow();
  std::vector<Entry> table_;
  uint32_t generation_ = 1;
  uint32_t used_ = 0;
  const Node* lastNode_ = nullptr;  // siblings ask for the same ancestor in a row
  Pose lastPose_;
  Pose root_{Affine{}, 1, true};
};

// Where a collider sits relative to its anchor: the nearest ancestor with
// several children (or the scene). The nodes in between and the collider's
// own node are its private chain; what they add is kept between frames and
// rebuilt only when one of their local transforms, the chain itself or the
// collider's shape fields change (rings turn at the anchor, not below it).
struct Placement {
  struct Link {
    const Node* node;
    float local[10];  // position, rotation, scale as the node held them
  };
  static constexpr int kMaxLinks = 4;  // longer chains are rebuilt every time
  Link links[kMaxLinks];
  int linkCount = -1;  // -1: nothing kept
  const Node* anchor = nullptr;
  Vector3 center, size;  // shape fields it was made from (size.x holds a sphere's radius)
  Affine inAnchor;       // the collider node's transform in the anchor's frame
  Vector3 centreInAnchor;
  float radiusInAnchor = 0;  // bounding sphere, anchor's frame
};

// A collider located for one pass or query.
struct Located {
  const Node* anchor;
  const Placement* placement;
  Vector3 centre;  // bounding sphere, world
  float radius;
  Affine World(PoseCache& poses) const { return poses.Shared(anchor).world * placement->inAnchor; }
};
// False when the collider's node is inactive or queued for destruction.
bool Locate(const Collider& c, Placement& cache, PoseCache& poses, Located* out);

// World shape of a collider from its node's world transform.
WorldShape ShapeOf(const Collider& c, const Affine& world);

}  // namespace physics_detail
}  // namespace sf
