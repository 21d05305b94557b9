// The tower's authored parts, built in code:
//
//   StackPrefab  "Slab": a StackElement and one hidden child per shape, in
//                StackElementType order and named after it ("RoundRing" …
//                "CenterRound"), each with the shape's cached mesh and a
//                MeshRenderer wearing SourceMat. Every copy of a shape shares
//                the mesh, and slabs of one colour share a material, so a
//                tower draws as one instanced draw per shape and colour.
//   SourceMat    lit white with a small highlight; slab materials copy it.
//   designs      the round tower and the lists of content/towers.json.
#pragma once

#include "engine/core/node.h"
#include "engine/render/material.h"

class StackManager;

// The slab template alone (outside the live scene).
sf::Node* BuildSlabTemplate(const sf::MaterialPtr& material);
// A fresh SourceMat.
sf::MaterialPtr MakeSlabSourceMaterial();

// Creates StackPrefab and SourceMat and loads the tower designs into the
// manager. Call it before the manager's node wakes (its Start picks the play
// order from the lists). A broken content file is logged with its file, entry
// and problem, and the game goes on with the round tower alone.
void BuildTowerTemplates(StackManager& manager);
