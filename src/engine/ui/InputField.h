#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Text;

// A one-line text field: a press gives it the focus, typed text is appended, backspace takes the
// last character (a whole UTF-8 sequence) and enter submits. The shown text keeps its end in view
// when it is wider than the field, with a caret while focused; an empty field shows its placeholder.
class InputField : public Cloneable<InputField>, public IPointerClickHandler {
 public:
  InputField() = default;
  // A clone keeps the settings but not the listeners or the labels of the original.
  InputField(const InputField& other)
      : Cloneable<InputField>(other), placeholder(other.placeholder), text_(other.text_) {}

  UIEvent<const std::string&> onSubmit;
  UIEvent<const std::string&> onValueChanged;
  // The label that shows the text (and the placeholder, dimmed).
  Ref<Text> textComponent;
  std::string placeholder;

  const std::string& text() const { return text_; }
  void SetText(const std::string& text);
  bool isFocused() const;
  void Focus();
  void Blur();

  // Edits, from the text input system.
  void Insert(const std::string& utf8);
  void Backspace();
  void Submit();

  // The part of `text` that fits `width` at the label's size, its end kept: a leading ellipsis
  // stands for what was cut.
  std::string VisibleText(float width) const;

  void OnPointerClick(PointerEventData& eventData) override;
  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  void Show();
  std::string text_;
  bool caretShown_ = false;
};

}  // namespace engine
