// A ring segment mesh built in code: the solid between two circles, extruded
// over a height and cut down to an arc by a slice angle (degrees cut away
// from the full circle). The obstacle rings use it for their flat track rings
// (height 0, closed) and for every solid arc.
//
// The component writes into the mesh held by its node's MeshRenderer (the
// node's mesh slot). When the slot is empty at creation a fresh mesh is put
// into it, so copies of a template without a mesh each build their own.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/mesh.h"
#include "tower/ring_geometry.h"

namespace sf {
class MeshRenderer;
}

class RingObject : public sf::Behaviour<RingObject> {
 public:
  using NormalsType = RingNormalsType;
  using PivotPosition = RingPivotPosition;
  using ThisUpdate = std::function<void()>;

  const char* TypeName() const override { return "RingObject"; }
  void Awake() override;
  void Reflect(sf::Reflector& r) override;

  ThisUpdate thisUpdate;  // not set or called by the ring code
  bool flatNormals = false;
  float radius0 = 0.5f;  // inner radius
  float radius1 = 1.0f;  // outer radius
  float height = 1.0f;   // wall height
  int32_t sides = 60;    // segments of a full circle
  int32_t heightSegments = 1;
  float slice = 0;  // degrees cut away; the last slice built
  float oldSlice = 0;
  float slice_increaseCounter = 0;
  bool isRotateOnScale = false;
  sf::Vector3 _oldAngles;
  sf::Vector3 _newAngles;
  bool radialMapping = false;
  PivotPosition _pivotpos = PivotPosition::Botttom;
  NormalsType _normalType = NormalsType::Vertex;
  sf::Ref<sf::MeshRenderer> meshFilter;  // the node's mesh slot
  sf::MeshPtr mesh;                      // owned by the slot

  // Radii, sides = trunc(outer radius × 10) + 60, then UpdateMesh_New.
  void baseObjects(float _innerRadius, float _outerradius, float slicefactor);
  void baseObjects(float _innerRadius, float _outerradius, float slicefactor, float _height);
  // Builds with slice = _slice.
  void UpdateMesh_New(float _slice);
  // Builds with slice + _slice and keeps the sum.
  void UpdateMesh(float _slice);

  // Clears mesh and fills it anew (positions, normals, uv, triangles, bounds).
  static void GenerateGeometry(sf::Mesh& mesh, float radius0, float radius1, float height, int sides,
                               int heightSegments, float slice, bool radialMapping, NormalsType normalsType,
                               PivotPosition pivotPosition);

 private:
  // Takes the node's mesh slot and gives it a mesh when it has none.
  void BindMesh();
  void Build(float _slice);
};
