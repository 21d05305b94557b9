// The UI module: touches to widgets at the input stage, the draw list at the
// render stage.
//
// Input. The module is made after the InputModule (its constructor makes
// sure one exists), and modules step in the order they were made, so at
// FrameStage::Input it reads this frame's touch list, already sampled. For
// each finger it hit-tests the overlay canvases, topmost first (the last
// drawn of the last canvas): the first active, enabled raycast-target
// graphic under the finger, inside every RectMask above it and under no
// CanvasGroup that lets touches through. From that graphic up its ancestors:
//   - the nearest Selectable takes the press if it is interactable (a
//     non-interactable one swallows it);
//   - the nearest DragHandler takes drags.
// The press shows while the finger stays over the control; releasing over
// it (the topmost control under the finger is the one pressed) clicks. A
// finger that moves past dragThreshold over a carousel cancels the press
// and drags instead. A finger that goes down and up within one frame taps.
// Clicks therefore run before the frame's Update stage.
//
// IsPointerOverUI(fingerId) answers, for this frame, whether that finger's
// touch (at its current position) lies over a raycast-target graphic.
//
// Drawing. When a frame is drawn, BuildDrawList (through BuildUIQuads or
// RenderSceneAndUI in ui_render.h) lays the tree out again and builds the
// screen-space quad list for the renderer's UI pass, world canvases first,
// then overlay canvases by sortingOrder. Frames that are not drawn build none.
//
// The screen size is the engine's device size.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/font.h"
#include "engine/render/quad2d.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_pointer.h"

namespace sf {

class Canvas;
class Graphic;
class Selectable;
class InputField;
enum class ClickSound : uint8_t;  // engine/ui/button.h

enum class UIKey : uint8_t { kBackspace, kEnter, kEscape };

class UIModule final : public EngineModule {
 public:
  UIModule();
  ~UIModule() override;

  void Step(FrameStage stage) override;
  void Reset() override;

  // Reference pixels a finger must move before a carousel takes it over.
  float dragThreshold = 20.0f;
  // Runs after every click of a button or switch, once its listeners have
  // run (so a click that switched the sound off is already silent), with the
  // control's click sound. Set by whoever plays the sounds; empty: nothing.
  std::function<void(ClickSound)> clickFeedback;

  bool IsPointerOverUI(int fingerId) const;
  bool IsAnyPointerOverUI() const;
  // Topmost raycast-target graphic at a screen point (laid out now).
  Graphic* Raycast(Vector2 screenPosition);
  // The control a tap at that point would press, nullptr if none.
  Selectable* SelectableAt(Vector2 screenPosition);

  // Lays out every canvas for a width × height screen and returns its quads.
  const std::vector<Quad2D>& BuildDrawList(int width, int height);
  const std::vector<Quad2D>& drawList() const { return drawList_; }

  // The font of labels without their own; the game's default chain is loaded
  // on first use (once; null with a log line when no font file is found).
  void SetFont(FontPtr font);
  Font* font();

  // Keyboard for the focused input field; false when none is focused (so the
  // platform can treat Escape as the back button).
  bool TypeText(std::string_view utf8);
  bool PressKey(UIKey key);
  InputField* focusedField() const;
  void Focus(InputField* field);  // nullptr: end the current edit

  // Canvas bookkeeping (Canvas::OnEnable / OnDisable).
  void Register(Canvas* canvas);
  void Unregister(Canvas* canvas);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<Quad2D> drawList_;
};

namespace UI {
// The engine's UI module (made on first call).
UIModule& Module();
// The current engine's UI module, nullptr when there is no engine or module.
UIModule* FindModule();
// False when there is no UI module or no such finger this frame.
bool IsPointerOverUI(int fingerId);
bool IsPointerOverUI();  // any finger
bool TypeText(std::string_view utf8);
bool PressKey(UIKey key);
// Rasterises now, on several threads, the glyphs every active text of the
// scene needs (Font::Prepare): for a start-up about to lay out its first screen.
void PrepareGlyphs();
}  // namespace UI

}  // namespace sf
