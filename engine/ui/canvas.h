// The root of a UI tree, and the components that act on a whole subtree.
//
// Canvas. Screen-space canvases lay their children out in reference pixels
// (1080 × 2280 for this game, portrait) scaled to the screen by
//   scale = 2 ^ lerp(log2(screenW / refW), log2(screenH / refH), matchWidthOrHeight)
// With the default blend of 0.5 a screen of another aspect ratio neither
// crops the width nor the height outright: a 1080 × 1920 phone gets a
// canvas of 1177 × 2092 reference pixels, a 1080 × 2400 one 1053 × 2339.
// Anchored layouts therefore stretch a little along both axes. The canvas
// rectangle is centred on the screen. Overlay canvases draw in ascending
// sortingOrder (ties in the order they were enabled), all on top of world
// canvases.
//
// World-space canvases (labels on scene objects) take their size from the
// node's UIRect sizeDelta in canvas units, and the node's world transform maps
// canvas units into the scene (scale the node by, say, 0.01). They are drawn
// through the main camera before the overlay canvases, farthest first, flat
// on the screen at their projected position and size, without depth testing
// against the 3D scene, and take no touches.
//
// A Canvas under another canvas is laid out as an ordinary UI node of the
// outer one.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui_layout.h"

namespace sf {

class UIModule;

enum class CanvasRenderMode : uint8_t { kScreenSpaceOverlay, kWorldSpace };

class Canvas final : public Behaviour<Canvas> {
 public:
  static constexpr Vector2 kReferenceResolution{1080, 2280};

  CanvasRenderMode renderMode = CanvasRenderMode::kScreenSpaceOverlay;
  Vector2 referenceResolution = kReferenceResolution;
  float matchWidthOrHeight = 0.5f;  // 0 = match width, 1 = match height
  int sortingOrder = 0;

  const char* TypeName() const override { return "Canvas"; }
  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

  // Screen pixels per reference pixel on a screen of that size.
  float ScaleFor(int screenWidth, int screenHeight) const;
  // The canvas rectangle in its own frame (centred on the origin), canvas units.
  Rect RectFor(int screenWidth, int screenHeight) const;
  // Canvas frame to screen pixels. False for a world canvas that is behind the
  // camera or when there is no camera.
  bool ToScreen(int screenWidth, int screenHeight, Affine2D* out) const;
  // Using the engine's device screen size.
  float scaleFactor() const;
  Rect rect() const;

  // The outermost canvas above (or on) node, nullptr if none.
  static Canvas* Of(const Node* node);
  bool isRootCanvas() const;

 private:
  // The module of the engine this canvas was enabled in; teardown of a scene
  // may run while another engine is current.
  UIModule* module_ = nullptr;
};

// Alpha and interaction of a whole subtree: alphas multiply down the tree;
// a group that is not interactable disables every control below it; one that
// does not block raycasts lets touches through everything below it.
class CanvasGroup final : public Behaviour<CanvasGroup> {
 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;

  const char* TypeName() const override { return "CanvasGroup"; }
  void Reflect(Reflector& r) override;

  // Tween of alpha, bound to this group.
  Tween DOFade(float endValue, float duration);
};

// Clips the drawing and the touches of everything below this node to its
// rectangle (an axis-aligned screen box; rotation is not followed).
class RectMask final : public Behaviour<RectMask> {
 public:
  const char* TypeName() const override { return "RectMask"; }
};

// Switches off every enabled root canvas of the live scene for which `which`
// holds and returns them, for a moment that nothing may be drawn over (a
// modal screen, a bonus in front of the camera). EnableCanvases switches back
// on those still alive and clears the list.
std::vector<Ref<Canvas>> DisableCanvases(const std::function<bool(const Canvas&)>& which);
void EnableCanvases(std::vector<Ref<Canvas>>& canvases);

}  // namespace sf
