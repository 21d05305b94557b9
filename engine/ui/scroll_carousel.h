// A horizontal carousel that centres one child. The component sits on the
// viewport node; `content` (by default its first child) holds the items in
// sibling order, placed by the game (for instance at x = 0, 175, 350, ...).
// Dragging anywhere over the viewport moves the content with the finger
// (half as far beyond the first and last item); on release the item nearest
// the centre — looking flickTime seconds ahead along the release velocity,
// so a flick carries on past a few items — is chosen and the content springs
// until that item's pivot is on the viewport's centre.
//
// onCenter(child, index) runs on every CenterOn call and whenever a drag ends
// on another item than the one centred before; index is the child's sibling
// index in content. Inactive children are never centred.
#pragma once

#include "engine/core/component.h"
#include "engine/ui/ui_event.h"
#include "engine/ui/ui_pointer.h"

namespace sf {

class ScrollCarousel final : public Behaviour<ScrollCarousel>, public DragHandler {
 public:
  Ref<Node> content;
  float springStrength = 10.0f;  // 1/s: the gap shrinks by e^(−strength·t)
  float flickTime = 0.15f;       // seconds of release velocity looked ahead
  UIEvent<Node*, int> onCenter;

  // The chosen item (being sprung to or resting), -1 / nullptr before any.
  int centeredIndex() const { return centeredIndex_; }
  Node* centeredChild() const;
  // The active item nearest the centre right now, -1 when there is none.
  int NearestIndex() const;
  // Springs to (or with immediate jumps to) that item and runs onCenter.
  // Unknown or inactive items are ignored.
  void CenterOn(int index, bool immediate = false);
  void CenterOn(Node* child, bool immediate = false);

  // The point of the content frame now at the viewport's centre: an item
  // at content x is offset (x − clipOffset().x) from the centre.
  Vector2 clipOffset() const;
  bool isDragging() const { return dragging_; }
  bool isMoving() const { return moving_; }
  float velocity() const { return velocity_; }  // content units per second, while dragging

  const char* TypeName() const override { return "ScrollCarousel"; }
  void Reflect(Reflector& r) override;
  void Awake() override;
  void Update() override;

  void OnBeginDrag(const PointerEventData& e) override;
  void OnDrag(const PointerEventData& e) override;
  void OnEndDrag(const PointerEventData& e) override;

 private:
  Node* Content() const;
  // Offset of a child's pivot from the viewport's centre along x, viewport units.
  bool ChildOffset(const Node* child, float* offset) const;
  int NearestTo(float lookAhead) const;
  void SetTarget(int index, bool notify);

  int centeredIndex_ = -1;
  float targetX_ = 0;  // content x that centres the chosen item
  bool moving_ = false;
  bool dragging_ = false;
  float velocity_ = 0;
};

}  // namespace sf
