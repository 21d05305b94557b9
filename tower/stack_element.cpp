/*
 * Turns a slab copied from the template into one visible shape. The chosen child is activated and
 * given the shared material and, if it has no mesh, the generated one; the other children are
 * destroyed. The material's colour is kept in byte steps for later readers.
 */
#include "tower/stack_element.h"

#include "tower/slab_shapes.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/render/mesh_renderer.h"

namespace {

float ToByte(float v) { return std::nearbyint(sf::Mathf::Clamp01(v) * 255.0f) / 255.0f; }

}  // namespace

// 0.5 becomes 127.5, which rounds to 128, so 128 / 255 is stored.
sf::Color ToByteColor(sf::Color c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }

void StackElement::Reflect(sf::Reflector& r) {
  r.Field("myColor", myColor);
  r.Field("CurrentActiveChild", CurrentActiveChild);
  r.Field("ChildsArray", ChildsArray);
}

void StackElement::SetMatColors(int _index, sf::MaterialPtr _sharedMat) {
  MyMaterial = _sharedMat;
  sf::Node* shown = nullptr;
  if (_index >= 0 && _index < static_cast<int>(ChildsArray.size()))
    shown = ChildsArray[static_cast<size_t>(_index)].get();
  if (!shown)
    sf::Log::Error("StackElement.SetMatColors: the slab has no shape child " + std::to_string(_index));
  CurrentActiveChild = shown;
  if (shown) {
    shown->SetActive(true);
    if (auto* mr = shown->GetComponent<sf::MeshRenderer>()) {
      mr->sharedMaterial = _sharedMat;
      if (!mr->mesh) mr->mesh = BuildSlabMesh(static_cast<StackElementType>(_index));  // built once, shared
    }
  }
  if (_sharedMat) myColor = ToByteColor(_sharedMat->color);
  // With no valid shape, shown is null and each child is destroyed.
  for (const sf::Ref<sf::Node>& child : ChildsArray)
    if (child && child.get() != shown) sf::Destroy(child.get());
}
