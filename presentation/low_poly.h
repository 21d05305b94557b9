// Small procedural meshes and a part kit for the game's low-poly props: the
// cannon characters, the reward objects and the bases. Meshes are flat-shaded
// unless noted, indexed, and modest in vertex count (software rasterisers are
// vertex-bound). A Kit shares each mesh and each colour's material between
// every part built with it, so repeated parts batch into instanced draws.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace lowpoly {

// A truncated cone standing on y = 0: radius r0 at the bottom, r1 at the top
// (0 gives a cone), flat caps, `sides` flat faces.
sf::MeshPtr MakeFrustum(float r0, float r1, float height, int sides);
// A cut gem standing on its culet at y = 0: pavilion up to the girdle at
// `pavilion`, crown up to a flat table at `pavilion + crown`.
sf::MeshPtr MakeCutGem(float girdleRadius, float tableRadius, float pavilion, float crown, int sides);
// A flat chevron (">" pointing +z) lying in the xz plane, visible from above,
// 1 unit long and 1 wide, stroke `thickness`.
sf::MeshPtr MakeChevron(float thickness);
// Several axis-aligned boxes (centre, full size) merged into one mesh.
struct BoxSpec {
  sf::Vector3 center;
  sf::Vector3 size;
};
sf::MeshPtr MakeBoxes(const std::vector<BoxSpec>& boxes);
// A smooth sphere of radius 0.5 with few faces.
sf::MeshPtr MakeLowSphere(int slices = 12, int stacks = 8);

// Every mesh drawn under `root` (root included) merged into one mesh in root's
// frame, each vertex coloured by its renderer's material colour, so a model
// of many parts draws in one call with a single white material. The nodes are
// left as they are; callers usually destroy the parts afterwards.
sf::MeshPtr BakeModel(const sf::Node* root);

class Kit {
 public:
  sf::MeshPtr sphere = MakeLowSphere();
  sf::MeshPtr cube;      // unit box
  sf::MeshPtr cylinder;  // radius 0.5, height 1, 10 sides
  sf::MeshPtr cone;      // radius 0.5, height 1, 8 sides
  Kit();

  // A lit material of that colour, shared by every caller asking for it.
  sf::MaterialPtr Lit(sf::Color color, float specular = 0.15f);
  sf::MaterialPtr Unlit(sf::Color color);

  // A child node drawing `mesh` at local pos / scale / Euler angles.
  static sf::Node* Part(sf::Node* parent, std::string name, const sf::MeshPtr& mesh,
                        const sf::MaterialPtr& material, sf::Vector3 pos, sf::Vector3 scale = {1, 1, 1},
                        sf::Vector3 euler = {});
  // Same with a sphere of diameter `size` (per axis).
  sf::Node* Ball(sf::Node* parent, std::string name, sf::Color color, sf::Vector3 pos, sf::Vector3 size,
                 sf::Vector3 euler = {});

 private:
  std::map<std::tuple<int, int, int, int, int, bool>, sf::MaterialPtr> materials_;
};

}  // namespace lowpoly
