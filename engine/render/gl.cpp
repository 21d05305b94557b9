/*
 * Drains pending GL errors into the log, each with its name, hex code and the call site given by
 * the caller.
 */
#include "engine/render/gl.h"

#include <cstdio>
#include <string>

#include "engine/core/log.h"

namespace sf {

namespace {
const char* GlErrorName(GLenum e) {
  switch (e) {
    case GL_INVALID_ENUM:
      return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
      return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
      return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
      return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY:
      return "GL_OUT_OF_MEMORY";
    default:
      return "unknown GL error";
  }
}
}  // namespace

bool CheckGlErrors(const char* what, const char* file, int line) {
  bool ok = true;
  // A lost context reports errors forever; stop after a few.
  for (int i = 0; i < 8; ++i) {
    // glGetError clears the flag it returns, so repeated calls reach any further flags until
    // GL_NO_ERROR.
    GLenum e = glGetError();
    if (e == GL_NO_ERROR) break;
    ok = false;
    char buf[64];
    // The hex code identifies errors that GlErrorName has no name for; GL_INVALID_OPERATION prints
    // as 0x0502.
    std::snprintf(buf, sizeof buf, " (0x%04x)", static_cast<unsigned>(e));
    Log::Error(std::string("GL error ") + GlErrorName(e) + buf + " after " + what + " at " + file + ":" +
               std::to_string(line));
  }
  return ok;
}

}  // namespace sf
