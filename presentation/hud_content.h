// The HUD's screen, built in code as the scene content of HUD_Manager:
//
//   top row      the progression bar (one of seven designs, scaled to the
//                screen; the main-menu variant's level panel in its place)
//   second row   skip-level button (left), score (centre), gem balance (right)
//   middle       the fever label, the near-miss labels (pooled), the
//                fireball bar at the left edge (slides in by 66)
//   lower third  the "hold to fire" hint with a finger
//
// Nothing sits in the top 6 % or the bottom 4 % of a tall screen.
#pragma once

class HUD_Manager;

void BuildHudScreen(HUD_Manager& hud);
