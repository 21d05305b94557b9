// Renderer implementation. Sections: camera maths, GPU resource cache,
// mesh pass (opaque instanced, transparent sorted), billboards, UI quads.
#include "engine/render/renderer.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/render/gl.h"
#include "engine/render/program_cache.h"
#include "engine/render/shaders.h"

namespace sf {

// ---------------------------------------------------------------------------
// Camera maths

Matrix4x4 CameraView::ViewMatrix() const {
  // Inverse of the camera's rotation + translation: R^T and -R^T * p.
  Quaternion inv = rotation.normalized().inverse();
  // The view matrix is put together by hand: the inverse rotation fills the 3x3 part and the
  // position, negated and turned by that same rotation, goes into the fourth column. A camera at
  // (0, 0, -10) with no rotation gets t = (0, 0, 10), so the world origin lands at view depth 10.
  // No axis is flipped, so view z grows along the camera's own z axis.
  Matrix4x4 v = Matrix4x4::TRS(Vector3::zero(), inv, Vector3::one());
  Vector3 t = inv * (-position);
  v.at(0, 3) = t.x;
  v.at(1, 3) = t.y;
  v.at(2, 3) = t.z;
  return v;
}

Matrix4x4 CameraView::ProjectionMatrix(float aspect) const {
  if (orthographic) {
    // orthographicSize is half the visible height; the aspect widens it. A size of 5 at aspect 2
    // shows a box 20 units wide and 10 high.
    float h = orthographicSize;
    return Matrix4x4::Ortho(-h * aspect, h * aspect, -h, h, nearClip, farClip);
  }
  return Matrix4x4::Perspective(fieldOfView, aspect, nearClip, farClip);
}

namespace {
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;  // GL convention: origin bottom-left
};

// Turns a viewport given in 0..1 fractions into pixels. The edges are rounded and the size is
// their difference, so neighbouring viewports meet without a gap or an overlap: at width 1001 the
// left half covers 0 to 501 and the right half starts at 501 with width 500. A viewport wholly
// outside the frame clamps to zero size, which RenderCamera skips.
PixelRect ViewportPixels(const Rect& vp, int fbW, int fbH) {
  float x0 = std::clamp(vp.x, 0.0f, 1.0f), y0 = std::clamp(vp.y, 0.0f, 1.0f);
  float x1 = std::clamp(vp.x + vp.width, 0.0f, 1.0f), y1 = std::clamp(vp.y + vp.height, 0.0f, 1.0f);
  PixelRect r;
  r.x = static_cast<int>(std::lround(x0 * fbW));
  r.y = static_cast<int>(std::lround(y0 * fbH));
  r.w = static_cast<int>(std::lround(x1 * fbW)) - r.x;
  r.h = static_cast<int>(std::lround(y1 * fbH)) - r.y;
  return r;
}
}  // namespace

// Follows the same viewport, aspect and matrices as RenderCamera, so a returned pixel matches what
// is drawn. The y is flipped at the end because GL counts from the bottom while the result counts
// from the top. The returned z is the view-space depth in world units, not the depth-buffer value.
Vector3 CameraView::WorldToScreenPoint(Vector3 world, int fbWidth, int fbHeight) const {
  PixelRect vp = ViewportPixels(viewport, fbWidth, fbHeight);
  // A viewport without height would divide by zero; aspect 1 keeps the projection finite.
  float aspect = vp.h > 0 ? static_cast<float>(vp.w) / static_cast<float>(vp.h) : 1.0f;
  Vector3 v = ViewMatrix().MultiplyPoint3x4(world);
  Vector3 ndc = ProjectionMatrix(aspect).MultiplyPoint(v);
  float px = static_cast<float>(vp.x) + (ndc.x + 1.0f) * 0.5f * static_cast<float>(vp.w);
  float pyUp = static_cast<float>(vp.y) + (ndc.y + 1.0f) * 0.5f * static_cast<float>(vp.h);
  return {px, static_cast<float>(fbHeight) - pyUp, v.z};
}

// ---------------------------------------------------------------------------
// Implementation state

namespace {

// One interleaved vertex as Upload writes it into the vertex buffer. The field order fixes the
// byte offsets 0, 12, 24 and 32 that are passed to glVertexAttribPointer there, so both have to
// change together.
struct MeshVertexData {
  float pos[3];
  float normal[3];
  float uv[2];
  uint8_t color[4];
};
// 12 + 12 + 8 + 4 bytes. The size doubles as the attribute stride, so padding slipped in by a new
// field has to fail the build and not shift the data.
static_assert(sizeof(MeshVertexData) == 36);

// Per instance: the model matrix, the tint (times the material's colour) and
// the material's surface (emission, specular strength, shininess), so
// materials that differ only in these still draw in one instanced run.
struct InstanceData {
  float model[16];
  float tint[4];
  float surface[4];  // emission rgb, specular strength
  float shininess;
};
// 64 + 16 + 16 + 4 bytes; DrawRuns relies on the offsets 0, 64, 80 and 96 inside each record.
static_assert(sizeof(InstanceData) == 100);

// Per-particle record filled by DrawBillboards. Init hard-codes its offsets: 0 for position and
// size, 16 for the colour, 32 for rotation and stretch.
struct BillboardInstance {
  float posSize[4];
  float color[4];
  float rotStretch[2];
};
static_assert(sizeof(BillboardInstance) == 40);

// UI vertex carrying the whole description of its quad (shape, fill, content, border), repeated on
// its four corners. Because nothing of this is a uniform, quads of different shapes and fills can
// share one draw call.
struct UiVertexData {
  float pos[2];
  float uv[2];
  uint8_t color[4];
  uint8_t color2[4];
  float local[2];
  float shape[4];
  float fill[4];
  float extra[4];
};
static_assert(sizeof(UiVertexData) == 80);

// GL objects and bounds for one Mesh, held in Impl::meshes under the mesh's uid. The version tells
// MeshFor when the data has changed, and the token, a weak reference, tells CollectGarbage when
// the owner is gone.
struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLenum indexType = GL_UNSIGNED_SHORT;
  GLsizei indexCount = 0;
  uint64_t version = 0;
  std::weak_ptr<const char> token;
  Vector3 center;  // bounding sphere in mesh space, for frustum culling
  float radius = 0;
  bool valid = false;  // false: empty or rejected data, nothing to draw
};

// Cached GL texture with the size, format and sampling settings it was last uploaded with.
// TextureFor compares them with the Texture and uploads again when one differs.
struct GpuTexture {
  GLuint tex = 0;
  int width = 0, height = 0;
  TextureFormat format = TextureFormat::kRgba8;
  bool linear = true, repeat = false;
  uint64_t version = 0;
  std::weak_ptr<const char> token;
};

// A program and its uniform locations. A location of -1 means the linked program has no such
// uniform, and GL ignores glUniform calls on -1, so the lit and unlit variants can share this
// struct and SetFrameUniforms.
struct MeshProgram {
  GLuint prog = 0;
  GLint viewProj = -1, cameraPos = -1, lightDir = -1, lightColor = -1, ambient = -1, fogColor = -1,
        fogParams = -1, color = -1, tex = -1;
};

struct BillboardProgram {
  GLuint prog = 0;
  GLint viewProj = -1, camRight = -1, camUp = -1, color = -1, cameraPos = -1, fogColor = -1, fogParams = -1,
        tex = -1, shape = -1;
};

struct UiProgram {
  GLuint prog = 0;
  GLint screen = -1, tex = -1;
};

void ToBytes(Color c, uint8_t out[4]) {
  // Clamping comes before the cast, since a value outside 0..255 would wrap in a uint8_t. Rounding
  // sends 0.5 to 128 (127.5 rounded away from zero).
  auto b = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  out[0] = b(c.r);
  out[1] = b(c.g);
  out[2] = b(c.b);
  out[3] = b(c.a);
}

// Six planes (a, b, c, d) with a*x + b*y + c*z + d >= 0 inside, from a GL clip matrix.
struct Frustum {
  float p[6][4];
  // A point is inside the clip volume when -w <= x <= w, and likewise for y and z. Each inequality
  // becomes a plane by adding a matrix row to the w row or subtracting it from that row, giving
  // the pairs 0/1 for x, 2/3 for y and 4/5 for z. With a view-projection matrix the planes come
  // out in world space.
  explicit Frustum(const Matrix4x4& m) {
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 4; ++k) {
        p[i * 2][k] = m.at(3, k) + m.at(i, k);
        p[i * 2 + 1][k] = m.at(3, k) - m.at(i, k);
      }
    }
    for (auto& pl : p) {
      // Scaling each plane to a unit normal turns the plane equation into a true distance, which
      // SphereVisible needs to compare against a radius. A plane with a zero normal is left as it
      // is to avoid dividing by zero.
      float n = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
      if (n > 0)
        for (float& v : pl) v /= n;
    }
  }
  // Rejects a sphere only when it lies wholly behind one plane. The test is conservative: a sphere
  // near a corner of the frustum can pass without touching it, which costs a draw but never drops
  // something visible.
  bool SphereVisible(Vector3 c, float r) const {
    for (const auto& pl : p)
      if (pl[0] * c.x + pl[1] * c.y + pl[2] * c.z + pl[3] < -r) return false;
    return true;
  }
};

// A model matrix with an odd number of negative scales turns clockwise
// triangles counter-clockwise.
bool IsMirrored(const Matrix4x4& m) {
  // Determinant of the upper 3x3 part. A scale of (-1, 1, 1) gives -1 and counts as mirrored; (-1,
  // -1, 1) gives +1 and does not, because two flips cancel out. A zero determinant counts as not
  // mirrored.
  float det = m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(2, 1) * m.at(1, 2)) -
              m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(2, 0) * m.at(1, 2)) +
              m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(2, 0) * m.at(1, 1));
  return det < 0;
}

// Length of the longest of the three basis columns, used to grow a bounding sphere. A scale of (1,
// 3, 2) gives 3, so a radius of 0.5 becomes 1.5. Taking the root once, after the maximum, gives
// the same answer as three roots.
float MaxAxisScale(const Matrix4x4& m) {
  float sx = m.at(0, 0) * m.at(0, 0) + m.at(1, 0) * m.at(1, 0) + m.at(2, 0) * m.at(2, 0);
  float sy = m.at(0, 1) * m.at(0, 1) + m.at(1, 1) * m.at(1, 1) + m.at(2, 1) * m.at(2, 1);
  float sz = m.at(0, 2) * m.at(0, 2) + m.at(1, 2) * m.at(1, 2) + m.at(2, 2) * m.at(2, 2);
  return std::sqrt(std::max(sx, std::max(sy, sz)));
}

}  // namespace

// Everything behind the public Renderer: GL object names, the caches keyed by uid, the per-frame
// scratch lists and the counters. Its members have defaults that describe the state before Init,
// and Shutdown returns to that state by assigning a fresh Impl.
struct Renderer::Impl {
  bool initialized = false;
  int quality = 1;
  // The size that RenderCamera, BlitScene and DrawQuads work against. Render swaps in the smaller
  // scene size for the length of a scaled pass and then puts the full size back.
  int fbWidth = 1, fbHeight = 1;
  RendererStats stats, lastStats;

  // Both quality levels are built at Init, so SetQuality takes effect at the next draw without
  // compiling anything.
  MeshProgram meshPrograms[2][2];  // [lit][high]
  BillboardProgram billboardProgram;
  UiProgram uiProgram;

  GLuint whiteTexture = 0;
  GLuint instanceVbo = 0;
  GLuint billboardVao = 0, billboardCornerVbo = 0, billboardInstanceVbo = 0;
  GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
  size_t uiIndexQuads = 0;  // quads the UI index buffer covers

  std::unordered_map<uint64_t, GpuMesh> meshes;
  std::unordered_map<uint64_t, GpuTexture> textures;

  // Scratch kept across frames to avoid reallocating.
  std::vector<InstanceData> instances;
  std::vector<BillboardInstance> billboardInstances;
  std::vector<UiVertexData> uiVertices;
  struct UiBatch {
    size_t first, count;
    const Texture* texture;
    Rect clip;
  };
  std::vector<UiBatch> uiBatches;
  std::vector<const CameraView*> cameraOrder;                      // this frame's cameras by depth, reused
  std::vector<std::pair<float, const Billboard*>> billboardOrder;  // one batch's particles by depth, reused

  // One draw item that survived culling, with what sorting and run detection need. The item
  // pointer refers into the caller's span and gpu into the mesh cache, so entries are meaningful
  // during one camera pass only; RenderCamera clears the lists before refilling them. References
  // into an unordered_map survive a rehash, so meshes added later in the pass do not disturb gpu.
  struct Visible {
    const DrawItem* item;
    GpuMesh* gpu;
    uint64_t key;   // opaque: program, mirroring, material class, mesh
    float depth;    // transparent: view depth of the item's origin
    bool mirrored;  // negative determinant: winding flips
    uint32_t cls;   // material class (see BatchClass)
  };
  std::vector<Visible> opaque, transparent;
  // Materials that differ only in colour and surface share a class and draw
  // in one run, each instance carrying its material's values (InstanceData).
  // One representative each, gathered per camera pass.
  std::vector<const Material*> batchReps;
  // Returns the index in batchReps of a material with the same run state, adding the material when
  // there is none. The index has a meaning within one camera pass only.
  uint32_t BatchClass(const Material& m);

  // Render scale below 1: the cameras draw into an offscreen target of the
  // scaled size, which is then stretched over the frame (filtered) before the UI.
  float renderScale = 1.0f;
  GLuint sceneFbo = 0, sceneTex = 0, sceneDepth = 0, blitVao = 0, blitProg = 0;
  GLint blitTex = -1;
  int sceneW = 0, sceneH = 0;
  bool EnsureSceneTarget(int w, int h);
  void ReleaseSceneTarget();
  void BlitScene();

  // On failure returns false with whatever was created so far still in place; Renderer::Init then
  // releases it through Shutdown.
  bool Init(std::string* error, ProgramCache* cache);
  void Shutdown();
  GpuMesh* MeshFor(const Mesh& mesh);
  GLuint TextureFor(const Texture* t);
  void Upload(const Mesh& mesh, GpuMesh& g);
  void UploadTexture(const Texture& t, GpuTexture& g);
  void CollectGarbage();

  void RenderCamera(const CameraView& cam, std::span<const DrawItem> items, const LightState& light,
                    const FogState& fog, std::span<const BillboardBatch> billboards);
  void DrawRuns(std::vector<Visible>& list, bool transparentPass, const Matrix4x4& viewProj,
                const CameraView& cam, const LightState& light, const FogState& fog);
  void DrawBillboards(std::span<const BillboardBatch> billboards, const CameraView& cam,
                      const Matrix4x4& view, const Matrix4x4& viewProj, const FogState& fog);
  void SetFrameUniforms(const MeshProgram& p, const Matrix4x4& viewProj, const CameraView& cam,
                        const LightState& light, const FogState& fog, bool fogOn);
  void DrawQuads(std::span<const Quad2D> quads);
};

// ---------------------------------------------------------------------------
// Init / shutdown

bool Renderer::Impl::Init(std::string* error, ProgramCache* cache) {
  // Without a cache the programs are compiled directly. Either way 0 means failure and the message
  // is left in *error.
  auto build = [&](const std::string& vs, const std::string& fs, const char* name) {
    return cache ? cache->Build(vs, fs, name, error) : shaders::BuildProgram(vs, fs, name, error);
  };
  for (int lit = 0; lit < 2; ++lit) {
    for (int high = 0; high < 2; ++high) {
      MeshProgram& p = meshPrograms[lit][high];
      p.prog = build(shaders::MeshVertex(lit, high), shaders::MeshFragment(lit, high),
                     lit ? "lit mesh" : "unlit mesh");
      if (!p.prog) return false;
      p.viewProj = glGetUniformLocation(p.prog, "uViewProj");
      p.cameraPos = glGetUniformLocation(p.prog, "uCameraPos");
      p.lightDir = glGetUniformLocation(p.prog, "uLightDir");
      p.lightColor = glGetUniformLocation(p.prog, "uLightColor");
      p.ambient = glGetUniformLocation(p.prog, "uAmbient");
      p.fogColor = glGetUniformLocation(p.prog, "uFogColor");
      p.fogParams = glGetUniformLocation(p.prog, "uFogParams");
      p.color = glGetUniformLocation(p.prog, "uColor");
      p.tex = glGetUniformLocation(p.prog, "uTex");
    }
  }
  {
    BillboardProgram& p = billboardProgram;
    p.prog = build(shaders::BillboardVertex(), shaders::BillboardFragment(), "billboard");
    if (!p.prog) return false;
    p.viewProj = glGetUniformLocation(p.prog, "uViewProj");
    p.camRight = glGetUniformLocation(p.prog, "uCamRight");
    p.camUp = glGetUniformLocation(p.prog, "uCamUp");
    p.color = glGetUniformLocation(p.prog, "uColor");
    p.cameraPos = glGetUniformLocation(p.prog, "uCameraPos");
    p.fogColor = glGetUniformLocation(p.prog, "uFogColor");
    p.fogParams = glGetUniformLocation(p.prog, "uFogParams");
    p.tex = glGetUniformLocation(p.prog, "uTex");
    p.shape = glGetUniformLocation(p.prog, "uShape");
  }
  {
    UiProgram& p = uiProgram;
    p.prog = build(shaders::UiVertex(), shaders::UiFragment(), "ui");
    if (!p.prog) return false;
    p.screen = glGetUniformLocation(p.prog, "uScreen");
    p.tex = glGetUniformLocation(p.prog, "uTex");
  }
  {
    // One triangle covering the frame, its corners from the vertex index.
    static const char* kBlitVertex = R"(#version 300 es
precision highp float;
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
    static const char* kBlitFragment = R"(#version 300 es
precision mediump float;
uniform sampler2D uTex;
in vec2 vUv;
out vec4 oColor;
void main() { oColor = vec4(texture(uTex, vUv).rgb, 1.0); }
)";
    // Vertex indices 0, 1 and 2 give p = (0, 0), (2, 0) and (0, 2), which is (-1, -1), (3, -1) and
    // (-1, 3) in clip space. The triangle overshoots the frame, and the part inside it has vUv
    // running from 0 to 1.
    blitProg = build(kBlitVertex, kBlitFragment, "scene blit");
    if (!blitProg) return false;
    blitTex = glGetUniformLocation(blitProg, "uTex");
    // The vertex array has no attributes, since the shader works from gl_VertexID alone, but a
    // vertex array object still has to be bound for the draw.
    glGenVertexArrays(1, &blitVao);
  }

  // A single white pixel stands in wherever a material has no usable texture. Sampling it
  // multiplies by one, so the shaders need no untextured variant.
  glGenTextures(1, &whiteTexture);
  glBindTexture(GL_TEXTURE_2D, whiteTexture);
  const uint8_t white[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // The default minifying filter expects mipmaps; with only level 0 present the texture would be
  // incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  glGenBuffers(1, &instanceVbo);

  // Billboards: one unit quad as a triangle strip plus per-instance data.
  glGenVertexArrays(1, &billboardVao);
  glBindVertexArray(billboardVao);
  glGenBuffers(1, &billboardCornerVbo);
  glBindBuffer(GL_ARRAY_BUFFER, billboardCornerVbo);
  // Strip order is bottom-left, top-left, bottom-right, top-right, so the two triangles share the
  // diagonal from top-left to bottom-right. The corners span -0.5 to 0.5 and leave the quad
  // centred on the particle.
  const float corners[8] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0.5f};
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(shaders::kCorner);
  glVertexAttribPointer(shaders::kCorner, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  glGenBuffers(1, &billboardInstanceVbo);
  // glVertexAttribPointer records whichever array buffer is bound at the time, so the instance
  // buffer has to be bound here, after the corner attribute has taken its own buffer.
  glBindBuffer(GL_ARRAY_BUFFER, billboardInstanceVbo);
  const GLsizei bs = sizeof(BillboardInstance);
  glEnableVertexAttribArray(shaders::kBillboardPosSize);
  glVertexAttribPointer(shaders::kBillboardPosSize, 4, GL_FLOAT, GL_FALSE, bs, nullptr);
  // A divisor of 1 advances the attribute once per instance, so the four corners of a particle
  // read the same record.
  glVertexAttribDivisor(shaders::kBillboardPosSize, 1);
  glEnableVertexAttribArray(shaders::kBillboardColor);
  glVertexAttribPointer(shaders::kBillboardColor, 4, GL_FLOAT, GL_FALSE, bs, reinterpret_cast<void*>(16));
  glVertexAttribDivisor(shaders::kBillboardColor, 1);
  glEnableVertexAttribArray(shaders::kBillboardRotStretch);
  glVertexAttribPointer(shaders::kBillboardRotStretch, 2, GL_FLOAT, GL_FALSE, bs,
                        reinterpret_cast<void*>(32));
  glVertexAttribDivisor(shaders::kBillboardRotStretch, 1);

  // UI: interleaved vertices, a shared quad index pattern.
  glGenVertexArrays(1, &uiVao);
  glBindVertexArray(uiVao);
  glGenBuffers(1, &uiVbo);
  glGenBuffers(1, &uiIbo);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
  // The element buffer binding belongs to the bound vertex array, so this line ties uiIbo to
  // uiVao. DrawQuads then only has to bind uiVao to get its indices.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
  const GLsizei us = sizeof(UiVertexData);
  // Byte colours are passed with norm = true and reach the shader as 0..1; the float attributes
  // are passed through unchanged.
  auto attr = [&](GLuint loc, GLint n, GLenum type, bool norm, size_t offset) {
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, n, type, norm ? GL_TRUE : GL_FALSE, us, reinterpret_cast<void*>(offset));
  };
  attr(shaders::kUiPos, 2, GL_FLOAT, false, offsetof(UiVertexData, pos));
  attr(shaders::kUiUv, 2, GL_FLOAT, false, offsetof(UiVertexData, uv));
  attr(shaders::kUiColor, 4, GL_UNSIGNED_BYTE, true, offsetof(UiVertexData, color));
  attr(shaders::kUiColor2, 4, GL_UNSIGNED_BYTE, true, offsetof(UiVertexData, color2));
  attr(shaders::kUiLocal, 2, GL_FLOAT, false, offsetof(UiVertexData, local));
  attr(shaders::kUiShape, 4, GL_FLOAT, false, offsetof(UiVertexData, shape));
  attr(shaders::kUiFill, 4, GL_FLOAT, false, offsetof(UiVertexData, fill));
  attr(shaders::kUiExtra, 4, GL_FLOAT, false, offsetof(UiVertexData, extra));
  glBindVertexArray(0);

  SF_GL_CHECK("Renderer::Init");
  initialized = true;
  return true;
}

// Needs the GL context current, as it deletes GL objects. Names that are still 0 are ignored by
// the glDelete calls, so it also works after an Init that stopped halfway. The final reset clears
// initialized, which turns a second call into a no-op, and also puts quality and render scale back
// to their defaults.
void Renderer::Impl::Shutdown() {
  if (!initialized) return;
  for (auto& [uid, g] : meshes) {
    glDeleteVertexArrays(1, &g.vao);
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ibo);
  }
  meshes.clear();
  for (auto& [uid, g] : textures) glDeleteTextures(1, &g.tex);
  textures.clear();
  for (auto& row : meshPrograms)
    for (auto& p : row) glDeleteProgram(p.prog);
  glDeleteProgram(billboardProgram.prog);
  glDeleteProgram(uiProgram.prog);
  ReleaseSceneTarget();
  glDeleteProgram(blitProg);
  glDeleteVertexArrays(1, &blitVao);
  glDeleteTextures(1, &whiteTexture);
  GLuint buffers[] = {instanceVbo, billboardCornerVbo, billboardInstanceVbo, uiVbo, uiIbo};
  glDeleteBuffers(5, buffers);
  GLuint vaos[] = {billboardVao, uiVao};
  glDeleteVertexArrays(2, vaos);
  *this = Impl{};
}

// ---------------------------------------------------------------------------
// GPU resource cache

GpuMesh* Renderer::Impl::MeshFor(const Mesh& mesh) {
  // Looks the mesh up by uid and uploads on first sight or when its version has moved on. A
  // rejected mesh keeps its entry with valid = false, so it yields null each time without being
  // checked again until its version changes.
  auto [it, inserted] = meshes.try_emplace(mesh.gpu.uid());
  GpuMesh& g = it->second;
  if (inserted) {
    g.token = mesh.gpu.token();
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    Upload(mesh, g);
  } else if (g.version != mesh.version) {
    Upload(mesh, g);
  }
  return g.valid ? &g : nullptr;
}

void Renderer::Impl::Upload(const Mesh& mesh, GpuMesh& g) {
  ++stats.uploads;
  // The version is stored before the data is checked. Bad data is then reported once per version
  // and not on every frame.
  g.version = mesh.version;
  g.valid = false;
  const size_t n = mesh.vertices.size();
  if (n == 0 || mesh.triangles.size() < 3) return;
  // An index past the last vertex would make the GPU read beyond the vertex buffer, so the whole
  // mesh is refused before any GL call is made.
  for (uint32_t idx : mesh.triangles) {
    if (idx >= n) {
      Log::Error("Mesh rejected by renderer: index " + std::to_string(idx) + " out of range for " +
                 std::to_string(n) + " vertices");
      return;
    }
  }
  // An optional attribute counts only when it has exactly one value per vertex. Otherwise the
  // whole stream falls back to a default: normal up, uv (0, 0) or colour white.
  const bool hasNormals = mesh.normals.size() == n;
  const bool hasUv = mesh.uv.size() == n;
  const bool hasColors = mesh.colors.size() == n;
  std::vector<MeshVertexData> verts(n);
  Vector3 lo = mesh.vertices[0], hi = mesh.vertices[0];
  for (size_t i = 0; i < n; ++i) {
    const Vector3& p = mesh.vertices[i];
    MeshVertexData& v = verts[i];
    v.pos[0] = p.x;
    v.pos[1] = p.y;
    v.pos[2] = p.z;
    Vector3 nn = hasNormals ? mesh.normals[i] : Vector3::up();
    v.normal[0] = nn.x;
    v.normal[1] = nn.y;
    v.normal[2] = nn.z;
    v.uv[0] = hasUv ? mesh.uv[i].x : 0.0f;
    v.uv[1] = hasUv ? mesh.uv[i].y : 0.0f;
    ToBytes(hasColors ? mesh.colors[i] : Color::white(), v.color);
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  // The sphere surrounds the bounding box, so it contains each vertex, though it is not the
  // tightest fit. A unit cube centred on the origin gets radius sqrt(0.75), about 0.866.
  g.center = (lo + hi) * 0.5f;
  g.radius = ((hi - lo) * 0.5f).magnitude();

  // The vertex array has to be bound first: the attribute setup and the element buffer binding
  // below are both recorded in it. It is unbound only after the index upload.
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(MeshVertexData)), verts.data(),
               GL_STATIC_DRAW);
  const GLsizei s = sizeof(MeshVertexData);
  glEnableVertexAttribArray(shaders::kPosition);
  glVertexAttribPointer(shaders::kPosition, 3, GL_FLOAT, GL_FALSE, s, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(shaders::kNormal);
  glVertexAttribPointer(shaders::kNormal, 3, GL_FLOAT, GL_FALSE, s, reinterpret_cast<void*>(12));
  glEnableVertexAttribArray(shaders::kUv);
  glVertexAttribPointer(shaders::kUv, 2, GL_FLOAT, GL_FALSE, s, reinterpret_cast<void*>(24));
  glEnableVertexAttribArray(shaders::kColor);
  glVertexAttribPointer(shaders::kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, s, reinterpret_cast<void*>(32));
  // Per-instance attributes; their pointers are set per draw into the instance buffer.
  for (GLuint c = 0; c < 4; ++c) {
    glEnableVertexAttribArray(shaders::kInstanceModel + c);
    glVertexAttribDivisor(shaders::kInstanceModel + c, 1);
  }
  glEnableVertexAttribArray(shaders::kInstanceTint);
  glVertexAttribDivisor(shaders::kInstanceTint, 1);
  glEnableVertexAttribArray(shaders::kInstanceSurface);
  glVertexAttribDivisor(shaders::kInstanceSurface, 1);
  glEnableVertexAttribArray(shaders::kInstanceShininess);
  glVertexAttribDivisor(shaders::kInstanceShininess, 1);

  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  // With 65536 vertices the highest index is 65535, the largest value a uint16_t holds, so two
  // bytes per index are enough up to that count. indexType has to be kept in step because the draw
  // call reads it.
  if (n <= 65536) {
    std::vector<uint16_t> idx(mesh.triangles.begin(), mesh.triangles.end());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 2), idx.data(),
                 GL_STATIC_DRAW);
    g.indexType = GL_UNSIGNED_SHORT;
  } else {
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.triangles.size() * 4),
                 mesh.triangles.data(), GL_STATIC_DRAW);
    g.indexType = GL_UNSIGNED_INT;
  }
  // Leftover indices that do not form a whole triangle are not drawn: 8 indices give 8 / 3 * 3 =
  // 6.
  g.indexCount = static_cast<GLsizei>(mesh.triangles.size() / 3 * 3);
  glBindVertexArray(0);
  g.valid = true;
  SF_GL_CHECK("mesh upload");
}

// Returns a GL name that can always be bound: the cached texture, uploaded first when it is new or
// changed, or the white pixel when there is no texture, no size or too little pixel data. May
// leave a different texture bound, so callers bind the returned name afterwards.
GLuint Renderer::Impl::TextureFor(const Texture* t) {
  if (!t) return whiteTexture;
  // Negative sizes are raised to 0 before multiplying, since converting them to size_t would give
  // a huge number.
  const size_t need =
      static_cast<size_t>(std::max(t->width, 0)) * std::max(t->height, 0) * t->BytesPerPixel();
  if (t->width <= 0 || t->height <= 0 || t->pixels.size() < need) return whiteTexture;
  auto [it, inserted] = textures.try_emplace(t->gpu.uid());
  GpuTexture& g = it->second;
  if (inserted) {
    g.token = t->gpu.token();
    glGenTextures(1, &g.tex);
    g.version = t->version + 1;  // force the first upload
  }
  if (g.version != t->version || g.width != t->width || g.height != t->height || g.format != t->format ||
      g.linear != t->linearFilter || g.repeat != t->repeat) {
    UploadTexture(*t, g);
  }
  return g.tex;
}

void Renderer::Impl::UploadTexture(const Texture& t, GpuTexture& g) {
  ++stats.uploads;
  glBindTexture(GL_TEXTURE_2D, g.tex);
  // GL assumes rows padded to 4 bytes by default. A single-channel image 5 pixels wide has rows of
  // 5 bytes, which would be read as 8 and come out skewed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const bool r8 = t.format == TextureFormat::kR8;
  const GLenum internal = r8 ? GL_R8 : GL_RGBA8;
  const GLenum format = r8 ? GL_RED : GL_RGBA;
  // A change of size or format needs new storage. A fresh entry has width and height 0, so its
  // first upload takes this path too and the partial path can count on storage being there.
  const bool resized = g.width != t.width || g.height != t.height || g.format != t.format;
  if (resized) {
    glTexImage2D(GL_TEXTURE_2D, 0, internal, t.width, t.height, 0, format, GL_UNSIGNED_BYTE, t.pixels.data());
  } else {
    // With storage in place, only the rows from dirtyY0 up to but not including dirtyY1 are sent:
    // 10 and 14 upload four rows, starting ten rows into the pixels. An empty range means the
    // extent of the change is unknown and sends the whole image, which also happens when only the
    // filter or wrap mode changed.
    int y0 = 0, y1 = t.height;
    if (t.dirtyY0 < t.dirtyY1) {
      y0 = std::clamp(t.dirtyY0, 0, t.height);
      y1 = std::clamp(t.dirtyY1, 0, t.height);
    }
    if (y1 > y0) {
      const size_t row = static_cast<size_t>(t.width) * t.BytesPerPixel();
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, t.width, y1 - y0, format, GL_UNSIGNED_BYTE,
                      t.pixels.data() + row * y0);
    }
  }
  // Cleared once the rows are on the GPU, so that the next change starts a new range. The fields
  // are written through a const Texture, as upload bookkeeping and not as part of the image.
  t.dirtyY0 = t.dirtyY1 = 0;
  const GLint filter = t.linearFilter ? GL_LINEAR : GL_NEAREST;
  const GLint wrap = t.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  g.width = t.width;
  g.height = t.height;
  g.format = t.format;
  g.linear = t.linearFilter;
  g.repeat = t.repeat;
  g.version = t.version;
  SF_GL_CHECK("texture upload");
}

// Deletes the GL objects of meshes and textures whose owner is gone, which an expired token shows.
// GL calls need the context's thread, so this runs from EndFrame and not at the moment an owner is
// destroyed. erase returns the next iterator, hence the loops without an increment in their heads.
void Renderer::Impl::CollectGarbage() {
  for (auto it = meshes.begin(); it != meshes.end();) {
    if (it->second.token.expired()) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      glDeleteBuffers(1, &it->second.ibo);
      it = meshes.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = textures.begin(); it != textures.end();) {
    if (it->second.token.expired()) {
      glDeleteTextures(1, &it->second.tex);
      it = textures.erase(it);
    } else {
      ++it;
    }
  }
}

// ---------------------------------------------------------------------------
// Mesh pass

void Renderer::Impl::SetFrameUniforms(const MeshProgram& p, const Matrix4x4& viewProj, const CameraView& cam,
                                      const LightState& light, const FogState& fog, bool fogOn) {
  // The matrix is handed over untransposed, so Matrix4x4::m has to be stored column by column.
  glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, viewProj.m);
  glUniform3f(p.cameraPos, cam.position.x, cam.position.y, cam.position.z);
  // The shader gets the direction towards the light, the reverse of the direction in which the
  // light travels.
  Vector3 toLight = (-light.direction).normalized();
  glUniform3f(p.lightDir, toLight.x, toLight.y, toLight.z);
  glUniform3f(p.lightColor, light.color.r * light.intensity, light.color.g * light.intensity,
              light.color.b * light.intensity);
  glUniform3f(p.ambient, light.ambient.r, light.ambient.g, light.ambient.b);
  glUniform3f(p.fogColor, fog.color.r, fog.color.g, fog.color.b);
  // The third component switches fog on or off. It is only a starting value here: DrawRuns writes
  // it again for each material state, as a material can opt out of fog.
  glUniform3f(p.fogParams, fog.start, fog.end, fogOn ? 1.0f : 0.0f);
  glUniform1i(p.tex, 0);
}

namespace {
// Colour, emission, specular strength and shininess travel per instance;
// the rest is the run's state.
bool SameRunState(const Material& a, const Material& b) {
  // Whatever DrawRuns sets once per run has to be compared here. A new material property that is
  // neither listed nor added to InstanceData would let differing materials merge, and the first
  // one's value would apply to the whole run.
  return a.texture == b.texture && a.lit == b.lit && a.transparent == b.transparent && a.blend == b.blend &&
         a.doubleSided == b.doubleSided && a.cullFront == b.cullFront && a.fog == b.fog &&
         a.renderQueue == b.renderQueue;
}
}  // namespace

// A linear search, cheap while there are few distinct states; the address test spares the full
// comparison for a class's own representative. For example, a red and a blue material with equal
// state both get class 0, and a textured one seen next gets class 1.
uint32_t Renderer::Impl::BatchClass(const Material& m) {
  for (size_t i = 0; i < batchReps.size(); ++i)
    if (batchReps[i] == &m || SameRunState(*batchReps[i], m)) return static_cast<uint32_t>(i);
  batchReps.push_back(&m);
  return static_cast<uint32_t>(batchReps.size() - 1);
}

void Renderer::Impl::RenderCamera(const CameraView& cam, std::span<const DrawItem> items,
                                  const LightState& light, const FogState& fog,
                                  std::span<const BillboardBatch> billboards) {
  PixelRect vp = ViewportPixels(cam.viewport, fbWidth, fbHeight);
  // Stops before anything is drawn when the viewport has no area; the aspect ratio below divides
  // by its height.
  if (vp.w <= 0 || vp.h <= 0) return;
  glViewport(vp.x, vp.y, vp.w, vp.h);
  const bool partial = vp.x != 0 || vp.y != 0 || vp.w != fbWidth || vp.h != fbHeight;
  if (cam.clearFlags != ClearFlags::kNothing) {
    // glClear ignores the viewport but obeys the scissor box, so a camera covering part of the
    // frame needs the scissor to leave its neighbours' pixels alone.
    if (partial) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(vp.x, vp.y, vp.w, vp.h);
    }
    // glClear also obeys the write masks. With depth writes left off, the depth buffer would keep
    // its old contents.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GLbitfield bits = GL_DEPTH_BUFFER_BIT;
    if (cam.clearFlags == ClearFlags::kColorAndDepth) {
      glClearColor(cam.clearColor.r, cam.clearColor.g, cam.clearColor.b, 1.0f);
      bits |= GL_COLOR_BUFFER_BIT;
    }
    glClear(bits);
    glDisable(GL_SCISSOR_TEST);
  }

  const float aspect = static_cast<float>(vp.w) / static_cast<float>(vp.h);
  const Matrix4x4 view = cam.ViewMatrix();
  const Matrix4x4 viewProj = cam.ProjectionMatrix(aspect) * view;
  // Built from projection times view, so the planes are in world space and can be tested against
  // spheres moved there by the model matrix.
  const Frustum frustum(viewProj);

  opaque.clear();
  transparent.clear();
  // The representatives are pointers to the caller's materials, so they have to be dropped before
  // each pass. Class numbers start again from 0.
  batchReps.clear();
  for (const DrawItem& item : items) {
    if (!item.mesh || !item.material) continue;
    // The range test also guards the shift: shifting a 32-bit value by a negative amount or by 32
    // or more is undefined.
    if (item.layer < 0 || item.layer > 31 || !(cam.cullingMask & (1u << item.layer))) continue;
    // Comes before culling because the bounding sphere is computed during upload. A mesh outside
    // the view is therefore still uploaded when first met.
    GpuMesh* g = MeshFor(*item.mesh);
    if (!g) continue;
    // The sphere's centre goes through the full model matrix and its radius grows by the largest
    // axis scale, so a stretched mesh is still covered.
    Vector3 c = item.model.MultiplyPoint3x4(g->center);
    if (!frustum.SphereVisible(c, g->radius * MaxAxisScale(item.model))) continue;
    const Material& m = *item.material;
    const bool mirrored = IsMirrored(item.model);
    const uint32_t cls = BatchClass(m);
    if (m.transparent) {
      // The translation column is where the item's own origin ends up. Transparent items are
      // ordered by that single depth, so large or intersecting ones can still blend in the wrong
      // order.
      Vector3 o{item.model.at(0, 3), item.model.at(1, 3), item.model.at(2, 3)};
      transparent.push_back({&item, g, 0, view.MultiplyPoint3x4(o).z, mirrored, cls});
    } else {
      // Unlit before lit, then material class, then mesh: few program switches, runs of equal pairs.
      uint64_t key = (static_cast<uint64_t>(m.lit ? 1 : 0) << 63) | (static_cast<uint64_t>(mirrored) << 62) |
                     (static_cast<uint64_t>(cls & 0x3fffffffu) << 32) | static_cast<uint64_t>(g->vao);
      // Bit 63 of the key holds lit, bit 62 mirrored, bits 32 to 61 the class and the low 32 bits
      // the vertex array name. A lit, unmirrored item of class 2 with vertex array 7 gets
      // 0x8000000200000007. Equal keys end up side by side, which is what lets DrawRuns merge
      // them.
      opaque.push_back({&item, g, key, 0, mirrored, cls});
    }
  }
  // Ties keep the items' order. The lists were filled in that order and each
  // item appears once, so its address breaks ties: the order stable_sort
  // gives, without the buffer it takes every frame.
  std::sort(opaque.begin(), opaque.end(), [](const Visible& a, const Visible& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.item < b.item;
  });
  std::sort(transparent.begin(), transparent.end(), [](const Visible& a, const Visible& b) {
    // The render queue decides first, then depth with the farthest item first, so that nearer
    // surfaces blend over what lies behind them.
    int qa = a.item->material->renderQueue, qb = b.item->material->renderQueue;
    if (qa != qb) return qa < qb;
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.item < b.item;
  });

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CW);  // our meshes wind clockwise seen from the visible side
  glCullFace(GL_BACK);
  glActiveTexture(GL_TEXTURE0);

  // Opaque items go first and write depth. The transparent items and billboards that follow are
  // tested against that depth but do not write it, so they are hidden by solid geometry without
  // cutting holes in one another.
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  DrawRuns(opaque, false, viewProj, cam, light, fog);

  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  DrawRuns(transparent, true, viewProj, cam, light, fog);
  DrawBillboards(billboards, cam, view, viewProj, fog);
  // Put back for later code: a depth mask left off would stop the next depth clear from having any
  // effect.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  SF_GL_CHECK("Renderer::Render camera pass");
}

void Renderer::Impl::DrawRuns(std::vector<Visible>& list, bool transparentPass, const Matrix4x4& viewProj,
                              const CameraView& cam, const LightState& light, const FogState& fog) {
  if (list.empty()) return;
  // All instance data of this pass in one upload; runs draw from offsets in it.
  const bool high = quality >= 1;
  // Instance i belongs to list entry i, so a run from start to end is one contiguous slice of the
  // buffer and needs no copying of its own.
  instances.resize(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const DrawItem& it = *list[i].item;
    const Color& c = it.material->color;  // the run's colour uniform is white
    std::memcpy(instances[i].model, it.model.m, sizeof it.model.m);
    instances[i].tint[0] = it.tint.r * c.r;
    instances[i].tint[1] = it.tint.g * c.g;
    instances[i].tint[2] = it.tint.b * c.b;
    instances[i].tint[3] = it.tint.a * c.a;
    const Material& m = *it.material;
    instances[i].surface[0] = m.emission.r;
    instances[i].surface[1] = m.emission.g;
    instances[i].surface[2] = m.emission.b;
    // At quality 0 the specular strength is sent as 0, alongside the simpler program chosen below.
    instances[i].surface[3] = high ? m.specular : 0.0f;
    instances[i].shininess = std::max(m.shininess, 1.0f);
  }
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(InstanceData)),
               instances.data(), GL_STREAM_DRAW);

  // These variables mirror the GL state so that calls are made on changes only. Their starting
  // values have to agree with the three GL calls before the loop, or the first change would be
  // missed.
  const MeshProgram* bound = nullptr;
  // Uniform values stay with their program, so the frame-wide ones are set once per program in
  // each pass, even if the runs switch back and forth between lit and unlit.
  bool prepared[2] = {false, false};
  const Material* lastMaterial = nullptr;
  bool cullOn = false;
  bool cullFrontOn = false;
  bool frontCcw = false;
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  for (size_t start = 0; start < list.size();) {
    const Material* mat = list[start].item->material;
    const uint32_t cls = list[start].cls;
    const GpuMesh* g = list[start].gpu;
    // Extends the run while class, mesh and mirroring stay the same. Entries A A A B give one draw
    // of three instances and one of a single instance. In the transparent list only neighbours in
    // depth order can merge, so batching never disturbs the back-to-front order.
    size_t end = start + 1;
    const bool mirrored = list[start].mirrored;
    while (end < list.size() && list[end].cls == cls && list[end].gpu == g && list[end].mirrored == mirrored)
      ++end;
    if (mirrored != frontCcw) {
      glFrontFace(mirrored ? GL_CCW : GL_CW);
      frontCcw = mirrored;
    }

    const MeshProgram& p = meshPrograms[mat->lit ? 1 : 0][high ? 1 : 0];
    if (bound != &p) {
      glUseProgram(p.prog);
      bound = &p;
      // The other program holds its own values for the colour and fog uniforms, so forgetting the
      // last material forces the block below to set them again.
      lastMaterial = nullptr;
      int slot = mat->lit ? 1 : 0;
      if (!prepared[slot]) {
        SetFrameUniforms(p, viewProj, cam, light, fog, fog.enabled);
        prepared[slot] = true;
      }
    }
    if (!lastMaterial || !SameRunState(*mat, *lastMaterial)) {
      lastMaterial = mat;
      glUniform4f(p.color, 1, 1, 1, 1);  // each instance's tint carries its material's colour
      glUniform3f(p.fogParams, fog.start, fog.end, fog.enabled && mat->fog ? 1.0f : 0.0f);
      glBindTexture(GL_TEXTURE_2D, TextureFor(mat->texture.get()));
      if (transparentPass) {
        // Both modes weight the source colour by its alpha. Additive blending adds that to the
        // target and leaves the target's alpha untouched; normal blending fades the target by the
        // remainder. The opaque pass skips this, as blending is off there.
        if (mat->blend == BlendMode::kAdditive)
          glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else
          glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      }
      bool wantCull = !mat->doubleSided;
      if (wantCull != cullOn) {
        if (wantCull)
          glEnable(GL_CULL_FACE);
        else
          glDisable(GL_CULL_FACE);
        cullOn = wantCull;
      }
      // cullFront matters only while culling is on; a double-sided material draws both faces
      // regardless.
      const bool wantFront = wantCull && mat->cullFront;
      if (wantFront != cullFrontOn) {
        glCullFace(wantFront ? GL_FRONT : GL_BACK);
        cullFrontOn = wantFront;
      }
    }
    // The pointers set next are stored in the bound vertex array, and each takes the buffer bound
    // to GL_ARRAY_BUFFER, so both binds have to come first.
    glBindVertexArray(g->vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    // GLES 3.0 has no draw call that starts at a given instance, so the run's start goes into the
    // attribute offsets. A run starting at entry 3 begins at byte 300, as each record takes 100
    // bytes.
    const size_t base = start * sizeof(InstanceData);
    const GLsizei is = sizeof(InstanceData);
    // A mat4 attribute takes four consecutive locations, one per column of 16 bytes.
    for (GLuint c = 0; c < 4; ++c)
      glVertexAttribPointer(shaders::kInstanceModel + c, 4, GL_FLOAT, GL_FALSE, is,
                            reinterpret_cast<void*>(base + c * 16));
    glVertexAttribPointer(shaders::kInstanceTint, 4, GL_FLOAT, GL_FALSE, is,
                          reinterpret_cast<void*>(base + 64));
    glVertexAttribPointer(shaders::kInstanceSurface, 4, GL_FLOAT, GL_FALSE, is,
                          reinterpret_cast<void*>(base + 80));
    glVertexAttribPointer(shaders::kInstanceShininess, 1, GL_FLOAT, GL_FALSE, is,
                          reinterpret_cast<void*>(base + 96));
    const GLsizei count = static_cast<GLsizei>(end - start);
    glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, g->indexType, nullptr, count);
    ++stats.drawCalls;
    // A cube of 36 indices drawn 10 times counts as 36 / 3 * 10 = 120 triangles.
    stats.triangles += g->indexCount / 3 * count;
    stats.instances += count;
    start = end;
  }
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  SF_GL_CHECK("mesh draws");
}

// ---------------------------------------------------------------------------
// Billboards

void Renderer::Impl::DrawBillboards(std::span<const BillboardBatch> batches, const CameraView& cam,
                                    const Matrix4x4& view, const Matrix4x4& viewProj, const FogState& fog) {
  const BillboardProgram& p = billboardProgram;
  bool bound = false;
  // The camera's right and up axes in world space, from which the vertex shader can spread each
  // quad so that it faces the camera. One pair serves the whole pass.
  const Vector3 right = cam.rotation * Vector3::right();
  const Vector3 up = cam.rotation * Vector3::up();
  for (const BillboardBatch& batch : batches) {
    if (batch.particles.empty()) continue;
    if (batch.layer < 0 || batch.layer > 31 || !(cam.cullingMask & (1u << batch.layer))) continue;
    const Material* mat = batch.material;
    const bool additive = mat && mat->blend == BlendMode::kAdditive;
    // Sized to this batch before filling. The upload below sends the whole vector, so its size has
    // to match the particle count exactly.
    billboardInstances.resize(batch.particles.size());
    // Alpha-blended particles back to front; additive ones do not care.
    // Ties by address (the batch's order): what stable_sort gives, without its buffer.
    std::vector<std::pair<float, const Billboard*>>& order = billboardOrder;
    order.clear();
    // The pairs point at the particles instead of copying them, so sorting moves small entries.
    // For additive batches the list simply keeps the batch's order, since adding light gives the
    // same sum in any order.
    for (const Billboard& b : batch.particles) order.emplace_back(view.MultiplyPoint3x4(b.position).z, &b);
    if (!additive)
      std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second < b.second;
      });
    for (size_t i = 0; i < order.size(); ++i) {
      const Billboard& b = *order[i].second;
      BillboardInstance& o = billboardInstances[i];
      o.posSize[0] = b.position.x;
      o.posSize[1] = b.position.y;
      o.posSize[2] = b.position.z;
      o.posSize[3] = b.size;
      o.color[0] = b.color.r;
      o.color[1] = b.color.g;
      o.color[2] = b.color.b;
      o.color[3] = b.color.a;
      o.rotStretch[0] = -b.rotation * kDeg2Rad;  // positive degrees turn clockwise on screen
      o.rotStretch[1] = b.stretch;
    }
    // Program, camera uniforms and vertex array are set at the first batch that gets this far, so
    // a pass without visible particles makes no such calls. Blending and the depth mask come from
    // RenderCamera, which has to set them before calling.
    if (!bound) {
      glUseProgram(p.prog);
      glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, viewProj.m);
      glUniform3f(p.camRight, right.x, right.y, right.z);
      glUniform3f(p.camUp, up.x, up.y, up.z);
      glUniform3f(p.cameraPos, cam.position.x, cam.position.y, cam.position.z);
      glUniform3f(p.fogColor, fog.color.r, fog.color.g, fog.color.b);
      glUniform1i(p.tex, 0);
      glBindVertexArray(billboardVao);
      glDisable(GL_CULL_FACE);
      bound = true;
    }
    // A batch may come without a material; it is then drawn white, untextured, alpha-blended and
    // subject to fog.
    Color c = mat ? mat->color : Color::white();
    glUniform4f(p.color, c.r, c.g, c.b, c.a);
    const bool fogOn = fog.enabled && (!mat || mat->fog);
    glUniform3f(p.fogParams, fog.start, fog.end, fogOn ? 1.0f : 0.0f);
    glUniform1i(p.shape, static_cast<int>(batch.shape));
    glBindTexture(GL_TEXTURE_2D, TextureFor(mat ? mat->texture.get() : nullptr));
    if (additive)
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    else
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindBuffer(GL_ARRAY_BUFFER, billboardInstanceVbo);
    // Each batch replaces the buffer's contents. The attribute pointers recorded at Init start at
    // offset 0 and stay right, because the buffer's name does not change.
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(billboardInstances.size() * sizeof(BillboardInstance)),
                 billboardInstances.data(), GL_STREAM_DRAW);
    const GLsizei count = static_cast<GLsizei>(billboardInstances.size());
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, count);
    ++stats.drawCalls;
    stats.triangles += 2 * count;
    stats.instances += count;
  }
  SF_GL_CHECK("billboard draws");
}

// ---------------------------------------------------------------------------
// UI quads

void Renderer::Impl::DrawQuads(std::span<const Quad2D> quads) {
  if (quads.empty()) return;
  uiVertices.clear();
  uiVertices.reserve(quads.size() * 4);
  std::vector<UiBatch>& batches = uiBatches;  // kept between frames: no allocation once grown
  batches.clear();
  for (const Quad2D& q : quads) {
    // Text can have a clear fill and still show its outline, so a quad is dropped for transparency
    // only when both colours have no alpha.
    if (q.rect.width <= 0 || q.rect.height <= 0 || (q.color.a <= 0 && q.outlineColor.a <= 0)) continue;
    const Texture* tex = q.content == QuadContent::kSolid ? nullptr : q.texture;
    if (q.content != QuadContent::kSolid && !tex) continue;
    const bool clipped = q.clip.width > 0;
    // Unclipped quads all get the same empty rectangle, whatever else their clip holds, so they
    // compare equal and can share a batch.
    Rect clip = clipped ? q.clip : Rect{};
    // A new batch starts when the clip changes or when two different textures meet. Solid quads
    // need no texture and fit into any batch: solid, texture A, solid, texture B under one clip
    // make two batches, split before B.
    if (batches.empty() || !(batches.back().clip == clip) ||
        (tex && batches.back().texture && batches.back().texture != tex)) {
      batches.push_back({uiVertices.size() / 4, 0, tex, clip});
    }
    UiBatch& b = batches.back();
    // A batch opened by solid quads takes on the first texture that joins it.
    if (!b.texture) b.texture = tex;
    ++b.count;

    const float hw = q.rect.width * 0.5f, hh = q.rect.height * 0.5f;
    const float cx = q.rect.x + hw, cy = q.rect.y + hh;
    float cs = 1, sn = 0;
    if (q.rotation != 0) {
      cs = std::cos(q.rotation * kDeg2Rad);
      sn = std::sin(q.rotation * kDeg2Rad);
    }
    UiVertexData v{};
    ToBytes(q.color, v.color);
    ToBytes(q.outlineColor, v.color2);
    const bool text = q.content == QuadContent::kText;
    v.shape[0] = hw;
    v.shape[1] = hh;
    // Text and shapes share these two slots: outline width and softness for glyphs, corner radius
    // and edge blur otherwise. The content value in extra[0] is what tells them apart.
    v.shape[2] = text ? q.textOutline : q.cornerRadius;
    v.shape[3] = text ? q.textSoftness : q.softness;
    v.fill[0] = static_cast<float>(q.fill);
    v.fill[1] = q.fillAmount;
    v.fill[2] = static_cast<float>(q.fillOrigin);
    v.fill[3] = q.fillClockwise ? 1.0f : 0.0f;
    v.extra[0] = static_cast<float>(q.content);
    v.extra[1] = static_cast<float>(q.shape);
    v.extra[2] = q.border;
    // Corners: top-left, top-right, bottom-right, bottom-left (y down).
    const float lx[4] = {0, 1, 1, 0}, ly[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k) {
      // The offset is taken from the centre, so rotation turns the quad in place. At 90 degrees
      // the top-left offset (-hw, -hh) becomes (hh, -hw), which is up and to the right: a
      // clockwise turn on screen.
      float ox = (lx[k] - 0.5f) * q.rect.width, oy = (ly[k] - 0.5f) * q.rect.height;
      // Clockwise on screen with y down is the usual rotation matrix.
      v.pos[0] = cx + ox * cs - oy * sn;
      v.pos[1] = cy + ox * sn + oy * cs;
      v.uv[0] = q.uv.x + lx[k] * q.uv.width;
      v.uv[1] = q.uv.y + ly[k] * q.uv.height;
      // Position within the quad from 0 to 1, left unrotated, so the shader can work out shapes
      // and fills in the quad's own frame.
      v.local[0] = lx[k];
      v.local[1] = ly[k];
      uiVertices.push_back(v);
    }
  }
  // Every quad may have been skipped above, which leaves nothing to upload or draw.
  if (uiVertices.empty()) return;

  const size_t quadCount = uiVertices.size() / 4;
  glBindVertexArray(uiVao);
  // The index pattern is the same for any set of quads, so it is rebuilt only when a frame has
  // more of them than before, with room for at least 256. Quad 1 gets 4, 5, 6 and 4, 6, 7. uiVao
  // has to be bound already, since the element buffer binding goes into it.
  if (quadCount > uiIndexQuads) {
    size_t cap = std::max<size_t>(quadCount, 256);
    std::vector<uint32_t> idx(cap * 6);
    for (size_t i = 0; i < cap; ++i) {
      uint32_t b = static_cast<uint32_t>(i * 4);
      uint32_t* o = &idx[i * 6];
      o[0] = b;
      o[1] = b + 1;
      o[2] = b + 2;
      o[3] = b;
      o[4] = b + 2;
      o[5] = b + 3;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(),
                 GL_STATIC_DRAW);
    uiIndexQuads = cap;
  }
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVertices.size() * sizeof(UiVertexData)),
               uiVertices.data(), GL_STREAM_DRAW);

  // A camera pass may have left a smaller viewport behind, while UI coordinates cover the whole
  // frame.
  glViewport(0, 0, fbWidth, fbHeight);
  glDisable(GL_DEPTH_TEST);
  // The UI relies on drawing order alone, so it neither tests nor writes depth.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(uiProgram.prog);
  glUniform2f(uiProgram.screen, static_cast<float>(fbWidth), static_cast<float>(fbHeight));
  glUniform1i(uiProgram.tex, 0);
  glActiveTexture(GL_TEXTURE0);
  for (const UiBatch& b : batches) {
    if (b.clip.width > 0) {
      // Rounding outwards keeps pixels that the clip covers only in part.
      int x0 = static_cast<int>(std::floor(b.clip.x)), x1 = static_cast<int>(std::ceil(b.clip.xMax()));
      int y0 = static_cast<int>(std::floor(b.clip.y)), y1 = static_cast<int>(std::ceil(b.clip.yMax()));
      glEnable(GL_SCISSOR_TEST);
      // GL measures the scissor from the bottom edge. In a frame 600 high, a clip from y = 10 to
      // 50 becomes a box at y = 550 with height 40. The sizes are kept at 0 or more because GL
      // rejects negative ones with an error.
      glScissor(x0, fbHeight - y1, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    glBindTexture(GL_TEXTURE_2D, TextureFor(b.texture));
    // The offset is in bytes: a batch starting at quad 3 skips 3 * 6 indices of 4 bytes, which is
    // 72.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.count * 6), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(b.first * 6 * sizeof(uint32_t)));
    ++stats.drawCalls;
    stats.triangles += static_cast<int>(b.count * 2);
  }
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
  SF_GL_CHECK("Renderer::DrawQuads2D");
}

// ---------------------------------------------------------------------------
// Public API

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
// Releases GL objects, so a renderer that is still initialized has to be destroyed while its
// context is current.
Renderer::~Renderer() { impl_->Shutdown(); }

// Calling it again after success changes nothing and returns true. The message is collected in a
// local string first, so it gets logged even when the caller passes no error pointer.
bool Renderer::Init(std::string* error, ProgramCache* cache) {
  if (impl_->initialized) return true;
  std::string err;
  if (!impl_->Init(&err, cache)) {
    Log::Error("Renderer init failed: " + err);
    if (error) *error = err;
    // Shutdown returns at once unless this flag is set, and a failed Impl::Init never sets it.
    // Without this line the programs built before the failure would leak.
    impl_->initialized = true;  // release what was created
    impl_->Shutdown();
    return false;
  }
  return true;
}

bool Renderer::initialized() const { return impl_->initialized; }
void Renderer::Shutdown() { impl_->Shutdown(); }
void Renderer::SetQuality(int level) { impl_->quality = std::clamp(level, 0, 1); }
int Renderer::quality() const { return impl_->quality; }

// Starts the counters anew and records the frame size. A minimum of 1 in each direction, for
// instance for a minimised window, keeps later divisions by the size defined.
void Renderer::BeginFrame(int fbWidth, int fbHeight) {
  impl_->fbWidth = std::max(fbWidth, 1);
  impl_->fbHeight = std::max(fbHeight, 1);
  impl_->stats = {};
}

void Renderer::Render(std::span<const CameraView> cameras, std::span<const DrawItem> items,
                      const LightState& light, const FogState& fog,
                      std::span<const BillboardBatch> billboards) {
  if (!impl_->initialized) return;
  Impl& m = *impl_;
  // By depth, ties in the order given; an insertion sort, as stable_sort
  // takes a buffer every frame and a frame has a handful of cameras.
  std::vector<const CameraView*>& order = m.cameraOrder;
  order.clear();
  for (const CameraView& c : cameras) {
    order.push_back(&c);
    // Moves the new camera forward past those with a strictly greater depth, so equal depths keep
    // the caller's order. Cameras of depth 1, 0, 0 end up as second, third, first.
    for (size_t i = order.size() - 1; i > 0 && order[i - 1]->depth > order[i]->depth; --i)
      std::swap(order[i - 1], order[i]);
  }
  const int fullW = m.fbWidth, fullH = m.fbHeight;
  // At 1920 x 1080 and scale 0.5 the cameras draw into 960 x 540. Rounding could reach 0 for a
  // tiny frame, hence the minimum of 1.
  const int w = std::max(1, static_cast<int>(std::lround(fullW * m.renderScale)));
  const int h = std::max(1, static_cast<int>(std::lround(fullH * m.renderScale)));
  GLint target = 0;
  const bool scaled = (w < fullW || h < fullH) && !order.empty();
  // The caller may be drawing into a framebuffer of its own, so the current binding is remembered
  // and restored instead of assuming 0.
  if (scaled) glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  if (scaled && m.EnsureSceneTarget(w, h)) {
    glBindFramebuffer(GL_FRAMEBUFFER, m.sceneFbo);
    // RenderCamera takes its viewport from these two fields, so they hold the scene size while the
    // cameras draw. They have to be restored before BlitScene, which fills the full frame, and
    // before DrawQuads2D, so the UI stays at full resolution.
    m.fbWidth = w;
    m.fbHeight = h;
    for (const CameraView* c : order) m.RenderCamera(*c, items, light, fog, billboards);
    m.fbWidth = fullW;
    m.fbHeight = fullH;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    m.BlitScene();
    return;
  }
  // Reached at full scale, and also when the offscreen target could not be made; the size fields
  // are unchanged in both cases.
  for (const CameraView* c : order) m.RenderCamera(*c, items, light, fog, billboards);
}

void Renderer::SetRenderScale(float scale) { impl_->renderScale = std::clamp(scale, 0.25f, 1.0f); }
float Renderer::renderScale() const { return impl_->renderScale; }

// Makes sure an offscreen target of exactly this size exists, reusing the current one when the
// size matches. Leaves the caller's draw framebuffer bound on success and on failure.
bool Renderer::Impl::EnsureSceneTarget(int w, int h) {
  if (sceneFbo && sceneW == w && sceneH == h) return true;
  ReleaseSceneTarget();
  glGenTextures(1, &sceneTex);
  glBindTexture(GL_TEXTURE_2D, sceneTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Linear filtering smooths the enlarged picture. Clamping at the edges keeps that filter from
  // mixing in pixels from the opposite side.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenRenderbuffers(1, &sceneDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  GLint previous = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  glGenFramebuffers(1, &sceneFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneTex, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  if (!complete) {
    // Drawn at full size instead, every frame, without retrying the target.
    ReleaseSceneTarget();
    // Render computes its size from this value, so the next frames skip the offscreen path until
    // SetRenderScale asks for it again.
    renderScale = 1.0f;
    return false;
  }
  // Recorded only after the framebuffer proved complete, as the size match at the top of the
  // method stands for a usable target.
  sceneW = w;
  sceneH = h;
  return true;
}

// Can be called with nothing allocated. Zeroing the names and the size makes the next
// EnsureSceneTarget build everything from scratch.
void Renderer::Impl::ReleaseSceneTarget() {
  if (sceneFbo) glDeleteFramebuffers(1, &sceneFbo);
  if (sceneTex) glDeleteTextures(1, &sceneTex);
  if (sceneDepth) glDeleteRenderbuffers(1, &sceneDepth);
  sceneFbo = sceneTex = sceneDepth = 0;
  sceneW = sceneH = 0;
}

// Draws the scene texture over the framebuffer currently bound, so Render has to rebind the real
// target first. Depth test, blending, culling and scissor are turned off, as any of them could
// drop or mix pixels of the copy.
void Renderer::Impl::BlitScene() {
  glViewport(0, 0, fbWidth, fbHeight);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glUseProgram(blitProg);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, sceneTex);
  glUniform1i(blitTex, 0);
  glBindVertexArray(blitVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  ++stats.drawCalls;
  SF_GL_CHECK("Renderer scene blit");
}

void Renderer::DrawQuads2D(std::span<const Quad2D> quads) {
  if (impl_->initialized) impl_->DrawQuads(quads);
}

void Renderer::EndFrame() {
  if (!impl_->initialized) return;
  // Runs after the frame's drawing, when no Visible entry is still going to use the cached meshes.
  // A mesh or texture released during the frame loses its GL objects here.
  impl_->CollectGarbage();
  // Kept as a copy because BeginFrame zeroes the running counters; lastFrameStats thus shows a
  // finished frame while stats is still counting.
  impl_->lastStats = impl_->stats;
}

const RendererStats& Renderer::stats() const { return impl_->stats; }
const RendererStats& Renderer::lastFrameStats() const { return impl_->lastStats; }
int Renderer::cachedMeshCount() const { return static_cast<int>(impl_->meshes.size()); }
int Renderer::cachedTextureCount() const { return static_cast<int>(impl_->textures.size()); }

}  // namespace sf
