/*
 * Drives a LoadScene through complete start-ups against a content server on the loopback and
 * checks when the next scene comes, which lists are on the disk by then and which tips and
 * analytics events went out. A test puts its content on the server and on the disk first, then
 * calls StartUp, which creates the scene and wires its hooks to counters in the fixture, and then
 * steps frames until a condition holds. Time is read from the engine clock, so bounds are given in
 * frames; frames are paced while a real answer is awaited and run fast otherwise. The scene object
 * dies when the next scene takes over, and from then on the test itself updates the download
 * manager.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ContentFixture.h"
#include "DownloadTestSupport.h"
#include "StartUpTestSupport.h"
#include "content/DownloadMgr.h"
#include "content/GameConfig.h"
#include "content/GameStrings.h"
#include "ui/LoadScene.h"
#include "content/MD5Utils.h"
#include "content/NetworkTool.h"
#include "content/SongListRefresh.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "base/Analytics.h"
#include "ui/UIManager.h"
#include "ui/UIType.h"

namespace {

// One step of the engine clock. Upper bounds below allow 3 * kFrame, which is 0.05 s.
constexpr double kFrame = 1.0 / 60.0;
const std::string kVersionPath = "/music/conf/version_v2.json";
const std::string kListPath = "/music/conf/SongList_v2.json";
const std::string kDailyPath = "/music/conf/DailySongList.json";
const std::string kAppVersion = "1.4.0";

// The update argument goes into the JSON as it stands, so the caller brings the quotes: "\"true\""
// gives the text "true", while "true" gives a JSON boolean. The default is the text "false".
std::string VersionJson(const std::string& version, const std::string& md5, const std::string& dailyMd5,
                        const std::string& update = "\"false\"") {
  return "{\"version\":\"" + version + "\",\"md5\":\"" + md5 + "\",\"dailysongmd5\":\"" + dailyMd5 +
         "\",\"update\":" + update + "}";
}

std::string Md5(const std::string& bytes) { return MD5Utils::GetMD5HashFromString(bytes); }

// Takes the fast test settings and then overrides two of them, so the assignments have to follow
// the copy. The retry pause is the same 20 ms whichever attempt it is asked for.
DownloadMgr::Options StartUpOptions() {
  DownloadMgr::Options options = FastOptions();
  options.timeouts = DownloadFileMac::Timeouts{};  // the real time-outs: a silent server costs what it would
  // Short enough that three attempts end in a blink, long enough not to spin on a dead server.
  options.retryDelay = [](int) { return std::chrono::milliseconds(20); };
  return options;
}

// One call of the showTip hook, kept so that a test can check both the wording and how long the
// tip was to stay.
struct Tip {
  std::string text;
  float seconds;
};

class LoadSceneTest : public ContentFixture {
 protected:
  // NetworkTool and Analytics hold static state that outlasts a fixture, so it is reset here as
  // well as in the destructor. "Next" has to be registered before a start-up can load it by name.
  LoadSceneTest() {
    NetworkTool::Reset();
    Analytics::Reset();
    Analytics::SetSink([this](const AnalyticsEvent& event) { events.push_back(event); });
    engine().scenes().Register("Next", [](engine::Scene&) { engine::GameObject::Create("NextMarker"); });
  }
  ~LoadSceneTest() override {
    // The start-up scene goes first, while the download manager it talks to is alive.
    engine().scenes().CreateEmptyScene("TearDown");
    NetworkTool::Reset();
    Analytics::Reset();
    GameConfig::SetContentBaseUrl("");
  }

  // The base URL is set before the component exists because creation already does work: analytics
  // are started and a pending list is moved into place without a frame having run. The hooks are
  // wired after creation but before the first frame, so a test can still replace them on the
  // returned pointer. That pointer is valid only until the next scene replaces this one.
  LoadScene* StartUp(const std::string& contentBaseUrl) {
    GameConfig::SetContentBaseUrl(contentBaseUrl);
    engine().scenes().CreateEmptyScene("LoadScene");
    // Taken before the component is added, so that enteredAt counts from the scene's creation.
    startedAt = engine().time().time();
    auto* scene = engine::GameObject::Create("LoadScene")->AddComponent<LoadScene>();
    scene->nextScene = "Next";
    scene->appVersion = kAppVersion;
    scene->downloads = &downloads;
    scene->showLoadingPanel = [this] { ++panelShown; };
    // Records the state at the very moment the panel is hidden. Reading it after the stepping loop
    // would not show whether the next scene was already active when the hook ran.
    scene->hideLoadingPanel = [this] {
      ++panelHidden;
      enteredAt = engine().time().time() - startedAt;
      hiddenWithNextSceneActive = NextSceneActive();
    };
    scene->showTip = [this](const std::string& text, float seconds) { tips.push_back({text, seconds}); };
    return scene;
  }

  // There may be no active scene, so the pointer is checked before the name is read.
  bool NextSceneActive() {
    const engine::Scene* active = engine().scenes().activeScene();
    return active && active->name() == "Next";
  }

  // Steps frames at the pace of the wall clock until done holds, and returns false if maxSeconds
  // pass first. Use it while the server or a socket needs real time to answer; unpaced frames
  // could use up the engine-time budget before the answer arrives.
  bool StepPaced(const std::function<bool()>& done, double maxSeconds) {
    return StepFrames(engine(), done, maxSeconds, true, &longestFrame, kFrame);
  }
  // The same without the pacing, for stretches where only the engine clock has to advance, such as
  // waiting out the floor.
  bool StepFast(const std::function<bool()>& done, double maxSeconds) {
    return StepFrames(engine(), done, maxSeconds, false, &longestFrame, kFrame);
  }
  // A condition that holds at once and a budget of one frame make this a single step.
  void Frame() { StepFrames(engine(), [] { return true; }, kFrame, false, &longestFrame, kFrame); }
  // Runs the manager after the start-up scene has gone, as later screens do.
  bool DownloadsUntil(const std::function<bool()>& done) { return UpdateUntil(downloads, done, 10.0); }

  int CountEvents(const std::string& name) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const AnalyticsEvent& e) { return e.name == name; }));
  }
  bool HasTip(const std::string& text) const {
    return std::any_of(tips.begin(), tips.end(), [&](const Tip& t) { return t.text == text; });
  }

  // The digests are taken from the very bytes put on the server, so the lists match the version
  // file. A test that wants a mismatch has to Put another list after this call. Local files with
  // the same bytes count as current.
  void ServeLists(const std::string& list, const std::string& daily, const std::string& update = "\"false\"",
                  const std::string& version = kAppVersion) {
    server.Put(kListPath, list);
    server.Put(kDailyPath, daily);
    server.Put(kVersionPath, VersionJson(version, Md5(list), Md5(daily), update));
  }

  // Declared before the server and so destroyed after it. The scene that points to it has been
  // removed by the destructor body before either goes.
  DownloadMgr downloads{StartUpOptions()};
  StartUpContentServer server;
  std::vector<AnalyticsEvent> events;
  std::vector<Tip> tips;
  int panelShown = 0;
  int panelHidden = 0;
  double startedAt = 0.0;
  // The value stays at -1 until the hide hook runs, so a lower-bound check fails if it never did.
  double enteredAt = -1.0;  // seconds from the start-up scene's creation to the next scene
  bool hiddenWithNextSceneActive = false;
  // Handed to each stepping call, so one test can show that no frame blocked on the network.
  double longestFrame = 0.0;
};

// Analytics are checked before any frame, the rest after one. The load of the next scene has begun
// by then, but activation is held back, which is what lets the later tests see a scene that is
// loaded and still not shown.
TEST_F(LoadSceneTest, StartsAnalyticsAtCreationAndAsksForTheFrameRate) {
  LoadScene* scene = StartUp(server.BaseUrl());
  EXPECT_TRUE(Analytics::IsStarted());
  Frame();
  EXPECT_EQ(engine().time().targetFrameRate(), LoadScene::kTargetFrameRate);
  ASSERT_NE(scene->sceneLoad(), nullptr);
  EXPECT_FALSE(scene->sceneLoad()->allowSceneActivation);
  EXPECT_EQ(panelShown, 1);
}

// The local lists have the bytes the version file names, so nothing is left to fetch and only the
// minimum wait can hold the start.
TEST_F(LoadSceneTest, NextSceneWaitsForTheFloorWhenEverythingIsReadyAtOnce) {
  ServeLists("list", "daily");
  WriteFile(GameConfig::songlistPatch(), "list");
  WriteFile(GameConfig::dailySongPatch(), "daily");
  LoadScene* scene = StartUp(server.BaseUrl());
  ASSERT_TRUE(StepPaced([&] { return scene->isDownFinish(); }, 1.5));
  // A condition that never holds runs the full 0.2 s, time for the background load to reach its
  // ready mark. The next scene must still be held back after that.
  StepFast([] { return false; }, 0.2);
  EXPECT_GE(scene->sceneLoad()->progress(), LoadScene::kSceneReadyProgress);
  EXPECT_FALSE(NextSceneActive());
  ASSERT_TRUE(StepFast([&] { return NextSceneActive(); }, 3.0));
  // The 1e-9 absorbs rounding in the summed frame times. The upper bound leaves three frames for
  // activation and for the hook.
  EXPECT_GT(enteredAt, LoadScene::kMinWaitSeconds - 1e-9);
  EXPECT_LT(enteredAt, LoadScene::kMinWaitSeconds + 3 * kFrame);
  EXPECT_EQ(panelHidden, 1);
  EXPECT_TRUE(hiddenWithNextSceneActive);
  EXPECT_EQ(CountEvents("down_version_fail"), 0);
  EXPECT_TRUE(tips.empty());
}

// The label is text and is parsed back into seconds. Agreement with enteredAt to 1e-6 shows that
// both run from the scene's creation to the entry, on the same clock.
TEST_F(LoadSceneTest, StartScenesLabelIsTheSecondsWaited) {
  ServeLists("list", "daily");
  StartUp(server.BaseUrl());
  ASSERT_TRUE(StepPaced([&] { return NextSceneActive(); }, 3.0));
  ASSERT_EQ(CountEvents("startScene"), 1);
  const auto it = std::find_if(events.begin(), events.end(), [](const AnalyticsEvent& e) { return e.name == "startScene"; });
  const double label = std::stod(it->label);
  EXPECT_GT(label, LoadScene::kMinWaitSeconds);
  EXPECT_NEAR(label, enteredAt, 1e-6);
}

// Nothing listens on the chosen port, so each attempt is refused quickly and the version step ends
// before the floor. The floor then sets the entry time, and the failure is reported once.
TEST_F(LoadSceneTest, ServerDownStartsAfterTheFloorOnTheListsAtHand) {
  const std::string kept = "list the player downloaded earlier";
  WriteFile(GameConfig::songlistPatch(), kept);
  LoadScene* scene = StartUp("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()));
  ASSERT_TRUE(StepPaced([&] { return scene->isDownFinish(); }, 1.9));
  ASSERT_TRUE(StepPaced([&] { return NextSceneActive(); }, 2.5));
  EXPECT_LT(enteredAt, LoadScene::kMinWaitSeconds + 3 * kFrame);
  EXPECT_EQ(CountEvents("down_version_fail"), 1);
  EXPECT_TRUE(HasTip(GameStrings::checkNetworke));
  for (const Tip& tip : tips) {
    if (tip.text == GameStrings::checkNetworke) {
      EXPECT_FLOAT_EQ(tip.seconds, LoadScene::kNetworkTipSeconds);
    }
  }
  // Nothing tells whether the list is current, so it is neither deleted nor replaced; the missing
  // daily list is asked for in the background.
  UpdateFrames(downloads, 50);
  EXPECT_EQ(ReadWhole(GameConfig::songlistPatch()), kept);
  EXPECT_FALSE(Exists(SongListRefresh::PendingPath(GameConfig::songlistPatch())));
}

// The listener gives no answer and the real time-outs apply, so the start can only go on because
// the scene's own limit for the version file runs out.
TEST_F(LoadSceneTest, ServerThatNeverAnswersHoldsTheStartForAtMostFiveSeconds) {
  SilentListener silent;
  LoadScene* scene = StartUp(silent.BaseUrl());
  ASSERT_TRUE(StepPaced([&] { return NextSceneActive(); }, 6.0));
  EXPECT_GT(enteredAt, LoadScene::kVersionWaitSeconds - 1e-9);
  EXPECT_LT(enteredAt, LoadScene::kVersionWaitSeconds + 3 * kFrame);
  // The version request was outstanding the whole time, and no frame waited for it.
  EXPECT_LT(longestFrame, 0.5);
  // No failure has been counted, because the request has not timed out when the limit lets the
  // start go on.
  EXPECT_EQ(CountEvents("down_version_fail"), 0);
  (void)scene;  // destroyed with its scene
}

// The tip needs both conditions. The first case has the text "true" but names version 1.4.0, the
// running one, so there is no tip; the third names 9.9.9 but its flag is a boolean, so there is
// none either.
TEST_F(LoadSceneTest, UpdateTipOnlyForTheTextTrueAndAnotherVersion) {
  struct Case {
    const char* update;
    std::string version;
    bool tip;
  };
  const Case cases[] = {
      {"\"true\"", kAppVersion, false},
      {"\"true\"", "9.9.9", true},
      {"true", "9.9.9", false},  // a JSON boolean does not count
      {"\"false\"", "9.9.9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.update) + " " + c.version);
    // The fixture serves all the cases in turn, so a tip from the case before would count for this
    // one.
    tips.clear();
    ServeLists("list", "daily", c.update, c.version);
    WriteFile(GameConfig::songlistPatch(), "list");
    WriteFile(GameConfig::dailySongPatch(), "daily");
    LoadScene* scene = StartUp(server.BaseUrl());
    ASSERT_TRUE(StepPaced([&] { return scene->isDownFinish(); }, 1.5));
    // The flag follows the text alone: it is set in the first case too, although the equal version
    // keeps the tip away.
    EXPECT_EQ(scene->versionData().isNeedUpdate, std::string(c.update) == "\"true\"");
    EXPECT_EQ(HasTip(GameStrings::updateVersion), c.tip);
    for (const Tip& tip : tips) {
      if (tip.text == GameStrings::updateVersion) {
        EXPECT_FLOAT_EQ(tip.seconds, LoadScene::kUpdateTipSeconds);
      }
    }
    // The start goes on either way.
    ASSERT_TRUE(StepFast([&] { return NextSceneActive(); }, 3.0));
  }
}

// The daily list matches in both cases, so any request seen is due to the song list.
TEST_F(LoadSceneTest, MatchingListIsKeptAndOneChangedByteMakesItFetched) {
  const std::string served = "served song list bytes, in the envelope as published";
  struct Case {
    std::string local;
    bool fetched;
  };
  std::string changed = served;
  // Flips the lowest bit of the eighth byte, turning the 's' of "song" into 'r'. The length stays
  // the same, so only the digest can tell the two lists apart.
  changed[7] ^= 0x01;
  const Case cases[] = {{served, false}, {changed, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fetched ? "changed" : "same");
    ServeLists(served, "daily");
    WriteFile(GameConfig::songlistPatch(), c.local);
    WriteFile(GameConfig::dailySongPatch(), "daily");
    // Request counts add up over the cases, so each case compares with the count at its own start.
    const int before = server.Count(kListPath);
    LoadScene* scene = StartUp(server.BaseUrl());
    ASSERT_TRUE(StepPaced([&] { return !scene->WaitsOnNetwork(); }, 1.5));
    ASSERT_TRUE(StepFast([&] { return NextSceneActive(); }, 3.0));
    if (c.fetched) {
      // The scene may be gone by now, so the manager is updated from here until the fetched list
      // has replaced the changed one.
      ASSERT_TRUE(DownloadsUntil([&] { return ReadWhole(GameConfig::songlistPatch()) == served; }));
      EXPECT_FALSE(Exists(SongListRefresh::PendingPath(GameConfig::songlistPatch())));
    } else {
      // Thirty updates give an unwanted request the chance to go out before the count is compared.
      UpdateFrames(downloads, 30);
      EXPECT_EQ(server.Count(kListPath), before);
      EXPECT_EQ(ReadWhole(GameConfig::songlistPatch()), served);
    }
    EXPECT_EQ(server.Count(kDailyPath), 0);
  }
}

// Goes through three states of the server with one start-up: failing, serving the wrong bytes, and
// serving the right ones. The old list has to survive the first two untouched.
TEST_F(LoadSceneTest, OldListStaysUntilTheNewOneArrivesWholeAndMatching) {
  const std::string old = "the list in use, with the songs downloaded so far";
  const std::string fresh = "the newly published list";
  ServeLists(fresh, "daily");
  WriteFile(GameConfig::songlistPatch(), old);
  WriteFile(GameConfig::dailySongPatch(), "daily");
  server.Fail(kListPath, true);  // the fetch fails: gone offline after the version file
  LoadScene* scene = StartUp(server.BaseUrl());
  ASSERT_TRUE(StepPaced([&] { return !scene->WaitsOnNetwork(); }, 1.5));
  ASSERT_TRUE(StepFast([&] { return NextSceneActive(); }, 3.0));
  // A fetch makes three attempts, so six requests mean it was started again after a first failure,
  // with the start-up scene already gone.
  ASSERT_TRUE(DownloadsUntil([&] { return server.Count(kListPath) >= 6; }));
  EXPECT_EQ(ReadWhole(GameConfig::songlistPatch()), old);

  // Back online, but what is served is not what the version file vouches for.
  server.Fail(kListPath, false);
  // The version file still carries the digest of the fresh list, so this body arrives whole and
  // yet does not match.
  server.Put(kListPath, fresh + " tampered");
  const int seen = server.Count(kListPath);
  // Six further requests ensure that mismatching bodies have been received and judged before the
  // old list is checked.
  ASSERT_TRUE(DownloadsUntil([&] { return server.Count(kListPath) >= seen + 6; }));
  EXPECT_EQ(ReadWhole(GameConfig::songlistPatch()), old);

  // The served bytes match the digest again, and the list is replaced without another start-up.
  server.Put(kListPath, fresh);
  ASSERT_TRUE(DownloadsUntil([&] { return ReadWhole(GameConfig::songlistPatch()) == fresh; }));
  EXPECT_FALSE(Exists(SongListRefresh::PendingPath(GameConfig::songlistPatch())));
}

// A list the version file vouches for is waited for: the next scene reads the catalogue from the
// list the server has, not from the one it replaces. A list fetch that fails lets the start go on
// at its first error report, long before the limit.
TEST_F(LoadSceneTest, TheNextSceneWaitsForTheListsTheVersionFileNamesUnlessTheirFetchFails) {
  for (const bool listFails : {false, true}) {
    SCOPED_TRACE(listFails ? "the list fails" : "the list comes");
    // The text differs between the two cases, so the list left by the first cannot pass for the
    // second one's.
    const std::string served = std::string("the list the server publishes, case ") + (listFails ? "1" : "2");
    ServeLists(served, "daily");
    server.Fail(kListPath, listFails);
    WriteFile(GameConfig::songlistPatch(), "an older list");
    WriteFile(GameConfig::dailySongPatch(), "daily");
    std::string listOnEntry;
    LoadScene* scene = StartUp(server.BaseUrl());
    // Replaces the fixture's hook before the first frame in order to read the list at the moment
    // of entry; a later read could see a list that came in afterwards. The new hook has to set
    // enteredAt itself, since the one it replaces did that.
    scene->hideLoadingPanel = [&] {
      listOnEntry = ReadWhole(GameConfig::songlistPatch());
      enteredAt = engine().time().time() - startedAt;
    };
    // On the wall clock while the network is waited for, as the game's headless clock runs.
    ASSERT_TRUE(StepPaced([&] { return !scene->WaitsOnNetwork(); }, 6.0));
    // The engine time at which the scene stopped waiting for the network, which may lie before the
    // floor and so before the entry.
    const double settledAt = engine().time().time() - startedAt;
    ASSERT_TRUE(StepFast([&] { return NextSceneActive(); }, 6.0));
    if (listFails) {
      EXPECT_EQ(listOnEntry, "an older list");
      EXPECT_LT(settledAt, LoadScene::kVersionWaitSeconds - 1.0) << "a failed fetch holds the start no longer";
      EXPECT_GE(server.Count(kListPath), 3);
    } else {
      EXPECT_EQ(listOnEntry, served) << "the list was in place before the next scene came";
    }
    EXPECT_GT(enteredAt, LoadScene::kMinWaitSeconds - 1e-9);
    server.Fail(kListPath, false);
  }
}

// The bodies are a JSON array, text that is no JSON and a JSON string. None yields a version or a
// digest, so there is nothing to compare the song list with and it stays, while the missing daily
// list is fetched without a digest.
TEST_F(LoadSceneTest, VersionFileThatIsNotAnObjectKeepsListsAndFetchesMissingOnes) {
  for (const std::string& body : {std::string("[\"1.4.0\"]"), std::string("not json at all"), std::string("\"text\"")}) {
    SCOPED_TRACE(body);
    // The pass before has downloaded this list, so it is removed to be missing again.
    engine::FileSystem::Remove(GameConfig::dailySongPatch());
    server.Put(kVersionPath, body);
    server.Put(kDailyPath, "daily from the server");
    WriteFile(GameConfig::songlistPatch(), "list in use");
    const int listRequests = server.Count(kListPath);
    LoadScene* scene = StartUp(server.BaseUrl());
    ASSERT_TRUE(StepPaced([&] { return scene->isDownFinish(); }, 1.5));
    EXPECT_FALSE(scene->versionData().version.has_value());
    EXPECT_FALSE(scene->versionData().md5.has_value());
    ASSERT_TRUE(StepFast([&] { return NextSceneActive(); }, 3.0));
    EXPECT_LT(enteredAt, LoadScene::kMinWaitSeconds + 3 * kFrame);
    ASSERT_TRUE(DownloadsUntil([&] { return ReadWhole(GameConfig::dailySongPatch()) == "daily from the server"; }));
    EXPECT_EQ(server.Count(kListPath), listRequests);
    EXPECT_EQ(ReadWhole(GameConfig::songlistPatch()), "list in use");
  }
}

// The object lacks dailysongmd5. The song list's digest is there and differs from the local file,
// yet neither list is requested: the step stops before acting on any of it, and only the time
// limit moves the start on.
TEST_F(LoadSceneTest, VersionObjectMissingAMemberStopsTheStepAndTheLimitMovesOn) {
  const std::string list = "list";
  server.Put(kListPath, "a newer list");
  server.Put(kVersionPath, "{\"version\":\"1.4.0\",\"md5\":\"" + Md5("a newer list") + "\",\"update\":\"false\"}");
  WriteFile(GameConfig::songlistPatch(), list);
  LoadScene* scene = StartUp(server.BaseUrl());
  // The version file has arrived and been read once it is on the disk and a few frames ran.
  ASSERT_TRUE(StepPaced([&] { return Exists(GameConfig::versionPatch()); }, 1.5));
  // The condition is never met, so the result says nothing and is ignored; the call only lets
  // frames run.
  StepPaced([] { return false; }, 0.2);
  EXPECT_FALSE(scene->isDownFinish());
  ASSERT_TRUE(StepFast([&] { return NextSceneActive(); }, 5.0));
  EXPECT_GT(enteredAt, LoadScene::kVersionWaitSeconds - 1e-9);
  EXPECT_LT(enteredAt, LoadScene::kVersionWaitSeconds + 3 * kFrame);
  UpdateFrames(downloads, 30);
  EXPECT_EQ(server.Count(kListPath), 0);
  EXPECT_EQ(server.Count(kDailyPath), 0);
  EXPECT_EQ(ReadWhole(GameConfig::songlistPatch()), list);
}

// No frame is stepped here, so the swap has to happen while the component is created. The pending
// file is moved rather than copied, as it is gone afterwards.
TEST_F(LoadSceneTest, ListFetchedInAnEarlierRunTakesItsPlaceAtTheNextStart) {
  WriteFile(GameConfig::songlistPatch(), "old");
  WriteFile(SongListRefresh::PendingPath(GameConfig::songlistPatch()), "whole and checked");
  StartUp(server.BaseUrl());
  EXPECT_EQ(ReadWhole(GameConfig::songlistPatch()), "whole and checked");
  EXPECT_FALSE(Exists(SongListRefresh::PendingPath(GameConfig::songlistPatch())));
}

// The hooks are cleared before the first frame, so the scene has to use the panel manager from the
// start. The unreachable server is there to bring up a tip.
TEST_F(LoadSceneTest, UnwiredHooksFallBackToTheDownloadPanelAndTipsOfThePanelManager) {
  engine::Screen::Get().SetSize(720, 1280);
  LoadScene* scene = StartUp("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()));
  scene->showLoadingPanel = nullptr;
  scene->hideLoadingPanel = nullptr;
  scene->showTip = nullptr;
  Frame();
  ASSERT_TRUE(UIManager::HasInstance());
  EXPECT_TRUE(UIManager::Instance()->IsActive(UIType::DOWNLOAD));
  ASSERT_TRUE(StepPaced([&] { return UIManager::Instance()->IsActive(UIType::TIP); }, 1.0));
  ASSERT_TRUE(StepPaced([&] { return NextSceneActive(); }, 2.5));
  EXPECT_FALSE(UIManager::Instance()->IsActive(UIType::DOWNLOAD));
}

// Does without StartUp, which would set nextScene. The frame rate is still asked for, but with no
// scene to go to there is neither a load nor a version request.
TEST_F(LoadSceneTest, NoNextSceneDoesNothingMore) {
  GameConfig::SetContentBaseUrl(server.BaseUrl());
  engine().scenes().CreateEmptyScene("LoadScene");
  auto* scene = engine::GameObject::Create("LoadScene")->AddComponent<LoadScene>();
  scene->downloads = &downloads;
  StepPaced([] { return false; }, 0.3);
  EXPECT_EQ(scene->sceneLoad(), nullptr);
  EXPECT_EQ(server.Count(kVersionPath), 0);
  EXPECT_EQ(engine().time().targetFrameRate(), LoadScene::kTargetFrameRate);
}

}  // namespace
