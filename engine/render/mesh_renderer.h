// Draws a mesh with a material at its node's world transform.
//
// sharedMaterial may be used by many renderers (one colour tween recolours
// them all, and they batch into one instanced draw). material() gives this
// renderer its own copy on first use, for per-object changes.
#pragma once

#include "engine/core/component.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace sf {

class MeshRenderer final : public Behaviour<MeshRenderer> {
 public:
  MeshPtr mesh;
  MaterialPtr sharedMaterial;

  MeshRenderer() = default;
  MeshRenderer(MeshPtr m, MaterialPtr mat) : mesh(std::move(m)), sharedMaterial(std::move(mat)) {}
  // Copies share mesh and material with the original (templates stay batched);
  // a copy's material() clones again instead of writing into the original's.
  MeshRenderer(const MeshRenderer& o) : Behaviour(o), mesh(o.mesh), sharedMaterial(o.sharedMaterial) {}

  const char* TypeName() const override { return "MeshRenderer"; }
  void Reflect(Reflector& r) override;

  // This renderer's own material, cloned from sharedMaterial the first time.
  Material* material();
  // Replaces the material for this renderer only.
  void SetMaterial(MaterialPtr m) {
    sharedMaterial = std::move(m);
    ownsMaterial_ = true;
  }
  bool ownsMaterial() const { return ownsMaterial_; }

 private:
  bool ownsMaterial_ = false;
};

}  // namespace sf
