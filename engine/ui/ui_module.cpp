// Layout walk, hit testing, pointer routing and the draw list.
//
// One walk serves both passes: it goes through every root canvas's subtree
// depth-first, skipping inactive nodes, carrying the frame-to-screen map, the
// parent's rect, the product of CanvasGroup alphas, the RectMask clip and
// whether raycasts are still blocked. The hit pass records raycast targets in
// draw order (tested last to first); the draw pass asks each graphic for its
// quads and applies the pressed scale of controls, which the hit pass leaves
// out on purpose.
#include "engine/ui/ui_module.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <typeinfo>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/utf8.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"

namespace sf {

namespace {

struct Clip {
  bool on = false;
  Rect rect;  // screen pixels
  bool Contains(Vector2 p) const { return !on || RectContainsInclusive(rect, p); }
  bool Empty() const { return on && (rect.width <= 0 || rect.height <= 0); }
};

struct HitEntry {
  Graphic* graphic;
  Affine2D toLocal;  // screen pixels to the node's frame
  Rect rect;
  Clip clip;
};

struct PointerState {
  int fingerId = 0;
  Ref<Selectable> pressed;
  Ref<Component> drag;  // a DragHandler
  bool dragging = false;
  Vector2 pressPosition;
  float pixelsPerUnit = 1;  // of the canvas the finger went down on
};

DragHandler* AsDrag(const Ref<Component>& r) { return dynamic_cast<DragHandler*>(r.get()); }

// Nearest enabled control at or above the node.
Selectable* FindSelectable(const Node* n) {
  for (; n; n = n->parent())
    for (const auto& c : n->components())
      if (auto* s = dynamic_cast<Selectable*>(c.get()); s && s->enabled()) return s;
  return nullptr;
}

Component* FindDragHandler(const Node* n) {
  for (; n; n = n->parent())
    for (const auto& c : n->components())
      if (dynamic_cast<DragHandler*>(c.get()) && c->enabled()) {
        if (auto* s = dynamic_cast<Selectable*>(c.get()); s && !s->IsInteractable()) continue;
        return c.get();
      }
  return nullptr;
}

}  // namespace

// What the walk needs to know of a component's class, learnt once per exact
// class: in this build a dynamic_cast compares type names along the class's
// bases, and the walk meets every UI component every frame.
class RoleTable {
 public:
  enum : uint8_t { kGraphic = 1, kGroup = 2, kMask = 4, kRect = 8, kSelectable = 16 };
  uint8_t Of(Component* c) {
    const std::type_info* type = &typeid(*c);
    for (const Known& k : known_)
      if (k.type == type) return k.roles;
    uint8_t roles = 0;
    if (dynamic_cast<Graphic*>(c)) roles |= kGraphic;
    if (dynamic_cast<CanvasGroup*>(c)) roles |= kGroup;
    if (dynamic_cast<RectMask*>(c)) roles |= kMask;
    if (dynamic_cast<UIRect*>(c)) roles |= kRect;
    if (dynamic_cast<Selectable*>(c)) roles |= kSelectable;
    known_.push_back({type, roles});  // once per class, never in a steady frame
    return roles;
  }

 private:
  struct Known {
    const std::type_info* type;
    uint8_t roles;
  };
  std::vector<Known> known_;
};

struct UIModule::Impl {
  RoleTable roles;
  std::vector<Canvas*> canvases;  // enabled canvases, in the order they were enabled
  std::vector<HitEntry> hits;
  std::vector<PointerState> pointers;
  std::vector<std::pair<int, bool>> over;  // finger id, over UI, this frame
  FontPtr font;
  bool fontTried = false;
  Ref<InputField> focused;

  // The shown root canvases of one mode by sorting order (ties in enabling
  // order), in a list reused from frame to frame.
  std::vector<Canvas*> sorted;
  std::vector<std::pair<float, Canvas*>> worldByDepth;  // this frame's world canvases, farthest first
  const std::vector<Canvas*>& Sorted(CanvasRenderMode mode) {
    sorted.clear();
    for (Canvas* c : canvases)
      if (c->renderMode == mode && c->isActiveAndEnabled() && c->isRootCanvas()) {
        // Insertion keeps ties in order without stable_sort's buffer.
        auto at = sorted.end();
        while (at != sorted.begin() && (*(at - 1))->sortingOrder > c->sortingOrder) --at;
        sorted.insert(at, c);
      }
    return sorted;
  }

  // --- the walk ---
  struct Walk {
    bool draw;
    std::vector<HitEntry>* hits;
    std::vector<Quad2D>* quads;
    RoleTable* roles;

    void Visit(Node* n, const Affine2D& toScreen, const Rect& rect, float alpha, Clip clip, bool blocks) {
      // Two passes over the components (groups and masks, then graphics)
      // rather than a list of graphics: the walk runs every frame and must
      // not allocate.
      bool anyGraphic = false;
      for (const auto& c : n->components()) {
        Component* comp = c.get();
        if (!comp->enabled()) continue;
        const uint8_t r = roles->Of(comp);
        if (r & RoleTable::kGraphic) {
          anyGraphic = true;
        } else if (r & RoleTable::kGroup) {
          const auto* grp = static_cast<CanvasGroup*>(comp);
          alpha *= Mathf::Clamp01(grp->alpha);
          if (!grp->blocksRaycasts) blocks = false;
        } else if (r & RoleTable::kMask) {
          const Rect box = ScreenBounds(toScreen, rect);
          clip.rect = clip.on ? IntersectClip(clip.rect, box) : box;
          if (clip.rect.width <= 0 || clip.rect.height <= 0) clip.rect = {box.x, box.y, 0, 0};
          clip.on = true;
        }
      }
      if (clip.Empty()) return;
      if (draw && alpha <= 0.0f) return;
      if (!draw && !blocks) return;  // nothing below can take a touch
      if (anyGraphic) {
        for (const auto& c : n->components()) {
          if (!c->enabled() || !(roles->Of(c.get()) & RoleTable::kGraphic)) continue;
          auto* g = static_cast<Graphic*>(c.get());
          if (draw) {
            GraphicDrawContext ctx{toScreen, rect, alpha, clip.on ? clip.rect : Rect{}};
            g->AppendQuads(ctx, *quads);
          } else if (g->raycastTarget) {
            hits->push_back({g, toScreen.Inverse(), rect, clip});
          }
        }
      }
      for (const auto& ch : n->children()) {
        Node* child = ch.get();
        if (!child->activeSelf() || child->destroyQueued()) continue;
        // The first of each kind, as GetComponent would find it.
        const UIRect* uiRect = nullptr;
        const Selectable* selectable = nullptr;
        for (const auto& c : child->components()) {
          const uint8_t r = roles->Of(c.get());
          if (!uiRect && (r & RoleTable::kRect)) uiRect = static_cast<const UIRect*>(c.get());
          if (!selectable && (r & RoleTable::kSelectable))
            selectable = static_cast<const Selectable*>(c.get());
        }
        RectPlacement p = PlaceRect(uiRect, *child, rect);
        if (draw && selectable && selectable->visualScale() != 1.0f) {
          const float k = selectable->visualScale();
          p.toParent = p.toParent * Affine2D::TRS({}, 0, {k, k});
        }
        Visit(child, toScreen * p.toParent, p.rect, alpha, clip, blocks);
      }
    }

    void VisitCanvas(const Canvas* c, int w, int h) {
      Affine2D m;
      if (!c->ToScreen(w, h, &m)) return;
      Visit(c->node(), m, c->RectFor(w, h), 1.0f, {}, true);
    }
  };

  void BuildHits(int w, int h) {
    hits.clear();
    Walk walk{false, &hits, nullptr, &roles};
    for (const Canvas* c : Sorted(CanvasRenderMode::kScreenSpaceOverlay)) walk.VisitCanvas(c, w, h);
  }

  Graphic* HitAt(Vector2 p) const {
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
      if (!it->clip.Contains(p)) continue;
      if (RectContainsInclusive(it->rect, it->toLocal.Apply(p))) return it->graphic;
    }
    return nullptr;
  }

  PointerState* Find(int fingerId) {
    for (PointerState& s : pointers)
      if (s.fingerId == fingerId) return &s;
    return nullptr;
  }
};

UIModule::UIModule() : impl_(std::make_unique<Impl>()) {
  // Modules step in the order they were made: make sure the input module
  // exists (and so steps) before this one.
  if (Engine::instance) Engine::instance->Module<InputModule>();
}

UIModule::~UIModule() = default;

void UIModule::Reset() {
  impl_->canvases.clear();
  impl_->hits.clear();
  impl_->pointers.clear();
  impl_->over.clear();
  impl_->focused = nullptr;
  drawList_.clear();
}

void UIModule::Register(Canvas* canvas) {
  if (std::find(impl_->canvases.begin(), impl_->canvases.end(), canvas) == impl_->canvases.end())
    impl_->canvases.push_back(canvas);
}

void UIModule::Unregister(Canvas* canvas) { std::erase(impl_->canvases, canvas); }

void UIModule::SetFont(FontPtr font) {
  impl_->font = std::move(font);
  impl_->fontTried = true;
}

Font* UIModule::font() {
  if (!impl_->fontTried) {
    impl_->fontTried = true;
    std::string error;
    impl_->font = Font::LoadDefault({}, &error);
    if (!impl_->font) Log::Warning("UI: no font for labels, text is not drawn: " + error);
  }
  return impl_->font.get();
}

bool UIModule::IsPointerOverUI(int fingerId) const {
  for (const auto& [id, over] : impl_->over)
    if (id == fingerId) return over;
  return false;
}

bool UIModule::IsAnyPointerOverUI() const {
  for (const auto& entry : impl_->over)
    if (entry.second) return true;
  return false;
}

Graphic* UIModule::Raycast(Vector2 p) {
  const Engine::Device& d = Engine::Get().device;
  impl_->BuildHits(d.screenWidth, d.screenHeight);
  return impl_->HitAt(p);
}

Selectable* UIModule::SelectableAt(Vector2 p) {
  Graphic* g = Raycast(p);
  Selectable* s = g ? FindSelectable(g->node()) : nullptr;
  return s && s->IsInteractable() ? s : nullptr;
}

const std::vector<Quad2D>& UIModule::BuildDrawList(int w, int h) {
  drawList_.clear();
  Impl::Walk walk{true, nullptr, &drawList_, &impl_->roles};
  // World canvases first, the farthest first.
  const std::vector<Canvas*>& world = impl_->Sorted(CanvasRenderMode::kWorldSpace);
  if (!world.empty()) {
    if (const Camera* cam = Camera::main()) {
      const CameraView view = cam->View();
      // Farthest first, ties in the sorted order (an insertion sort in a kept
      // list: a handful of canvases, no buffer taken every frame).
      auto& byDepth = impl_->worldByDepth;
      byDepth.clear();
      for (Canvas* c : world) {
        byDepth.push_back({view.WorldToScreenPoint(c->node()->position(), w, h).z, c});
        for (size_t i = byDepth.size() - 1; i > 0 && byDepth[i - 1].first < byDepth[i].first; --i)
          std::swap(byDepth[i - 1], byDepth[i]);
      }
      for (const auto& [depth, c] : byDepth) walk.VisitCanvas(c, w, h);
    }
  }
  for (const Canvas* c : impl_->Sorted(CanvasRenderMode::kScreenSpaceOverlay)) walk.VisitCanvas(c, w, h);
  return drawList_;
}

InputField* UIModule::focusedField() const { return impl_->focused.get(); }

void UIModule::Focus(InputField* field) {
  InputField* old = impl_->focused.get();
  if (old == field) return;
  impl_->focused = field;
  if (old) {
    if (Text* t = old->textComponent.get()) t->showCaret = false;
    old->onEndEdit.Invoke(old->text());
  }
  if (field) field->focusTime_ = Time::timeAsDouble();
}

bool UIModule::TypeText(std::string_view utf8) {
  InputField* f = impl_->focused.get();
  if (!f || !f->isActiveAndEnabled()) return false;
  f->Type(utf8);
  return true;
}

bool UIModule::PressKey(UIKey key) {
  InputField* f = impl_->focused.get();
  if (!f || !f->isActiveAndEnabled()) return false;
  switch (key) {
    case UIKey::kBackspace:
      f->Backspace();
      break;
    case UIKey::kEnter:
    case UIKey::kEscape:
      Focus(nullptr);
      break;
  }
  return true;
}

void UIModule::Step(FrameStage stage) {
  // The draw list is built on demand by whoever draws (BuildUIQuads), so
  // headless frames never pay for it and a drawn frame builds it once.
  if (stage != FrameStage::Input) return;

  Impl& m = *impl_;
  m.over.clear();
  const std::vector<Touch>& touches = Engine::Get().Module<InputModule>().touches();
  // Presses whose finger is gone (input reset) end without a click.
  std::erase_if(m.pointers, [&](PointerState& s) {
    const bool listed =
        std::any_of(touches.begin(), touches.end(), [&](const Touch& t) { return t.fingerId == s.fingerId; });
    if (listed) return false;
    if (Selectable* p = s.pressed.get()) p->SetPressed(false);
    if (DragHandler* d = AsDrag(s.drag); d && s.dragging) d->OnEndDrag({s.fingerId, {}, {}, s.pressPosition});
    return true;
  });
  if (touches.empty()) return;

  const Engine::Device& dev = Engine::Get().device;
  m.BuildHits(dev.screenWidth, dev.screenHeight);

  for (const Touch& t : touches) {
    Graphic* hit = m.HitAt(t.position);
    m.over.push_back({t.fingerId, hit != nullptr});
    const bool ends = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    PointerState* st = m.Find(t.fingerId);
    PointerEventData e{t.fingerId, t.position, t.deltaPosition, st ? st->pressPosition : t.position};

    if (t.phase == TouchPhase::Began || (!st && ends)) {
      if (!st) st = &m.pointers.emplace_back();
      *st = PointerState{};
      st->fingerId = t.fingerId;
      st->pressPosition = t.position;
      e.pressPosition = t.position;
      Selectable* sel = hit ? FindSelectable(hit->node()) : nullptr;
      if (InputField* f = m.focused.get(); f && sel != f) Focus(nullptr);
      if (const Canvas* c = hit ? Canvas::Of(hit->node()) : nullptr) st->pixelsPerUnit = c->scaleFactor();
      if (sel && sel->IsInteractable()) {
        st->pressed = sel;
        sel->SetPressed(true);
        sel->OnPointerDown(e);
      }
      if (Component* dc = hit ? FindDragHandler(hit->node()) : nullptr) {
        st->drag = dc;
        if (AsDrag(st->drag)->DragsImmediately()) {
          st->dragging = true;
          AsDrag(st->drag)->OnBeginDrag(e);
        }
      }
    } else if (st) {
      if (Selectable* p = st->pressed.get(); p && !p->IsInteractable()) {
        p->SetPressed(false);
        st->pressed = nullptr;
      }
      if (DragHandler* d = AsDrag(st->drag)) {
        const Vector2 moved = t.position - st->pressPosition;
        if (!st->dragging && moved.magnitude() > dragThreshold * st->pixelsPerUnit) {
          st->dragging = true;
          if (Selectable* p = st->pressed.get(); p && dynamic_cast<DragHandler*>(p) != d) {
            p->SetPressed(false);
            st->pressed = nullptr;
          }
          d->OnBeginDrag(e);
          // The first step covers the whole way since the press, so the
          // content stays under the finger.
          PointerEventData first = e;
          first.delta = moved;
          d->OnDrag(first);
        } else if (st->dragging) {
          d->OnDrag(e);
        }
      }
    }
    if (!st) continue;

    Selectable* pressed = st->pressed.get();
    const bool dragsPressed =
        st->dragging && pressed && dynamic_cast<DragHandler*>(pressed) == AsDrag(st->drag);
    if (ends) {
      if (pressed) {
        pressed->SetPressed(false);
        const Selectable* under = hit ? FindSelectable(hit->node()) : nullptr;
        if (t.phase == TouchPhase::Ended && under == pressed && pressed->IsInteractable())
          pressed->OnPointerClick(e);
      }
      if (DragHandler* d = AsDrag(st->drag); d && st->dragging) d->OnEndDrag(e);
      const int id = t.fingerId;
      std::erase_if(m.pointers, [id](const PointerState& s) { return s.fingerId == id; });
    } else if (pressed && !dragsPressed) {
      pressed->SetPressed(hit && FindSelectable(hit->node()) == pressed);
    }
  }
}

namespace UI {

UIModule& Module() { return Engine::Get().Module<UIModule>(); }

UIModule* FindModule() { return Engine::instance ? Engine::instance->FindModule<UIModule>() : nullptr; }

bool IsPointerOverUI(int fingerId) {
  const UIModule* m = FindModule();
  return m && m->IsPointerOverUI(fingerId);
}

bool IsPointerOverUI() {
  const UIModule* m = FindModule();
  return m && m->IsAnyPointerOverUI();
}

bool TypeText(std::string_view utf8) { return Module().TypeText(utf8); }
bool PressKey(UIKey key) { return Module().PressKey(key); }

void PrepareGlyphs() {
  std::vector<std::pair<Font*, std::u32string>> byFont;
  for (Component* c : Engine::Get().components()) {
    auto* text = dynamic_cast<Text*>(c);
    if (!text || text->destroyQueued() || !text->isActiveAndEnabled() || text->text.empty()) continue;
    Font* font = text->ResolvedFont();
    if (!font) continue;
    auto it = std::find_if(byFont.begin(), byFont.end(), [font](const auto& e) { return e.first == font; });
    if (it == byFont.end()) it = byFont.insert(byFont.end(), {font, {}});
    it->second += DecodeUtf8(text->text);
  }
  for (auto& [font, codepoints] : byFont) font->Prepare(codepoints);
}

}  // namespace UI

}  // namespace sf
