// The authored look of the worlds, built in code: per theme a terrain (and
// for sea and chocolate a water plane) laid around the route so the camera
// sees it beside and beyond the bases; the small rocks that sit under each
// base's tower and the large scenery rocks, each with a look per theme; and
// the ColorAssigner wired to the scene's shared materials (bases, ground,
// stones, water, the rings' arcs and track), the light, fog and sky.
//
// Every terrain is one merged, vertex-coloured, flat-shaded mesh (a draw call
// or two per world), so the scenery stays light on vertices and draws.
#pragma once

#include <vector>

#include "engine/render/material.h"

namespace sf {
class Node;
}

class ThemeManager;
class RockManager;
class ColorManager;

// What the scenery takes from the layers above it, gathered by the scene
// builder: the rings' shared arc and track materials, and the bases' nodes,
// whose islands and cannon pads wear the scheme's materials.
struct SceneryLinks {
  bool hasRings = false;  // a RingsManager is in the scene (its materials below, null or not)
  sf::MaterialPtr colliderMat, ringParentMat;
  std::vector<sf::Node*> bases;  // live bases, in route order
};

// Builds into the scene's ThemeManager, RockManager and ColorManager; needs
// the bases, the rings' templates and the camera rig built first. Logs and
// skips what it cannot find.
void BuildThemeScenery(const SceneryLinks& links);
