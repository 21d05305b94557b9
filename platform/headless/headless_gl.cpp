/*
 * Provides an OpenGL ES 3.0 context without a window, using Mesa's surfaceless EGL platform, and
 * draws into framebuffer objects instead of a surface. Create brings up EGL and then calls Resize,
 * which builds the render targets and can be called again to change the size. Drawing goes to
 * drawFbo, which may be multisampled; ReadPixels resolves it into a single-sample copy when
 * needed, and SavePng writes what ReadPixels returns.
 */
#include "platform/headless/headless_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>

#include "engine/render/gl.h"

namespace sf {

struct HeadlessGl::Impl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  GLuint drawFbo = 0, colorRb = 0, depthRb = 0;  // multisampled when samples > 0
  GLuint resolveFbo = 0, resolveRb = 0;          // single-sample copy for reading
  int samples = 0;

  // GL ignores the name 0 in delete calls, so this works on a fresh or partly built set, and
  // zeroing the names makes a repeated call harmless. The context that owns the objects must be
  // current.
  void DeleteTargets() {
    GLuint fbos[] = {drawFbo, resolveFbo};
    GLuint rbs[] = {colorRb, depthRb, resolveRb};
    glDeleteFramebuffers(2, fbos);
    glDeleteRenderbuffers(3, rbs);
    drawFbo = colorRb = depthRb = resolveFbo = resolveRb = 0;
  }
};

namespace {
// eglGetError reports on the latest EGL call of this thread, so build the message straight after
// the call that failed.
std::string EglError(const char* what) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04x)", what, static_cast<unsigned>(eglGetError()));
  return buf;
}
}  // namespace

HeadlessGl::HeadlessGl() : impl_(std::make_unique<Impl>()) {}

// Also runs when Create gives up partway; without a context there are no GL objects to delete. GL
// deletes act on the current context, so it is made current first, then released so that
// eglDestroyContext can take effect at once.
HeadlessGl::~HeadlessGl() {
  if (impl_->context != EGL_NO_CONTEXT) {
    eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, impl_->context);
    impl_->DeleteTargets();
    eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(impl_->display, impl_->context);
  }
  // The display stays initialised: EGL displays are shared per process and
  // terminating one would pull it from under any other context on it.
}

std::unique_ptr<HeadlessGl> HeadlessGl::Create(int width, int height, std::string* error, int samples) {
  auto fail = [&](const std::string& msg) -> std::unique_ptr<HeadlessGl> {
    if (error) *error = "offscreen GL: " + msg;
    return nullptr;
  };
  // Client extensions are queried on EGL_NO_DISPLAY, before any display exists.
  const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!clientExt || std::string(clientExt).find("EGL_MESA_platform_surfaceless") == std::string::npos)
    return fail("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return fail("eglGetPlatformDisplayEXT is missing");

  std::unique_ptr<HeadlessGl> gl(new HeadlessGl());
  Impl& s = *gl->impl_;
  s.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (s.display == EGL_NO_DISPLAY) return fail(EglError("eglGetPlatformDisplayEXT(surfaceless)"));
  EGLint major = 0, minor = 0;
  if (!eglInitialize(s.display, &major, &minor)) return fail(EglError("eglInitialize"));
  const char* ext = eglQueryString(s.display, EGL_EXTENSIONS);
  const std::string exts = ext ? ext : "";
  // This extension is what lets eglMakeCurrent accept a context with EGL_NO_SURFACE, as every call
  // here does.
  if (exts.find("EGL_KHR_surfaceless_context") == std::string::npos)
    return fail("EGL_KHR_surfaceless_context is missing");
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail(EglError("eglBindAPI(GLES)"));

  EGLConfig config = EGL_NO_CONFIG_KHR;
  // Without this extension a context must be created from a real config; otherwise
  // EGL_NO_CONFIG_KHR is passed on.
  if (exts.find("EGL_KHR_no_config_context") == std::string::npos) {
    const EGLint attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLint n = 0;
    if (!eglChooseConfig(s.display, attrs, &config, 1, &n) || n < 1) return fail(EglError("eglChooseConfig"));
  }
  const EGLint ctxAttrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  s.context = eglCreateContext(s.display, config, EGL_NO_CONTEXT, ctxAttrs);
  if (s.context == EGL_NO_CONTEXT) return fail(EglError("eglCreateContext(GLES 3.0)"));
  if (!eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context))
    return fail(EglError("eglMakeCurrent"));

  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // The limit can only be read once the context is current. With a limit of 4, a request for 8
  // gives 4 and a request for -1 gives 0, which turns multisampling off.
  s.samples = std::max(0, std::min(samples, static_cast<int>(maxSamples)));
  std::string err;
  if (!gl->Resize(width, height, &err)) return fail(err);
  return gl;
}

void HeadlessGl::MakeCurrent() {
  eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, impl_->context);
  glBindFramebuffer(GL_FRAMEBUFFER, impl_->drawFbo);
}

// Resize deletes and regenerates this framebuffer, so ask again after a resize instead of keeping
// the name.
unsigned HeadlessGl::framebuffer() const { return impl_->drawFbo; }

bool HeadlessGl::Resize(int width, int height, std::string* error) {
  Impl& s = *impl_;
  GLint maxRb = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRb);
  // Checked before the old targets are deleted, so a rejected size leaves them usable.
  if (width <= 0 || height <= 0 || width > maxRb || height > maxRb) {
    if (error)
      *error = "framebuffer size " + std::to_string(width) + "x" + std::to_string(height) +
               " is outside 1.." + std::to_string(maxRb);
    return false;
  }
  eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context);
  s.DeleteTargets();
  glGenFramebuffers(1, &s.drawFbo);
  glGenRenderbuffers(1, &s.colorRb);
  glGenRenderbuffers(1, &s.depthRb);
  glBindFramebuffer(GL_FRAMEBUFFER, s.drawFbo);
  glBindRenderbuffer(GL_RENDERBUFFER, s.colorRb);
  // Colour and depth must have the same sample count or the framebuffer is incomplete; a count of
  // 0 gives ordinary single-sample storage.
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, s.samples, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.colorRb);
  glBindRenderbuffer(GL_RENDERBUFFER, s.depthRb);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, s.samples, GL_DEPTH24_STENCIL8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s.depthRb);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    if (error) *error = "drawing framebuffer incomplete";
    return false;
  }
  // ES 3.0 cannot read pixels straight from a multisampled framebuffer, so a plain one receives
  // the resolved colour. It needs no depth.
  if (s.samples > 0) {
    glGenFramebuffers(1, &s.resolveFbo);
    glGenRenderbuffers(1, &s.resolveRb);
    glBindFramebuffer(GL_FRAMEBUFFER, s.resolveFbo);
    glBindRenderbuffer(GL_RENDERBUFFER, s.resolveRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.resolveRb);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      if (error) *error = "resolve framebuffer incomplete";
      return false;
    }
  }
  // Building the resolve target changed the binding, so drawing is pointed back at drawFbo.
  glBindFramebuffer(GL_FRAMEBUFFER, s.drawFbo);
  glViewport(0, 0, width, height);
  width_ = width;
  height_ = height;
  SF_GL_CHECK("HeadlessGl::Resize");
  return true;
}

PixelImage HeadlessGl::ReadPixels() {
  Impl& s = *impl_;
  eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context);
  if (s.samples > 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.drawFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.resolveFbo);
    // A multisample resolve needs identical rectangles and matching colour formats, which holds
    // because Resize gives both buffers the same size and GL_RGBA8.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.resolveFbo);
  } else {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.drawFbo);
  }
  PixelImage img = ReadFramebuffer(width_, height_);
  // GL_FRAMEBUFFER sets both the read and draw bindings, so later drawing does not land in the
  // resolve copy.
  glBindFramebuffer(GL_FRAMEBUFFER, s.drawFbo);
  return img;
}

bool HeadlessGl::SavePng(const std::string& path, std::string* error) {
  return WritePng(ReadPixels(), path, error);
}

}  // namespace sf
