// A one-line text entry. A tap focuses it; a tap anywhere else, Enter or
// Escape ends the edit. While focused, typed text reaches it through
// UI::TypeText / UI::PressKey (the platform's keyboard hook) and its text
// component shows the text with a blinking caret; the placeholder shows only
// while the text is empty.
#pragma once

#include <string>
#include <string_view>

#include "engine/ui/button.h"
#include "engine/ui/text.h"

namespace sf {

enum class InputContentType : uint8_t {
  kStandard,
  kIntegerNumber,  // digits and a leading minus sign
  kDecimalNumber,  // digits, one point, a leading minus sign
};

class InputField final : public Selectable {
 public:
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;
  int characterLimit = 0;  // code points; 0 = no limit
  InputContentType contentType = InputContentType::kStandard;
  UIEvent<const std::string&> onValueChanged;
  UIEvent<const std::string&> onEndEdit;

  const std::string& text() const { return text_; }
  // Sets the text as is (no filter, limit applied); runs onValueChanged when it changes.
  void SetText(std::string text);
  bool isFocused() const;
  void ActivateInputField();    // focus
  void DeactivateInputField();  // ends the edit (onEndEdit) when focused

  // Keyboard, while focused. Characters the content type refuses are dropped.
  void Type(std::string_view utf8);
  void Backspace();

  const char* TypeName() const override { return "InputField"; }
  void Reflect(Reflector& r) override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<InputField>(*this); }
  void OnPointerClick(const PointerEventData& e) override;

 private:
  friend class UIModule;
  void SyncVisuals();
  bool Accepts(char32_t c, const std::u32string& current) const;
  std::string text_;
  double focusTime_ = 0;
};

}  // namespace sf
