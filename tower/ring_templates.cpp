#include "tower/ring_templates.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/core/node.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "tower/ring_object.h"
#include "tower/rings_manager.h"

namespace {

// Arc walls: 0.5 high from the arc origin up, so the triggers 0.25 above the
// origin sit at their middle.
constexpr float kArcHeight = kObstacleTriggerSize.y;
constexpr float kCrate = 0.34f;  // explosive crate edge

sf::MaterialPtr Named(sf::MaterialPtr m, std::string name) {
  m->name = std::move(name);
  return m;
}

sf::Node* Box(sf::Node* parent, const char* name, sf::Vector3 size, sf::Vector3 pos,
              const sf::MaterialPtr& material) {
  sf::Node* n = sf::Node::Create(name, parent);
  n->SetLocalPosition(pos);
  n->AddComponent<sf::MeshRenderer>(sf::MakeBox(size), material);
  return n;
}

sf::Node* BuildBorderPart(const sf::MaterialPtr& arcMaterial) {
  sf::Node* t = sf::Node::CreateTemplate("BorderPart");
  auto* ro = t->AddComponent<RingObject>();
  ro->height = kArcHeight;
  ro->heightSegments = 1;
  ro->radialMapping = false;
  ro->_pivotpos = RingObject::PivotPosition::Botttom;
  ro->_normalType = RingObject::NormalsType::Vertex;
  // No mesh in the slot: each copy makes its own at creation.
  t->AddComponent<sf::MeshRenderer>(nullptr, arcMaterial);
  return t;
}

sf::Node* BuildColliderPart() {
  sf::Node* t = sf::Node::CreateTemplate("ColliderPart");
  sf::Node* trigger = sf::Node::Create("Collider", t);
  trigger->tag = "Border";
  trigger->layer = sf::Layers::kIgnoreRaycast;
  auto* box = trigger->AddComponent<sf::BoxCollider>();
  box->isTrigger = true;
  box->size = kObstacleTriggerSize;
  return t;
}

sf::Node* BuildExplosive() {
  sf::Node* t = sf::Node::CreateTemplate("TNT");
  t->tag = "TNT";

  sf::Node* trigger = sf::Node::Create("TNTCollider", t);
  trigger->tag = "TNT";
  auto* box = trigger->AddComponent<sf::BoxCollider>();
  box->isTrigger = true;
  box->size = {kCrate + 0.06f, kCrate + 0.06f, kCrate + 0.06f};

  auto body = Named(sf::MakeLitMaterial(sf::Color::FromBytes(214, 38, 30), 0.25f), "TNTBody");
  auto band = Named(sf::MakeLitMaterial(sf::Color::FromBytes(44, 34, 32)), "TNTBand");
  auto label = Named(sf::MakeLitMaterial(sf::Color::FromBytes(250, 236, 198)), "TNTLabel");
  auto spark = Named(sf::MakeUnlitMaterial(sf::Color::FromBytes(255, 214, 64)), "TNTSpark");

  const float h = kCrate / 2;
  Box(t, "Crate", {kCrate, kCrate, kCrate}, {0, 0, 0}, body);
  Box(t, "BandTop", {kCrate + 0.02f, 0.05f, kCrate + 0.02f}, {0, h * 0.62f, 0}, band);
  Box(t, "BandBottom", {kCrate + 0.02f, 0.05f, kCrate + 0.02f}, {0, -h * 0.62f, 0}, band);
  const float post = h - 0.02f;
  int corner = 0;
  for (float x : {-post, post})
    for (float z : {-post, post})
      Box(t, ("Post" + std::to_string(corner++)).c_str(), {0.05f, kCrate + 0.01f, 0.05f}, {x, 0, z}, band);
  // Labels on the two faces that look along the ring's radius (out to the
  // cannon and in to the tower).
  Box(t, "LabelOut", {0.012f, 0.1f, 0.22f}, {h + 0.006f, 0, 0}, label);
  Box(t, "LabelIn", {0.012f, 0.1f, 0.22f}, {-h - 0.006f, 0, 0}, label);
  Box(t, "Fuse", {0.03f, 0.1f, 0.03f}, {0, h + 0.05f, 0}, band);
  Box(t, "Spark", {0.06f, 0.06f, 0.06f}, {0, h + 0.12f, 0}, spark);
  return t;
}

// Diagonal hazard stripes multiplied into the arcs' red, so an obstacle reads
// as one by its pattern too: in greyscale and for any colour vision. The arc
// walls map u once around the whole ring (column / sides) and v up the wall,
// so the stripes run on unbroken from one arc part to the next. About 0.55
// world units a period on the middle ring; each period leans by one period
// over the wall's height. The edges are a texel soft so they do not shimmer.
sf::TexturePtr HazardStripes() {
  constexpr int kWidth = 1024, kHeight = 16, kPeriods = 56;
  constexpr float kDark = 0.35f;       // of the arc colour
  constexpr float kBrightPart = 0.6f;  // of a period
  auto t = std::make_shared<sf::Texture>(kWidth, kHeight, sf::TextureFormat::kRgba8);
  t->repeat = true;
  constexpr float texelsPerPeriod = static_cast<float>(kWidth) / kPeriods;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const float phase = static_cast<float>(x) / texelsPerPeriod + (static_cast<float>(y) + 0.5f) / kHeight;
      const float f = phase - std::floor(phase);
      // Distance in texels to the nearer stripe edge (at 0 and kBrightPart of a
      // period), signed: + inside the bright stripe.
      const float d =
          (f < kBrightPart ? std::min(f, kBrightPart - f) : -std::min(f - kBrightPart, 1.0f - f)) *
          texelsPerPeriod;
      const float bright = std::clamp(d + 0.5f, 0.0f, 1.0f);
      const auto v = static_cast<uint8_t>(std::lround(255.0f * (kDark + (1.0f - kDark) * bright)));
      uint8_t* px = &t->pixels[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
      px[0] = px[1] = px[2] = v;
      px[3] = 255;
    }
  t->Touch();
  return t;
}

}  // namespace

void BuildRingTemplates(RingsManager& manager, bool redBarrier, sf::Color arcColor, sf::Color trackColor) {
  manager.RingParentMat = Named(sf::MakeLitMaterial(trackColor), "RingParentMat");
  manager.ColliderMat =
      Named(sf::MakeLitMaterial(redBarrier ? kRedBarrierColor : arcColor, 0.3f), "ColliderMat");
  manager.ColliderMat->texture = HazardStripes();
  auto glass = sf::MakeLitMaterial(kArcGlassColor, 0.8f);
  glass->transparent = true;
  glass->shininess = 48;
  glass->emission = sf::Color::FromBytes(30, 50, 60);
  manager.ColliderGlassMat = Named(glass, "ColliderGlassMat");

  manager.BorderPartPrefab = BuildBorderPart(manager.ColliderMat);
  manager.ColliderPrefab = BuildColliderPart();
  manager.TNTPrefab = BuildExplosive();
}
