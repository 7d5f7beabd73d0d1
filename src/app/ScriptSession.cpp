/*
 * Plays a JSON list of steps on the running game through injected pointer, key, wheel and text
 * events, and reports the game's state as JSON. Load fills the list; Update then hands the current
 * step to RunStep once a frame until it answers true, and the next step starts a frame later.
 * Steps that span frames tell their phase from stepFrames_, and waits count from the start times
 * Update notes on a step's first frame. A step that cannot be done goes to Fail, which ends the
 * script with exit code 2.
 */
#include "app/ScriptSession.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <iterator>
#include <map>
#include <utility>

#include "gameplay/SoundManager.h"
#include "engine/app/Engine.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Screen.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasWalker.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "content/DataManager.h"
#include "ui/DownLoadPanel.h"
#include "content/GameConfig.h"
#include "content/SongDifficulty.h"
#include "content/SongRowOffer.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Resources.h"
#include "gameplay/AutoplayPlayer.h"
#include "gameplay/GameManager.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/NoteManager.h"
#include "gameplay/Run.h"
#include "gameplay/RunRecorder.h"
#include "gameplay/RunResult.h"
#include "gameplay/RunStats.h"
#include "ui/BattleEndPanel.h"
#include "meta/BattleManager.h"
#include "meta/BattleUILogic.h"
#include "meta/BattleUserItem.h"
#include "ui/GameOverPanel.h"
#include "meta/RankManager.h"
#include "meta/RealBoards.h"
#include "ui/RankPanel.h"
#include "meta/TaskManager.h"
#include "platform/AdmobManager.h"
#include "platform/RewardVideoView.h"
#include "player/PlaySettings.h"
#include "player/PlayerLocalData.h"
#include "player/SaveManager.h"
#include "ui/FocusNavigator.h"
#include <chrono>

#include "content/MySongImport.h"
#include "gameplay/LevelRatingCache.h"
#include "engine/ui/InputField.h"
#include "engine/ui/TextInput.h"
#include "ui/AddSongPanel.h"
#include "ui/CalibrationPanel.h"
#include "ui/ControlsPanel.h"
#include "player/InputBindings.h"
#include "engine/ui/KeyNames.h"
#include "ui/MainView.h"
#include "ui/PressableButtons.h"
#include "ui/SongItem.h"
#include "ui/SongListView.h"
#include "ui/ThemeItem.h"
#include "ui/TouchStrip.h"
#include "ui/ThemePanel.h"
#include "ui/TipPanel.h"
#include "ui/UIBase.h"
#include "ui/UIManager.h"
#include "ui/UIType.h"

namespace {
// Milliseconds on the game's unscaled clock, used by wait_for, wait_for_run and wait_for_chart
// when the step gives no timeout_ms of its own.
constexpr double kDefaultWaitForMs = 30000.0;
// Waits on work that runs on the wall clock (a video network, rating processes) only guard against
// a hang: a slow or busy machine may need minutes where a quick one needs a second.
constexpr double kDefaultWallWaitMs = 300000.0;

// Climbs from the object towards the root and stops at the first UIBase. A panel listed in the
// UIManager's dictionary gives its type name, as in the dump's stack; an unlisted one gives its
// object's name. With no panel above, the active scene's name stands in, or an empty string when
// there is no scene.
std::string PanelOf(engine::GameObject* object) {
  for (engine::Transform* t = &object->transform(); t; t = t->parent()) {
    if (UIBase* panel = t->gameObject()->GetComponent<UIBase>()) {
      if (UIManager::HasInstance()) {
        for (const auto& [type, p] : UIManager::Instance()->PanelDict()) {
          if (p == panel) return std::string(UITypes::Name(type));
        }
      }
      return t->gameObject()->name();
    }
  }
  engine::Scene* scene = engine::Engine::Get().scenes().activeScene();
  return scene ? scene->name() : "";
}

// Takes the first Text the search finds in the object or below it; a button that carries only an
// icon gives an empty string.
std::string LabelOf(engine::GameObject* object) {
  if (auto* text = object->GetComponentInChildren<engine::Text>()) return text->text();
  return "";
}

// The climb starts at the hit itself, so the button counts as well as a label or icon inside it,
// which is what a raycast may land on. A null hit is within nothing.
bool IsWithin(engine::GameObject* hit, engine::GameObject* button) {
  for (engine::Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent()) {
    if (t->gameObject() == button) return true;
  }
  return false;
}

// Unlike IsWithin, this climb starts at the parent: an object that bears the name itself does not
// match. Press uses it for a step's "in", which names a container around the button.
bool HasAncestorNamed(engine::GameObject* object, const std::string& name) {
  for (engine::Transform* t = object ? object->transform().parent() : nullptr; t; t = t->parent()) {
    if (t->gameObject()->name() == name) return true;
  }
  return false;
}

// The UIManager's canvas converts the point when there is one. Without it the canvas origin is
// taken as the middle of the screen, one unit to a pixel: on a 1280 by 720 screen (0, 0) becomes
// (640, 360) and (100, 50) becomes (740, 410).
glm::vec2 CanvasToScreen(const glm::vec2& canvasPoint) {
  if (UIManager::HasInstance()) {
    if (auto* canvas = UIManager::Instance()->gameObject()->GetComponent<engine::Canvas>()) {
      return canvas->CanvasToScreen(canvasPoint);
    }
  }
  return canvasPoint + glm::vec2(engine::Screen::width(), engine::Screen::height()) * 0.5f;
}
}  // namespace

// Checks only the outer shape: an array whose entries are objects with at least one key. Whether a
// key is known or its value fits comes out when the step runs, so a script can load and still fail
// half way. An empty array is accepted and ends on the first Update.
bool ScriptSession::Load(const std::string& text, std::string& error) {
  // The false turns off exceptions: broken JSON comes back as a discarded value, tested next.
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) {
    error = "a script is a JSON array of steps";
    return false;
  }
  for (size_t i = 0; i < parsed.size(); ++i) {
    if (!parsed[i].is_object() || parsed[i].empty()) {
      error = "step " + std::to_string(i + 1) + " is not an object";
      return false;
    }
  }
  // Replaced only after every entry has passed, so a refused script leaves the earlier steps in
  // place.
  steps_.assign(parsed.begin(), parsed.end());
  return true;
}

// The recorder sits on the same object and counts what TakeResultIfEnded later reports. A sink
// that is already set stays; the default for out flushes after each line, so a program reading the
// pipe gets a dump at once.
void ScriptSession::Awake() {
  recorder_ = gameObject()->AddComponent<RunRecorder>();
  if (!out) out = [](const std::string& line) { std::printf("%s\n", line.c_str()), std::fflush(stdout); };
  if (!err) err = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

// Built anew on each call, since panels open, close and scroll between frames. The order of
// OnScreen is kept because Press and PressRow let the last match win. Each entry holds both
// centres: the canvas one is for the dump, the screen one is where the pointer goes.
std::vector<ScriptSession::Button> ScriptSession::VisibleButtons() {
  std::vector<Button> found;
  for (const PressableButtons::Entry& e : PressableButtons::OnScreen()) {
    found.push_back({e.object->name(), PanelOf(e.object), LabelOf(e.object), e.canvasCentre, e.screenCentre,
                     engine::Ref<engine::GameObject>(e.object)});
  }
  return found;
}

// Counts steps from 1, as Load's messages do: index_ 0 is reported as step 1. The exit code is set
// before Finish asks the engine to quit. Callers still have to return after it, as it does not
// leave their function.
void ScriptSession::Fail(const std::string& why) {
  err("temposight: script step " + std::to_string(index_ + 1) + ": " + why);
  exitCode_ = 2;
  Finish();
}

// Reached from Fail and from the end of the list, and the flag makes a second call do nothing. The
// autoplay goes first so that it plays no further while the engine shuts down.
void ScriptSession::Finish() {
  if (finished_) return;
  finished_ = true;
  SetAutoplay("off");
  engine::Engine::Get().Quit();
}

// Removes the player of an earlier call before it adds one, so two skills do not play at the same
// time. The lookup goes by path and depends on this object being named ScriptSession. The skill's
// text is kept because the result names it as the run's player.
void ScriptSession::SetAutoplay(const std::string& skill, bool keys) {
  autoplay_ = skill;
  if (engine::GameObject* old = engine::GameObject::FindIncludingInactive("ScriptSession/Autoplay")) {
    engine::Destroy(old);
  }
  AutoplayPlayer::Skill parsed;
  // The old player is already on its way out here, so "off" and a skill that does not parse both
  // leave the game without an autoplay.
  if (skill == "off" || !AutoplayPlayer::ParseSkill(skill, parsed)) return;
  engine::GameObject* player = engine::GameObject::Create("Autoplay", &gameObject()->transform());
  player->AddComponent<AutoplayPlayer>(parsed, seed)->useKeys = keys;
}

namespace {
// The results' own figures beside the headless command's members (scripts only): the hit errors,
// their mean and spread, and what the results panel says of the run and the level's best.
void AddResultFigures(nlohmann::ordered_json& result, const Run& run, const GameOverPanel* results) {
  const RunStats& stats = run.stats;
  result["hit_errors_ms"] = stats.hitErrorsMs();
  // Rounds to two decimals and turns a missing figure into null: 12.3456 becomes 1234.56, rounds
  // to 1235 and is given as 12.35.
  const auto rounded = [](std::optional<double> ms) {
    return ms ? nlohmann::ordered_json(std::round(*ms * 100.0) / 100.0) : nlohmann::ordered_json();
  };
  result["hit_error_mean_ms"] = rounded(stats.MeanErrorMs());
  result["hit_error_spread_ms"] = rounded(stats.SpreadMs());
  // The next three figures are read off the results panel itself, so they are null when it is not
  // on screen, as when a run ended on the battle's end screen.
  const bool shown = results && results->IsShown();
  result["verdict"] = shown ? nlohmann::ordered_json(results->verdictText.Get()->text()) : nlohmann::ordered_json();
  result["best"] = shown ? nlohmann::ordered_json(results->bestBefore) : nlohmann::ordered_json();
  result["new_best"] = shown ? nlohmann::ordered_json(results->beatBest) : nlohmann::ordered_json();
}
}  // namespace

// Builds the result once for each run, at the first frame that finds the run over and an end
// screen up. While a run is active the flag is cleared, which arms this for the run's end. It is
// called every frame, so each early return means either "not yet" or "already done".
void ScriptSession::TakeResultIfEnded() {
  GameManager* game = GameManager::Instance();
  if (!game) return;
  if (game->IsRunActive()) {
    resultTaken_ = false;
    return;
  }
  if (resultTaken_ || !game->GetPlayingSong() || !UIManager::HasInstance()) return;
  // A replay left half way shows the results it replays: the last run's result stands.
  if (game->ShowsKeptResults()) {
    resultTaken_ = true;
    return;
  }
  UIManager* ui = UIManager::Instance();
  // A run can be over some frames before its end screen opens. Waiting for the screen lets the
  // figures read from the results panel go into the same result.
  if (!ui->IsActive(UIType::GAMEOVER) && !ui->IsActive(UIType::BATTLEEND)) return;
  // Set before the spawner is looked up, so a run without one is given up at once and not tried
  // again on each frame.
  resultTaken_ = true;
  NoteManager* spawner = NoteManager::Instance();
  if (!spawner) return;
  RunResult::Context context;
  // Giving up counts as a loss of all HP: both report "hp", and anything else is "song_end".
  context.endedBy = recorder_->gaveUp || game->run().HP <= 0 ? "hp" : "song_end";
  context.fps = fps;
  context.seed = seed;
  // With the autoplay off the run is credited to "person", even when the script itself did the
  // pressing. The skill is the one set now, so a step that changes it before the end screen opens
  // changes this name too.
  context.player = autoplay_ == "off" ? "person" : autoplay_;
  context.frames = engine::Time::Get().frameCount();
  lastResult_ = RunResult::Build(*game, *spawner, *recorder_, context);
  // For scripts only: the headless command's JSON stays as it is.
  const double accuracy = RunResult::Accuracy(recorder_->perfect, recorder_->cool, recorder_->miss);
  (*lastResult_)["accuracy"] = accuracy < 0.0 ? nlohmann::ordered_json() : nlohmann::ordered_json(accuracy);
  AddResultFigures(*lastResult_, game->run(), ui->GetPanel<GameOverPanel>(UIType::GAMEOVER));
}

// The result is taken before the step runs, so a dump in the very frame the end screen is found
// already carries it. At most one step is finished per frame, which gives the game a frame to
// react before the next one.
void ScriptSession::Update() {
  TakeResultIfEnded();
  if (finished_) return;
  if (index_ >= steps_.size()) {
    Finish();
    return;
  }
  // A step's first frame notes its start on both clocks: the game's for waits on play, the steady
  // wall clock for waits on threads, processes and servers. stepFrames_ must be back at 0 for
  // every new step, or its timeout would count from an earlier one.
  if (stepFrames_ == 0) {
    stepStarted_ = engine::Time::Get().unscaledTime();
    stepWallStarted_ = std::chrono::steady_clock::now();
  }
  const bool done = RunStep(steps_[index_]);
  ++stepFrames_;
  // A step may call Fail and still answer true, as a screenshot that cannot be written does. The
  // second test keeps index_ on the failed step then.
  if (done && !finished_) {
    ++index_;
    stepFrames_ = 0;
  }
}

// Answers true when the step is done and false to be called again next frame. The keys are tried
// in the order written here and the first one present decides, so in a step with both "press" and
// "wait_ms" only the press counts. The other members are that step's options.
bool ScriptSession::RunStep(const nlohmann::json& step) {
  const double elapsedMs = (engine::Time::Get().unscaledTime() - stepStarted_) * 1000.0;
  engine::EventSystem& events = engine::EventSystem::Get();
  if (step.contains("press")) return Press(step);
  if (step.contains("difficulty")) {
    // A row's difficulty switch, pressed as a player would.
    static const std::map<std::string, std::string> kSwitch = {{"normal", "SelectDifficultyNormal"},
                                                               {"hard", "SelectDifficultyHard"},
                                                               {"endless", "SelectDifficultyEndless"}};
    const std::string difficulty = step["difficulty"].is_string() ? step["difficulty"].get<std::string>() : "";
    const auto it = kSwitch.find(difficulty);
    if (it == kSwitch.end() || !step.contains("row") || !step["row"].is_number_integer()) {
      Fail("difficulty wants normal, hard or endless and a row");
      return false;
    }
    // Rewrites the step as a press and keeps its other members: {"difficulty": "hard", "row": 2}
    // becomes a press of SelectDifficultyHard in row 2. This happens on each frame of the step, so
    // the release in the second frame takes the same way through Press.
    nlohmann::json press = step;
    press["press"] = it->second;
    return Press(press);
  }
  if (step.contains("wait_ms")) {
    if (!step["wait_ms"].is_number()) {
      Fail("wait_ms wants a number");
      return false;
    }
    // Measured from the step's first frame, where the elapsed time is 0: a wait of 0 is done at
    // once, and a longer one ends on the first frame at or past its length.
    return elapsedMs >= step["wait_ms"].get<double>();
  }
  if (step.contains("wait_for")) {
    const std::string name = step["wait_for"].is_string() ? step["wait_for"].get<std::string>() : "";
    const auto type = UITypes::FromName(name);
    if (!type) {
      Fail("unknown panel type '" + name + "'");
      return false;
    }
    // A UIManager that does not exist yet is no error, as a scene may still be loading; the wait
    // goes on until the panel is active or the time is up.
    if (UIManager::HasInstance() && UIManager::Instance()->IsActive(*type)) return true;
    const double timeout = step.value("timeout_ms", kDefaultWaitForMs);
    if (elapsedMs > timeout) Fail("panel " + name + " not shown within " + std::to_string(static_cast<int>(timeout)) + " ms");
    return false;
  }
  if (step.contains("wait_for_run")) return WaitForRun(step, elapsedMs);
  if (step.contains("autoplay")) {
    const std::string skill = step["autoplay"].is_string() ? step["autoplay"].get<std::string>() : "";
    AutoplayPlayer::Skill parsed;
    // "off" is let through by hand because it is no skill to ParseSkill. The check comes before
    // SetAutoplay, which would take a misspelt skill silently and leave no player.
    if (skill != "off" && !AutoplayPlayer::ParseSkill(skill, parsed)) {
      Fail("autoplay wants perfect, good, sloppy or off");
      return false;
    }
    // The hands choose how the autoplay plays: by pointer unless the step asks for keys, which
    // ends up in the player's useKeys.
    const std::string hands = step.value("hands", std::string("pointer"));
    if (hands != "pointer" && hands != "keys") {
      Fail("hands wants pointer or keys");
      return false;
    }
    SetAutoplay(skill, hands == "keys");
    return true;
  }
  if (step.contains("drag")) return Drag(step);
  if (step.contains("wait_video")) return WaitVideo(step);
  if (step.contains("key")) return Key(step);
  if (step.contains("strip")) return PressStrip(step);
  if (step.contains("back")) {
    // Down on the first frame and up on the second, where the step ends.
    events.InjectKey(engine::KeyCode::Back, stepFrames_ == 0);
    return stepFrames_ >= 1;
  }
  if (step.contains("scroll")) {
    if (!step["scroll"].is_number()) {
      Fail("scroll wants a number of wheel steps");
      return false;
    }
    // The wheel turns over the middle of the canvas, so what scrolls is whatever lies there.
    events.InjectScroll(CanvasToScreen({0.0f, 0.0f}), step["scroll"].get<float>());
    return true;
  }
  if (step.contains("screenshot")) {
    const std::string file = step["screenshot"].is_string() ? step["screenshot"].get<std::string>() : "";
    // Two refusals share this test: without a screenshot function there is no window to take a
    // picture of, and with one the file name must be at fault. The message is picked the same way.
    if (file.empty() || !screenshot) {
      Fail(screenshot ? "screenshot wants a file name" : "screenshots need a window (not --headless)");
      return false;
    }
    if (!screenshot(file)) Fail("cannot write " + file);
    return true;
  }
  if (step.contains("dump")) {
    // One line per dump, as dump() without an indent writes no line breaks; a reader can take the
    // output line by line.
    out(Dump().dump());
    return true;
  }
  if (step.contains("drop") || step.contains("type") || step.contains("wait_for_chart")) return OwnSongStep(step);
  if (step.contains("wait_for_sync")) {
    // The requests run on the wall clock, whatever the game clock does.
    if (!SaveManager::HasInstance() || !SaveManager::Instance()->Busy()) return true;
    const double timeout = step.value("timeout_ms", kDefaultWallWaitMs);
    const auto waited = std::chrono::steady_clock::now() - stepWallStarted_;
    if (std::chrono::duration<double, std::milli>(waited).count() > timeout) Fail("the cloud sync still runs after " + std::to_string(static_cast<int>(timeout)) + " ms");
    return false;
  }
  // Takes at least two frames even when nothing is busy, so a request that starts during the first
  // frame is still waited for.
  if (step.contains("wait_for_boards")) {
    // The server's answers come on the wall clock, whatever the game clock does.
    if (!RealBoards::HasInstance() || !RealBoards::Instance()->Busy()) return stepFrames_ >= 1;
    const double timeout = step.value("timeout_ms", kDefaultWallWaitMs);
    const auto waited = std::chrono::steady_clock::now() - stepWallStarted_;
    if (std::chrono::duration<double, std::milli>(waited).count() > timeout)
      Fail("scores or boards still on their way after " + std::to_string(static_cast<int>(timeout)) + " ms");
    return false;
  }
  // The end screen being shown is not enough: isSettlement must be set as well, and until then the
  // step keeps waiting.
  if (step.contains("wait_for_battle")) {
    // The standing of a live battle comes from the server, on the wall clock.
    auto* end = UIManager::HasInstance() ? UIManager::Instance()->GetPanel<BattleEndPanel>(UIType::BATTLEEND) : nullptr;
    if (end && end->IsShown() && end->isSettlement) return true;
    const double timeout = step.value("timeout_ms", kDefaultWallWaitMs);
    const auto waited = std::chrono::steady_clock::now() - stepWallStarted_;
    if (std::chrono::duration<double, std::milli>(waited).count() > timeout)
      Fail("no places on the battle's end screen after " + std::to_string(static_cast<int>(timeout)) + " ms");
    return false;
  }
  if (step.contains("wait_for_ratings")) {
    // The ratings are worked out by child processes on the wall clock, whatever the game clock does.
    const auto now = std::chrono::steady_clock::now();
    // The count starts on this step's own first frame, and time spent by earlier steps does not
    // use up the timeout.
    if (stepFrames_ == 0) ratingWaitStarted_ = now;
    // Without a cache there is nothing to wait for. Either way the step lasts into its second
    // frame, which leaves room for ratings asked for during the first.
    if (!LevelRatingCache::HasInstance() || !LevelRatingCache::Instance()->Pending()) return stepFrames_ >= 1;
    const double timeout = step.value("timeout_ms", kDefaultWallWaitMs);
    if (std::chrono::duration<double, std::milli>(now - ratingWaitStarted_).count() > timeout)
      Fail("ratings still pending after " + std::to_string(static_cast<int>(timeout)) + " ms");
    return false;
  }
  // No key was known. The step is quoted in full so that a misspelt key can be seen in the
  // message.
  Fail("unknown step " + step.dump());
  return false;
}

// Handles the three steps around a player's own songs: a dropped file, typed text, and the wait
// until charting is over. The first two are done in one frame, since they only hand their input to
// TextInput.
bool ScriptSession::OwnSongStep(const nlohmann::json& step) {
  engine::TextInput& input = engine::TextInput::Get();
  if (step.contains("drop")) {
    if (!step["drop"].is_string() || step["drop"].get<std::string>().empty()) {
      Fail("drop wants a file path");
      return false;
    }
    input.InjectDrop(step["drop"].get<std::string>());
    return true;
  }
  if (step.contains("type")) {
    if (!step["type"].is_string()) {
      Fail("type wants a text");
      return false;
    }
    // Text goes to the field that has the focus, so a script has to press the field in an earlier
    // step. Failing here names the cause; otherwise the text would have no field to go to.
    if (!input.focused()) {
      Fail("no text field has the focus");
      return false;
    }
    input.InjectText(step["type"].get<std::string>());
    if (step.value("submit", false)) input.InjectSubmit();
    return true;
  }
  // wait_for_chart: the step after a drop or an add starts the charting on its next frame.
  const AddSongPanel* panel = ShownAddSongPanel();
  // Three signs of work are combined because the work moves between them: a file still lying in
  // the input, a panel that is busy, and imports that are running. Looking at one alone could end
  // the wait between two of them.
  const bool busy = MySongImport::RunningCount() > 0 || (panel && panel->Busy()) || input.HasDroppedFiles();
  // Two full frames must pass before quiet counts as finished, so the earliest end is the third
  // call.
  if (!busy && stepFrames_ >= 2) return true;
  const double elapsedMs = (engine::Time::Get().unscaledTime() - stepStarted_) * 1000.0;
  const double timeout = step.value("timeout_ms", kDefaultWaitForMs);
  if (elapsedMs > timeout) Fail("own song still charting after " + std::to_string(static_cast<int>(timeout)) + " ms");
  return false;
}

// A press takes two frames: pointer move and down in the first, up in the second. Choosing the
// target belongs to the first frame alone, for a plain press and for one in a row.
bool ScriptSession::Press(const nlohmann::json& step) {
  if (!step["press"].is_string()) {
    Fail("press wants a handler name");
    return false;
  }
  // Released at the remembered point and not looked up again, because the button may have moved or
  // changed since the pointer went down.
  if (stepFrames_ == 1) {
    engine::EventSystem::Get().PointerUp(pressedAt_);
    return true;
  }
  const std::string handler = step["press"].get<std::string>();
  // A handler name repeats in every row of the song list, so a step with a row is searched inside
  // that row only.
  if (step.contains("row")) return PressRow(step, step["row"].get<int>());
  const std::vector<Button> buttons = VisibleButtons();
  const Button* target = nullptr;
  const std::string within = step.value("in", std::string());
  for (const Button& b : buttons) {
    if (b.handler != handler) continue;
    if (!within.empty() && !HasAncestorNamed(b.object.Get(), within)) continue;
    target = &b;  // the last drawn is the topmost
  }
  if (!target) {
    // An optional press with no button is done in its first frame. No pointer went down, so the
    // release above is not needed.
    if (step.value("optional", false)) return true;
    std::string names;
    // Lists the handlers that can be pressed right now, which shows whether the name is misspelt
    // or another panel is open.
    for (const Button& b : buttons) names += (names.empty() ? "" : ", ") + b.handler;
    Fail("no button '" + handler + "'" + (within.empty() ? "" : " in '" + within + "'") + " on screen; visible: " + (names.empty() ? "none" : names));
    return false;
  }
  pressedAt_ = target->screen;
  // The pointer moves to the spot before it goes down, as a mouse would.
  engine::EventSystem::Get().PointerMove(pressedAt_);
  engine::EventSystem::Get().PointerDown(pressedAt_);
  return false;
}

namespace {
// Indexed by the menu's curSongType, from 0 for "new" to 4 for "mine". The order matters, and
// AddOwnSongKeys holds the length as a 5 of its own, so a new tab needs a change in both places.
const char* kTabNames[] = {"new", "all", "hot", "favourite", "mine"};

// Looks the rating up and gives null while the cache has none for this level.
nlohmann::ordered_json RatingOf(const SongData& level) {
  const auto rating = LevelRatingCache::Instance()->Find(level);
  return rating ? nlohmann::ordered_json(*rating) : nlohmann::ordered_json();
}
}  // namespace

// Returns the panel the UIManager holds without asking whether it is active; AddOwnSongKeys makes
// that check itself before it reports on it.
const AddSongPanel* ScriptSession::ShownAddSongPanel() {
  if (!UIManager::HasInstance()) return nullptr;
  return UIManager::Instance()->GetPanel<AddSongPanel>(UIType::ADDSONG);
}

namespace {
// The song list of the menu when it is on screen.
SongListView* ShownSongList() {
  if (!UIManager::HasInstance()) return nullptr;
  auto* menu = UIManager::Instance()->GetPanel<MainView>(UIType::MAIN);
  if (!menu || !menu->IsShown()) return nullptr;
  return menu->songListView.Get();
}

// What a song's row offers, and the level its play button starts: the one picked on its switch
// while offered, else the row's rule.
SongRowOffer OfferOf(const SongDataPtr& song) {
  // A song whose id has no level list is offered as its own single level, so the offer is never
  // built from an empty list.
  const auto& levels = DataManager::Instance()->GetLevelListBySongID(song->SongID);
  return SongRowOffer(levels.empty() ? std::vector<SongDataPtr>{song} : levels);
}

SongDataPtr PlayLevelOf(const SongDataPtr& song) {
  return OfferOf(song).Chosen(PlayerLocalData::GetSongDifficulty(song->SongID));
}

// The level's music and level file are on the device, built in or downloaded.
bool OnDevice(const SongData& level) { return level.IsOnDevice(); }
}  // namespace

// Presses a handler within one row of the song list, counted from 0. "optional" forgives a list
// that is off screen and a row without that button, but not a row number outside the list: with 12
// entries, row 12 fails either way.
bool ScriptSession::PressRow(const nlohmann::json& step, int row) {
  const std::string handler = step["press"].get<std::string>();
  SongListView* list = ShownSongList();
  if (!list) {
    if (step.value("optional", false)) return true;
    Fail("the song list is not on screen");
    return false;
  }
  const int count = static_cast<int>(list->songList.size());
  if (row < 0 || row >= count) {
    Fail("row " + std::to_string(row) + " is not in the list (" + std::to_string(count) + " entries)");
    return false;
  }
  // Scrolling comes first: the row's item and its buttons' places on screen are read after it, and
  // they would be wrong or absent for a row out of view.
  list->ScrollToRow(row);
  SongItem* item = list->ItemForRow(row);
  const Button* target = nullptr;
  const std::vector<Button> buttons = VisibleButtons();
  for (const Button& b : buttons) {
    // A null item matches no button, so a row without one ends in the same message as a row that
    // lacks the handler.
    if (b.handler != handler || !item) continue;
    engine::GameObject* object = b.object.Get();
    if (object && IsWithin(object, item->gameObject())) target = &b;
  }
  if (!target) {
    if (step.value("optional", false)) return true;
    Fail("row " + std::to_string(row) + " shows no button '" + handler + "'");
    return false;
  }
  pressedAt_ = target->screen;
  engine::EventSystem::Get().PointerMove(pressedAt_);
  engine::EventSystem::Get().PointerDown(pressedAt_);
  return false;
}

bool ScriptSession::WaitVideo(const nlohmann::json& step) {
  const auto* ads = VorniskTools::AdmobManager::GetInstance();
  if (ads && ads->HasLoadedVideo()) return true;
  // The network loads on its own thread in wall-clock time, which a headless clock outruns.
  const double waitedMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stepWallStarted_).count();
  const double timeout = step.value("timeout_ms", kDefaultWallWaitMs);
  if (waitedMs > timeout) Fail("no video loaded within " + std::to_string(static_cast<int>(timeout)) + " ms");
  return false;
}

// Works as Press does, down in one frame and up in the next, but aims at a fraction of a strip's
// width: 0 is its left end, 0.5 its middle and 1 its right end.
bool ScriptSession::PressStrip(const nlohmann::json& step) {
  if (stepFrames_ == 1) {
    engine::EventSystem::Get().PointerUp(pressedAt_);
    return true;
  }
  const std::string name = step["strip"].is_string() ? step["strip"].get<std::string>() : "";
  const nlohmann::json at = step.value("at", nlohmann::json());
  if (name.empty() || !at.is_number() || at.get<double>() < 0.0 || at.get<double>() > 1.0) {
    Fail("strip wants a strip's name and \"at\" from 0 to 1");
    return false;
  }
  std::optional<glm::vec2> screen = StripPoint(name, at.get<float>());
  if (!screen) {
    Fail("no touch strip '" + name + "' that can be pressed on screen");
    return false;
  }
  pressedAt_ = *screen;
  engine::EventSystem::Get().PointerMove(pressedAt_);
  engine::EventSystem::Get().PointerDown(pressedAt_);
  return false;
}

// Looks through every root canvas for a touch strip of that name and turns the fraction into a
// screen point. Nothing is returned when no strip has the name or something else would take the
// press there. If several fit, the last one walked wins.
std::optional<glm::vec2> ScriptSession::StripPoint(const std::string& name, float at) {
  std::optional<glm::vec2> found;
  for (engine::Canvas* canvas : PressableButtons::RootCanvases()) {
    engine::CanvasWalker::Walk(*canvas, [&](const engine::CanvasWalker::Node& node) {
      if (node.object->name() != name || !node.object->GetComponent<TouchStrip>() || !node.blocksRaycasts) return;
      // Just inside the ends, so 0 and 1 land on the strip itself.
      const float inset = std::min(0.5f, node.rect.width * 0.0002f);
      // The inset is 0.02 percent of the width, at most half a unit. A strip 1000 wide gets 0.2,
      // so 0 lands 0.2 from the left edge and 1 lands at 999.8; from 2500 wide on it stays at 0.5.
      const glm::vec2 local(node.rect.x + inset + (node.rect.width - 2.0f * inset) * at, node.rect.center().y);
      const glm::vec2 screen = canvas->CanvasToScreen(glm::vec2(node.toCanvas * glm::vec4(local, 0.0f, 1.0f)));
      // Asks the event system what a press here would really hit. A strip covered by another panel
      // at this point is passed over.
      if (IsWithin(engine::EventSystem::Get().RaycastTop(screen), node.object)) found = screen;
    });
  }
  return found;
}

// Moves the pointer in a straight line and at an even pace over the step's "ms", 300 by default.
// The frame rate decides how many moves that gives, but the last one is always exactly at the end
// point.
bool ScriptSession::Drag(const nlohmann::json& step) {
  const nlohmann::json& d = step["drag"];
  if (!d.is_array() || d.size() != 4 || !std::all_of(d.begin(), d.end(), [](const auto& v) { return v.is_number(); })) {
    Fail("drag wants [x0, y0, x1, y1] in canvas units");
    return false;
  }
  const glm::vec2 from(d[0].get<float>(), d[1].get<float>());
  const glm::vec2 to(d[2].get<float>(), d[3].get<float>());
  // At least 1, so the division below cannot be by zero; such a short drag goes down in one frame
  // and is normally at its end in the next.
  const double ms = std::max(1.0, step.value("ms", 300.0));
  const double elapsed = (engine::Time::Get().unscaledTime() - stepStarted_) * 1000.0;
  engine::EventSystem& events = engine::EventSystem::Get();
  if (stepFrames_ == 0) {
    events.PointerMove(CanvasToScreen(from));
    events.PointerDown(CanvasToScreen(from));
    return false;
  }
  // The share of the way covered, capped at 1: after 150 of 300 ms it is 0.5, and a drag from x 0
  // to x 200 is at 100. A late frame cannot overshoot the target.
  const float t = static_cast<float>(std::min(1.0, elapsed / ms));
  const glm::vec2 at = CanvasToScreen(from + (to - from) * t);
  events.PointerMove(at);
  if (t >= 1.0f) {
    events.PointerUp(at);
    return true;
  }
  return false;
}

namespace {
// The keys a script can use, by the names docs/script.md gives them.
constexpr std::pair<const char*, engine::KeyCode> kKeyNames[] = {
    {"escape", engine::KeyCode::Escape}, {"enter", engine::KeyCode::Return}, {"space", engine::KeyCode::Space},
    {"left", engine::KeyCode::Left},     {"right", engine::KeyCode::Right},  {"up", engine::KeyCode::Up},
    {"down", engine::KeyCode::Down},     {"a", engine::KeyCode::A},          {"d", engine::KeyCode::D},
    {"w", engine::KeyCode::W},           {"s", engine::KeyCode::S},          {"p", engine::KeyCode::P},
};
}  // namespace

// Looks the name up in the short table first and then among the ids of the bindable keys. "press"
// takes two frames; "down" and "up" take one each, so a key can be held across other steps until
// an "up" lets it go.
bool ScriptSession::Key(const nlohmann::json& step) {
  const std::string name = step["key"].is_string() ? step["key"].get<std::string>() : "";
  const auto* found = std::find_if(std::begin(kKeyNames), std::end(kKeyNames),
                                   [&](const auto& entry) { return name == entry.first; });
  // The other keys a player can bind, by their ids (docs/controls.md); the device's back key is
  // `back` above as Escape.
  const std::optional<engine::KeyCode> other = found == std::end(kKeyNames) && name != "back"
                                                   ? engine::KeyNames::KeyFromId(name)
                                                   : std::nullopt;
  const std::string state = step.value("state", std::string("press"));
  // Checked before the key is read: past this point at least one of the two lookups has found
  // something, so found is only dereferenced when it points into the table.
  if ((found == std::end(kKeyNames) && !other) || (state != "press" && state != "down" && state != "up")) {
    Fail("key wants a name (escape, enter, space, left, right, up, down, a, d, w, s, p) and a state of press, down or up");
    return false;
  }
  engine::EventSystem& events = engine::EventSystem::Get();
  const engine::KeyCode key = other ? *other : found->second;
  // Escape is the back key as well, as the window delivers it.
  const auto inject = [&](bool down) {
    // Both keys get the same state, so neither stays down after the other is up.
    events.InjectKey(key, down);
    if (key == engine::KeyCode::Escape) events.InjectKey(engine::KeyCode::Back, down);
  };
  if (state != "press") {
    inject(state == "down");
    return true;
  }
  // A press is down in one frame and up in the next, as a person's quickest tap.
  inject(stepFrames_ == 0);
  // Done on the second frame, after the key has been released.
  return stepFrames_ >= 1;
}

namespace {
// Declared ahead because Dump calls it and its body stands further down; both unnamed namespaces
// are the same one within this source.
nlohmann::ordered_json DownloadPanelDump();
}  // namespace

// Collects the state a script's reader may want into one object. What does not apply at the moment
// is mostly given as null or an empty list and not left out, so a reader finds the same top-level
// keys in each dump. It reads panels and managers and presses nothing.
nlohmann::ordered_json ScriptSession::Dump() const {
  nlohmann::ordered_json j;
  engine::Scene* scene = engine::Engine::Get().scenes().activeScene();
  j["scene"] = scene ? scene->name() : "";
  nlohmann::ordered_json panels = nlohmann::ordered_json::array();
  nlohmann::ordered_json stack = nlohmann::ordered_json::array();
  if (UIManager::HasInstance()) {
    for (const std::string& name : UIManager::Instance()->ShownPanelNames()) panels.push_back(name);
    for (UIType type : UIManager::Instance()->StackTypes()) stack.push_back(std::string(UITypes::Name(type)));
  }
  j["panels"] = panels;
  j["stack"] = stack;
  j["coins"] = PlayerLocalData::Coin();
  j["stars"] = PlayerLocalData::PlayerStar();
  GameManager* game = GameManager::Instance();
  // The playing song is touched only once a run is set up.
  if (game && game->IsRunSetUp()) {
    j["level_id"] = game->GetPlayingSong()->LevelID;
  } else {
    j["level_id"] = nullptr;
  }
  // The last finished run's result stays here through menus and later runs until another run ends;
  // before the first it is null.
  j["result"] = lastResult_ ? *lastResult_ : nlohmann::ordered_json();
  j["run"] = RunState();
  j["tip"] = ShownTip();
  j["themes"] = Themes();
  nlohmann::ordered_json buttons = nlohmann::ordered_json::array();
  for (const Button& b : VisibleButtons()) {
    buttons.push_back({{"handler", b.handler}, {"panel", b.panel}, {"label", b.label},
                       {"x", static_cast<int>(b.canvas.x)}, {"y", static_cast<int>(b.canvas.y)}});
  }
  j["buttons"] = buttons;
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  if (SongListView* list = ShownSongList()) {
    for (size_t i = 0; i < list->songList.size(); ++i) {
      const SongDataPtr& song = list->songList[i];
      // Advertisement rows are left out but the numbering is the list's own: with one at position
      // 1 the rows read 0, 2, 3. That keeps "row" usable as it is in a press step.
      if (!song || song->isAd) continue;
      const SongRowOffer offer = OfferOf(song);
      const SongDataPtr level = PlayLevelOf(song);
      const bool downloaded = OnDevice(*level);
      nlohmann::ordered_json choices = nlohmann::ordered_json::array();
      std::string chosen;
      const std::vector<std::string> difficulties = offer.OfferedDifficulties();
      // The names and the offered levels are parallel lists, paired by position. "chosen" is found
      // by comparing pointers with the level the play button starts, and stays empty if that level
      // is not among those offered.
      for (size_t k = 0; k < difficulties.size(); ++k) {
        const SongDataPtr& choice = offer.Offered()[k];
        if (choice == level) chosen = difficulties[k];
        choices.push_back({{"difficulty", difficulties[k]}, {"level_id", choice->LevelID}, {"stars", choice->LevelStar},
                           {"best", choice->LevelScore}});
      }
      // The row's id, stars and rating belong to the level that would be played, while its name
      // and song id come from the song. The download size is null when the level is on the device
      // or its size is not known.
      rows.push_back({{"row", static_cast<int>(i)}, {"level_id", level->LevelID}, {"name", song->SongName},
                      {"stars", level->LevelStar}, {"downloaded", downloaded}, {"song_id", song->SongID},
                      {"mine", DataManager::Instance()->IsMySong(song->SongID)}, {"rating", RatingOf(*level)},
                      {"chosen", chosen}, {"choices", choices},
                      {"download_bytes", !downloaded && level->DownloadBytes ? nlohmann::ordered_json(*level->DownloadBytes)
                                                                              : nlohmann::ordered_json()}});
    }
  }
  j["rows"] = rows;
  nlohmann::ordered_json tasks = nlohmann::ordered_json::array();
  TaskManager* taskManager = TaskManager::Instance();
  // Daily tasks come first, then the achievements, in one list without a mark between them.
  for (const auto* list : {&taskManager->DailyTaskList, &taskManager->AchiveTaskList}) {
    for (const TaskDataPtr& task : *list) {
      tasks.push_back({{"id", task->id}, {"progress", task->completeValue}, {"goal", task->taskNum},
                       {"rewarded", task->completeCount}});
    }
  }
  j["tasks"] = tasks;
  j["battle"] = BattleDump();
  FocusNavigator* focus = UIManager::HasInstance() ? UIManager::Instance()->Focus() : nullptr;
  // The focus counts only while its ring is shown; a focus the player cannot see is reported as
  // null.
  engine::GameObject* focused = focus && focus->ringShown() ? focus->focused() : nullptr;
  j["focus"] = focused ? nlohmann::ordered_json(focused->name()) : nlohmann::ordered_json();
  AddOwnSongKeys(j);
  j["play_settings"] = PlaySettingsDump();
  j["calibration"] = CalibrationDump();
  j["bindings"] = BindingsDump();
  j["controls"] = ControlsDump();
  j["board"] = BoardDump();
  j["board_scores"] = BoardScoresDump();
  GameManager* refuser = GameManager::Instance();
  j["refusal"] = refuser && !refuser->refusalTip.empty() ? nlohmann::ordered_json(refuser->refusalTip) : nullptr;
  const RewardVideoView* video = RewardVideoView::Find();
  j["video"] = video && video->IsPlaying()
                   ? nlohmann::ordered_json{{"earned", video->earned()}, {"text", video->countdownText()}}
                   : nlohmann::ordered_json();
  j["download"] = DownloadPanelDump();
  j["save"] = SaveDump();
  return j;
}

namespace {
// The download panel while it is shown: its tip, whether it gave up, the loading text (null when
// hidden) and the disc's angle (two dumps tell whether it spins).
nlohmann::ordered_json DownloadPanelDump() {
  auto* panel = UIManager::HasInstance() ? UIManager::Instance()->GetPanel<DownLoadPanel>(UIType::DOWNLOAD) : nullptr;
  // Null unless the panel is active: the UIManager may still hold one that has been closed.
  if (!panel || !UIManager::Instance()->IsActive(UIType::DOWNLOAD)) return nullptr;
  const engine::Text* tip = panel->tipText.Get();
  const engine::Text* loading = panel->loadingText.Get();
  const engine::GameObject* disc = panel->disc.Get();
  const bool loadingShown = loading && loading->gameObject()->activeInHierarchy();
  return {{"tip", tip ? nlohmann::ordered_json(tip->text()) : nlohmann::ordered_json()},
          {"failed", panel->IsFailed()},
          {"loading", loadingShown ? nlohmann::ordered_json(loading->text()) : nlohmann::ordered_json()},
          {"disc_angle", disc ? disc->transform().localEulerAngles().z : 0.0f}};
}
}  // namespace

namespace {
// Seconds left of the count before a paused run goes on, or null when none runs.
nlohmann::ordered_json ResumeCount(const GameManager& game) {
  // A negative count means that none is running, so 0 is still reported as a number.
  if (game.ResumeCountLeft() < 0.0f) return nullptr;
  return game.ResumeCountLeft();
}

// The start prompt's text while it is shown, else null.
nlohmann::ordered_json StartPrompt() {
  // Found by path in the scene, so renaming these objects turns the prompt into null without any
  // error. The parent's visibility is what counts: text under a hidden hint is not reported.
  engine::GameObject* hint = engine::GameObject::Find("Canvas/StartHint");
  engine::GameObject* text = engine::GameObject::Find("Canvas/StartHint/StartText");
  auto* label = text ? text->GetComponent<engine::Text>() : nullptr;
  if (!hint || !hint->activeInHierarchy() || !label) return nullptr;
  return label->text();
}
}  // namespace

// The live figures of a run, null until one is set up. A paused run still reports, with "playing"
// taken from IsPlay.
nlohmann::ordered_json ScriptSession::RunState() {
  GameManager* game = GameManager::Instance();
  if (!game || !game->IsRunSetUp()) return nullptr;
  SoundManager* sound = SoundManager::Instance();
  // The music source can be absent, and its volume is null then, which differs from a source
  // turned down to 0.
  nlohmann::ordered_json volume = sound && sound->backgourndMusic ? nlohmann::ordered_json(sound->backgourndMusic->volume())
                                                                  : nlohmann::ordered_json();
  return {{"hp", game->run().HP},           {"playing", game->IsPlay}, {"immune", game->run().IsImmune},
          {"reborn_times", game->run().rebornTimes}, {"score", game->run().Score}, {"combo", game->run().Combo},
          {"can_touch", game->IsCanTouch}, {"endless_loops", game->run().endlessLoopCount},
          {"interlude", game->InEndlessInterlude()}, {"music_volume", volume},
          {"countdown", ResumeCount(*game)}, {"track_ms", GlobalColck::GetTrackTime()},
          {"start_prompt", StartPrompt()}};
}

// Waits for a run to reach a state. A value that is not a string, such as true, means "active";
// "playing" also needs IsPlay, and "interlude" needs the pause between endless loops, so both are
// stricter than "active".
bool ScriptSession::WaitForRun(const nlohmann::json& step, double elapsedMs) {
  const nlohmann::json& what = step["wait_for_run"];
  const std::string state = what.is_string() ? what.get<std::string>() : "active";
  if (state != "active" && state != "playing" && state != "interlude") {
    Fail("wait_for_run wants true, \"active\", \"playing\" or \"interlude\"");
    return false;
  }
  GameManager* game = GameManager::Instance();
  const bool active = game && game->IsRunActive();
  if ((state == "active" && active) || (state == "playing" && active && game->IsPlay) ||
      (state == "interlude" && active && game->InEndlessInterlude())) {
    return true;
  }
  const double timeout = step.value("timeout_ms", kDefaultWaitForMs);
  if (elapsedMs > timeout) Fail("no run " + state + " within " + std::to_string(static_cast<int>(timeout)) + " ms");
  return false;
}

// The text of the tip on screen, or null when the tip panel is absent, hidden or has no text
// object.
nlohmann::ordered_json ScriptSession::ShownTip() {
  if (!UIManager::HasInstance()) return nullptr;
  auto* tip = UIManager::Instance()->GetPanel<TipPanel>(UIType::TIP);
  if (!tip || !tip->IsShown() || !tip->tipText) return nullptr;
  return tip->tipText.Get()->text();
}

// Lists the themes of the shop's items, so the list is empty until the shop panel exists. Whether
// each is unlocked or ticked is read from the player's data, not from what the item shows.
nlohmann::ordered_json ScriptSession::Themes() {
  nlohmann::ordered_json themes = nlohmann::ordered_json::array();
  if (!UIManager::HasInstance()) return themes;
  auto* shop = UIManager::Instance()->GetPanel<ThemePanel>(UIType::THEME_MAIN);
  if (!shop) return themes;
  for (const auto& ref : shop->items) {
    if (ThemeItem* item = ref.Get()) {
      themes.push_back({{"id", item->id},
                        {"unlocked", PlayerLocalData::GetThemeUnlock(item->id)},
                        {"ticked", PlayerLocalData::GetSelectTheme(item->id)}});
    }
  }
  return themes;
}

namespace {
// The battle's players in the order the screen shows them: the end screen's while it is shown,
// the live board's during an online run, else the manager's slot order. Free slots are left out.
std::vector<BattleUserDataPtr> ShownBattlePlayers() {
  // A list of its own: dropping the free slots at the end changes neither the manager's list nor
  // the end screen's, though the players in it are shared.
  std::vector<BattleUserDataPtr> players;
  if (!BattleManager::HasInstance()) return players;
  BattleUILogic* board = BattleUILogic::Instance();
  auto* end = UIManager::HasInstance() ? UIManager::Instance()->GetPanel<BattleEndPanel>(UIType::BATTLEEND) : nullptr;
  if (end && end->IsShown()) {
    players = end->userList;
  } else if (GameManager* game = GameManager::Instance(); game && game->IsRunActive() && game->run().IsOnlineMode && board &&
             !board->battleUsers.empty()) {
    for (const auto& row : board->battleUsers) {
      if (const BattleUserItem* item = row.Get(); item && item->data) players.push_back(item->data);
    }
  } else {
    players = BattleManager::Instance()->UserList;
  }
  // A slot counts as free when it has no player or the player's id is empty.
  std::erase_if(players, [](const BattleUserDataPtr& p) { return !p || p->id.empty(); });
  return players;
}
}  // namespace

nlohmann::ordered_json ScriptSession::BattleDump() {
  nlohmann::ordered_json players = nlohmann::ordered_json::array();
  for (const BattleUserDataPtr& p : ShownBattlePlayers()) {
    // Places start at 1; a rank of 0 or less means there is none yet and is given as null.
    nlohmann::ordered_json place = p->rank > 0 ? nlohmann::ordered_json(p->rank) : nlohmann::ordered_json();
    players.push_back({{"name", p->userName}, {"id", p->id}, {"score", p->score}, {"place", place}, {"out", p->isDeath},
                       {"again", p->isAgain}, {"win_rate", p->winRate}, {"real", p->real}});
  }
  return {{"players", players}};
}

// Describes the board the RankManager holds now. It is null without entries, since the first and
// last are read below; calling them highest and lowest relies on the list being sorted from the
// best score down.
nlohmann::ordered_json ScriptSession::BoardDump() {
  if (!RankManager::HasInstance()) return nullptr;
  const auto& board = RankManager::Instance()->RankDataList;
  if (board.empty()) return nullptr;
  nlohmann::ordered_json j;
  j["level_id"] = RankManager::Instance()->curSongID;
  j["size"] = board.size();
  j["highest"] = board.front()->score;
  j["lowest"] = board.back()->score;
  UIManager* ui = UIManager::HasInstance() ? UIManager::Instance() : nullptr;
  auto* results = ui ? ui->GetPanel<GameOverPanel>(UIType::GAMEOVER) : nullptr;
  j["results_place"] = results && results->IsShown() ? nlohmann::ordered_json(results->shownPlace) : nullptr;
  auto* panel = ui ? ui->GetPanel<RankPanel>(UIType::RANK) : nullptr;
  // The panel has its own song, which may differ from the board's level above, so its id is
  // reported beside its place.
  const bool panelShown = panel && panel->IsShown() && panel->curSong;
  j["panel_level_id"] = panelShown ? nlohmann::ordered_json(panel->curSong->LevelID) : nullptr;
  j["panel_place"] = panelShown && panel->myRankArea.Get() && panel->myRankArea.Get()->activeSelf()
                         ? nlohmann::ordered_json(panel->shownPlace)
                         : nullptr;
  // Hidden results are passed as null, which makes results_rows null instead of showing rows of an
  // earlier run.
  AddRealBoardKeys(j, results && results->IsShown() ? results : nullptr);
  return j;
}

// Adds what came from the server to the board's figures. BoardDump has already made sure that the
// RankManager exists and its list has entries.
void ScriptSession::AddRealBoardKeys(nlohmann::ordered_json& j, const GameOverPanel* results) {
  RankManager* ranks = RankManager::Instance();
  const auto& board = ranks->RankDataList;
  // A server board counts only while the manager shows it and holds one for the current level;
  // otherwise the total and the place are null.
  const RankManager::RealBoard* real = ranks->ShowsRealBoard() ? ranks->RealBoardOf(ranks->curSongID) : nullptr;
  j["real"] = real != nullptr;
  j["real_total"] = real ? nlohmann::ordered_json(real->total) : nullptr;
  j["real_place"] = real && real->myPlace ? nlohmann::ordered_json(*real->myPlace) : nullptr;
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (size_t i = 0; i < board.size(); ++i) {
    const RankDataPtr& e = board[i];
    // The place is the position plus 1, so the entry at index 0 is first. "mine" compares user
    // ids, not names, which two players may share.
    rows.push_back({{"place", i + 1}, {"name", e->Name()}, {"score", e->score}, {"real", e->real},
                    {"mine", e->UserId() == GameConfig::myLocalId}});
  }
  j["rows"] = rows;
  if (!results) {
    j["results_rows"] = nullptr;
    return;
  }
  // What the results' five rows show: the player's own, then the board's first four.
  nlohmann::ordered_json shown = nlohmann::ordered_json::array();
  for (size_t i = 0; i < results->rankRows.size(); ++i) {
    const GameOverPanel::RankRow& row = results->rankRows[i];
    if (!row.root.Get() || !row.root.Get()->activeSelf()) continue;
    // Row 0 is the player's own, so row i shows board entry i - 1: row 1 is board[0]. The bound
    // keeps a short board from being read past its end: with 2 entries row 3 is simply not real.
    const bool isReal = i == 0 ? results->myData->real : i <= board.size() && board[i - 1]->real;
    shown.push_back({{"place", row.place.Get() ? row.place.Get()->text() : ""},
                     {"name", row.name.Get() ? row.name.Get()->text() : ""},
                     {"score", row.score.Get() ? row.score.Get()->text() : ""},
                     {"real", isReal}});
  }
  j["results_rows"] = shown;
}

// Counts of scores waiting, accepted and refused by the server, with the last outcome. After
// wait_for_boards a script can read here how its score fared.
nlohmann::ordered_json ScriptSession::BoardScoresDump() {
  if (!RealBoards::HasInstance()) return nullptr;
  const RealBoards* boards = RealBoards::Instance();
  return {{"waiting", boards->WaitingCount()}, {"accepted", boards->accepted}, {"refused", boards->refused},
          {"last", boards->lastOutcome}, {"last_refusal", boards->lastRefusal}};
}

void ScriptSession::AddOwnSongKeys(nlohmann::ordered_json& j) const {
  auto* menu = UIManager::HasInstance() ? UIManager::Instance()->GetPanel<MainView>(UIType::MAIN) : nullptr;
  // -1 stands for no menu and falls outside the range tested next, so the tab becomes null.
  const int tab = menu ? menu->curSongType : -1;
  j["tab"] = tab >= 0 && tab < 5 ? nlohmann::ordered_json(kTabNames[tab]) : nlohmann::ordered_json();
  engine::InputField* field = engine::TextInput::Get().focused();
  j["field"] = field ? nlohmann::ordered_json(field->text()) : nlohmann::ordered_json();
  const AddSongPanel* panel = ShownAddSongPanel();
  // The panel can exist while closed. Its message and progress are reported only while it is
  // active, so nothing from an earlier visit shows up.
  if (panel && UIManager::Instance()->IsActive(UIType::ADDSONG)) {
    j["add_song"] = {{"busy", panel->Busy()}, {"progress", panel->Progress()}, {"message", panel->message()},
                     {"refused", panel->refused()}};
  } else {
    j["add_song"] = nullptr;
  }
}

// Reports the save as a snapshot taken now, beside the state of the cloud sync. Taking it once
// keeps the version and the levels in one dump consistent with each other.
nlohmann::ordered_json ScriptSession::SaveDump() {
  if (!SaveManager::HasInstance()) return nullptr;
  SaveManager* save = SaveManager::Instance();
  const SaveData copy = save->TakeSnapshot();
  nlohmann::ordered_json levels = nlohmann::ordered_json::array();
  // A known level without progress is left out: dump lines stay short.
  for (const SongSaveData& entry : copy.songList) {
    const bool known = DataManager::Instance()->GetLevelDataByLevelID(entry.id) != nullptr;
    // An entry whose level the game does not know stays in the list even at score 0, marked
    // "known": false, so entries kept for unknown levels can be seen.
    if (known && entry.score == 0 && entry.star == 0 && !entry.fav) continue;
    levels.push_back({{"id", entry.id}, {"score", entry.score}, {"stars", entry.star}, {"fav", entry.fav}, {"known", known}});
  }
  return {{"busy", save->Busy()}, {"outcome", save->lastOutcome()}, {"version", copy.version}, {"levels", levels}};
}

// The settings in force now, with the note flight time asked from PlaySettings as a figure of its
// own.
nlohmann::ordered_json ScriptSession::PlaySettingsDump() {
  const PlaySettings::Values v = PlaySettings::Current();
  return {{"audio_offset_ms", v.audioOffsetMs}, {"visual_offset_ms", v.visualOffsetMs},
          {"reduced_flashes", v.reducedFlashes}, {"audio_device", PlaySettings::DeviceName()},
          {"note_flight_ms", PlaySettings::NoteFlightMs()}};
}

// One member per action, named by its id. The action's value is the index into both the keys and
// the buttons, so the enumeration and those two lists have to keep the same order.
nlohmann::ordered_json ScriptSession::BindingsDump() {
  const InputBindings::Set& set = InputBindings::Current();
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (InputBindings::Action action : InputBindings::kActions) {
    const size_t i = static_cast<size_t>(action);
    j[InputBindings::Id(action)] = {{"key", engine::KeyNames::Id(set.keys[i])},
                                    {"button", engine::KeyNames::Id(set.buttons[i])}};
  }
  return j;
}

nlohmann::ordered_json ScriptSession::ControlsDump() {
  auto* panel = UIManager::HasInstance() ? UIManager::Instance()->GetPanel<ControlsPanel>(UIType::CONTROLS) : nullptr;
  if (!panel || !panel->IsShown()) return nullptr;
  // Stays null unless the panel is waiting for a new key or button; the object then names the
  // action and which of the two it expects.
  nlohmann::ordered_json capture;
  if (const auto& c = panel->capture()) {
    capture = {{"action", InputBindings::Id(c->action)}, {"kind", c->kind == ControlsPanel::Kind::Key ? "key" : "button"}};
  }
  return {{"capturing", capture}, {"message", panel->message()}};
}

// The state of the offset measurement while its panel is shown, else null. The taps are given
// along with the median and the verdict, so a script can check the result against its input.
nlohmann::ordered_json ScriptSession::CalibrationDump() {
  auto* panel = UIManager::HasInstance() ? UIManager::Instance()->GetPanel<CalibrationPanel>(UIType::CALIBRATION) : nullptr;
  if (!panel || !panel->IsShown()) return nullptr;
  const OffsetCalibration& c = panel->calibration();
  const std::optional<int> median = c.Median();
  const OffsetCalibration::Verdict verdict = c.Result();
  const auto orNull = [](const std::optional<int>& v) { return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(); };
  // Without a sound output the verdict is "no_output" whatever the calibration says, as its status
  // means nothing until something is measured. The median, the spread and the refusal are null
  // while there is none.
  return {{"taps", c.Offsets()},
          {"done", c.Done()},
          {"median", median ? nlohmann::ordered_json(*median) : nullptr},
          {"clicking", panel->clicking()},
          {"sound_output", panel->measuring()},
          {"verdict", panel->measuring() ? OffsetCalibration::StatusName(verdict.status) : "no_output"},
          {"spread_ms", orNull(verdict.spreadMs)},
          {"refusal", verdict.reason.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(verdict.reason)}};
}
