// What the UI module tells widgets about a finger, and the interface of
// widgets that follow a dragging finger (sliders, the carousel).
#pragma once

#include "engine/core/math.h"

namespace sf {

struct PointerEventData {
  int fingerId = 0;
  Vector2 position;       // screen pixels, top-left origin
  Vector2 delta;          // screen pixels since the previous frame
  Vector2 pressPosition;  // where the finger went down
};

class DragHandler {
 public:
  virtual ~DragHandler() = default;
  // True: the drag starts as the finger goes down (a slider follows at once).
  // False: only once the finger has moved past the drag threshold, which
  // cancels the press of any button under it (a carousel of buttons).
  virtual bool DragsImmediately() const { return false; }
  virtual void OnBeginDrag(const PointerEventData& e) = 0;
  virtual void OnDrag(const PointerEventData& e) = 0;  // every frame while dragging, moved or not
  virtual void OnEndDrag(const PointerEventData& e) = 0;
};

}  // namespace sf
