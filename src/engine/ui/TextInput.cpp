/*
 * Queues typed edits and dropped files as they are injected and passes them on in OnInput. Edits
 * go in order to the focused field, while dropped paths move from pendingDrops_ to dropped_ and
 * wait there for TakeDroppedFiles.
 */
#include "engine/ui/TextInput.h"

#include "engine/app/Engine.h"
#include "engine/io/Log.h"
#include "engine/ui/InputField.h"

namespace engine {

TextInput& TextInput::Get() { return Engine::Get().System<TextInput>(); }

void TextInput::InjectText(const std::string& utf8) {
  if (!utf8.empty()) edits_.push_back({Edit::Kind::Text, utf8});
}

void TextInput::InjectBackspace() { edits_.push_back({Edit::Kind::Backspace, {}}); }

void TextInput::InjectSubmit() { edits_.push_back({Edit::Kind::Submit, {}}); }

void TextInput::InjectDrop(const std::string& path) {
  if (path.empty()) return;
  // Both lists count, so paths still pending and paths not yet taken share the one limit.
  if (pendingDrops_.size() + dropped_.size() >= kMaxDropped) {
    Log::Warnf("Input", "dropped file refused, {} already waiting: {}", kMaxDropped, path);
    return;
  }
  pendingDrops_.push_back(path);
}

std::vector<std::string> TextInput::TakeDroppedFiles() {
  std::vector<std::string> files;
  // The swap leaves dropped_ empty, so each path is handed out once.
  files.swap(dropped_);
  return files;
}

void TextInput::Focus(InputField* field) {
  InputField* old = focused_.Get();
  if (old == field) return;
  focused_ = Ref<InputField>(field);
  // Moving straight from one field to another does not call back; only gaining or losing focus
  // altogether does. focused_ is already updated by then.
  if (onActiveChanged && (old == nullptr) != (field == nullptr)) onActiveChanged(field != nullptr);
}

void TextInput::Blur(InputField* field) {
  // A field that has already lost the focus cannot clear it for the new holder.
  if (field && focused_.Get() == field) Focus(nullptr);
}

void TextInput::OnInput() {
  for (auto& path : pendingDrops_) dropped_.push_back(std::move(path));
  pendingDrops_.clear();
  while (!edits_.empty()) {
    const Edit edit = std::move(edits_.front());
    // The edit leaves the queue before the field handles it, and the focus is read anew each time,
    // so if a submit moves the focus, later edits go to the new field.
    edits_.pop_front();
    // Typing without a focused field goes nowhere, as it would on a device.
    InputField* field = focused_.Get();
    if (!field) continue;
    switch (edit.kind) {
      case Edit::Kind::Text: field->Insert(edit.text); break;
      case Edit::Kind::Backspace: field->Backspace(); break;
      case Edit::Kind::Submit: field->Submit(); break;
    }
  }
}

}  // namespace engine
