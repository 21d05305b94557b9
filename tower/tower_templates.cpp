/*
 * Builds the slab material and template, then loads the designs and hands everything to the
 * manager. When loading fails, it substitutes a single round design.
 */
#include "tower/tower_templates.h"

#include <string>

#include "engine/core/log.h"
#include "engine/render/mesh_renderer.h"
#include "tower/slab_shapes.h"
#include "tower/stack_element.h"
#include "tower/stack_manager.h"
#include "tower/stack_tower.h"

namespace {

constexpr float kSlabSpecular = 0.35f;
constexpr float kSlabShininess = 32.0f;

}  // namespace

sf::MaterialPtr MakeSlabSourceMaterial() {
  sf::MaterialPtr m = sf::MakeLitMaterial(sf::Color::white(), kSlabSpecular);
  m->shininess = kSlabShininess;
  m->name = "StackSourceMat";
  return m;
}

sf::Node* BuildSlabTemplate(const sf::MaterialPtr& material) {
  sf::Node* slab = sf::Node::CreateTemplate("Slab");
  auto* element = slab->AddComponent<StackElement>();
  // Adding the children in enumerator order makes a shape's value its index in ChildsArray.
  for (int i = 0; i < kStackElementTypeCount; ++i) {
    const auto type = static_cast<StackElementType>(i);
    sf::Node* shape = sf::Node::Create(StackElementTypeName(type), slab);
    // The mesh comes when a slab first shows this shape (StackElement::
    // SetMatColors): start-up builds none of the 44.
    shape->AddComponent<sf::MeshRenderer>(nullptr, material);
    // Each shape starts hidden, so a fresh copy shows nothing until one is switched on.
    shape->SetActive(false);
    element->ChildsArray.push_back(shape);
  }
  return slab;
}

void BuildTowerTemplates(StackManager& manager) {
  manager.SourceMat = MakeSlabSourceMaterial();
  // SourceMat must be set first, as every shape's renderer is given it here.
  manager.StackPrefab = BuildSlabTemplate(manager.SourceMat);

  TowerLists lists;
  std::string error;
  if (!LoadTowerLists(TowerContentPath(), &lists, &error)) {
    sf::Log::Error(error);
    lists = {};
    lists.CircleStackTower.name = "Round";
    lists.CircleStackTower.StackType = StackElementType::RoundRing;
    // The round design serves as both the opening tower and the one entry of the default list; the
    // other lists stay empty.
    lists.StackTowerArray = {lists.CircleStackTower};
  }
  manager.SetTowerLists(lists);
}
