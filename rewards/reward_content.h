// The authored content of the bases and rewards, built in code:
//
//   GemPrefab    a faceted cyan gem standing on its point (tag "Gem", sphere
//                trigger on the Gem's own node)
//   ChestPrefab  a chest with a frame, panels, a lid hinged along its back
//                edge and gems inside (tag "TreasureBox", box trigger); its
//                front faces local −x, so the pay-out spin, which ends 255°
//                round, leaves it facing the cannon
//   BossPrefab   eight pillars (tag "BossPillar", three levels below the
//                Gem) in a ring of radius 3 under a platform with a small
//                chest held by a
//                balloon; balloon and balloon chest are modelled at 1/100 and
//                scaled up by their nodes, the sizes the boss sequence's
//                scale values assume
//   bases        kBaseCount platforms, base 0 at the origin facing +z, each
//                with its anchors (TankPos (0, 0.85, 0), MiddlePos
//                (0, 0.85, −2), StackPos (0, 0.5, 8) in its own frame), the
//                "Base" box in front of the tower, the hit label, the boss
//                label, the path arrows and three confetti points.
#pragma once

#include "flow/level_plan.h"  // kBaseCount

class BaseManager;

// Builds everything above into the scene's BaseManager (logs without one).
void BuildRewardContent();
void BuildRewardContent(BaseManager& manager);
