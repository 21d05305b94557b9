/*
 * Turns the component's shape fields into a mesh. Awake takes the mesh from the node's renderer,
 * or puts a new one there, and every update then rebuilds that same object in place, so the
 * renderer needs no reassignment. All update paths end in Build, which hands the fields to the
 * shared ring generator.
 */
#include "tower/ring_object.h"

#include <memory>

#include "engine/core/node.h"
#include "engine/core/saturate.h"
#include "engine/render/mesh_renderer.h"

void RingObject::Awake() { BindMesh(); }

void RingObject::BindMesh() {
  sf::MeshRenderer* slot = node() ? node()->GetComponent<sf::MeshRenderer>() : nullptr;
  // Assigned even when null, so the field never keeps an earlier renderer.
  meshFilter = slot;
  if (slot) {
    if (!slot->mesh) slot->mesh = std::make_shared<sf::Mesh>();
    mesh = slot->mesh;
  } else if (!mesh) {
    // No slot to draw from: build into a mesh of our own all the same.
    mesh = std::make_shared<sf::Mesh>();
  }
}

void RingObject::Reflect(sf::Reflector& r) {
  r.Field("flatNormals", flatNormals);
  r.Field("radius0", radius0);
  r.Field("radius1", radius1);
  r.Field("height", height);
  r.Field("sides", sides);
  r.Field("heightSegments", heightSegments);
  r.Field("slice", slice);
  r.Field("oldSlice", oldSlice);
  r.Field("slice_increaseCounter", slice_increaseCounter);
  r.Field("isRotateOnScale", isRotateOnScale);
  r.Field("_oldAngles", _oldAngles);
  r.Field("_newAngles", _newAngles);
  r.Field("radialMapping", radialMapping);
  r.Field("_pivotpos", _pivotpos);
  r.Field("_normalType", _normalType);
  r.Field("meshFilter", meshFilter);
  // Reports 0 while no mesh is bound yet.
  r.Computed("mesh.vertexCount", [this] { return std::to_string(mesh ? mesh->vertices.size() : 0); });
  r.Computed("mesh.indexCount", [this] { return std::to_string(mesh ? mesh->triangles.size() : 0); });

  r.Call("UpdateMesh_New", [this](const sf::CallArgs& a) { UpdateMesh_New(a.Float(0)); });
  r.Call("UpdateMesh", [this](const sf::CallArgs& a) { UpdateMesh(a.Float(0)); });
  r.Call("baseObjects", [this](const sf::CallArgs& a) {
    // Four or more arguments select the overload that also sets the height; with three the current
    // height stays.
    if (a.size() >= 4)
      baseObjects(a.Float(0), a.Float(1), a.Float(2), a.Float(3));
    else
      baseObjects(a.Float(0), a.Float(1), a.Float(2));
  });
}

void RingObject::baseObjects(float _innerRadius, float _outerradius, float slicefactor) {
  radius0 = _innerRadius;
  radius1 = _outerradius;
  // A radius from a call or content may be huge or NaN: the cast saturates
  // (the mesh generator clamps the count to what it builds).
  sides = sf::SaturatingAdd(sf::SaturatingToInt(_outerradius * 10.0f), 60);
  UpdateMesh_New(slicefactor);
}

void RingObject::baseObjects(float _innerRadius, float _outerradius, float slicefactor, float _height) {
  // Set before delegating, because the three-argument overload already builds the mesh.
  height = _height;
  baseObjects(_innerRadius, _outerradius, slicefactor);
}

void RingObject::UpdateMesh_New(float _slice) {
  slice = _slice;
  Build(_slice);
}

// Relative to the last slice: with 300 stored, a call with 30 builds and stores 330, leaving an
// arc of about 30°. UpdateMesh_New replaces the stored value instead.
void RingObject::UpdateMesh(float _slice) {
  const float total = slice + _slice;
  Build(total);
  slice = total;
}

void RingObject::Build(float _slice) {
  // Covers an update that arrives before Awake; BindMesh leaves a mesh set on each of its paths.
  if (!mesh) BindMesh();
  GenerateGeometry(*mesh, radius0, radius1, height, sides, heightSegments, _slice, radialMapping, _normalType,
                   _pivotpos);
}

void RingObject::GenerateGeometry(sf::Mesh& mesh, float radius0, float radius1, float height, int sides,
                                  int heightSegments, float slice, bool radialMapping,
                                  NormalsType normalsType, PivotPosition pivotPosition) {
  // Designated initialisers must follow the declaration order of RingGeometryParams. Naming them
  // keeps the neighbouring floats from being swapped unnoticed.
  GenerateRingGeometry(RingGeometryParams{.radius0 = radius0,
                                          .radius1 = radius1,
                                          .height = height,
                                          .sides = sides,
                                          .heightSegments = heightSegments,
                                          .slice = slice,
                                          .radialMapping = radialMapping,
                                          .normalsType = normalsType,
                                          .pivotPosition = pivotPosition},
                       mesh);
}
