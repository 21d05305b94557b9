// GL entry points for the renderer and the platform layers: GLES 3.0 on
// desktop (through EGL/GLFW) and WebGL2 under Emscripten share one header.
#pragma once

#include <GLES3/gl3.h>

namespace sf {

// Logs every pending GL error with the call that preceded it; returns false
// when there was one.
bool CheckGlErrors(const char* what, const char* file, int line);

}  // namespace sf

// Debug builds check after each GL call site that uses it; release builds pay nothing.
#ifndef NDEBUG
#define SF_GL_CHECK(what) ::sf::CheckGlErrors(what, __FILE__, __LINE__)
#else
#define SF_GL_CHECK(what) ((void)0)
#endif
