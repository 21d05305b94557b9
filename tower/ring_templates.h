// The authored parts of the obstacle rings, built in code: the templates the
// RingsManager copies and the three materials of tracks and arcs.
//
//   BorderPartPrefab  RingObject (height 0.5, bottom pivot, smooth normals) +
//                     MeshRenderer without a mesh, so every copy builds its own;
//                     wears ColliderMat. The colliders at 0.25 above the arc
//                     origin sit halfway up its walls.
//   ColliderPrefab    an empty node whose child "Collider" (tag "Border") holds
//                     a trigger box 0.4 × 0.5 × 0.82: the band's width, the
//                     arc's height and a 10° chord of the middle ring.
//   TNTPrefab         a red crate with dark bands, corner posts, cream labels
//                     and a lit fuse (tag "TNT"); its child "TNTCollider" (tag
//                     "TNT") holds the trigger, one level below the crate so
//                     that the arc it stands beside is three levels above it.
//   RingParentMat     track rings: dark and low-key.
//   ColliderMat       arcs: red (240, 44, 44) while the red-barrier flag is on,
//                     with dark diagonal hazard stripes (a repeating texture).
//   ColliderGlassMat  arcs during the golden-ball fever: pale see-through glass.
// The scheme (ColorAssigner) recolours RingParentMat and ColliderMat in place;
// every ring and arc shares them.
#pragma once

#include "engine/core/math.h"

class RingsManager;

// The obstacle trigger box on ColliderPrefab's child: the band's width, the
// arc's height and a 10° chord of the middle ring (2 · 4.7 · sin 5°). One
// template serves all rings: on the innermost ring the boxes overlap by a
// hair, on the outermost they leave a sliver narrower than any ball.
inline constexpr sf::Vector3 kObstacleTriggerSize{0.4f, 0.5f, 0.82f};

// Default colours, before a colour scheme is applied.
inline constexpr sf::Color kTrackRingColor = sf::Color::FromBytes(58, 62, 84);
inline constexpr sf::Color kRedBarrierColor = sf::Color::FromBytes(240, 44, 44);
inline constexpr sf::Color kArcGlassColor = sf::Color::FromBytes(175, 235, 255, 140);

// Creates the three templates (outside the live scene) and the three
// materials and assigns them to the manager's fields. redBarrier chooses the
// red obstacle colour; otherwise arcColor is used.
void BuildRingTemplates(RingsManager& manager, bool redBarrier = true, sf::Color arcColor = kRedBarrierColor,
                        sf::Color trackColor = kTrackRingColor);
