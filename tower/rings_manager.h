// The obstacle rings of the current sub-level, built from its pattern copy.
//
// Node structure below the RingsManager node (child i is pattern ring i):
//   ring node      BorderPartPrefab copy, flat track ring, RingElement; at
//                  local (0, −0.1, 0), rises to y 0.51; named after the pattern
//     arc node     BorderPartPrefab copy, one per run of solid cells, yaw
//                  −10·s − 5 for a run starting at cell s; its mesh spans yaws
//                  0 … −10·j in its own frame
//       collider   ColliderPrefab copy, one per 10° (yaw −(10m + 5)), plus a
//                  near-miss slot 5° beyond each end when near-miss scoring is
//                  on; the first child holds the trigger, at (r0 + 0.2, 0.25, 0)
//                  on layer "Ignore Raycast"
// Ring i has inner radius r0 = 3.9 + 0.6·i and a band 0.4 wide.
//
// Building consumes the pattern copy: every solid cell is reset to 0 once it
// belongs to an arc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/render/material.h"

// One run of solid cells, circularly: `count` cells from `start`.
struct RingRun {
  int start = 0;
  int count = 0;
};

// Collects the run through solid cell k of a 36-cell ring, walking backwards
// then forwards (cell 35 and cell 0 are neighbours) and setting every cell of
// the run to 0. cells[k] must be 1.
RingRun TakeRingRun(std::vector<int32_t>& cells, int k);
// Shortens every run of three cells or more by its last cell; a closed ring
// loses cell 0.
void ReduceRingObstacles(std::vector<int32_t>& cells);

// Geometry of ring i.
float RingInnerRadius(int i);
int32_t RingSides(int i);

inline constexpr float kRingBandWidth = 0.4f;
inline constexpr float kRingRaisedY = 0.51f;         // local y of a ring node in play
inline constexpr float kRingColliderHeight = 0.25f;  // triggers above the arc's origin
inline constexpr float kRingObstacleOffset = 0.2f;   // from r0: an obstacle trigger, mid-band
inline constexpr float kRingNearMissOffset = -0.3f;  // from r0: a near-miss slot, inside the band

class RingsManager : public sf::Behaviour<RingsManager> {
 public:
  static RingsManager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "RingsManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Node> BorderPartPrefab;  // ring and arc nodes; its RingObject settings apply to every arc
  sf::Ref<sf::Node> ColliderPrefab;    // first child: the "Border" trigger
  sf::MaterialPtr RingParentMat;       // track rings
  sf::Ref<sf::Node> TNTPrefab;         // the explosive, tag "TNT"
  bool isNoRingsInEditor = false;      // not read
  sf::MaterialPtr ColliderMat;         // arcs in normal play
  sf::MaterialPtr ColliderGlassMat;    // arcs during the golden-ball fever

  void GenerateRings();
  void ClearRings();
  void ClearParts();
  void ScaleUpRing();
  void SlowMovement();
  void RegularMovement();
  void StopRingsRotation();
  void UnpauseRingsRotation();
  void GoDown();
  void StartFever();
  void StopFever();

 private:
  // Builds ring i of the pattern under this node; hasExplosive is used up
  // when the explosive is placed.
  void BuildRing(const std::string& name, int i, std::vector<int32_t>& cells, int rotationType,
                 int rotationDuration, bool& hasExplosive);
  void BuildArc(sf::Node* ring, int i, RingRun run, bool& hasExplosive);
  // Removes a node from the tree at once (so child indices stay right within
  // the frame) and destroys it at the end of the frame.
  static void Discard(sf::Node* n);
};
