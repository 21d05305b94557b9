/*
 * Reflects a renderer's material fields and clones the material on demand.
 */
#include "engine/render/mesh_renderer.h"

namespace sf {

void MeshRenderer::Reflect(Reflector& r) {
  r.Computed("hasMesh", [this] { return std::string(mesh ? "true" : "false"); });
  if (sharedMaterial) {
    r.Field("color", sharedMaterial->color);
    r.Field("materialName", sharedMaterial->name);
  }
}

Material* MeshRenderer::material() {
  if (!ownsMaterial_) {
    // The clone has its own id, so this renderer leaves the old batch and later changes to the
    // shared material pass it by.
    sharedMaterial =
        sharedMaterial ? std::make_shared<Material>(*sharedMaterial) : std::make_shared<Material>();
    ownsMaterial_ = true;
  }
  return sharedMaterial.get();
}

}  // namespace sf
