// Procedural meshes for common shapes, wound clockwise seen from outside and
// with normals and uv. Sizes are full edge lengths unless named radius.
#pragma once

#include "engine/render/mesh.h"

namespace sf {

MeshPtr MakeCube(float size = 1.0f);
MeshPtr MakeBox(Vector3 size);
MeshPtr MakeSphere(float radius = 0.5f, int slices = 24, int stacks = 16);
// In the xy plane, visible from -z (a camera looking down +z sees it).
MeshPtr MakeQuad(float width = 1.0f, float height = 1.0f);
// In the xz plane, visible from above.
MeshPtr MakePlane(float width = 10.0f, float depth = 10.0f);
// Flat annulus of the given height (y from 0 up), walls inside and out; a
// point at angle theta lies at (r cos theta, y, r sin theta).
MeshPtr MakeRing(float innerRadius, float outerRadius, float height, int segments = 48);

// Appends the triangle (a, b, c) wound so that it faces `outward`.
void AddTriangle(Mesh& mesh, uint32_t a, uint32_t b, uint32_t c, Vector3 outward);

}  // namespace sf
