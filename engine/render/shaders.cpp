/*
 * Assembles the GLSL text of the mesh, billboard and UI programs and links a vertex and fragment
 * source into a GL program. Mesh and billboard sources start with Header, followed by kCommon
 * where fog or lighting uniforms are needed, then the stage's body; the UI sources are complete
 * literals. Varyings must match between the two stages, so MeshVertex and MeshFragment need the
 * same flags. BuildProgram compiles both through Compile and hands the linked program to the
 * caller, who must delete it.
 */
#include "engine/render/shaders.h"

#include <vector>

namespace sf::shaders {

namespace {

// Must come first in a source, since GLSL allows only comments and white space before #version.
// Fragment shaders in GLSL ES have no default float precision, and uniforms shared by both stages
// must agree in theirs, hence the highp line.
std::string Header(bool lit, bool high) {
  std::string s = "#version 300 es\nprecision highp float;\n";
  if (lit) s += "#define LIT 1\n";
  if (high) s += "#define HIGH 1\n";
  return s;
}

// Shared lighting and fog. uLightDir points toward the light. Fog params:
// x start, y end, z 1 when on.
const char* kCommon = R"(
uniform vec3 uCameraPos;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform vec3 uFogParams;
float FogFactor(vec3 worldPos) {
  if (uFogParams.z < 0.5) return 1.0;
  float d = distance(worldPos, uCameraPos);
  return clamp((uFogParams.y - d) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);
}
)";

}  // namespace

// With HIGH the world position and normal go on to the fragment stage; without it light and fog
// are worked out here per vertex. LIT therefore changes this stage only when HIGH is off, and the
// fragment stage only when it is on.
std::string MeshVertex(bool lit, bool high) {
  std::string s = Header(lit, high);
  s += kCommon;
  // The squared column lengths of iModel are its squared scales. With scale (2,1,1) the normal
  // (1,1,0) becomes (0.25,1,0), then (0.5,1,0) after the matrix, still at right angles to the
  // stretched tangent (2,-1,0). The 1e-12 floor keeps the division finite for an axis scaled to
  // zero.
  s += R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in mat4 iModel;
layout(location = 8) in vec4 iTint;
layout(location = 9) in vec4 iSurface;  // emission rgb, specular strength
layout(location = 10) in float iShininess;
uniform mat4 uViewProj;
uniform vec4 uColor;
out vec2 vUv;
out vec4 vColor;
out vec4 vSurface;
out float vShininess;
#ifdef HIGH
out vec3 vWorldPos;
out vec3 vNormal;
#else
out vec3 vLight;
out float vFog;
#endif
void main() {
  vec4 world = iModel * vec4(aPosition, 1.0);
  // Normals by the inverse transpose of a rotate-scale matrix: M * S^-2.
  mat3 m = mat3(iModel);
  vec3 invScale2 = 1.0 / max(vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2])), vec3(1e-12));
  vec3 n = normalize(m * (aNormal * invScale2));
  vUv = aUv;
  vColor = uColor * aColor * iTint;
  vSurface = iSurface;
  vShininess = iShininess;
#ifdef HIGH
  vWorldPos = world.xyz;
  vNormal = n;
#else
#ifdef LIT
  vLight = uAmbient + uLightColor * max(dot(n, uLightDir), 0.0);
#else
  vLight = vec3(1.0);
#endif
  vFog = FogFactor(world.xyz);
#endif
  gl_Position = uViewProj * world;
}
)";
  return s;
}

std::string MeshFragment(bool lit, bool high) {
  std::string s = Header(lit, high);
  s += kCommon;
  // Back faces flip the normal in the HIGH path, so both sides of a thin surface can catch light.
  // The step() drops highlights where the surface faces away from the light. Emission is added
  // after lighting, so darkness does not dim it, but before fog, which still hides it. A fog
  // factor of 1 means clear: with start 12 and end 55, a distance of 33.5 gives 21.5 / 43 = 0.5.
  s += R"(
uniform sampler2D uTex;
in vec2 vUv;
in vec4 vColor;
in vec4 vSurface;  // the material's emission and specular strength, per instance
in float vShininess;
#ifdef HIGH
in vec3 vWorldPos;
in vec3 vNormal;
#else
in vec3 vLight;
in float vFog;
#endif
out vec4 fragColor;
void main() {
  vec4 base = vColor * texture(uTex, vUv);
#ifdef HIGH
  vec3 rgb = base.rgb;
#ifdef LIT
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  float diffuse = max(dot(n, uLightDir), 0.0);
  rgb = base.rgb * (uAmbient + uLightColor * diffuse);
  if (vSurface.a > 0.0) {
    vec3 v = normalize(uCameraPos - vWorldPos);
    vec3 h = normalize(uLightDir + v);
    float spec = pow(max(dot(n, h), 0.0), vShininess) * step(0.0, dot(n, uLightDir));
    rgb += uLightColor * (spec * vSurface.a);
  }
#endif
  rgb += vSurface.rgb;
  float fog = FogFactor(vWorldPos);
#else
  vec3 rgb = base.rgb * vLight + vSurface.rgb;
  float fog = vFog;
#endif
  fragColor = vec4(mix(uFogColor, rgb, fog), base.a);
}
)";
  return s;
}

// Stretch is applied before rotation, so the long axis turns with the particle: corner (0,0.5)
// with size 1, stretch 2 and a quarter turn (in radians) ends at (-1,0). Offsetting along the
// camera's right and up vectors keeps the quad facing the view. The UV formula expects corners
// from -0.5 to 0.5.
std::string BillboardVertex() {
  std::string s = Header(false, false);
  s += kCommon;
  s += R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPosSize;
layout(location = 2) in vec4 iColor;
layout(location = 3) in vec2 iRotStretch;
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
uniform vec4 uColor;
out vec2 vUv;
out vec4 vColor;
out float vFog;
void main() {
  vec2 c = vec2(aCorner.x, aCorner.y * iRotStretch.y) * iPosSize.w;
  float cs = cos(iRotStretch.x), sn = sin(iRotStretch.x);
  vec2 r = vec2(c.x * cs - c.y * sn, c.x * sn + c.y * cs);
  vec3 world = iPosSize.xyz + uCamRight * r.x + uCamUp * r.y;
  vUv = vec2(aCorner.x + 0.5, 0.5 - aCorner.y);
  vColor = uColor * iColor;
  vFog = FogFactor(world);
  gl_Position = uViewProj * vec4(world, 1.0);
}
)";
  return s;
}

// Shape 1 is a disc smoothed over about one pixel inside its rim; shape 2 fades with the square of
// 1 - r, so halfway out a quarter of the alpha is left. kCommon is not included, so uFogColor is
// declared here and must keep the type it has in the vertex stage.
std::string BillboardFragment() {
  std::string s = Header(false, false);
  s += R"(
uniform sampler2D uTex;
uniform int uShape;
uniform vec3 uFogColor;
in vec2 vUv;
in vec4 vColor;
in float vFog;
out vec4 fragColor;
void main() {
  vec4 c = vColor;
  vec2 p = vUv * 2.0 - 1.0;
  float r = length(p);
  if (uShape == 0) {
    c *= texture(uTex, vUv);
  } else if (uShape == 1) {
    float aa = fwidth(r);
    c.a *= 1.0 - smoothstep(1.0 - aa, 1.0, r);
  } else if (uShape == 2) {
    float f = clamp(1.0 - r, 0.0, 1.0);
    c.a *= f * f;
  }
  if (c.a <= 0.002) discard;
  fragColor = vec4(mix(uFogColor, c.rgb, vFog), c.a);
}
)";
  return s;
}

// Maps pixels with y down to clip space with y up: on a 1080x1920 screen, (270,480) becomes
// (-0.5,0.5). The flat outputs are not interpolated, so the vertices of one quad must carry equal
// shape, fill and extra values.
std::string UiVertex() {
  return R"(#version 300 es
precision highp float;
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aColor2;
layout(location = 4) in vec2 aLocal;
layout(location = 5) in vec4 aShape;
layout(location = 6) in vec4 aFill;
layout(location = 7) in vec4 aExtra;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec4 vColor2;
out vec2 vLocal;
flat out vec4 vShape;
flat out vec4 vFill;
flat out vec4 vExtra;
void main() {
  vUv = aUv;
  vColor = aColor;
  vColor2 = aColor2;
  vLocal = aLocal;
  vShape = aShape;
  vFill = aFill;
  vExtra = aExtra;
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";
}

// vShape: half width, half height, corner radius, softness (pixels); text
// quads have no shape and carry outline and softness (distance-field units)
// in z and w instead. vFill: mode, amount, origin, clockwise. vExtra: content,
// shape, border (pixels), unused.
std::string UiFragment() {
  // Fill discards first, then content sets the colour, then the shape masks alpha. Radial fill
  // with origin 2 starts at the top: clockwise, a pixel to the right gives 0.25 and one to the
  // left 0.75, so amount 0.7 keeps the first and drops the second; fract() wraps negative angles.
  // Shape distance is negative inside: half size 50x20 with radius 10 puts the square corner 4.14
  // pixels outside, so it vanishes. Softness widens the fade inward only, and border keeps just a
  // strip along the edge.
  return R"(#version 300 es
precision highp float;
uniform sampler2D uTex;
in vec2 vUv;
in vec4 vColor;
in vec4 vColor2;
in vec2 vLocal;
flat in vec4 vShape;
flat in vec4 vFill;
flat in vec4 vExtra;
out vec4 fragColor;
const float kTau = 6.28318530718;
void main() {
  int fillMode = int(vFill.x + 0.5);
  if (fillMode != 0) {
    float amount = vFill.y;
    int origin = int(vFill.z + 0.5);
    if (amount <= 0.0) discard;
    if (fillMode == 1) {
      float t = origin == 0 ? vLocal.x : 1.0 - vLocal.x;
      if (t > amount) discard;
    } else if (fillMode == 2) {
      float t = origin == 0 ? 1.0 - vLocal.y : vLocal.y;
      if (t > amount) discard;
    } else if (amount < 1.0) {
      // y grows downward, so atan grows clockwise on screen.
      vec2 d = vLocal - 0.5;
      float a = atan(d.y, d.x);
      float start = origin == 0 ? 1.5707963 : (origin == 1 ? 0.0 : (origin == 2 ? -1.5707963 : 3.14159265));
      float rel = a - start;
      if (vFill.w < 0.5) rel = -rel;
      float f = fract(rel / kTau);
      if (f > amount) discard;
    }
  }
  int content = int(vExtra.x + 0.5);
  vec4 c = vColor;
  if (content == 1) {
    c *= texture(uTex, vUv);
  } else if (content == 2) {
    c.a *= texture(uTex, vUv).r;
  } else if (content == 3) {
    float d = texture(uTex, vUv).r;
    float outline = vShape.z;
    float aa = max(fwidth(d) * 0.6, 1e-3) + vShape.w;
    float fillA = smoothstep(0.5 - aa, 0.5 + aa, d);
    if (outline > 0.0) {
      float edge = 0.5 - outline;
      float outA = smoothstep(edge - aa, edge + aa, d);
      vec4 col = mix(vColor2, vColor, fillA);
      c = vec4(col.rgb, col.a * outA);
    } else {
      c.a *= fillA;
    }
  }
  int shape = int(vExtra.y + 0.5);
  float border = vExtra.z;
  if (content != 3 && (shape != 0 || vShape.w > 0.0 || border > 0.0)) {
    vec2 half_ = vShape.xy;
    vec2 p = (vLocal - 0.5) * 2.0 * half_;
    float dist;
    if (shape == 2) {
      float m = min(half_.x, half_.y);
      dist = (length(p / max(half_, vec2(1e-3))) - 1.0) * m;
    } else {
      float r = shape == 1 ? min(vShape.z, min(half_.x, half_.y)) : 0.0;
      vec2 q = abs(p) - half_ + r;
      dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    }
    float soft = vShape.w;
    float alpha = 1.0 - smoothstep(-0.5 - soft, 0.5, dist);
    if (border > 0.0) alpha *= smoothstep(-border - 0.5, -border + 0.5, dist);
    c.a *= alpha;
  }
  if (c.a <= 0.0) discard;
  fragColor = c;
}
)";
}

namespace {
GLuint Compile(GLenum type, const std::string& src, const char* name, std::string* error) {
  GLuint sh = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(sh, 1, &p, nullptr);
  glCompileShader(sh);
  GLint ok = 0;
  glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(sh, GL_INFO_LOG_LENGTH, &len);
    // At least one zeroed char, so log.data() is a terminated string even when the driver reports
    // no log.
    std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1));
    glGetShaderInfoLog(sh, len, nullptr, log.data());
    if (error)
      *error = std::string(name) + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") +
               " shader failed to compile: " + log.data();
    glDeleteShader(sh);
    return 0;
  }
  return sh;
}
}  // namespace

// Returns 0 on failure with the shaders and program already deleted, so the caller has nothing to
// free. error may be null and is left untouched on success.
GLuint BuildProgram(const std::string& vs, const std::string& fs, const char* name, std::string* error,
                    bool retrievable) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, name, error);
  if (!v) return 0;
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, name, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint prog = glCreateProgram();
  glAttachShader(prog, v);
  glAttachShader(prog, f);
#ifndef __EMSCRIPTEN__
  // The hint takes effect at the next link, so it must be set before glLinkProgram. WebGL has no
  // program binaries.
  if (retrievable) glProgramParameteri(prog, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
#else
  (void)retrievable;
#endif
  glLinkProgram(prog);
  // Attached shaders are only flagged here; GL frees them together with the program, so this is
  // right whether or not the link worked.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetProgramiv(prog, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1));
    glGetProgramInfoLog(prog, len, nullptr, log.data());
    if (error) *error = std::string(name) + " program failed to link: " + log.data();
    glDeleteProgram(prog);
    return 0;
  }
  return prog;
}

}  // namespace sf::shaders
