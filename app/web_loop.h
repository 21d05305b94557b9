// The game in a browser page: a GLFW window on the page's #canvas with a
// WebGL2 context, sized to the canvas's CSS box times devicePixelRatio and
// kept so as the page resizes or rotates; sound through OpenAL on Web Audio;
// touch and mouse through WebInput; saves in localStorage; the device
// language from navigator.language. Each browser animation frame
// (emscripten_set_main_loop) runs the fixed 1/120 s game steps the real time
// since the last one owes, then draws; a hidden tab (visibilitychange) pauses
// the game.
//
// For the page and its tests the module exports slabfall_state_json(), a JSON
// object with the frame count (browser frames drawn), the game's frame count, whether the game is paused, the
// input counts of WebInput, the touches the game saw begin and end (and where the last one began), the
// framebuffer size, the language, the time of the first frame and the last frame's draw calls; the page shell
// wraps it as window.slabfallState(). The shell's Module.slabfallFirstFrame() is called once the first frame
// is drawn. slabfall_prefs_json(), slabfall_prefs_set_int() and slabfall_integrity_get_int() let tests read
// and write the saved settings.
#pragma once

#include <string>

#include "app/game_app.h"

namespace slabfall {

// Starts the browser loop and returns to the browser; the game lives on in
// the page's frame callbacks. Returns non-zero only when it cannot start.
int RunWeb(RunConfig config);

// navigator.language ("pt-BR", "zh-Hant-TW") as the English name the game
// uses ("Portuguese", "ChineseTraditional"); English for anything else.
std::string LanguageFromBrowserTag(const std::string& tag);

}  // namespace slabfall
