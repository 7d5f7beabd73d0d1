/*
 * Asks for confirmation before one of the player's own songs is removed, then carries the removal
 * out. Ask stores the id and name and has to come before RemoveClick, which clears the saved keys,
 * removes the song, reloads the data and refreshes the main view. Both buttons set songId back to
 * 0 and hide the panel.
 */
#include "ui/RemoveSongPanel.h"

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/DataManager.h"
#include "content/MySongs.h"
#include "content/SongData.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Log.h"
#include "engine/ui/Text.h"
#include "ui/MainView.h"
#include "ui/PanelLayout.h"
#include "ui/PanelTools.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"

engine::GameObject* RemoveSongPanel::Build(engine::Transform* parent) {
  // The tree is the layout file's; the code gives the handlers and takes back the question.
  auto parts = PanelLayout::Load("layouts/RemoveSongPanel").Build<RemoveSongPanel>(parent, [](RemoveSongPanel* panel) {
    return PanelLayout::Handlers{{"RemoveClick", [panel] { panel->RemoveClick(); }},
                                 {"KeepClick", [panel] { panel->KeepClick(); }}};
  });
  parts.panel->questionText = PanelLayout::TextAt(parts.frame, "Question");
  parts.root->SetActive(false);
  return parts.root;
}

void RemoveSongPanel::Ask(int id, const std::string& name) {
  songId = id;
  songName = name;
  if (engine::Text* text = questionText.Get())
    text->SetText("Remove \"" + name + "\" from My songs? Its levels, music and stars are deleted.");
}

void RemoveSongPanel::ForgetProgress(int id) {
  engine::KeyValueStore& prefs = engine::KeyValueStore::Get();
  // The keys are stored per level, and the levels are looked up in DataManager, so this has to run
  // while the song is still loaded there.
  for (const SongDataPtr& level : DataManager::Instance()->GetLevelListBySongID(id)) {
    prefs.DeleteKey(SongData::LevelScoreKey(level->LevelID));
    prefs.DeleteKey(SongData::LevelStarKey(level->LevelID));
    prefs.DeleteKey(SongData::IsFavoriteKey(level->LevelID));
  }
}

void RemoveSongPanel::RemoveClick() {
  PanelTools::PlayTap();
  UIManager* ui = UIManager::Instance();
  // An id of 0 means that no question is open, and IsMySong limits the removal to the player's own
  // songs.
  if (songId > 0 && DataManager::Instance()->IsMySong(songId)) {
    ForgetProgress(songId);
    if (MySongs::Remove(songId)) {
      ui->ShowTip("Removed \"" + songName + "\".", 1.5f);
    } else {
      ui->ShowTip("\"" + songName + "\" could not be removed.", 2.0f);
    }
    // The reload also follows a failed removal, and it comes before the main view shows the songs
    // again.
    DataManager::Instance()->LoadDataList();
    if (auto* menu = ui->GetPanel<MainView>(UIType::MAIN)) menu->ShowMySongs();
  }
  songId = 0;
  ui->HidePanel(UIType::REMOVESONG, true);
}

void RemoveSongPanel::KeepClick() {
  PanelTools::PlayTap();
  songId = 0;
  UIManager::Instance()->HidePanel(UIType::REMOVESONG, true);
}
