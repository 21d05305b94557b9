// What Back (Escape, the browser's back button) does: it closes exactly the
// screen on top and nothing under it, on every screen. One table, in the
// order the screens stack (their canvases' sorting orders), top first: the
// first entry that is up takes the key and does what its own close or back
// button does.
//
//   coming-soon notice   closed
//   pop-up               closed (the cross-promotion its own way)
//   feature-test screen  closed without saving
//   continue screen      NO, THANKS — unless a spent life is already resuming
//   level-clear screen   MAIN MENU
//   cannon selection     its back button — unless a pop-up blocks it
//   tower preview        its back button (ignored while it is returning)
//   settings panel       closed
//   world map            back to the menu, when opened over a hidden menu and
//                        not playing its clear animation
//   the bare menu, play  nothing
#pragma once

#include <string_view>

namespace BackKey {

// The entry Back would act on now ("" when it would do nothing).
std::string_view OnTop();
// Acts on Back; true when something was closed.
bool Press();

}  // namespace BackKey
