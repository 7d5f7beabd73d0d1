#pragma once
#include <deque>
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "ui/UIBase.h"

namespace engine {
class Button;
class GameObject;
class Image;
class InputField;
class Text;
}  // namespace engine

class MySongImport;

// "Add a song": a path typed into a field, or files dropped onto the window, charted one after the
// other in the background with a progress bar, then kept among the player's own songs. A refusal
// stays on the panel in red; a song kept closes it and shows the "My songs" tab.
class AddSongPanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);
  AddSongPanel();
  ~AddSongPanel() override;

  engine::Ref<engine::InputField> pathField;
  engine::Ref<engine::Text> statusText;
  engine::Ref<engine::GameObject> progressNode;
  engine::Ref<engine::Image> progressFill;
  engine::Ref<engine::Text> progressText;
  engine::Ref<engine::Button> addButton;

  void AddClick();
  void CloseClick();
  // Charts the file now, or after the ones before it.
  void AddFile(const std::string& path);
  bool Busy() const;
  float Progress() const;
  const std::string& message() const { return message_; }
  bool refused() const { return refused_; }

  // What a typed path means: surrounding blanks and quotes go, a file URL becomes its path.
  static std::string PathFromTyped(const std::string& typed);

  void OnShow(bool animation) override;
  void OnHide(bool animation) override;
  void Update() override;

  // Texts for the player.
  static inline const std::string kHint = "Drop an audio file or a chart onto the window, or type its path:";
  static inline const std::string kPlaceholder = "/home/me/Music/song.mp3";

 private:
  bool StartNext();
  void TakeOutcome();
  void ShowMessage(const std::string& text, bool refusal);
  void ShowProgress();

  std::unique_ptr<MySongImport> import_;
  std::deque<std::string> waiting_;
  std::string message_;
  bool refused_ = false;
};
