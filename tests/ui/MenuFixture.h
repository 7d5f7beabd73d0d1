#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/ContentFixture.h"
#include "content/DataManager.h"
#include "content/DownloadMgr.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "player/PlayerLocalData.h"
#include "ui/MainView.h"
#include "ui/SongListView.h"
#include "ui/UIManager.h"

// One catalogue song of the menu tests: a normal level and, optionally, an endless one.
struct MenuSong {
  int id = 0;
  std::string name;
  bool hot = false;
  bool fresh = false;
  bool endless = true;
  bool hard = false;
  // The levels that carry the hot and new marks.
  std::set<std::string> markedLevels{"normal"};
  // The song list's download size of every level; negative: the record does not say.
  int64_t downloadBytes = -1;
  std::string imgUrl;  // none: nothing is fetched
};

// A fresh engine with a catalogue of the given songs (songs 1 to 6 carry the names of the built-in
// songs, so their preview clips and covers exist), the profile, and the panel manager on a
// 720 x 1280 screen.
class MenuFixture : public ContentFixture {
 protected:
  static std::vector<MenuSong> Songs(int count) {
    static const char* builtIn[] = {"Windfall", "Emberline", "Glasswing", "Tidecaller", "Starlit", "Ironbloom"};
    std::vector<MenuSong> songs;
    for (int id = 1; id <= count; ++id) {
      MenuSong s;
      s.id = id;
      s.name = id <= 6 ? builtIn[id - 1] : "Track" + std::to_string(id);
      s.hot = id % 5 == 0;
      s.fresh = id % 7 == 0;
      songs.push_back(s);
    }
    return songs;
  }

  static nlohmann::json Record(int levelId, const MenuSong& s, const std::string& difficulty) {
    // By default only the normal level carries the hot and new marks.
    const bool marked = s.markedLevels.count(difficulty) > 0;
    nlohmann::json record = nlohmann::json::array({std::to_string(levelId), s.name, "Artist", difficulty, "star", "", "",
                                                   "3", s.imgUrl, "Path1", "120", "1500", "90000", "a;b",
                                                   marked && s.hot ? "1" : "0", marked && s.fresh ? "1" : "0", "1"});
    if (s.downloadBytes >= 0) record.push_back(s.downloadBytes);
    return record;
  }

  void WriteCatalogue(const std::vector<MenuSong>& songs) {
    nlohmann::json list = nlohmann::json::array();
    for (const MenuSong& s : songs) {
      list.push_back(Record(1000 + s.id, s, "normal"));
      if (s.hard) list.push_back(Record(2000 + s.id, s, "hard"));
      if (s.endless) list.push_back(Record(4000 + s.id, s, "endless"));
    }
    WriteResource("GameData/SongList_v2", Encrypt(list.dump()));
  }

  static void WriteBinary(const std::filesystem::path& path, const std::string& bytes) {
    engine::FileSystem::CreateDirectories(path.parent_path());
    ASSERT_TRUE(engine::FileSystem::WriteAtomic(path, bytes));
  }

  void SetUpMenu(const std::vector<MenuSong>& songs) {
    engine::Screen::Get().SetSize(720, 1280);
    WriteCatalogue(songs);
    PlayerLocalData::InitData();
    DataManager::Instance();
    manager = UIManager::Instance();
  }

  void TearDown() override { DownloadMgr::Instance().ClearAllDownloads(); }

  MainView* ShowMenu() {
    auto* view = dynamic_cast<MainView*>(manager->ShowPanel(UIType::MAIN, false));
    runner.Step();
    CloseDailyGift();
    return view;
  }

  // A fresh profile's menu opens under the day's gift; the player closes it (no coins).
  void CloseDailyGift() {
    UIBase* gift = manager->GetPanel(UIType::DAILY);
    if (!gift || !gift->IsShown()) return;
    for (int i = 0; i < 30; ++i) runner.Step();  // the opening animation
    Press(Child(gift->gameObject(), "CloseClick"));
    for (int i = 0; i < 40; ++i) runner.Step();  // the closing animation
  }

  // The centre of an object's rectangle in screen pixels.
  static glm::vec2 ScreenCentre(engine::GameObject* object) {
    glm::vec2 corners[4];
    engine::RectTransform::Of(object)->GetCanvasCorners(corners);
    const glm::vec2 centre = (corners[0] + corners[2]) * 0.5f;
    engine::Canvas* canvas = engine::RectTransformUtility::RootCanvasOf(object->transform());
    return canvas->CanvasToScreen(centre);
  }

  // A real press and release at the object's centre.
  void Press(engine::GameObject* object) {
    ASSERT_NE(object, nullptr);
    const glm::vec2 at = ScreenCentre(object);
    engine::EventSystem::Get().PointerDown(at);
    runner.Step();
    engine::EventSystem::Get().PointerUp(at);
    runner.Step();
  }

  static engine::GameObject* Child(engine::GameObject* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->name() == name) return root;
    for (engine::Transform* child : root->transform().children()) {
      if (engine::GameObject* found = Child(child->gameObject(), name)) return found;
    }
    return nullptr;
  }

  UIManager* manager = nullptr;
  engine::HeadlessRunner runner{engine(), 60};
};
