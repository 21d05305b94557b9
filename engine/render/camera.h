// A camera on a node: the node's world position and rotation give the view.
// Cameras draw in ascending depth; each draws only the layers in its mask.
#pragma once

#include "engine/core/component.h"
#include "engine/render/renderer.h"

namespace sf {

class Camera final : public Behaviour<Camera> {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  bool orthographic = false;
  float orthographicSize = 5.0f;
  Color backgroundColor = Color::FromBytes(49, 77, 121);
  ClearFlags clearFlags = ClearFlags::kColorAndDepth;
  int32_t cullingMask = -1;  // bit n: layer n is drawn; -1 everything
  float depth = 0;
  Rect rect{0, 0, 1, 1};  // normalised viewport, origin bottom-left

  const char* TypeName() const override { return "Camera"; }
  void Reflect(Reflector& r) override;

  // The view as the renderer takes it, from the node's current world transform.
  CameraView View() const;
  // World point to framebuffer pixels (top-left origin) of a w x h screen; z is view depth.
  Vector3 WorldToScreenPoint(Vector3 world, int w, int h) const {
    return View().WorldToScreenPoint(world, w, h);
  }

  // The first enabled camera in the live scene tagged "MainCamera", else the
  // first enabled camera; nullptr when there is none.
  static Camera* main();
};

}  // namespace sf
