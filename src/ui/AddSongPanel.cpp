/*
 * Takes a typed path, has the file charted and puts the result among the player's songs, one file
 * at a time. AddFile checks a path and queues it, StartNext hands the front of the queue to a
 * single reused import, and Update polls that import, first for an outcome and then for progress.
 * An outcome sets the status line and starts the next waiting file. The last message and whether
 * it was a refusal are remembered, so a refusal can be carried into the next file's status. Hiding
 * the panel cancels the import and empties the queue.
 */
#include "ui/AddSongPanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/ChartImport.h"
#include "content/DataManager.h"
#include "content/MySongImport.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "ui/MainView.h"
#include "ui/PanelTools.h"
#include "ui/SongListView.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"
#include "ui/PanelLayout.h"

namespace {
constexpr const char* kTag = "MySongs";
const glm::vec4 kRefusalColour(1.0f, 0.5f, 0.45f, 1.0f);
const glm::vec4 kNoteColour(0.85f, 0.88f, 1.0f, 1.0f);

std::string Trimmed(const std::string& text) {
  // Takes an unsigned char because isspace is undefined for negative values, which bytes of
  // non-ASCII names can be as plain char.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Gives -1 for anything but a hex digit, which the decoder uses to recognise a broken escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%20" and the like, as file URLs carry them; a broken escape stays as it is.
std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%20" becomes 2 * 16 + 0 = 32, a space, while a
    // trailing "%2" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() + 0 && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      // Skips the two digits; the loop's own step passes the percent sign.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }
}  // namespace

AddSongPanel::AddSongPanel() = default;
AddSongPanel::~AddSongPanel() = default;

// Builds the panel from its layout and returns the root, inactive until it is shown. The handlers
// hold a Ref and ask it at each call, so a click does nothing once the panel is gone. A text,
// image or box the layout lacks leaves its reference empty, and the methods below test for that
// before use.
engine::GameObject* AddSongPanel::Build(engine::Transform* parent) {
  auto parts = PanelLayout::Load("layouts/AddSongPanel").Build<AddSongPanel>(parent, [](AddSongPanel* panel) {
    engine::Ref<AddSongPanel> self(panel);
    const auto call = [self](void (AddSongPanel::*handler)()) {
      return [self, handler] {
        if (AddSongPanel* p = self.Get()) (p->*handler)();
      };
    };
    return PanelLayout::Handlers{{"AddClick", call(&AddSongPanel::AddClick)},
                                 {"CloseClick", call(&AddSongPanel::CloseClick)}};
  });
  AddSongPanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;
  engine::Ref<AddSongPanel> self(panel);
  if (engine::Text* hint = PanelLayout::TextAt(frame, "Hint")) hint->SetText(kHint);

  // The path box types; Enter in it adds as the button does.
  if (engine::GameObject* box = PanelLayout::ObjectAt(frame, "PathField")) {
    auto* field = box->AddComponent<engine::InputField>();
    field->textComponent = PanelLayout::TextAt(box, "Text");
    field->placeholder = kPlaceholder;
    field->onSubmit.AddListener([self](const std::string&) {
      if (AddSongPanel* p = self.Get()) p->AddClick();
    });
    panel->pathField = field;
  }

  if (engine::GameObject* progress = PanelLayout::ObjectAt(frame, "Progress")) {
    if (engine::GameObject* fill = PanelLayout::ObjectAt(progress, "Fill")) {
      panel->progressFill = fill->GetComponent<engine::Image>();
    }
    panel->progressText = PanelLayout::TextAt(progress, "Percent");
    panel->progressNode = progress;
    progress->SetActive(false);
  }
  panel->statusText = PanelLayout::TextAt(frame, "Status");
  if (engine::GameObject* add = PanelLayout::ObjectAt(frame, "AddClick")) {
    panel->addButton = add->GetComponent<engine::Button>();
  }
  parts.root->SetActive(false);
  return parts.root;
}

std::string AddSongPanel::PathFromTyped(const std::string& typed) {
  std::string path = Trimmed(typed);
  // The length check keeps a lone quote from matching itself as both ends.
  if (path.size() >= 2 && (path.front() == '"' || path.front() == '\'') && path.back() == path.front())
    path = Trimmed(path.substr(1, path.size() - 2));
  if (path.rfind("file://", 0) == 0) path = PercentDecoded(path.substr(7));
  return path;
}

// Files still waiting count as busy too, not just the one being charted.
bool AddSongPanel::Busy() const { return (import_ && import_->Running()) || !waiting_.empty(); }

float AddSongPanel::Progress() const { return import_ ? import_->Progress() : 0.0f; }

void AddSongPanel::AddClick() {
  PanelTools::PlayTap();
  engine::InputField* field = pathField.Get();
  const std::string path = PathFromTyped(field ? field->text() : "");
  if (path.empty()) {
    ShowMessage("Type the path of an audio file first.", true);
    return;
  }
  AddFile(path);
  // Cleared whether the path was queued or refused; a refusal names the path in its message.
  if (field) field->SetText("");
}

void AddSongPanel::CloseClick() {
  PanelTools::PlayTap();
  UIManager::Instance()->HidePanel(UIType::ADDSONG, true);
}

void AddSongPanel::AddFile(const std::string& path) {
  if (!engine::FileSystem::Exists(path)) {
    ShowMessage("There is no file at " + path + ".", true);
    return;
  }
  // A folder passes only when ChartImport handles it as a chart.
  if (engine::FileSystem::IsDirectory(path) && !ChartImport::Handles(path)) {
    ShowMessage(path + " is a folder; choose one audio file.", true);
    return;
  }
  // Queued even when nothing runs, since StartNext takes its file from the queue. While an import
  // runs the file waits there until TakeOutcome moves on.
  waiting_.push_back(path);
  if (!import_ || !import_->Running()) StartNext();
  ShowProgress();
}

// Call it only when no import is running or its outcome has just been taken, as both callers do;
// it does not check this itself.
bool AddSongPanel::StartNext() {
  if (waiting_.empty()) return false;
  if (!import_) import_ = std::make_unique<MySongImport>();
  // Collected anew for each file, so that a song added by the previous import is among the ids and
  // names given to the next.
  std::set<int> ids;
  std::set<std::string> names;
  for (const SongDataPtr& level : DataManager::Instance()->SongDataList()) {
    ids.insert(level->SongID);
    names.insert(level->SongName);
  }
  // Copied, because pop_front destroys the element.
  const std::string path = waiting_.front();
  waiting_.pop_front();
  engine::Log::Infof(kTag, "charting {}", path);
  import_->Start(path, std::move(ids), std::move(names));
  refused_ = false;
  message_ = "Charting " + FileName(path) + "...";
  if (engine::Text* status = statusText.Get()) {
    status->SetText(message_);
    status->SetColor(kNoteColour);
  }
  return true;
}

// The text is remembered even when the layout has no status line, since TakeOutcome reads it back
// from message_.
void AddSongPanel::ShowMessage(const std::string& text, bool refusal) {
  message_ = text;
  refused_ = refusal;
  if (engine::Text* status = statusText.Get()) {
    status->SetText(text);
    status->SetColor(refusal ? kRefusalColour : kNoteColour);
  }
}

void AddSongPanel::ShowProgress() {
  const bool running = import_ && import_->Running();
  if (engine::GameObject* node = progressNode.Get()) node->SetActive(running);
  if (!running) return;
  const float share = std::clamp(import_->Progress(), 0.0f, 1.0f);
  if (engine::Image* fill = progressFill.Get()) fill->SetFillAmount(share);
  if (engine::Text* percent = progressText.Get()) {
    // Rounded down, so 0.999 shows as 99% and 100% appears only when the share reaches 1. The
    // number waiting leaves out the file being charted.
    std::string text = std::to_string(static_cast<int>(std::floor(share * 100.0f))) + "%";
    if (!waiting_.empty()) text += "  (" + std::to_string(waiting_.size()) + " more waiting)";
    percent->SetText(text);
  }
}

void AddSongPanel::TakeOutcome() {
  if (!import_) return;
  const auto outcome = import_->TakeOutcome();
  if (!outcome) return;
  const std::string file = FileName(import_->audio().string());
  // A song id of 0 means that no song came of the file; the outcome's message says why.
  if (outcome->songId == 0) {
    ShowMessage(outcome->message + "\nNothing was kept.", true);
  } else {
    // The data is reloaded before the menu shows its list, and before StartNext below gathers the
    // ids and names in use.
    DataManager::Instance()->LoadDataList();
    if (auto* menu = UIManager::Instance()->GetPanel<MainView>(UIType::MAIN)) menu->ShowMySongs();
    ShowMessage("Added \"" + outcome->name + "\" to My songs.", false);
    // The panel closes only after the last file. The message is then repeated as a tip, because
    // the status line is hidden with the panel.
    if (waiting_.empty()) {
      UIManager::Instance()->HidePanel(UIType::ADDSONG, true);
      UIManager::Instance()->ShowTip("Added \"" + outcome->name + "\" to My songs.", 2.0f);
    }
  }
  // A refusal stays readable while the next file charts: the status line is the refusal's until then.
  if (!waiting_.empty()) {
    // Both are copied first because StartNext overwrites them. The refusal is then shown again, in
    // its own colour, above the name of the file now charting.
    const std::string last = message_;
    const bool wasRefused = refused_;
    StartNext();
    if (wasRefused) ShowMessage(last + "\nCharting " + FileName(import_->audio().string()) + "...", true);
  }
}

void AddSongPanel::Update() {
  // Outcome first: if it starts the next file, the progress bar shows that file in the same frame.
  TakeOutcome();
  ShowProgress();
}

void AddSongPanel::OnShow(bool animation) {
  UIBase::OnShow(animation);
  // An outcome that arrived while the panel was closed: a song kept as the player left counts.
  if (const auto outcome = import_ ? import_->TakeOutcome() : std::nullopt; outcome && outcome->songId > 0) {
    DataManager::Instance()->LoadDataList();
    if (auto* menu = UIManager::Instance()->GetPanel<MainView>(UIType::MAIN)) menu->ShowMySongs();
  }
  // An old message is wiped only when idle; during an import the status line still names its file.
  if (!Busy()) ShowMessage("", false);
  ShowProgress();
  if (engine::InputField* field = pathField.Get()) field->Focus();
}

void AddSongPanel::OnHide(bool animation) {
  // Closing the panel stops the charting; a song already being kept is kept.
  if (import_ && import_->Running()) {
    import_->Cancel();
    engine::Log::Infof(kTag, "charting of {} cancelled", import_->audio().string());
  }
  // With the queue empty, an outcome that arrives later cannot start another file.
  waiting_.clear();
  if (engine::InputField* field = pathField.Get()) field->Blur();
  UIBase::OnHide(animation);
}
