/*
 * Holds the text of an entry field and edits it by whole code points. Type and Backspace decode
 * the UTF-8, change it and hand the result to SetText, which applies the limit, updates the label
 * and placeholder, and then notifies listeners. Focus itself lives in the UI module, which the
 * field asks each time.
 */
#include "engine/ui/input_field.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/render/utf8.h"
#include "engine/ui/ui_module.h"

namespace sf {

namespace {
constexpr double kCaretBlink = 0.5;  // seconds on, then as long off
}

void InputField::SetText(std::string text) {
  if (characterLimit > 0) {
    std::u32string cps = DecodeUtf8(text);
    if (cps.size() > static_cast<size_t>(characterLimit)) {
      cps.resize(static_cast<size_t>(characterLimit));
      text = EncodeUtf8(cps);
    }
  }
  // Unchanged text stops here, so a listener that sets the same text again does not loop.
  if (text == text_) return;
  text_ = std::move(text);
  SyncVisuals();
  onValueChanged.Invoke(text_);
}

bool InputField::isFocused() const {
  const UIModule* m = UI::FindModule();
  return m && m->focusedField() == this;
}

void InputField::ActivateInputField() {
  if (IsInteractable()) UI::Module().Focus(this);
}

void InputField::DeactivateInputField() {
  if (isFocused()) UI::FindModule()->Focus(nullptr);
}

// Judged against the text built so far: typing 1-2.5.3 into an empty decimal field gives 12.53.
bool InputField::Accepts(char32_t c, const std::u32string& cur) const {
  if (c < 0x20 || c == 0x7f) return false;
  switch (contentType) {
    case InputContentType::kStandard:
      return true;
    case InputContentType::kIntegerNumber:
      return (c >= U'0' && c <= U'9') || (c == U'-' && cur.empty());
    case InputContentType::kDecimalNumber:
      return (c >= U'0' && c <= U'9') || (c == U'-' && cur.empty()) ||
             (c == U'.' && cur.find(U'.') == std::u32string::npos);
  }
  return false;
}

void InputField::Type(std::string_view utf8) {
  std::u32string cur = DecodeUtf8(text_);
  for (char32_t c : DecodeUtf8(utf8)) {
    if (characterLimit > 0 && cur.size() >= static_cast<size_t>(characterLimit)) break;
    if (Accepts(c, cur)) cur.push_back(c);
  }
  // One call for the whole batch, so a long string raises onValueChanged at most once.
  SetText(EncodeUtf8(cur));
}

void InputField::Backspace() {
  if (text_.empty()) return;
  std::u32string cur = DecodeUtf8(text_);
  // Removes one code point, so a letter followed by a combining accent loses the accent first.
  cur.pop_back();
  SetText(EncodeUtf8(cur));
}

void InputField::Reflect(Reflector& r) {
  Selectable::Reflect(r);
  r.Field("textComponent", textComponent);
  r.Field("placeholder", placeholder);
  r.Field("characterLimit", characterLimit);
  r.Field("contentType", contentType);
  r.Visit("text", ScalarAccess{[this] { return text_; },
                               [this](std::string_view s) {
                                 SetText(std::string(s));
                                 return true;
                               }});
}

// SetText skips unchanged text, so a field that starts empty gets its placeholder shown here.
void InputField::Start() { SyncVisuals(); }

void InputField::Update() {
  Selectable::Update();
  if (Text* t = textComponent.get()) {
    // The phase counts from the last tap: 1.7 s after it the remainder is 0.7, past 0.5, so the
    // caret is off.
    const bool caret =
        isFocused() && std::fmod(Time::timeAsDouble() - focusTime_, 2 * kCaretBlink) < kCaretBlink;
    t->showCaret = caret;
  }
}

void InputField::OnDisable() {
  Selectable::OnDisable();
  DeactivateInputField();
  // The blink is driven by Update, so a disabled field has to clear its caret here.
  if (Text* t = textComponent.get()) t->showCaret = false;
}

void InputField::OnPointerClick(const PointerEventData& /*e*/) {
  ActivateInputField();
  focusTime_ = Time::timeAsDouble();
}

void InputField::SyncVisuals() {
  if (Text* t = textComponent.get()) t->text = text_;
  if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty());
}

}  // namespace sf
