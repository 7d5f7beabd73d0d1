#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/EngineSystem.h"
#include "engine/core/Object.h"

namespace engine {

class InputField;

// Typed text and files dropped onto the window. The window (or a test, or a script) queues them;
// at the next input step typed text goes to the focused field and dropped files wait until the
// game takes them.
class TextInput : public EngineSystem {
 public:
  static TextInput& Get();

  void InjectText(const std::string& utf8);
  void InjectBackspace();
  // Enter: the focused field submits its text.
  void InjectSubmit();
  void InjectDrop(const std::string& path);

  // Files dropped so far and not yet taken, oldest first.
  std::vector<std::string> TakeDroppedFiles();
  bool HasDroppedFiles() const { return !dropped_.empty(); }

  // The field typed text goes to; null for none. The host's text entry (an on-screen keyboard,
  // an input method) is switched on while a field has the focus.
  void Focus(InputField* field);
  void Blur(InputField* field);
  InputField* focused() const { return focused_.Get(); }
  std::function<void(bool active)> onActiveChanged;

  // Dropped files kept at most; more are refused with a log line (a drop of a whole folder's files).
  static constexpr size_t kMaxDropped = 64;
  // Bytes one field holds at most.
  static constexpr size_t kMaxFieldBytes = 4096;

  void OnInput() override;

 private:
  struct Edit {
    enum class Kind { Text, Backspace, Submit } kind;
    std::string text;
  };
  std::deque<Edit> edits_;
  std::vector<std::string> pendingDrops_;
  std::vector<std::string> dropped_;
  Ref<InputField> focused_;
};

}  // namespace engine
