// GLSL ES 3.00 sources of the renderer's programs and a small program helper.
// Attribute locations are fixed so every mesh VAO fits every mesh program.
#pragma once

#include <string>

#include "engine/render/gl.h"

namespace sf::shaders {

// Mesh programs (lit / unlit, two qualities).
inline constexpr GLuint kPosition = 0;
inline constexpr GLuint kNormal = 1;
inline constexpr GLuint kUv = 2;
inline constexpr GLuint kColor = 3;
inline constexpr GLuint kInstanceModel = 4;  // mat4: 4, 5, 6, 7
inline constexpr GLuint kInstanceTint = 8;
inline constexpr GLuint kInstanceSurface = 9;  // emission rgb, specular strength
inline constexpr GLuint kInstanceShininess = 10;

// Billboard program.
inline constexpr GLuint kCorner = 0;
inline constexpr GLuint kBillboardPosSize = 1;
inline constexpr GLuint kBillboardColor = 2;
inline constexpr GLuint kBillboardRotStretch = 3;

// UI program.
inline constexpr GLuint kUiPos = 0;
inline constexpr GLuint kUiUv = 1;
inline constexpr GLuint kUiColor = 2;
inline constexpr GLuint kUiColor2 = 3;
inline constexpr GLuint kUiLocal = 4;
inline constexpr GLuint kUiShape = 5;
inline constexpr GLuint kUiFill = 6;
inline constexpr GLuint kUiExtra = 7;

std::string MeshVertex(bool lit, bool high);
std::string MeshFragment(bool lit, bool high);
std::string BillboardVertex();
std::string BillboardFragment();
std::string UiVertex();
std::string UiFragment();

// Compiles and links; 0 with *error (compiler log included) on failure.
// `retrievable`: the driver is told its binary will be read back (ProgramCache).
GLuint BuildProgram(const std::string& vs, const std::string& fs, const char* name, std::string* error,
                    bool retrievable = false);

}  // namespace sf::shaders
