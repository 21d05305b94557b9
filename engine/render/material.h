// Surface description shared by every object drawn with it. Materials are
// held through MaterialPtr so that a colour change (a tween, a theme switch)
// reaches all users at once; draws are batched by material id, so objects
// that should batch together must share the same Material object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace sf {

enum class BlendMode : uint8_t {
  kAlpha,     // straight alpha: src * a + dst * (1 - a)
  kAdditive,  // src * a + dst; glows and sparks
};

struct Material {
  std::string name;
  Color color = Color::white();
  TexturePtr texture;                   // optional; multiplies colour
  bool lit = true;                      // directional light + ambient; unlit shows colour as is
  bool transparent = false;             // drawn after opaque, back to front, no depth writes
  BlendMode blend = BlendMode::kAlpha;  // transparent only
  bool doubleSided = false;             // no back-face culling
  bool cullFront = false;               // draws only back faces: an outline shell around a smaller mesh
  bool fog = true;                      // affected by linear fog
  float specular = 0.0f;                // 0..1 strength of the highlight (high quality only)
  float shininess = 24.0f;              // highlight exponent
  Color emission = Color::black();      // added after lighting, alpha ignored
  int renderQueue = 0;                  // transparent only: lower draws first, before depth sorting

  // Unique per Material object, so batching never merges two materials.
  uint32_t id() const { return id_.value; }

 private:
  // A copy is a new material with its own id.
  struct Id {
    Id() : value(Next()) {}
    Id(const Id&) : Id() {}
    Id& operator=(const Id&) { return *this; }
    static uint32_t Next();
    uint32_t value;
  };
  Id id_;
};

using MaterialPtr = std::shared_ptr<Material>;

// Shorthands for the common cases.
MaterialPtr MakeLitMaterial(Color color, float specular = 0.0f);
MaterialPtr MakeUnlitMaterial(Color color);

}  // namespace sf
