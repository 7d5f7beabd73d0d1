/*
 * Builds a fresh engine and game scene for each test, feeds it a level and lane-weight sets held
 * in memory, and drives a run by posting events. SetUp points the spawner's two loaders and the
 * manager's panel opener at the fixture's own fields, so a test sets `levelText` or reads `panels`
 * where the game would use files and UI. The usual order is Play with a song, then Start, then
 * stepping `runner` while judgement events are posted or the sight is aimed. JudgementCounter is a
 * component that tallies the judgement events it hears.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/SongData.h"
#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "gameplay/GameManager.h"
#include "content/GamePlayList.h"
#include "gameplay/GameScene.h"
#include "gameplay/LevelFileReader.h"
#include "gameplay/NoteManager.h"
#include "gameplay/NoteObject.h"
#include "content/PathData.h"
#include "gameplay/TouchLogic.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"
#include "base/MainSceneEvent.h"

// A fresh engine with the game scene built, a level given as JSON text and lane-weight sets given
// in code; panels opened by the controller are recorded instead of shown.
class GameplayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
    // The scene is loaded by name, so it has to be registered first, and the three singletons are
    // read only once the load has built it.
    GameScene::Register(engine.scenes());
    engine.scenes().LoadScene(GameScene::kName);
    game = GameManager::Instance();
    spawner = NoteManager::Instance();
    touch = TouchLogic::Instance();
    // A row is a title, its weights and a semicolon list of offsets: "Fixture" weighs 3, 2, 1, 0
    // with offsets 0, 0.1 and -0.1. The other sets put their whole weight in one column, which
    // leaves a weighted choice a single outcome.
    sets = LevelFileReader::ReadPathWeights(
        R"([["Fixture",3,2,1,0,"0;0.1;-0.1"],["Stay",1,0,0,0,"0"],["Step",0,1,0,0,"0"],["OnlyThree",0,0,0,1,"0.1"],["Centre",1,0,0,0,"0"]])");
    // The result points into `sets`, so that vector must not be resized while the spawner may
    // still use a set. An unknown title gives null.
    spawner->pathSetLookup = [this](const std::string& title) -> const PathData* {
      for (const PathData& s : sets) {
        if (s.Title == title) return &s;
      }
      return nullptr;
    };
    // The level name is ignored: the hook parses whatever `levelText` holds when it is called.
    spawner->levelLoader = [this](const std::string&, const LevelFileReader::Receiver& receiver) {
      return LevelFileReader::ReadEntries(levelText, receiver);
    };
    game->panelOpener = [this](const std::string& panel) { panels.push_back(panel); };
    runner.Step();
  }

  // Times are in milliseconds, so the defaults describe a 20-second song with three hit points.
  static SongDataPtr Song(const std::string& difficulty = "normal", int hp = 3, int endTime = 20000,
                          float speed = 1.0f, const std::string& randomPath = "Stay") {
    auto song = std::make_shared<SongData>();
    song->LevelID = 1001;
    song->SongName = "Test";
    song->Difficulty = difficulty;
    song->HP = hp;
    song->RandomPath = randomPath;
    song->SongBPM = 120.0f;
    song->StartTime = 0;
    song->EndTime = endTime;
    song->Speed = speed;
    return song;
  }

  // Sets the run up (as the download panel does) with the level `level`.
  void Play(const SongDataPtr& song, const std::string& level = "[]") {
    // Stored before the event is posted, because the loader hook reads it when the level is
    // loaded.
    levelText = level;
    EventManager<MainSceneEvent, GamePlayList>::PostNotification(MainSceneEvent::GamePlay, nullptr,
                                                                 GamePlayList{song, nullptr, 3});
  }
  void Start(bool reborn = false) {
    EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::GameStart, nullptr, reborn);
  }
  void Perfect(NoteType type = NoteType::Normal) {
    EventManager<GameSceneEvent, NoteType>::PostNotification(GameSceneEvent::NotePerfect, nullptr, type);
  }
  void Cool(NoteType type = NoteType::Normal) {
    EventManager<GameSceneEvent, NoteType>::PostNotification(GameSceneEvent::NoteCool, nullptr, type);
  }
  void LoseHp() { EventManager<GameSceneEvent, int>::PostNotification(GameSceneEvent::MinusHP, nullptr, 1); }

  // Places the sight (canvas x) and the hit volume under it, as a drag would.
  void AimAt(float noteX) {
    // The sight moves in canvas units and the hit volume in note units, so the same x is scaled
    // for one and used as it is for the other. Moving only one would leave them over different
    // lanes.
    const float x = noteX * TouchLogic::kSightToNoteSpace;
    glm::vec3 s = touch->SightObj->transform().localPosition();
    touch->SightObj->transform().SetLocalPosition({x, s.y, s.z});
    glm::vec3 c = touch->CheckObj->transform().localPosition();
    touch->CheckObj->transform().SetLocalPosition({noteX, c.y, c.z});
  }

  std::vector<NoteObject*> Notes() const {
    std::vector<NoteObject*> out;
    // Children without a NoteObject are skipped. The pointers are borrowed from the scene, so ask
    // again after stepping.
    for (engine::Transform* child : spawner->noteVector->children()) {
      if (auto* n = child->gameObject()->GetComponent<NoteObject>()) out.push_back(n);
    }
    return out;
  }

  // Declared before `runner`, which is built from it and must be destroyed first.
  engine::Engine engine;
  engine::HeadlessRunner runner{engine, 60};
  GameManager* game = nullptr;
  NoteManager* spawner = nullptr;
  TouchLogic* touch = nullptr;
  std::vector<PathData> sets;
  std::string levelText = "[]";
  std::vector<std::string> panels;
};

// Counts the judgement events of a run.
class JudgementCounter : public engine::Component {
 public:
  // Each payload type makes a separate EventManager class, so a listener has to name the same
  // payload as the post it waits for.
  void Awake() override {
    EventManager<GameSceneEvent, NoteType>::AddListener(GameSceneEvent::NotePerfect, this,
                                                        [this](engine::Component*, NoteType) { ++perfect; });
    EventManager<GameSceneEvent, NoteType>::AddListener(GameSceneEvent::NoteCool, this,
                                                        [this](engine::Component*, NoteType) { ++cool; });
    EventManager<GameSceneEvent, NoteObject*>::AddListener(
        GameSceneEvent::NoteMiss, this, [this](engine::Component*, NoteObject*) { ++miss; });
    EventManager<GameSceneEvent, NoteObject*>::AddListener(
        GameSceneEvent::NoteTrigger, this, [this](engine::Component*, NoteObject*) { ++triggers; });
    EventManager<GameSceneEvent>::AddListener(GameSceneEvent::GetCoin, this,
                                              [this](engine::Component*) { ++coins; });
    // The amount is ignored: this counts losses, not the hit points lost.
    EventManager<GameSceneEvent, int>::AddListener(GameSceneEvent::MinusHP, this,
                                                   [this](engine::Component*, int) { ++minusHp; });
  }
  int perfect = 0, cool = 0, miss = 0, triggers = 0, coins = 0, minusHp = 0;
};
