/*
 * Builds the renderer's CameraView from a camera's settings and its node's pose, and picks the
 * main camera from the engine's live components. View makes a fresh snapshot on each call, so
 * later changes to the node or the fields do not reach a view already taken.
 */
#include "engine/render/camera.h"

#include "engine/core/engine.h"
#include "engine/core/node.h"

namespace sf {

void Camera::Reflect(Reflector& r) {
  r.Field("fieldOfView", fieldOfView);
  r.Field("nearClipPlane", nearClipPlane);
  r.Field("farClipPlane", farClipPlane);
  r.Field("orthographic", orthographic);
  r.Field("orthographicSize", orthographicSize);
  r.Field("backgroundColor", backgroundColor);
  r.Field("clearFlags", clearFlags);
  r.Field("cullingMask", cullingMask);
  r.Field("depth", depth);
}

CameraView Camera::View() const {
  CameraView v;
  // Without a node the position and rotation keep CameraView's own defaults.
  if (Node* n = node()) {
    v.position = n->position();
    v.rotation = n->rotation();
  }
  v.fieldOfView = fieldOfView;
  v.nearClip = nearClipPlane;
  v.farClip = farClipPlane;
  v.orthographic = orthographic;
  v.orthographicSize = orthographicSize;
  v.clearColor = backgroundColor;
  v.clearFlags = clearFlags;
  // The cast turns -1 into 0xFFFFFFFF, so all 32 layer bits are set.
  v.cullingMask = static_cast<uint32_t>(cullingMask);
  v.viewport = rect;
  v.depth = depth;
  return v;
}

Camera* Camera::main() {
  if (!Engine::instance) return nullptr;
  Camera* first = nullptr;
  for (Component* c : Engine::Get().ComponentsOfExactType(typeid(Camera))) {  // Camera is final
    auto* cam = static_cast<Camera*>(c);
    if (!cam || cam->destroyQueued() || !cam->isActiveAndEnabled()) continue;
    // A tagged camera ends the search at once, even when an untagged one was met earlier; first is
    // only the fallback.
    if (cam->node() && cam->node()->CompareTag("MainCamera")) return cam;
    if (!first) first = cam;
  }
  return first;
}

}  // namespace sf
