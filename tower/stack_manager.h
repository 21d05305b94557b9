// The tower of slabs on the current base. The manager's own node is the tower
// node: slabs are its children, lowest first, slab j at local y 0.55·j, and
// the current base's reward object sits on top of them as a further child.
//
// Life of one tower (tween ids on the tower node: "Stack_1" vertical moves,
// "Stack_2" turning, 1 the sinking move):
//   GenerateStack   built sunken: node at defaultPos − 0.55·(n + 1) in y
//   StartEffect     lifted 0.5 at once, rises to defaultPos in 2 s (1.5 s with
//                   faster movement) while making one turn
//   StartInput      isStackOut, then GameManager.StartGameFromMenu
//   StartSlowRotate one turn per 18 s, endless (or each slab turning on its
//                   own, neighbours opposite ways)
//   RemoveLast …    the lowest slab knocked out, the node drops by 0.55
//   StopRotation    when the reward object is hit open
//   StartDownEffect a tower with slabs left sinks and is rebuilt
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/render/material.h"
#include "tower/stack_tower.h"

class StackManager : public sf::Behaviour<StackManager> {
 public:
  static StackManager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "StackManager"; }
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Node> StackPrefab;                 // slab template: StackElement + one child per shape
  sf::MaterialPtr SourceMat;                     // slab materials are copies of it
  std::vector<sf::Ref<sf::Node>> stackList;      // slabs of the current tower, lowest first
  sf::Vector3 defaultPos = {};                   // tower node's rest position (the base's StackPos)
  sf::Vector3 newPos = {};                       // target while slabs are removed
  std::vector<sf::MaterialPtr> StackMaterials;   // one per slab colour of the scheme
  float spaceDiffInHeight = 0.55f;               // units between slab bottoms
  int32_t stackSkinsCounter = 0;                 // index of the design in use
  std::vector<StackTower> StackTowerArray = {};  // designs in play order
  StackTower CurrentTower;
  int32_t currentTowerNumber = 0;  // slab count of the tower being built
  bool isStackOut = false;         // risen; input may start
  StackTower CircleStackTower;     // always put first
  int32_t stackRotateDir = 1;      // +1 / −1: which way the tower turns
  int32_t stackAngleDir = 1;       // +1 / −1: which way the twist goes
  std::vector<StackTower> StackTowerArrayV15AB;
  std::vector<StackTower> StackTowerFruitsArrayV17AB;
  std::vector<StackTower> StackTowerOtherArrayV17AB;
  std::vector<StackTower> StackTowerSharpArrayV17AB;

  void AssignCurrentTower(int _index, int _number);
  void GenerateStack(int _number);
  void ClearStack();
  void RemoveLast();
  void Remove_FireBallEffect(int _destroyNumber);
  void SwallowEffect(int _destroyNumber);
  void StartEffect();
  void StartSlowRotate();
  void StopRotation();
  void StartDownEffect();
  void StartInput();

  // Puts the authored lists in place (tower_templates.cpp does this from
  // content/towers.json before the scene wakes).
  void SetTowerLists(const TowerLists& lists);
  // The template list the feature flags select, shuffled with its seed and
  // with the round tower first; Start stores it in StackTowerArray.
  std::vector<StackTower> ChooseTowerList() const;

  // `count` slabs of design `designIndex` under `parent`, in the scheme's
  // colours, stacked and turned as the level's tower would be: the tower-shape
  // preview's own tower. Draws nothing from the shared generator and leaves
  // the level's tower and its state as they are.
  void BuildPreviewTower(sf::Node* parent, int designIndex, int count) const;

 private:
  // One material per slab colour of the working scheme.
  std::vector<sf::MaterialPtr> MakeSlabMaterials() const;
  // Instantiates `count` slabs of `design` under `parent` (appended to
  // `slabs` when given); a random size draws from the shared generator.
  void PlaceSlabs(sf::Node* parent, const StackTower& design, int count, int angleDir,
                  const std::vector<sf::MaterialPtr>& materials, bool randomSize,
                  std::vector<sf::Ref<sf::Node>>* slabs) const;
  // Takes the lowest slab out of stackList; nullptr when none is left.
  sf::Node* TakeLowest();
  // The end of a multi-slab removal: the node drops by `removed` slabs.
  void DropBy(int removed);
};
