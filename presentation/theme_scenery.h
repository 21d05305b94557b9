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

class ThemeManager;
class RockManager;
class ColorManager;

// Builds into the scene's ThemeManager, RockManager and ColorManager; needs
// the bases, the rings' templates and the camera rig built first. Logs and
// skips what it cannot find.
void BuildThemeScenery();
