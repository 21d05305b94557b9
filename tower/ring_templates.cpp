#include "tower/ring_templates.h"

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

}  // namespace

void BuildRingTemplates(RingsManager& manager, bool redBarrier, sf::Color arcColor, sf::Color trackColor) {
  manager.RingParentMat = Named(sf::MakeLitMaterial(trackColor), "RingParentMat");
  manager.ColliderMat =
      Named(sf::MakeLitMaterial(redBarrier ? kRedBarrierColor : arcColor, 0.3f), "ColliderMat");
  auto glass = sf::MakeLitMaterial(kArcGlassColor, 0.8f);
  glass->transparent = true;
  glass->shininess = 48;
  glass->emission = sf::Color::FromBytes(30, 50, 60);
  manager.ColliderGlassMat = Named(glass, "ColliderGlassMat");

  manager.BorderPartPrefab = BuildBorderPart(manager.ColliderMat);
  manager.ColliderPrefab = BuildColliderPart();
  manager.TNTPrefab = BuildExplosive();
}
