/*
 * Builds small faceted meshes in code and assembles them into coloured node trees. The shape
 * builders describe flat polygons to AddFace, which appends them to one mesh, and Done finishes
 * that mesh once its geometry is complete. Kit holds unit-sized shapes and a cache of materials,
 * and hangs them under a parent as placed, scaled parts. BakeModel goes the other way: it walks
 * such a tree and merges its meshes into a single one in the root's space, with material colours
 * moved into the vertices.
 */
#include "presentation/low_poly.h"

#include <cmath>
#include <memory>
#include <vector>

#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"

using sf::Mesh;
using sf::MeshPtr;
using sf::Vector2;
using sf::Vector3;

namespace lowpoly {

namespace {

// One flat polygon (a fan over its corners) facing `outward`.
void AddFace(Mesh& m, const std::vector<Vector3>& corners, Vector3 outward) {
  // Corners are appended anew for each face, never shared with a neighbour, so every vertex can
  // carry its own face's normal and edges stay hard.
  const auto base = static_cast<uint32_t>(m.vertices.size());
  Vector3 normal{};
  // Summing the cross products of the whole fan weights each triangle by its area, so a sliver or
  // a repeated corner hardly affects the direction.
  for (size_t i = 1; i + 1 < corners.size(); ++i)
    normal += Vector3::Cross(corners[i] - corners[0], corners[i + 1] - corners[0]);
  normal = normal.normalized();
  // Callers may list corners in either direction round the polygon; `outward` only settles the
  // sign, so a rough direction is enough.
  if (Vector3::Dot(normal, outward) < 0) normal = -normal;
  for (const Vector3& c : corners) {
    m.vertices.push_back(c);
    m.normals.push_back(normal);
    m.uv.push_back({c.x, c.z});
  }
  // n corners give n - 2 triangles, all sharing corner 0, so the polygon must be convex: five
  // corners make three triangles.
  for (uint32_t i = 1; i + 1 < corners.size(); ++i) sf::AddTriangle(m, base, base + i, base + i + 1, normal);
}

Vector3 OnCircle(float r, float angle, float y) { return {r * std::cos(angle), y, r * std::sin(angle)}; }

MeshPtr Done(const std::shared_ptr<Mesh>& m) {
  m->RecalculateBounds();
  m->Touch();
  return m;
}

}  // namespace

// Stands on y = 0 and rises to `height`. A top radius of 1e-4 or less makes a cone: triangular
// sides meeting at one apex, and no top cap.
MeshPtr MakeFrustum(float r0, float r1, float height, int sides) {
  auto m = std::make_shared<Mesh>();
  sides = std::max(sides, 3);
  const float step = 2 * sf::kPi / static_cast<float>(sides);
  std::vector<Vector3> bottom, top;
  for (int i = 0; i < sides; ++i) {
    const float a = step * static_cast<float>(i);
    const float b = step * static_cast<float>(i + 1);
    const float mid = (a + b) / 2;
    const Vector3 out{std::cos(mid), 0, std::sin(mid)};
    if (r1 > 1e-4f) {
      AddFace(*m, {OnCircle(r0, a, 0), OnCircle(r0, b, 0), OnCircle(r1, b, height), OnCircle(r1, a, height)},
              out);
    } else {
      // A cone's side leans upward by r0 / height, so this hint follows the true slope. `height`
      // is a divisor here and must not be 0.
      AddFace(*m, {OnCircle(r0, a, 0), OnCircle(r0, b, 0), {0, height, 0}}, out + Vector3{0, r0 / height, 0});
    }
    bottom.push_back(OnCircle(r0, a, 0));
    top.push_back(OnCircle(r1, a, height));
  }
  AddFace(*m, bottom, Vector3::down());
  if (r1 > 1e-4f) AddFace(*m, top, Vector3::up());
  return Done(m);
}

// The lowest point sits at the origin, the girdle at y = pavilion and the table at y = pavilion +
// crown. Each side adds three triangles and the table closes the top, so 8 sides give 25 faces.
MeshPtr MakeCutGem(float girdle, float table, float pavilion, float crown, int sides) {
  auto m = std::make_shared<Mesh>();
  sides = std::max(sides, 3);
  const float step = 2 * sf::kPi / static_cast<float>(sides);
  const float topY = pavilion + crown;
  std::vector<Vector3> tableLoop;
  for (int i = 0; i < sides; ++i) {
    const float a = step * static_cast<float>(i);
    const float b = step * static_cast<float>(i + 1);
    const float mid = (a + b) / 2;
    const Vector3 out{std::cos(mid), 0, std::sin(mid)};
    // Pavilion: girdle edge down to the culet.
    AddFace(*m, {OnCircle(girdle, a, pavilion), {0, 0, 0}, OnCircle(girdle, b, pavilion)},
            out - Vector3{0, 0.6f, 0});
    // Crown: a kite from the girdle to the table, offset half a facet so the
    // facets alternate like a cut stone.
    AddFace(*m, {OnCircle(girdle, a, pavilion), OnCircle(girdle, b, pavilion), OnCircle(table, mid, topY)},
            out + Vector3{0, 0.7f, 0});
    // Fills the gap between neighbouring crown facets. With 8 sides and a = 0, it joins the girdle
    // corner at 0° to the table corners at 22.5° and -22.5°, the latter being the last side's
    // `mid`.
    AddFace(*m,
            {OnCircle(girdle, a, pavilion), OnCircle(table, mid, topY), OnCircle(table, mid - step, topY)},
            Vector3{std::cos(a), 0.9f, std::sin(a)});
    tableLoop.push_back(OnCircle(table, mid, topY));
  }
  AddFace(*m, tableLoop, Vector3::up());
  return Done(m);
}

MeshPtr MakeChevron(float t) {
  auto m = std::make_shared<Mesh>();
  // Two slanted bars meeting at the tip (0, 0, 0.5).
  const Vector3 up = Vector3::up();
  // With t = 0.2 the bar's foot spans x -0.5 to -0.3, and its inner edge ends at (0.1, 0.3) in x
  // and z, past the centre line, so the two bars overlap below the tip.
  AddFace(*m, {{-0.5f, 0, -0.5f}, {-0.5f + t, 0, -0.5f}, {t / 2, 0, 0.5f - t}, {0, 0, 0.5f}}, up);
  AddFace(*m, {{0.5f, 0, -0.5f}, {0, 0, 0.5f}, {-t / 2, 0, 0.5f - t}, {0.5f - t, 0, -0.5f}}, up);
  return Done(m);
}

MeshPtr MakeBoxes(const std::vector<BoxSpec>& boxes) {
  auto m = std::make_shared<Mesh>();
  for (const BoxSpec& b : boxes) {
    const Vector3 h = b.size * 0.5f;
    const Vector3 c = b.center;
    // Maps -1 and 1 to the box's two ends on each axis: centre 1 and size 2 give 0 and 2.
    auto P = [&](float x, float y, float z) { return Vector3{c.x + x * h.x, c.y + y * h.y, c.z + z * h.z}; };
    AddFace(*m, {P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1)}, Vector3::forward());
    AddFace(*m, {P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), P(1, -1, -1)}, Vector3::back());
    AddFace(*m, {P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), P(1, -1, 1)}, Vector3::right());
    AddFace(*m, {P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1)}, Vector3::left());
    AddFace(*m, {P(-1, 1, -1), P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1)}, Vector3::up());
    AddFace(*m, {P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1)}, Vector3::down());
  }
  return Done(m);
}

MeshPtr MakeLowSphere(int slices, int stacks) { return sf::MakeSphere(0.5f, slices, stacks); }

Kit::Kit()
    : cube(sf::MakeCube(1.0f)),
      cylinder(MakeFrustum(0.5f, 0.5f, 1.0f, 10)),
      cone(MakeFrustum(0.5f, 0, 1.0f, 8)) {
  // Unit meshes standing on y = 0 are shifted so their pivot is their centre,
  // like the sphere and the cube: parts are placed by their middle.
  for (MeshPtr* mp : {&cylinder, &cone}) {
    // Both meshes are 1 high, so y runs from -0.5 to 0.5 afterwards. Normals don't change under a
    // shift, but the bounds do.
    for (Vector3& v : (*mp)->vertices) v.y -= 0.5f;
    (*mp)->RecalculateBounds();
    (*mp)->Touch();
  }
}

// Requests whose colour rounds to the same 8-bit channels and whose specular rounds to the same
// hundredth get one shared material: red 0.5 and 0.501 both become 128. Changing the returned
// material therefore changes every part that uses it.
sf::MaterialPtr Kit::Lit(sf::Color c, float specular) {
  auto key = std::make_tuple(static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f),
                             static_cast<int>(c.b * 255 + 0.5f), static_cast<int>(c.a * 255 + 0.5f),
                             static_cast<int>(specular * 100 + 0.5f), true);
  auto& slot = materials_[key];
  if (!slot) {
    slot = sf::MakeLitMaterial(c, specular);
    slot->transparent = c.a < 1.0f;
  }
  return slot;
}

sf::MaterialPtr Kit::Unlit(sf::Color c) {
  // The closing `false` keeps these entries apart from lit ones, even from a lit material of the
  // same colour with specular 0.
  auto key =
      std::make_tuple(static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f),
                      static_cast<int>(c.b * 255 + 0.5f), static_cast<int>(c.a * 255 + 0.5f), 0, false);
  auto& slot = materials_[key];
  if (!slot) {
    slot = sf::MakeUnlitMaterial(c);
    slot->transparent = c.a < 1.0f;
  }
  return slot;
}

sf::Node* Kit::Part(sf::Node* parent, std::string name, const MeshPtr& mesh, const sf::MaterialPtr& material,
                    Vector3 pos, Vector3 scale, Vector3 euler) {
  sf::Node* n = sf::Node::Create(std::move(name), parent);
  n->SetLocalPosition(pos);
  n->SetLocalScale(scale);
  n->SetLocalEulerAngles(euler);
  n->AddComponent<sf::MeshRenderer>(mesh, material);
  return n;
}

sf::Node* Kit::Ball(sf::Node* parent, std::string name, sf::Color color, Vector3 pos, Vector3 size,
                    Vector3 euler) {
  return Part(parent, std::move(name), sphere, Lit(color), pos, size, euler);
}

namespace {

// Appends this node's mesh, then its children's, depth first. Active state isn't checked, so
// hidden nodes are baked too.
void BakeInto(sf::Mesh& out, const sf::Node* node, const sf::Matrix4x4& rootFromWorld) {
  if (const auto* mr = node->GetComponent<sf::MeshRenderer>(); mr && mr->mesh) {
    const sf::Mesh& in = *mr->mesh;
    const sf::Matrix4x4 m = rootFromWorld * node->localToWorldMatrix();
    // Normals go through the inverse transpose so squashed spheres keep their shading.
    const sf::Matrix4x4 normalMatrix = m.inverse().transpose();
    const sf::Color tint = mr->sharedMaterial ? mr->sharedMaterial->color : sf::Color::white();
    // Taken before this node's vertices go in: its indices start at 0 and must be moved past those
    // already merged.
    const auto base = static_cast<uint32_t>(out.vertices.size());
    for (size_t i = 0; i < in.vertices.size(); ++i) {
      out.vertices.push_back(m.MultiplyPoint3x4(in.vertices[i]));
      const Vector3 n = i < in.normals.size() ? in.normals[i] : Vector3::up();
      // The inverse transpose changes lengths, hence the normalizing: a part squashed to half
      // height turns (0.6, 0.8, 0) into (0.6, 1.6, 0).
      out.normals.push_back(normalMatrix.MultiplyVector(n).normalized());
      out.uv.push_back(i < in.uv.size() ? in.uv[i] : Vector2{});
      // Missing colours count as white, leaving the tint alone; filling every gap keeps the vertex
      // arrays equally long.
      sf::Color c = i < in.colors.size() ? in.colors[i] : sf::Color::white();
      out.colors.push_back({c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a});
    }
    for (uint32_t index : in.triangles) out.triangles.push_back(base + index);
  }
  for (int i = 0; i < node->childCount(); ++i) BakeInto(out, node->GetChild(i), rootFromWorld);
}

}  // namespace

// The root's own position, rotation and scale cancel out, so the result fits where the root stood
// only under the same transform. A null root gives an empty mesh, not a null pointer.
MeshPtr BakeModel(const sf::Node* root) {
  auto mesh = std::make_shared<Mesh>();
  if (root) BakeInto(*mesh, root, root->worldToLocalMatrix());
  return Done(mesh);
}

}  // namespace lowpoly
