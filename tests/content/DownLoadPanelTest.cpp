/*
 * Plays the song download panel frame by frame against a local HTTP server and checks when it
 * starts a run, when it fails, and what it leaves on disk. The fixture writes a small song
 * catalogue with bundled files, points the content URL at its server, and records run starts and
 * analytics events in vectors. A test arranges server and device files first, then opens the
 * panel, then steps frames until a start or a failure shows. Downloads run on real threads while
 * panel time advances with the frames, so waits on downloads go through StepUntil and waits on
 * timers use RunFor.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ContentFixture.h"
#include "DownloadTestServer.h"
#include "content/DataManager.h"
#include "ui/DownLoadPanel.h"
#include "content/DownloadMgr.h"
#include "content/DownloadUnit.h"
#include "content/GameConfig.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "engine/ui/Text.h"
#include "base/Analytics.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "content/GamePlayList.h"
#include "base/MainSceneEvent.h"
#include "ui/UIManager.h"

namespace {

// Owner of the test's event registrations.
class Probe : public engine::Component {};

// A mono 16-bit WAV of exactly `ms` milliseconds at 8 kHz.
std::string Wav(int ms) {
  // At 8 kHz a millisecond is exactly 8 frames, so lengths one millisecond apart stay distinct:
  // 1999 ms gives 15992 frames and 2000 ms gives 16000.
  const uint32_t rate = 8000;
  // Multiplying before dividing keeps the result exact; the product fits 32 bits up to about
  // 536,000 ms.
  const uint32_t frames = static_cast<uint32_t>(ms) * rate / 1000;
  const uint32_t data = frames * 2;
  std::string out;
  // RIFF stores integers low byte first whatever the host's order, so 8000 (0x1F40) is written as
  // 40 1F 00 00.
  auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&out](uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
  };
  out += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 36 header bytes plus the samples. For 2000 ms
  // that is 36 + 32000, in a file of 32044 bytes.
  u32(36 + data);
  out += "WAVEfmt ";
  // The format chunk is 16 bytes long: PCM, one channel, the sample rate, 16000 bytes per second,
  // 2 bytes per frame, 16 bits per sample.
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out += "data";
  u32(data);
  // Zero samples are silence; only the length of the clip matters to these tests.
  out.append(data, '\0');
  return out;
}

// The length in milliseconds that every song record declares. Clips are built around it: exactly
// 2000 ms must be accepted, 1999 ms refused.
constexpr int kEndTime = 2000;
const char* kLevel = R"([{"Time":500,"Path":1,"Type":0}])";

// Builds one row of the song list as a JSON array of 17 strings, read by position, so a field may
// not be dropped or moved. The text is not escaped: a quote or backslash in an argument would
// break the JSON.
std::string Record(int levelId, const std::string& name, const std::string& difficulty, const std::string& url) {
  return "[\"" + std::to_string(levelId) + "\",\"" + name + "\",\"Artist\",\"" + difficulty + "\",\"star\",\"\",\"" +
         url + "\",\"3\",\"\",\"Path1\",\"120\",\"0\",\"" + std::to_string(kEndTime) + "\",\"\",\"\",\"\",\"\"]";
}

// Shared set-up for the panel tests. Alpha, Beta and Gamma differ in what is bundled, so a test
// picks the preparation path it wants by level id alone.
class DownLoadPanelTest : public ContentFixture {
 protected:
  void SetUp() override {
    engine::Screen::Get().SetSize(720, 1280);
    // Level files are requested below this base URL, while each song's music URL is complete in
    // its own record. Both lead to the same server, so its request list shows all of a song's
    // traffic.
    GameConfig::SetContentBaseUrl(server.Url(""));
    // Levels 1001 and 2001 are two difficulties of one song with the same music. By song, the list
    // positions are Alpha 0, Beta 1 and Gamma 2.
    const std::string songs = "[" + Record(1001, "Alpha", "normal", server.Url("/m/Alpha.mp3")) + "," +
                              Record(2001, "Alpha", "hard", server.Url("/m/Alpha.mp3")) + "," +
                              Record(1002, "Beta", "normal", server.Url("/m/Beta.mp3")) + "," +
                              Record(1003, "Gamma", "normal", server.Url("/m/Gamma.mp3")) + "]";
    // Path1 is the name that each song record refers to, so the two resources have to agree on it.
    WriteResource("GameData/PathWeight", R"([["Path1",1,0,0,0,"0"]])");
    WriteResource("GameData/SongList_v2", Encrypt(songs));
    // Alpha ships whole, Beta ships its music only, Gamma ships nothing.
    WriteBinary(resourceDir() / "Musics/Alpha.wav", Wav(kEndTime + 500));
    WriteFile(resourceDir() / "Level/Alpha-normal.txt", Encrypt(kLevel));
    // The bundled clips last 2500 ms, 500 more than the level, so they pass the length check and
    // can be told from the 2000 ms clip that the server gives out.
    WriteBinary(resourceDir() / "Musics/Beta.wav", Wav(kEndTime + 500));
    PlayerLocalData::InitData();
    Analytics::SetSink([this](const AnalyticsEvent& e) { events.push_back(e); });
    probe = engine::GameObject::Create("Probe")->AddComponent<Probe>();
    // A run start is observed through this event instead of loading a game scene; the tests read
    // the received lists from `started`.
    EventManager<MainSceneEvent, GamePlayList>::AddListener(
        MainSceneEvent::GamePlay, probe, [this](engine::Component*, GamePlayList list) { started.push_back(list); });
    runner.Step();
  }
  // The download manager is a singleton that outlasts the test, so its work is dropped while the
  // server still exists. The analytics sink captures this fixture and must not be called after it
  // is gone.
  void TearDown() override {
    DownloadMgr::Instance().ClearAllDownloads();
    Analytics::Reset();
    GameConfig::SetContentBaseUrl("");
  }

  // Binary mode keeps each byte as given; text mode could translate newline bytes on some
  // platforms and damage a WAV.
  void WriteBinary(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  SongDataPtr Level(int levelId) { return DataManager::Instance()->GetLevelDataByLevelID(levelId); }
  // Opens the panel for a level that is in the catalogue. The tests go on using the returned
  // pointer across later frames.
  DownLoadPanel* Open(int levelId) { return DownLoadPanel::Show(Level(levelId)); }
  // Steps frames, giving the download threads real time, until `done` holds (at most 10 s).
  bool StepUntil(const std::function<bool()>& done) {
    // The limit is real time from a monotonic clock, not game time, because the downloads it waits
    // for run on real threads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      runner.Step();
      // Checked after a step, so at least one frame runs even if the condition already held on
      // entry. On a timeout the result is false, which callers turn into a test failure.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Returns the first event of that name, or null. The pointer leads into `events`, so it may
  // dangle once another event is recorded: read it before stepping further frames.
  const AnalyticsEvent* FindEvent(const std::string& name) const {
    for (const AnalyticsEvent& e : events) {
      if (e.name == name) return &e;
    }
    return nullptr;
  }
  // Only GETs are listed, in the order the server recorded them. A size request made before a
  // download would otherwise count as a second fetch of the same file.
  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (const RecordedRequest& r : server.Requests()) {
      if (r.method == "GET") paths.push_back(r.path);
    }
    return paths;
  }
  static std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Downloaded levels live in the data folder as .json, bundled ones in the resource folder as
  // .txt. Writing a file here beforehand makes a level count as already downloaded.
  std::filesystem::path DownloadedLevel(const std::string& name) const {
    return dataDir() / "Level" / (name + ".json");
  }

  DownloadTestServer server;
  // Declared after the server and so destroyed before it. The runner starts at 60 frames per
  // second; tests that cover long waits lower this.
  engine::HeadlessRunner runner{engine(), 60};
  Probe* probe = nullptr;
  std::vector<GamePlayList> started;
  std::vector<AnalyticsEvent> events;
};

TEST_F(DownLoadPanelTest, BuiltInMusicAndLevelStartAfterTheFloorWithoutAnyRequest) {
  DownLoadPanel* panel = Open(1001);
  ASSERT_NE(panel, nullptr);
  // The two runs stop at 1.4 s and 1.7 s, on either side of the 1.5 s floor, so both a start too
  // early and one too late are caught.
  runner.RunFor(1.4);
  EXPECT_TRUE(started.empty()) << "the panel stays up for at least 1.5 s";
  runner.RunFor(0.3);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].song->LevelID, 1001);
  ASSERT_NE(started[0].clip, nullptr);
  EXPECT_EQ(started[0].clip->lengthMilliseconds(), kEndTime + 500);
  EXPECT_EQ(started[0].sceneIndex, 3) << "the first song of the list";
  // No traffic at all, not even a size request, when both files are bundled.
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_FALSE(UIManager::Instance()->IsActive(UIType::DOWNLOAD));
  EXPECT_EQ(PlayerLocalData::GetPlayingSongIdx(), 0);
  const AnalyticsEvent* start = FindEvent("level_start");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->label, "1001");
}

TEST_F(DownLoadPanelTest, BuiltInMusicWithoutItsLevelDownloadsOnlyTheLevel) {
  // The level's path is made of the song name and the difficulty, below the content base URL.
  server.Put("/music/level/Beta-normal.json", Encrypt(kLevel));
  Open(1002);
  ASSERT_TRUE(StepUntil([this] { return !started.empty(); }));
  // The whole list is compared, so a needless GET for the bundled music would fail here too.
  EXPECT_EQ(Paths(), std::vector<std::string>{"/music/level/Beta-normal.json"});
  EXPECT_TRUE(std::filesystem::exists(DownloadedLevel("Beta-normal")));
  EXPECT_EQ(started[0].sceneIndex, 7) << "the second song of the list";
  EXPECT_EQ(PlayerLocalData::GetPlayingSongIdx(), 1);
}

TEST_F(DownLoadPanelTest, ProgressReadsZeroPercentBeforeTheFirstReportThenTheMusicArrivesAndPlays) {
  // The file is named .mp3 but holds WAV data; it still has to decode, so the clip's format cannot
  // be taken from the extension.
  server.Put("/m/Gamma.mp3", Wav(kEndTime));
  server.Put("/music/level/Gamma-normal.json", Encrypt(kLevel));
  // With the answers held back no body byte arrives, which keeps the panel in the state before its
  // first progress report for as long as the test needs.
  server.gateGets = true;
  DownLoadPanel* panel = Open(1003);
  runner.Step(3);
  engine::Text* progress = panel->progressText.Get();
  EXPECT_TRUE(progress->gameObject()->activeSelf());
  EXPECT_EQ(progress->text(), "0%");
  server.ReleaseAll();
  ASSERT_TRUE(StepUntil([this] { return !started.empty(); }));
  // The text object is read after the run has started, so this relies on the panel's objects
  // staying alive past that point.
  EXPECT_EQ(progress->text(), "100%");
  EXPECT_EQ(started[0].clip->lengthMilliseconds(), kEndTime) << "a clip exactly as long as the level is accepted";
  const AnalyticsEvent* success = FindEvent("down_mp3_success");
  ASSERT_NE(success, nullptr);
  EXPECT_EQ(success->attributes.count("3"), 1u) << "keyed by the song id";
  EXPECT_TRUE(std::filesystem::exists(dataDir() / "Gamma.mp3"));
}

TEST_F(DownLoadPanelTest, ADownloadErrorFailsWithRetryAndCloseAndTheRetryRecovers) {
  server.Put("/m/Gamma.mp3", Wav(kEndTime));
  // The level is on the device: with two failing downloads, whichever reports first ends the
  // preparation and the other's report is dropped, so the music's failure is made the only one.
  WriteFile(DownloadedLevel("Gamma-normal"), Encrypt(kLevel));
  // Must be set before the panel opens, since opening it begins the download.
  server.failGets = true;
  DownLoadPanel* panel = Open(1003);
  ASSERT_TRUE(StepUntil([panel] { return panel->IsFailed(); }));
  EXPECT_TRUE(panel->closeBtn.Get()->activeSelf());
  EXPECT_EQ(panel->tipText.Get()->text(), DownLoadPanel::kTipFailed);
  EXPECT_FALSE(panel->isDownload);
  const AnalyticsEvent* fail = FindEvent("down_mp3_fail");
  ASSERT_NE(fail, nullptr);
  // rfind with start position 0 can match only at the front, so this is a prefix test: the label
  // opens with the song id, and the error text after it may vary.
  EXPECT_EQ(fail->label.rfind("3 msg:", 0), 0u) << fail->label;
  // A failed preparation never starts on its own, however long the panel stays.
  runner.RunFor(3.0);
  EXPECT_TRUE(started.empty());

  server.failGets = false;
  // Takes effect at once: the failure flag and the tip are checked before another frame runs. The
  // server is repaired first so that the new attempt can succeed.
  panel->Redownload();
  EXPECT_FALSE(panel->IsFailed());
  EXPECT_EQ(panel->tipText.Get()->text(), DownLoadPanel::kTipHeadphones);
  ASSERT_TRUE(StepUntil([this] { return !started.empty(); }));
  EXPECT_EQ(started[0].song->LevelID, 1003);
}

TEST_F(DownLoadPanelTest, AClipOneMillisecondShorterThanTheLevelIsRefused) {
  // 1999 ms against a level of 2000 ms, the closest refusal possible at this resolution. The file
  // sits at the download target, so it is used without a request.
  WriteBinary(dataDir() / "Gamma.mp3", Wav(kEndTime - 1));
  WriteFile(DownloadedLevel("Gamma-normal"), Encrypt(kLevel));
  DownLoadPanel* panel = Open(1003);
  ASSERT_TRUE(StepUntil([panel] { return panel->IsFailed(); }));
  runner.RunFor(2.0);
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(server.Requests().empty()) << "both files were on the device";
  EXPECT_EQ(panel->tipText.Get()->text(), DownLoadPanel::TipShortMusic("Gamma.mp3"));
  EXPECT_FALSE(std::filesystem::exists(dataDir() / "Gamma.mp3")) << "deleted, so the retry does not fail the same way";
}

// A downloaded music file that fails its check (it does not decode, or it ends before the level)
// is deleted and named in the tip; Retry fetches it again and the run starts.
TEST_F(DownLoadPanelTest, ABrokenDownloadedMusicFileIsNamedDeletedAndFetchedAgainOnRetry) {
  // `onDevice` is the content placed at the download target, `tip` the text the panel must show
  // for it.
  struct Case {
    const char* what;
    std::string onDevice;
    std::string tip;
  };
  const Case cases[] = {
      {"not audio", std::string(4096, 'j'), DownLoadPanel::TipUnplayableMusic("Gamma.mp3")},
      {"cut short", Wav(kEndTime / 2), DownLoadPanel::TipShortMusic("Gamma.mp3")},
  };
  // 2100 ms differs from both broken files, so the clip length alone proves that the run uses the
  // newly fetched file.
  server.Put("/m/Gamma.mp3", Wav(kEndTime + 100));
  WriteFile(DownloadedLevel("Gamma-normal"), Encrypt(kLevel));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case left a start behind, which would satisfy the wait below at once.
    started.clear();
    // Also replaces the good file that the previous case's retry downloaded.
    WriteBinary(dataDir() / "Gamma.mp3", c.onDevice);
    // The server's record grows over the cases, so each one compares with its own starting count.
    const size_t requestsBefore = Paths().size();
    DownLoadPanel* panel = Open(1003);
    ASSERT_TRUE(StepUntil([panel] { return panel->IsFailed(); }));
    EXPECT_EQ(panel->tipText.Get()->text(), c.tip);
    EXPECT_NE(panel->tipText.Get()->text(), DownLoadPanel::kTipFailed) << "the network is not to blame";
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "Gamma.mp3"));
    EXPECT_EQ(Paths().size(), requestsBefore) << "the file on the device was tried first";

    panel->Redownload();
    ASSERT_TRUE(StepUntil([this] { return !started.empty(); }));
    EXPECT_EQ(started[0].clip->lengthMilliseconds(), kEndTime + 100);
    EXPECT_EQ(Paths().back(), "/m/Gamma.mp3");
    EXPECT_EQ(ReadWholeFile(dataDir() / "Gamma.mp3"), Wav(kEndTime + 100));
  }
}

// A failing song download ends its own preparation only: a cover or a list being fetched for
// another screen goes on and arrives.
TEST_F(DownLoadPanelTest, AFailureCancelsOnlyItsOwnSongsDownloads) {
  // A server of its own lets the cover be held back while the song's server answers and fails
  // straight away.
  DownloadTestServer other;
  other.Put("/cover.png", std::string(5000, 'c'));
  other.gateGets = true;
  auto cover = std::make_shared<DownloadUnit>();
  cover->name = "cover";
  cover->downUrl = other.Url("/cover.png");
  cover->savePath = (dataDir() / "covers" / "3.png").string();
  int coverArrived = 0;
  // The handler is added after queueing; it is not missed, because completions are delivered from
  // a frame step on this thread and none runs in between.
  DownloadMgr::Instance().DownloadAsync(cover);
  cover->completeFun += [&coverArrived](DownloadUnit&) { ++coverArrived; };
  // Makes sure the cover is really in flight when the song fails, not merely waiting in the queue.
  ASSERT_TRUE(other.WaitForArrivedGets(1));

  // Gamma's music is not on the server: its download fails.
  WriteFile(DownloadedLevel("Gamma-normal"), Encrypt(kLevel));
  DownLoadPanel* panel = Open(1003);
  ASSERT_TRUE(StepUntil([panel] { return panel->IsFailed(); }));
  EXPECT_FALSE(cover->isDelete.load()) << "the cover was not cancelled";
  other.ReleaseAll();
  ASSERT_TRUE(StepUntil([&] { return coverArrived == 1; }));
  EXPECT_TRUE(std::filesystem::exists(cover->savePath));
}

TEST_F(DownLoadPanelTest, AFailedPreparationStopsItsBusyAnimations) {
  server.failGets = true;
  WriteFile(DownloadedLevel("Gamma-normal"), Encrypt(kLevel));
  DownLoadPanel* panel = Open(1003);
  const auto discAngle = [panel] { return panel->disc.Get()->transform().localEulerAngles().z; };
  // The angle is compared with itself over time, so the test depends on neither the spin's speed
  // nor its direction.
  const float before = discAngle();
  runner.RunFor(0.5);
  EXPECT_NE(discAngle(), before) << "the disc spins while the download runs";
  ASSERT_TRUE(StepUntil([panel] { return panel->IsFailed(); }));
  const float failedAt = discAngle();
  EXPECT_FALSE(panel->loadingText.Get()->gameObject()->activeSelf()) << "no \"Loading.\" beside the failure";
  runner.RunFor(2.5);
  // Exact equality is meant: once failed, the disc may not turn by even the smallest step.
  EXPECT_EQ(discAngle(), failedAt) << "the disc stands still beside the failure";
  EXPECT_FALSE(panel->loadingText.Get()->gameObject()->activeSelf());

  panel->Redownload();
  // Checked without a frame in between, so the retry itself has to bring the text back.
  EXPECT_TRUE(panel->loadingText.Get()->gameObject()->activeSelf());
  runner.RunFor(0.5);
  EXPECT_NE(discAngle(), failedAt) << "a retry is busy again";
}

TEST_F(DownLoadPanelTest, ADamagedDownloadedLevelIsDeletedAndFetchedAgain) {
  // On the device but damaged: deleted and downloaded again, which brings a damaged copy too.
  WriteFile(DownloadedLevel("Beta-normal"), "not an envelope");
  // This copy passes the decryption and then breaks as JSON, whereas the one on the device is no
  // encrypted envelope at all. Both kinds of damage are covered.
  server.Put("/music/level/Beta-normal.json", Encrypt("[1,"));
  DownLoadPanel* panel = Open(1002);
  ASSERT_TRUE(StepUntil([panel] { return panel->IsFailed(); }));
  EXPECT_FALSE(std::filesystem::exists(DownloadedLevel("Beta-normal")));
  // One GET only: the damaged local copy is replaced once, and a damaged download ends in failure
  // instead of a loop of fetches.
  EXPECT_EQ(Paths().size(), 1u);
  EXPECT_EQ(panel->tipText.Get()->text(), DownLoadPanel::TipDamagedLevel("Beta-normal.json"));

  server.Put("/music/level/Beta-normal.json", Encrypt(kLevel));
  panel->Redownload();
  ASSERT_TRUE(StepUntil([this] { return !started.empty(); }));
  EXPECT_TRUE(std::filesystem::exists(DownloadedLevel("Beta-normal")));
}

TEST_F(DownLoadPanelTest, GivesUpAfterSixtySecondsOfWaiting) {
  server.Put("/m/Gamma.mp3", Wav(kEndTime));
  server.gateGets = true;  // the music never arrives
  // Two frames per second turn the 59 s wait into 118 frames instead of 3540.
  runner.SetFramesPerSecond(2);
  DownLoadPanel* panel = Open(1003);
  runner.RunFor(59.0);
  EXPECT_FALSE(panel->IsFailed());
  // Brings the total to 61 s, just past the limit.
  runner.RunFor(2.0);
  EXPECT_TRUE(panel->IsFailed());
  // A counter that had not restarted would read about 61 here.
  EXPECT_LT(panel->waitTime, 1.0) << "the wait restarts with the failure";
  EXPECT_TRUE(started.empty());
}

TEST_F(DownLoadPanelTest, WithoutALevelItIsALoadingScreenThatNeverStartsOrFails) {
  // Shown through the manager directly, so the panel gets no level. The cast gives null if another
  // panel type comes back, which the assertion catches.
  auto* panel = dynamic_cast<DownLoadPanel*>(UIManager::Instance()->ShowPanel(UIType::DOWNLOAD, false));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->loadingText.Get()->text(), "Loading...");
  EXPECT_EQ(panel->tipText.Get()->text(), DownLoadPanel::kTipHeadphones);
  // The loading text cycles by the half second; read between the steps.
  std::vector<std::string> seen;
  // The quarter second moves the readings to 0.75 s, 1.25 s and so on, halfway between the changes
  // of text. The cycle lasts 2 s, with "Loading." standing for two of its four half seconds.
  runner.RunFor(0.25);
  for (int i = 0; i < 8; ++i) {
    runner.RunFor(0.5);
    seen.push_back(panel->loadingText.Get()->text());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Loading.", "Loading..", "Loading...", "Loading.", "Loading.",
                                            "Loading..", "Loading...", "Loading."}));
  runner.SetFramesPerSecond(2);
  // Longer than the 60 s limit that would fail a panel with a level.
  runner.RunFor(70.0);
  EXPECT_FALSE(panel->IsFailed());
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(UIManager::Instance()->IsActive(UIType::DOWNLOAD));
}

TEST_F(DownLoadPanelTest, CloseGoesBackToTheMenu) {
  server.failGets = true;
  DownLoadPanel* panel = Open(1003);
  ASSERT_TRUE(StepUntil([panel] { return panel->IsFailed(); }));
  panel->CloseClick();
  EXPECT_FALSE(UIManager::Instance()->IsActive(UIType::DOWNLOAD));
}

TEST_F(DownLoadPanelTest, ThemeOfTheRun) {
  DataManager* data = DataManager::Instance();
  data->GetAllSongList();
  // Themes 2 and 6 selected only.
  for (int id = 2; id <= 7; ++id) PlayerLocalData::SetSelectTheme(id, id == 2 || id == 6);
  EXPECT_EQ(DownLoadPanel::ChooseTheme(*Level(1001)), 3);
  EXPECT_EQ(DownLoadPanel::ChooseTheme(*Level(2001)), 3) << "the hard level goes by its song's first level";
  // The first two songs have fixed themes, 3 for Alpha and 7 for Beta, though neither theme is
  // selected here.
  EXPECT_EQ(DownLoadPanel::ChooseTheme(*Level(1002)), 7);
  // The choice varies between calls, and one draw could be a permitted theme by luck, so it is
  // repeated.
  for (int i = 0; i < 20; ++i) {
    const int theme = DownLoadPanel::ChooseTheme(*Level(1003));
    EXPECT_TRUE(theme == 2 || theme == 6) << theme;
  }
  // A copy, so the daily flag does not stay on the catalogue's own record. Alpha is used because
  // it would otherwise get its fixed theme 3, which is not among the selected ones.
  SongData daily = *Level(1001);
  daily.isDailySong = true;
  for (int i = 0; i < 20; ++i) {
    const int theme = DownLoadPanel::ChooseTheme(daily);
    EXPECT_TRUE(theme == 2 || theme == 6) << "a daily song draws from the selected themes, got " << theme;
  }
  // With nothing to draw from, the choice has to fall back to a theme instead of picking from an
  // empty set.
  for (int id = 2; id <= 7; ++id) PlayerLocalData::SetSelectTheme(id, false);
  EXPECT_EQ(DownLoadPanel::ChooseTheme(*Level(1003)), 3) << "no theme selected";
  EXPECT_EQ(DownLoadPanel::ChooseTheme(daily), 3);
}

TEST_F(DownLoadPanelTest, OnlineLevelsCountBattleGames) {
  // Copies the record before changing its difficulty, which leaves the catalogue's level 2001 as
  // it was.
  SongDataPtr online = std::make_shared<SongData>(*Level(2001));
  online->Difficulty = "online";
  const int before = PlayerLocalData::BattleGameNum();
  // The level is found under the name Alpha-hard even though the difficulty now reads "online";
  // with it on the device and the music bundled, nothing has to be served.
  WriteFile(DownloadedLevel("Alpha-hard"), Encrypt(kLevel));
  DownLoadPanel::Show(online);
  ASSERT_TRUE(StepUntil([this] { return !started.empty(); }));
  EXPECT_EQ(PlayerLocalData::BattleGameNum(), before + 1);
  EXPECT_EQ(PlayerLocalData::GetPlayingSongIdx(), 0) << "only normal levels move the list position";
}

TEST(DownLoadPanelFormat, PercentTexts) {
  EXPECT_EQ(DownLoadPanel::FormatPercent(0.0f), "0%");
  // 45.6 rounds to 46; cutting off the fraction would give 45.
  EXPECT_EQ(DownLoadPanel::FormatPercent(0.456f), "46%");
  EXPECT_EQ(DownLoadPanel::FormatPercent(1.0f), "100%");
}

}  // namespace
