/*
 * Works out how canvas units map to screen pixels. ScaleFor gives the factor from which RectFor
 * and ToScreen derive an overlay's size and placement, while world canvases use their UIRect and
 * the main camera. Enabling registers a canvas with the UI module, and the closing helpers hide
 * and restore root canvases.
 */
#include "engine/ui/canvas.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "engine/ui/ui_module.h"
#include "engine/ui/ui_rect.h"

namespace sf {

void Canvas::Reflect(Reflector& r) {
  r.Field("renderMode", renderMode);
  r.Field("referenceResolution", referenceResolution);
  r.Field("matchWidthOrHeight", matchWidthOrHeight);
  r.Field("sortingOrder", sortingOrder);
  r.Computed("scaleFactor", [this] { return FormatFloat(scaleFactor()); });
}

void Canvas::OnEnable() {
  module_ = &UI::Module();
  module_->Register(this);
}

void Canvas::OnDisable() {
  if (module_) module_->Unregister(this);
  module_ = nullptr;
}

float Canvas::ScaleFor(int screenWidth, int screenHeight) const {
  // Sizes of zero or less have no usable logarithm; the fallback of 1 also keeps RectFor from
  // dividing by zero.
  if (screenWidth <= 0 || screenHeight <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0)
    return 1.0f;
  // Blending logarithms makes double and half cancel out at 0.5. For 1080 × 1920 against 1080 ×
  // 2280, lw is 0 and lh about −0.248, so the scale is 2^−0.124, about 0.918.
  const float lw = std::log2(static_cast<float>(screenWidth) / referenceResolution.x);
  const float lh = std::log2(static_cast<float>(screenHeight) / referenceResolution.y);
  return std::exp2(lw + (lh - lw) * Mathf::Clamp01(matchWidthOrHeight));
}

Rect Canvas::RectFor(int screenWidth, int screenHeight) const {
  if (renderMode == CanvasRenderMode::kWorldSpace) {
    const UIRect* r = node()->GetComponent<UIRect>();
    return r ? r->rect() : Rect{};
  }
  const float k = ScaleFor(screenWidth, screenHeight);
  const float w = static_cast<float>(screenWidth) / k, h = static_cast<float>(screenHeight) / k;
  return {-w * 0.5f, -h * 0.5f, w, h};
}

bool Canvas::ToScreen(int screenWidth, int screenHeight, Affine2D* out) const {
  if (renderMode == CanvasRenderMode::kScreenSpaceOverlay) {
    // The negative y term flips the axis, as canvas y points up and screen y down; the canvas
    // origin lands at the screen centre.
    const float k = ScaleFor(screenWidth, screenHeight);
    *out = {k, 0, 0, -k, static_cast<float>(screenWidth) * 0.5f, static_cast<float>(screenHeight) * 0.5f};
    return true;
  }
  // Flat on the screen at the projected place: the canvas frame is linearised
  // about the node's origin.
  const Camera* cam = Camera::main();
  if (!cam) return false;
  const Matrix4x4 w = node()->localToWorldMatrix();
  const CameraView view = cam->View();
  const Vector3 o = view.WorldToScreenPoint(w.MultiplyPoint3x4({0, 0, 0}), screenWidth, screenHeight);
  if (o.z <= view.nearClip) return false;
  // The images of one unit along x and y, less the origin's, form the matrix columns.
  const Vector3 ex = view.WorldToScreenPoint(w.MultiplyPoint3x4({1, 0, 0}), screenWidth, screenHeight);
  const Vector3 ey = view.WorldToScreenPoint(w.MultiplyPoint3x4({0, 1, 0}), screenWidth, screenHeight);
  *out = {ex.x - o.x, ex.y - o.y, ey.x - o.x, ey.y - o.y, o.x, o.y};
  return true;
}

float Canvas::scaleFactor() const {
  const Engine::Device& d = Engine::Get().device;
  return ScaleFor(d.screenWidth, d.screenHeight);
}

Rect Canvas::rect() const {
  const Engine::Device& d = Engine::Get().device;
  return RectFor(d.screenWidth, d.screenHeight);
}

// Keeps climbing after a match, so the last one found, nearest the root, wins.
Canvas* Canvas::Of(const Node* node) {
  Canvas* found = nullptr;
  for (const Node* n = node; n; n = n->parent())
    if (Canvas* c = n->GetComponent<Canvas>()) found = c;
  return found;
}

bool Canvas::isRootCanvas() const { return Of(node()) == this; }

void CanvasGroup::Reflect(Reflector& r) {
  r.Field("alpha", alpha);
  r.Field("interactable", interactable);
  r.Field("blocksRaycasts", blocksRaycasts);
}

std::vector<Ref<Canvas>> DisableCanvases(const std::function<bool(const Canvas&)>& which) {
  std::vector<Ref<Canvas>> off;
  for (Component* comp : Engine::Get().ComponentsOfExactType(typeid(Canvas))) {
    auto* canvas = static_cast<Canvas*>(comp);
    // Canvases already off stay out of the list, so EnableCanvases does not turn on something that
    // was hidden before.
    if (!canvas || canvas->destroyQueued() || !canvas->enabled() || !canvas->isRootCanvas() ||
        !which(*canvas))
      continue;
    canvas->SetEnabled(false);
    off.push_back(canvas);
  }
  return off;
}

void EnableCanvases(std::vector<Ref<Canvas>>& canvases) {
  for (const Ref<Canvas>& c : canvases)
    if (c) c->SetEnabled(true);
  canvases.clear();
}

}  // namespace sf
