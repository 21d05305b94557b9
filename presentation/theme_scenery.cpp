// Section index: mesh building · terrains · rocks · colour wiring · assembly.
#include "presentation/theme_scenery.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "flow/level_plan.h"
#include "presentation/color_manager.h"
#include "presentation/rock_manager.h"
#include "presentation/theme_manager.h"

using sf::Color;
using sf::Mesh;
using sf::MeshPtr;
using sf::Node;
using sf::Vector3;

namespace {

constexpr Color Rgb(int r, int g, int b) { return Color::FromBytes(r, g, b); }

// World heights: bases stand at −2.5 with their island tops at −2.0; the
// ground or water of every world lies at −3.0, so an island rises a unit
// out of it.
constexpr float kGroundY = -3.0f;
// The route runs along +z from the origin, zigzagging within about ±10 in x,
// at most about 60 long; scenery keeps out of |x| < kCorridor.
constexpr float kCorridor = 13.0f;
constexpr float kPlaneSize = 360.0f;
constexpr int kPlaneCells = 18;  // per side; vertex fog needs vertices across the plane
constexpr float kPlaneCenterZ = 40.0f;

// The scenery's own generator, so the layout is the same every run and the
// game's shared generator is left alone.
sf::RandomGenerator& Rng() {
  static sf::RandomGenerator rng(20261223u);
  return rng;
}

// ---- mesh building --------------------------------------------------------------

// Flat-shaded triangles with per-vertex colour, merged into one mesh.
class MeshBuilder {
 public:
  MeshBuilder() : m_(std::make_shared<Mesh>()) {}

  void Tri(Vector3 a, Vector3 b, Vector3 c, Color color, Vector3 outward) {
    Vector3 n = Vector3::Cross(b - a, c - a).normalized();
    if (Vector3::Dot(n, outward) < 0) n = -n;
    const auto i = static_cast<uint32_t>(m_->vertices.size());
    for (const Vector3& p : {a, b, c}) {
      m_->vertices.push_back(p);
      m_->normals.push_back(n);
      m_->uv.push_back({p.x, p.z});
      m_->colors.push_back(color);
    }
    sf::AddTriangle(*m_, i, i + 1, i + 2, n);
  }
  void Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Color color, Vector3 outward) {
    Tri(a, b, c, color, outward);
    Tri(a, c, d, color, outward);
  }

  // A frustum (r1 = 0: a cone) on `at`, stretched by sx / sz, turned by yaw
  // radians; the top ring may be shifted (a leaning peak). Side colour `side`,
  // top cap `top`.
  void Frustum(Vector3 at, float r0, float r1, float h, int sides, Color side, Color top, float sx = 1,
               float sz = 1, float yaw = 0, Vector3 topShift = {}) {
    const float step = 2 * sf::kPi / static_cast<float>(sides);
    auto ring = [&](float r, float y, float a, Vector3 shift) {
      const float x = r * std::cos(a) * sx, z = r * std::sin(a) * sz;
      return Vector3{at.x + shift.x + x * std::cos(yaw) - z * std::sin(yaw), at.y + y,
                     at.z + shift.z + x * std::sin(yaw) + z * std::cos(yaw)};
    };
    const Vector3 centerTop = at + Vector3{topShift.x, h, topShift.z};
    for (int i = 0; i < sides; ++i) {
      const float a = step * static_cast<float>(i), b = step * static_cast<float>(i + 1);
      const Vector3 p0 = ring(r0, 0, a, {}), p1 = ring(r0, 0, b, {});
      const Vector3 mid = (p0 + p1) * 0.5f;
      const Vector3 out = Vector3{mid.x - at.x, 0.35f, mid.z - at.z};
      if (r1 > 1e-4f) {
        const Vector3 q0 = ring(r1, h, a, topShift), q1 = ring(r1, h, b, topShift);
        Quad(p0, p1, q1, q0, side, out);
        Tri(centerTop, q0, q1, top, Vector3::up());
      } else {
        Tri(p0, p1, centerTop, side, out);
      }
    }
  }
  // An axis-aligned box turned by yaw (radians) about its centre.
  void Box(Vector3 c, Vector3 size, Color color, float yaw = 0, Color topColor = Color::clear()) {
    const Vector3 h = size * 0.5f;
    const float cs = std::cos(yaw), sn = std::sin(yaw);
    auto P = [&](float x, float y, float z) {
      const float lx = x * h.x, lz = z * h.z;
      return Vector3{c.x + lx * cs - lz * sn, c.y + y * h.y, c.z + lx * sn + lz * cs};
    };
    auto D = [&](float x, float z) { return Vector3{x * cs - z * sn, 0, x * sn + z * cs}; };
    const Color top = topColor.a > 0 ? topColor : color;
    Quad(P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1), color, D(0, 1));
    Quad(P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), P(1, -1, -1), color, D(0, -1));
    Quad(P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), P(1, -1, 1), color, D(1, 0));
    Quad(P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1), color, D(-1, 0));
    Quad(P(-1, 1, -1), P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1), top, Vector3::up());
  }
  // A flat grid in the xz plane at height y, `cells` per side, each cell
  // coloured by `shade(i, j)`.
  template <class F>
  void Grid(float y, float size, float centerZ, int cells, F shade) {
    const float cell = size / static_cast<float>(cells);
    const float x0 = -size / 2, z0 = centerZ - size / 2;
    for (int i = 0; i < cells; ++i)
      for (int j = 0; j < cells; ++j) {
        const float x = x0 + cell * static_cast<float>(i), z = z0 + cell * static_cast<float>(j);
        Quad({x, y, z}, {x, y, z + cell}, {x + cell, y, z + cell}, {x + cell, y, z}, shade(i, j),
             Vector3::up());
      }
  }

  MeshPtr Done() {
    m_->RecalculateBounds();
    m_->Touch();
    return m_;
  }

 private:
  MeshPtr m_;
};

Node* Draw(Node* parent, const std::string& name, const MeshPtr& mesh, const sf::MaterialPtr& material) {
  Node* n = Node::Create(name, parent);
  n->AddComponent<sf::MeshRenderer>(mesh, material);
  return n;
}

// A spot beside the route: side −1 or +1, at least kCorridor out.
Vector3 Beside(int side, float minOut, float maxOut, float z) {
  return {static_cast<float>(side) * Rng().Range(minOut, maxOut), kGroundY, z};
}

Color Shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Walks z from `from` to `to` in steps, calling place(side, z) on both sides.
template <class F>
void AlongRoute(float from, float to, float step, F place) {
  for (float z = from; z <= to; z += step)
    for (int side : {-1, 1}) place(side, z + Rng().Range(-step * 0.3f, step * 0.3f));
}

// ---- terrains -------------------------------------------------------------------

MeshPtr SeaIslands() {
  MeshBuilder b;
  const Color sand = Rgb(250, 222, 160), grass = Rgb(120, 214, 120), palm = Rgb(66, 180, 96),
              trunk = Rgb(176, 122, 80);
  AlongRoute(-20, 130, 24, [&](int side, float z) {
    const Vector3 at = Beside(side, kCorridor + 4, 48, z);
    const float r = Rng().Range(3.5f, 7.0f);
    b.Frustum(at - Vector3{0, 0.3f, 0}, r, r * 0.8f, 1.0f, 8, sand, sand, 1.0f, 0.8f, Rng().Range(0.f, 3.f));
    b.Frustum(at + Vector3{0, 0.65f, 0}, r * 0.6f, 0, Rng().Range(1.8f, 4.0f), 7, grass, grass, 1, 0.85f,
              Rng().Range(0.f, 3.f), {r * 0.1f, 0, 0});
    if (Rng().Range(0, 2) == 0) {
      const Vector3 p = at + Vector3{r * 0.55f * -static_cast<float>(side), 0.7f, 0};
      b.Frustum(p, 0.22f, 0.16f, 2.6f, 5, trunk, trunk, 1, 1, 0, {0.3f, 0, 0});
      b.Frustum(p + Vector3{0.3f, 2.5f, 0}, 1.5f, 0, 0.7f, 6, palm, palm);
    }
  });
  return b.Done();
}

MeshPtr Water(Color deep, Color light) {
  MeshBuilder b;
  b.Grid(kGroundY, kPlaneSize, kPlaneCenterZ, kPlaneCells,
         [&](int i, int j) { return (i + j) % 2 ? deep : Color::Lerp(deep, light, 0.35f); });
  return b.Done();
}

MeshPtr ChocolateHills() {
  MeshBuilder b;
  const Color dark = Rgb(122, 72, 48), milk = Rgb(176, 112, 72), cream = Rgb(255, 240, 222),
              pink = Rgb(255, 150, 186);
  AlongRoute(-20, 130, 20, [&](int side, float z) {
    const Vector3 at = Beside(side, kCorridor + 3, 50, z);
    const float r = Rng().Range(4.0f, 8.0f), h = Rng().Range(3.0f, 7.0f);
    b.Frustum(at - Vector3{0, 0.2f, 0}, r, r * 0.45f, h, 7, Rng().Range(0, 2) ? dark : milk, cream, 1, 0.8f,
              Rng().Range(0.f, 3.f));
    b.Frustum(at + Vector3{0, h - 0.2f, 0}, r * 0.45f, 0, 0.9f, 7, Rng().Range(0, 2) ? cream : pink, cream);
  });
  return b.Done();
}

MeshPtr IceFloes() {
  MeshBuilder b;
  const Color sea = Rgb(92, 170, 214), snow = Rgb(250, 253, 255), blue = Rgb(200, 230, 250);
  b.Grid(kGroundY - 0.05f, kPlaneSize, kPlaneCenterZ, kPlaneCells,
         [&](int i, int j) { return (i + j) % 2 ? sea : Shade(sea, 1.06f); });
  AlongRoute(-20, 130, 14, [&](int side, float z) {
    const Vector3 at = Beside(side, kCorridor, 46, z);
    const float r = Rng().Range(2.0f, 5.5f);
    b.Frustum(at - Vector3{0, 0.15f, 0}, r, r * 0.95f, 0.45f, 6, blue, snow, 1, Rng().Range(0.6f, 1.f),
              Rng().Range(0.f, 3.f));
    if (Rng().Range(0, 3) == 0)
      b.Frustum(at, r * 0.6f, 0, Rng().Range(3.f, 6.f), 5, blue, snow, 1, 0.8f, 0, {0.5f, 0, 0.3f});
  });
  return b.Done();
}

MeshPtr DesertDunes() {
  MeshBuilder b;
  const Color sand = Rgb(246, 208, 140), dune = Rgb(236, 186, 112), cactus = Rgb(92, 176, 96);
  b.Grid(kGroundY, kPlaneSize, kPlaneCenterZ, kPlaneCells,
         [&](int i, int j) { return (i * 7 + j * 3) % 5 ? sand : Shade(sand, 0.96f); });
  AlongRoute(-20, 140, 18, [&](int side, float z) {
    const Vector3 at = Beside(side, kCorridor + 2, 52, z);
    const float r = Rng().Range(5.0f, 10.0f);
    b.Frustum(at, r, r * 0.3f, Rng().Range(1.5f, 3.5f), 8, dune, sand, 1.6f, 0.7f, Rng().Range(0.f, 3.f),
              {r * 0.25f, 0, 0});
    const Vector3 c = Beside(side, kCorridor, 40, z + 9);
    const float h = Rng().Range(2.0f, 3.5f);
    b.Frustum(c, 0.35f, 0.3f, h, 6, cactus, cactus);
    b.Box(c + Vector3{0.55f, h * 0.55f, 0}, {0.8f, 0.4f, 0.4f}, cactus);
    b.Frustum(c + Vector3{0.8f, h * 0.55f, 0}, 0.22f, 0.2f, h * 0.35f, 6, cactus, cactus);
  });
  return b.Done();
}

MeshPtr ForestHills(bool trees) {
  MeshBuilder b;
  const Color grass = Rgb(140, 210, 110), hill = Rgb(110, 190, 96), leaf = Rgb(60, 160, 84),
              leaf2 = Rgb(96, 196, 90), trunk = Rgb(150, 104, 70);
  b.Grid(kGroundY, kPlaneSize, kPlaneCenterZ, kPlaneCells,
         [&](int i, int j) { return (i + 2 * j) % 3 ? grass : Shade(grass, 0.95f); });
  AlongRoute(-20, 140, 22, [&](int side, float z) {
    const Vector3 at = Beside(side, kCorridor + 12, 60, z);
    const float r = Rng().Range(7.0f, 12.0f);
    b.Frustum(at, r, r * 0.35f, Rng().Range(3.f, 7.f), 8, hill, hill, 1.2f, 0.9f, Rng().Range(0.f, 3.f));
  });
  if (trees)
    AlongRoute(-20, 130, 7, [&](int side, float z) {
      const Vector3 at = Beside(side, kCorridor, 34, z);
      const float h = Rng().Range(2.5f, 4.5f);
      b.Frustum(at, 0.25f, 0.2f, h * 0.35f, 5, trunk, trunk);
      b.Frustum(at + Vector3{0, h * 0.3f, 0}, h * 0.35f, 0, h * 0.75f, 6, Rng().Range(0, 2) ? leaf : leaf2,
                leaf);
    });
  return b.Done();
}

MeshPtr Stadium() {
  MeshBuilder b;
  const Color pitch = Rgb(110, 200, 96), stripe = Rgb(128, 214, 110), line = Rgb(250, 250, 250),
              stand = Rgb(90, 120, 200), stand2 = Rgb(240, 90, 100), roof = Rgb(236, 236, 244),
              post = Rgb(255, 230, 80);
  b.Grid(kGroundY, kPlaneSize, kPlaneCenterZ, kPlaneCells * 2,
         [&](int, int j) { return j % 2 ? pitch : stripe; });
  // Side lines and cross lines of the pitch.
  for (int side : {-1, 1})
    b.Box({static_cast<float>(side) * 16.5f, kGroundY + 0.02f, 40}, {0.4f, 0.04f, 140}, line);
  for (float z = -20; z <= 100; z += 20) b.Box({0, kGroundY + 0.02f, z}, {33.4f, 0.04f, 0.4f}, line);
  // Stepped stands down both sides, a roof on top.
  for (int side : {-1, 1}) {
    const float s = static_cast<float>(side);
    for (int step = 0; step < 5; ++step) {
      const float x = s * (18.5f + 2.2f * static_cast<float>(step));
      const float h = 1.4f * static_cast<float>(step + 1);
      b.Box({x, kGroundY + h / 2, 40}, {2.2f, h, 150}, step % 2 ? stand : stand2);
    }
    b.Box({s * 25.5f, kGroundY + 9.0f, 40}, {9.0f, 0.4f, 150}, roof);
  }
  // Goal posts beyond the route.
  for (int side : {-1, 1})
    b.Box({static_cast<float>(side) * 3.0f, kGroundY + 4.0f, 110}, {0.3f, 8.0f, 0.3f}, post);
  b.Box({0, kGroundY + 2.5f, 110}, {6.3f, 0.3f, 0.3f}, post);
  return b.Done();
}

// ---- rocks ----------------------------------------------------------------------

// Rocks are drawn by the shared stone material; their vertex colours give
// each theme's variant its own character on top of the scheme's stone colour.
MeshPtr RockCluster(Color body, Color cap, int seed) {
  MeshBuilder b;
  Rng().InitState(static_cast<uint32_t>(1000 + seed));
  // In the rock's frame: the pivot is under the tower, the island's centre
  // 1.5 behind it; the rocks crowd the far half of the shore, rising out of
  // the ground at +1.49 up to just under the island top (+2.49).
  for (int i = 0; i < 6; ++i) {
    const float a = Rng().Range(-1.35f, 1.35f) + sf::kPi / 2;  // away from the cannon
    const float r = Rng().Range(7.6f, 8.6f);
    const Vector3 at{r * std::cos(a), 0.9f, -1.5f + r * std::sin(a)};
    const float rr = Rng().Range(0.7f, 1.3f);
    b.Frustum(at, rr, rr * 0.45f, Rng().Range(1.6f, 2.3f), 5, body, cap, 1, 0.8f, a);
  }
  return b.Done();
}

// A scenery rock with its backdrop, vertex-coloured. The node is placed 20
// behind the last base, facing along it, so everything here stands well
// ahead in its frame: a big rock on the route's line beyond the last tower
// and hills fanning out to both sides behind it.
struct BackdropLook {
  Color rock, cap, hill, hillTop;
  int hillSides;
};

MeshPtr Backdrop(const BackdropLook& look, float scale, uint32_t seed) {
  MeshBuilder b;
  Rng().InitState(seed);
  const Vector3 at{0, kGroundY, 62};
  b.Frustum(at, 8 * scale, 3.5f * scale, 13 * scale, 7, look.rock, look.cap, 1.2f, 0.9f, 0.4f, {1.5f, 0, 0});
  b.Frustum(at + Vector3{9 * scale, 0, 4}, 5 * scale, 2 * scale, 8 * scale, 6, Shade(look.rock, 0.92f),
            look.cap);
  b.Frustum(at + Vector3{-8 * scale, 0, -3}, 4 * scale, 1.5f * scale, 6 * scale, 6, Shade(look.rock, 0.96f),
            look.cap);
  for (int side : {-1, 1})
    for (int i = 0; i < 4; ++i) {
      const float x =
          static_cast<float>(side) * (16.0f + 9.0f * static_cast<float>(i) + Rng().Range(-2.f, 2.f));
      const float z = 66.0f - 6.0f * static_cast<float>(i) + Rng().Range(-3.f, 3.f);
      const float r = Rng().Range(5.f, 9.f);
      b.Frustum({x, kGroundY - 0.2f, z}, r, r * 0.3f, Rng().Range(4.f, 9.f), look.hillSides, look.hill,
                look.hillTop, 1.3f, 0.9f, Rng().Range(0.f, 3.f));
    }
  return b.Done();
}

struct RockLooks {
  MeshPtr sea, ice, desert, forest, chocolate;
};

Node* BuildRock(Node* parent, const std::string& name, const RockLooks& looks, const sf::MaterialPtr& stone) {
  Node* rock = Node::Create(name, parent);
  auto* e = rock->AddComponent<RockParentElement>();
  e->SeaTheme = Draw(rock, "SeaTheme", looks.sea, stone);
  e->IceTheme = Draw(rock, "IceTheme", looks.ice, stone);
  e->DesertTheme = Draw(rock, "DesertTheme", looks.desert, stone);
  e->ForestTheme = Draw(rock, "ForestTheme", looks.forest, stone);
  e->ChocolateTheme = Draw(rock, "ChocolateTheme", looks.chocolate, stone);
  for (sf::Ref<Node>* v : {&e->SeaTheme, &e->IceTheme, &e->DesertTheme, &e->ForestTheme, &e->ChocolateTheme})
    (*v)->SetActive(false);
  return rock;
}

// ---- colour wiring ----------------------------------------------------------------

sf::MaterialPtr Named(sf::MaterialPtr m, std::string name) {
  m->name = std::move(name);
  return m;
}

void UseMaterial(Node* base, const char* child, const sf::MaterialPtr& material) {
  Node* n = base->Find(child);
  if (!n) return;
  if (auto* r = n->GetComponent<sf::MeshRenderer>()) r->SetMaterial(material);
}

}  // namespace

// ---- assembly -------------------------------------------------------------------

void BuildThemeScenery(const SceneryLinks& links) {
  sf::Engine& engine = sf::Engine::Get();
  auto* themes = engine.FindObjectOfType<ThemeManager>();
  auto* rocks = engine.FindObjectOfType<RockManager>();
  auto* colors = engine.FindObjectOfType<ColorManager>();
  if (!themes || !rocks || !colors) {
    sf::Log::Error("BuildThemeScenery: ThemeManager, RockManager or ColorManager missing; no scenery built");
    return;
  }
  // The same scenery every run: the layout does not depend on play.
  Rng().InitState(20261223u);

  auto* assigner = colors->node()->AddComponent<ColorAssigner>();
  assigner->BaseMat = Named(sf::MakeLitMaterial(Color::white(), 0.05f), "BaseMat");
  assigner->GroundMat = Named(sf::MakeLitMaterial(Color::white(), 0.05f), "GroundMat");
  assigner->PillarMat = Named(sf::MakeLitMaterial(Color::white(), 0.1f), "PillarMat");
  assigner->StoneMat = Named(sf::MakeLitMaterial(Color::white(), 0.05f), "StoneMat");
  assigner->WaterMat = Named(sf::MakeLitMaterial(Color::white(), 0.35f), "WaterMat");
  assigner->WaterMat->shininess = 40;
  if (links.hasRings) {
    assigner->ColliderMat = links.colliderMat;
    assigner->ColliderParentMat = links.ringParentMat;
  }
  if (sf::Light* light = engine.FindObjectOfType<sf::Light>()) assigner->DirectionalLight = light;
  for (Node* base : links.bases) {
    UseMaterial(base, "IslandTop", assigner->BaseMat);
    UseMaterial(base, "Island", assigner->GroundMat);
    UseMaterial(base, "CannonPad", assigner->PillarMat);
  }

  // Terrains and waters, each under the theme manager's node.
  Node* root = themes->node();
  auto scenery = Named(sf::MakeLitMaterial(Color::white(), 0.0f), "SceneryMat");
  auto chocolateWater = Named(sf::MakeLitMaterial(Rgb(140, 84, 56), 0.4f), "ChocolateWaterMat");
  chocolateWater->shininess = 30;
  themes->SeaWater = Draw(root, "SeaWater", Water(Color::white(), Color::white()), assigner->WaterMat);
  themes->ChocolateWater =
      Draw(root, "ChocolateWater", Water(Color::white(), Rgb(255, 236, 220)), chocolateWater);
  themes->SeaTerrain = Draw(root, "SeaTerrain", SeaIslands(), scenery);
  themes->ChocolateThemeTerrain = Draw(root, "ChocolateThemeTerrain", ChocolateHills(), scenery);
  themes->IceTerrain = Draw(root, "IceTerrain", IceFloes(), scenery);
  themes->DesertTerrain = Draw(root, "DesertTerrain", DesertDunes(), scenery);
  themes->ForestTerrain = Draw(root, "ForestTerrain", ForestHills(true), scenery);
  themes->SuperBowlTerrain = Draw(root, "SuperBowlTerrain", Stadium(), scenery);
  themes->GreenThemeTerrain = Draw(root, "GreenThemeTerrain", ForestHills(false), scenery);
  themes->SetTheme();

  // Small rocks: one per base; variants shared by every rock so they batch.
  const RockLooks small{
      RockCluster(Color::white(), Rgb(236, 236, 230), 1),
      RockCluster(Rgb(220, 238, 255), Color::white(), 2),
      RockCluster(Rgb(255, 214, 160), Rgb(255, 232, 190), 3),
      RockCluster(Rgb(230, 230, 220), Rgb(130, 210, 110), 4),
      RockCluster(Rgb(150, 96, 70), Rgb(255, 240, 222), 5),
  };
  rocks->RockSmallArray.clear();
  for (int i = 0; i < kBaseCount; ++i)
    rocks->RockSmallArray.push_back(
        BuildRock(rocks->node(), "Rock_" + std::to_string(i), small, assigner->StoneMat));
  rocks->EnvironmentRockArray.clear();
  for (int i = 0; i < 3; ++i) {
    const float scale = 0.8f + 0.2f * static_cast<float>(i);
    const auto seed = static_cast<uint32_t>(77 + i);
    const RockLooks big{
        Backdrop({Rgb(196, 184, 170), Rgb(120, 206, 120), Rgb(250, 222, 160), Rgb(110, 204, 116), 7}, scale,
                 seed),
        Backdrop({Rgb(214, 236, 255), Color::white(), Rgb(226, 242, 255), Color::white(), 5}, scale, seed),
        Backdrop({Rgb(232, 150, 100), Rgb(250, 196, 140), Rgb(240, 196, 128), Rgb(248, 214, 150), 8}, scale,
                 seed),
        Backdrop({Rgb(170, 176, 164), Rgb(110, 190, 96), Rgb(90, 170, 90), Rgb(120, 200, 100), 6}, scale,
                 seed),
        Backdrop({Rgb(122, 72, 48), Rgb(255, 240, 222), Rgb(160, 100, 66), Rgb(255, 170, 196), 7}, scale,
                 seed),
    };
    Node* rock = BuildRock(root, "EnvironmentRock_" + std::to_string(i), big, scenery);
    rock->SetActive(false);
    rocks->EnvironmentRockArray.push_back(rock);
  }
  rocks->ResetRocks();
}
