#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "content/SongData.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "content/GamePlayList.h"
#include "gameplay/NoteType.h"
#include "gameplay/RunRules.h"
#include "gameplay/RunStats.h"

class NoteObject;
class Run;
struct RunRequest;
class SceneConfig;

// The scene's glue over the run (`Run` holds its rules and state): sets a run up, turns the scene's
// events into the run's inputs and shows what they changed (HUD, effects, sounds), rolls the
// scenery, and opens the panels at the end of the song, a lost last heart or a pause.
class GameManager : public engine::Component {
 public:
  GameManager();
  ~GameManager() override;
  static GameManager* Instance();

  // The one way a run starts: sets the run up for the level of `request` (everyone who listens for
  // the run's start hears it). False when there is no game scene or its level was refused (the
  // menu then says why, and `levelError` of the spawner tells it).
  static bool StartRun(const RunRequest& request);

  // The run being played (or the last one): read by the HUD, panels, players and the recorder.
  Run& run() { return *run_; }
  const Run& run() const { return *run_; }

  void Awake() override;
  void OnDestroy() override;
  void Update() override;
  void OnApplicationFocus(bool focused) override;

  SongDataPtr GetPlayingSong() const { return playingSong; }
  // A run is set up and has not finished yet (the menu and the results have none).
  bool IsRunActive() const { return playingSong && !runOver_; }
  // A run was set up and the player has not gone back to the menu since.
  bool IsRunSetUp() const { return playingSong && !backInMenu_; }
  void AddScore(int num);
  void AddCombo(int num);
  void AddStar();
  void AddFeverEnergy(int num);
  void SubFeverEnergy(int num);
  void ExitFever();
  void MinusHp(int num);
  void SetIsImmune(bool flag, float time);

  void GameStart(bool reborn);
  void GamePause();
  void PauseNoShowUi();
  void ClickPauseBtn();
  // Stops the replay playing: back to the results of the run it replays when they are known (the
  // run just finished), else to the menu.
  void LeaveReplay();
  // The results shown are those of a run finished before: a replay of it was left half way.
  bool ShowsKeptResults() const { return keptResultsShown_; }
  // Between two loops of an endless run: the music waits, the notes on screen fly on.
  bool InEndlessInterlude() const { return interludeTime_ >= 0.0f; }
  // A drag that resumes a run paused in the interlude: the notes fly again, the music waits on.
  void ResumeInterlude(bool reborn);
  // A run paused by the pause button goes on after a 3-2-1 count, whatever resumes it (the pause
  // form's Resume, a drag, a key); the track time stands still while it counts.
  bool ResumesByCount() const { return resumesByCount_; }
  void BeginResumeCount(bool reborn);
  // Seconds left of that count, or a negative number when none runs.
  float ResumeCountLeft() const { return resumeCountLeft_; }
  static constexpr float kResumeCount = 3.0f;
  void IntoEndless();
  void GameFinish(bool isWin);

  void LoadSceneObj(int index);
  void InitSceneData(SceneConfig* asset, int index);
  void ResetUi();
  void PlaceProgressStar(float fill);
  void ClickMaskEffect();
  void CloseFeverParticle();
  void BackgroundRoll();

  // Device vibration for `ms` milliseconds (0 does nothing).
  static void VibrateDevice(int ms);

  // Opens a panel by its type name ("REVIVE", "GAMEOVER", "BATTLEEND", "GETHP", "SETTING"): through
  // this hook when set (headless level runs answer the panels themselves), else the panel manager.
  std::function<void(const std::string& panel)> panelOpener;

 private:
  bool runOver_ = false;
  bool backInMenu_ = false;

 public:

  static constexpr ScoreConfig Perfect = RunRules::Perfect;
  static constexpr ScoreConfig Cool = RunRules::Cool;
  static constexpr float backgroundSpeed = 0.1f;
  static constexpr float feverDurationTime = RunRules::feverDurationTime;
  static constexpr float feverEnergyLimit = RunRules::feverEnergyLimit;
  static constexpr int HPLimit = RunRules::HPLimit;
  static constexpr int RebornLimit = RunRules::RebornLimit;

  // The last run set-up found its level unreadable and did not start.
  bool levelReadFailed = false;
  // The tip that told the player why the last refused level could not be played.
  std::string refusalTip;
  bool IsPlay = false;
  bool IsCanTouch = false;
  int CurrentSceneIndex = 2;
  bool isCanRoll = false;
  SongDataPtr playingSong;
  std::map<int, SceneConfig*> sceneDict;
  float pos = 0.0f;
  int partIndex = 1;

  // The music clip of the run, handed on by a restart.
  std::shared_ptr<engine::AudioClip> backMusic;

 private:
  void RegisterListeners();
  void FindSceneObjects();
  void OnGamePlay(const GamePlayList& list);
  void OnNotePerfect(NoteType type);
  void OnNoteCool(NoteType type);
  void OnNoteMiss(NoteObject* note);
  void OnResurrect(bool revived);
  void OnRestart();
  void OnOverGame();
  void OnReScene();
  void HideFinishAnimation();
  void OnGetHp();
  void ReviveDecision();
  void OpenPanel(const std::string& panel);
  // A level's end time past its music is brought back to the music's end.
  void CapEndTimeAtMusic();
  // The live board of an online run, or the ordinary score display otherwise.
  void ShowBattleBoard();
  void ShowRunPanel(const std::string& panel);
  // The tip over the menu that says why a level was refused.
  void ShowRefusal(const std::string& reason);
  static constexpr float kRefusalTipSeconds = 3.0f;
  // What the run's changes look like on the HUD and in the scene.
  void ShowScore();
  void ShowCombo();
  void ShowFeverGain(bool applied, bool started, float gauge);
  void ShowFeverGauge(float fill);
  void ShowFeverEnded();
  // A star note's award: a star lit on the HUD, or (in a later endless loop) only the colours.
  void ShowStarAward(bool lit);
  void AnnounceImmunity();
  void ShowBrightHearts(int count);
  void SetHeart(int number, bool bright);
  void ShowStartHint(bool shown);
  void SetFeverLook(int index);
  void FlashMask(engine::GameObject* mask, float in, float hold, float out, int loops);
  // A delayed step of the current run: dropped when a new run is set up or the run finishes first.
  void AfterInRun(double seconds, std::function<void()> step);
  // The online count down to the start: 3.5 s to GameStart, dropped by a pause.
  void StartCountdown();
  // The endless interlude's steps, timed by play time so that a pause holds them.
  void AdvanceInterlude(float dt);
  void AdvanceResumeCount(float dt);
  void ShowResumeCount();
  // What the results panel reads of a finished run, kept for a replay left half way.
  struct FinishedRun {
    int levelId = 0;
    int score = 0;
    int star = 0;
    int extraCoins = 0;
    int hp = 0;
    bool won = false;
    RunStats stats;
  };

  std::unique_ptr<Run> run_;
  uint64_t runId_ = 0;
  uint64_t countdownId_ = 0;
  bool resumesByCount_ = false;
  bool resumeReborn_ = false;
  float resumeCountLeft_ = -1.0f;
  // Seconds of play into the endless interlude, or -1 outside it.
  float interludeTime_ = -1.0f;
  int interludeSteps_ = 0;
  std::optional<FinishedRun> lastFinished_;
  bool keptResultsShown_ = false;

  // Scene references, looked up by name at creation.
  engine::GameObject* bgCamera_ = nullptr;
  engine::GameObject* noteCamera_ = nullptr;
  engine::GameObject* canvas_ = nullptr;
  engine::GameObject* scoreText_ = nullptr;
  engine::GameObject* comboText_ = nullptr;
  engine::GameObject* progress_ = nullptr;
  engine::GameObject* missMask_ = nullptr;
  engine::GameObject* clickMask_ = nullptr;
  engine::GameObject* startHint_ = nullptr;
  engine::GameObject* startText_ = nullptr;
  engine::GameObject* progressStar_ = nullptr;
  engine::GameObject* btnPause_ = nullptr;
  engine::GameObject* feverProgress_ = nullptr;
  engine::GameObject* feverProgressBg_ = nullptr;
  engine::GameObject* onlineCountDown_ = nullptr;
  engine::GameObject* resumeCountDown_ = nullptr;
  engine::GameObject* fullCombo_ = nullptr;

  // The scenery of the current look and its rolling segments.
  engine::Ref<engine::GameObject> scenery_;
  engine::GameObject* ground_ = nullptr;
  engine::GameObject* part1_ = nullptr;
  engine::GameObject* part2_ = nullptr;
  engine::GameObject* lineEffect_ = nullptr;
};
