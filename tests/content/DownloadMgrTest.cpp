/*
 * Checks the download manager against a local HTTP server: resuming, retrying, verifying,
 * cancelling, and the limits on workers and file size. A queued unit is fetched by a worker thread
 * into a ".temp" file beside its target, checked, and only then put in place. Callbacks wait for
 * Update on the calling thread, which is why tests may attach handlers after DownloadAsync, and
 * why nothing is reported until they poll. A failing unit is retried without end, so tests that
 * provoke an error cancel the unit themselves.
 */
#include <gtest/gtest.h>

#include <set>

#include "content/DownloadFileMac.h"
#include "content/DownloadMgr.h"
#include "content/MD5Utils.h"
#include "content/DownloadTestServer.h"
#include "content/DownloadTestSupport.h"
#include "engine/io/Log.h"

namespace {

// Each test creates its manager as a local variable, so it is destroyed before the server and the
// scratch folder that its workers use.
class DownloadMgrTest : public ::testing::Test {
 protected:
  DownloadTestServer server;
  ScratchDir dir;
};

TEST_F(DownloadMgrTest, ExistingTargetCompletesWithoutTrafficAndStillReports) {
  const std::string body = PatternBytes(5000, 1);
  const std::string target = dir.File("song/music.mp3");
  WriteWhole(target, body);
  DownloadMgr mgr(FastOptions());
  // The MD5 matches the file already there, which is what lets the unit finish without a request.
  auto unit = MakeUnit(server.Url("/music.mp3"), target, MD5Utils::GetMD5HashFromString(body));
  mgr.DownloadAsync(unit);
  UnitRecord record;
  record.Attach(*unit);  // handlers added after the call still fire
  ASSERT_TRUE(UpdateUntil(mgr, [&] { return record.completes > 0; }));
  // A few more frames would bring out a second delivery of the same completion.
  UpdateFrames(mgr, 5);
  EXPECT_EQ(record.completes, 1);
  // Progress is reported even though nothing was transferred: both figures are the size of the
  // existing file.
  EXPECT_EQ(record.lastCur, 5000);
  EXPECT_EQ(record.lastAll, 5000);
  EXPECT_TRUE(record.errors.empty());
  EXPECT_FALSE(record.offMainThread);
  // Not even a size request is sent, since the list holds every kind of request.
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DownloadMgrTest, FolderAtTheTargetPathIsAnErrorNotACompletion) {
  server.Put("/x.bin", PatternBytes(100, 12));
  const std::string target = dir.File("x.bin");
  // A path that merely exists is not enough to count as finished; here it is a directory.
  std::filesystem::create_directories(target);
  DownloadMgr mgr(FastOptions());
  auto unit = MakeUnit(server.Url("/x.bin"), target);
  mgr.DownloadAsync(unit);
  UnitRecord record;
  record.Attach(*unit);
  ASSERT_TRUE(UpdateUntil(mgr, [&] { return !record.errors.empty(); }));
  // The folder stays in the way, so the unit would fail again on every retry until cancelled.
  mgr.DeleteDownload(unit);
  EXPECT_EQ(record.completes, 0);
  EXPECT_NE(record.errors[0].find("folder"), std::string::npos) << record.errors[0];
  EXPECT_TRUE(std::filesystem::is_directory(target));
}

TEST_F(DownloadMgrTest, ExistingTargetWithWrongMd5IsFetchedAgain) {
  const std::string body = PatternBytes(7000, 2);
  server.Put("/a.bin", body);
  const std::string target = dir.File("a.bin");
  WriteWhole(target, "stale content");
  DownloadMgr mgr(FastOptions());
  // The expected hash is that of the served body, so the stale file on disk cannot match and has
  // to be replaced.
  auto unit = MakeUnit(server.Url("/a.bin"), target, MD5Utils::GetMD5HashFromString(body));
  mgr.DownloadAsync(unit);
  UnitRecord record;
  record.Attach(*unit);
  ASSERT_TRUE(UpdateUntil(mgr, [&] { return record.completes > 0; }));
  EXPECT_EQ(ReadWhole(target), body);
  EXPECT_EQ(server.Count("GET"), 1);
}

TEST_F(DownloadMgrTest, ResumesFromTheTempFileLengthAndEndsByteIdentical) {
  const std::string body = PatternBytes(100000, 3);
  server.Put("/level.json", body);
  const std::string target = dir.File("Level/level.json");
  // Stands for an interrupted earlier download: the first 37000 of 100000 bytes are already in
  // place.
  WriteWhole(DownloadFileMac::PartPath(target), body.substr(0, 37000));
  DownloadMgr mgr(FastOptions());
  auto unit = MakeUnit(server.Url("/level.json"), target, MD5Utils::GetMD5HashFromString(body));
  mgr.DownloadAsync(unit);
  UnitRecord record;
  record.Attach(*unit);
  ASSERT_TRUE(UpdateUntil(mgr, [&] { return record.completes > 0; }));
  EXPECT_EQ(ReadWhole(target), body);
  EXPECT_FALSE(Exists(DownloadFileMac::PartPath(target)));
  std::vector<std::string> getRanges;
  for (const auto& r : server.Requests())
    if (r.method == "GET") getRanges.push_back(r.range);
  // Byte offsets start at 0, so a part of 37000 bytes continues at offset 37000 and 63000 bytes
  // remain. A single entry also shows that the file was not fetched whole first.
  EXPECT_EQ(getRanges, std::vector<std::string>{"bytes=37000-"});
}

TEST_F(DownloadMgrTest, ConnectionCutMidBodyIsResumedByTheNextAttempt) {
  const std::string body = PatternBytes(200000, 4);
  server.Put("/cut.bin", body);
  // The server closes the connection after 50000 of the 200000 bytes, and does so for one GET
  // only, so the second attempt gets through.
  server.dropAfterBytes = 50000;
  server.dropGets = 1;
  const std::string target = dir.File("cut.bin");
  DownloadMgr mgr(FastOptions());
  auto unit = MakeUnit(server.Url("/cut.bin"), target);
  mgr.DownloadAsync(unit);
  UnitRecord record;
  record.Attach(*unit);
  ASSERT_TRUE(UpdateUntil(mgr, [&] { return record.completes > 0; }));
  EXPECT_EQ(ReadWhole(target), body);
  std::vector<std::string> getRanges;
  for (const auto& r : server.Requests())
    if (r.method == "GET") getRanges.push_back(r.range);
  ASSERT_EQ(getRanges.size(), 2u);
  // An empty range means the first attempt asked for the whole file.
  EXPECT_EQ(getRanges[0], "");
  EXPECT_EQ(getRanges[1], "bytes=50000-");
  EXPECT_TRUE(record.errors.empty());  // one failed attempt is below the first report
}

TEST_F(DownloadMgrTest, FileChangedOnTheServerBetweenAttemptsIsFetchedWhole) {
  const std::string oldBody = PatternBytes(90000, 30);
  const std::string newBody = PatternBytes(120000, 31);
  // The tag is what lets a resumed request say which version its partial bytes belong to.
  server.etags = true;
  server.Put("/list.json", oldBody);
  server.dropGets = 1;
  server.dropAfterBytes = 20000;
  auto options = FastOptions();
  // The new version goes up while the unit waits for its retry.
  options.retryDelay = [&](int) {
    // Called between two attempts, so the old version's first 20000 bytes are already on disk when
    // the content changes.
    server.Put("/list.json", newBody);
    return std::chrono::milliseconds(0);
  };
  DownloadMgr mgr(options);
  const std::string target = dir.File("list.json");
  auto unit = MakeUnit(server.Url("/list.json"), target);
  mgr.DownloadAsync(unit);
  UnitRecord record;
  record.Attach(*unit);
  ASSERT_TRUE(UpdateUntil(mgr, [&] { return record.completes > 0; }));
  EXPECT_EQ(ReadWhole(target), newBody);
  std::vector<RecordedRequest> gets;
  for (const auto& r : server.Requests())
    if (r.method == "GET") gets.push_back(r);
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[1].range, "bytes=20000-");
  // If-Range carries the first version's tag. Since the tag no longer matches, the server sends
  // the whole new file instead of a range, and old bytes are not joined to new ones.
  EXPECT_EQ(gets[1].ifRange, "\"v1\"");
  // The tag is kept in a file beside the partial one and has to go with it.
  EXPECT_FALSE(Exists(DownloadFileMac::PartPath(target) + ".tag"));
}

// What real servers do with a resumed request; every case must end with the exact file.
struct ServerCase {
  const char* name;
  // Applied after the body is put on the server and before the manager exists, so it holds from
  // the first request on.
  std::function<void(DownloadTestServer&)> fault;
  size_t partLength;      // bytes already in ".temp"
  bool corruptPart;       // those bytes are not the file's
  bool withMd5;
  bool sizeKnownByCaller;
};

// Each case gets a new server, folder and manager inside the test body, so no setting leaks from
// one case into the next.
class DownloadServerBehaviourTest : public ::testing::TestWithParam<ServerCase> {};

TEST_P(DownloadServerBehaviourTest, EndsWithTheExactFile) {
  const ServerCase& c = GetParam();
  DownloadTestServer server;
  ScratchDir dir;
  const std::string body = PatternBytes(60000, 5);
  server.Put("/f.bin", body);
  c.fault(server);
  const std::string target = dir.File("f.bin");
  // A length of 0 means that no partial file exists at all, which is not the same as an empty one.
  if (c.partLength > 0) {
    // A part longer than the body is the whole body plus filler: 70000 bytes are 60000 real ones
    // and 10000 times 'z'.
    std::string part = c.partLength <= body.size() ? body.substr(0, c.partLength)
                                                   : body + std::string(c.partLength - body.size(), 'z');
    if (c.corruptPart) std::fill(part.begin(), part.end(), 'x');
    WriteWhole(DownloadFileMac::PartPath(target), part);
  }
  DownloadMgr mgr(FastOptions());
  // An empty hash stands for a caller that gives none; only a byte comparison below can then
  // reveal a wrong result.
  auto unit = MakeUnit(server.Url("/f.bin"), target, c.withMd5 ? MD5Utils::GetMD5HashFromString(body) : "");
  if (c.sizeKnownByCaller) unit->size = static_cast<int64_t>(body.size());
  mgr.DownloadAsync(unit);
  UnitRecord record;
  record.Attach(*unit);
  ASSERT_TRUE(UpdateUntil(mgr, [&] { return record.completes > 0; })) << c.name;
  EXPECT_EQ(ReadWhole(target), body) << c.name;
  EXPECT_FALSE(Exists(DownloadFileMac::PartPath(target))) << c.name;
  // The reported total has to end at the real size, even where the server never announced a
  // length.
  EXPECT_EQ(record.lastAll, static_cast<int64_t>(body.size())) << c.name;
}

// The values after the fault are the partial length, whether the part is corrupt, whether an MD5
// is given and whether the size is known. Corrupt parts are filled with 'x', so any old byte that
// survives shows in the final comparison. The case name becomes part of the test name, so it may
// hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Servers, DownloadServerBehaviourTest,
    ::testing::Values(
        // 200 with the whole body to a range request: the partial file restarts from zero.
        ServerCase{"IgnoresRange", [](DownloadTestServer& s) { s.ignoreRange = true; }, 20000, true, false, false},
        // No Content-Length anywhere (chunked, HEAD too): the clean end of the body decides.
        ServerCase{"NoContentLength", [](DownloadTestServer& s) { s.noContentLength = true; }, 0, false, false, false},
        ServerCase{"NoContentLengthWithStalePart", [](DownloadTestServer& s) { s.noContentLength = true; }, 30000, true, true, false},
        // ".temp" already whole, size not known: the range past the end gets a 416.
        ServerCase{"RangeNotSatisfiableForCompletePart", [](DownloadTestServer&) {}, 60000, false, true, false},
        // ".temp" longer than the file: discarded, fetched again.
        ServerCase{"RangeNotSatisfiableForOverlongPart", [](DownloadTestServer&) {}, 70000, false, false, false},
        // ".temp" of the caller's size is taken as complete and checked.
        ServerCase{"CompletePartOfKnownSize", [](DownloadTestServer&) {}, 60000, false, true, true},
        // Wrong bytes in a complete-looking ".temp": the MD5 check throws it away and refetches.
        ServerCase{"CorruptPartCaughtByMd5", [](DownloadTestServer&) {}, 60000, true, true, true},
        ServerCase{"HeadRefused", [](DownloadTestServer& s) { s.refuseHead = true; }, 10000, false, false, false}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadMgrTest, FailingServerReportsAfterAttempts3And10And100Only) {
  server.Put("/broken.bin", PatternBytes(1000, 6));
  server.failGets = true;
  server.gateGets = true;  // one attempt at a time, so each Update sees a known attempt count
  const std::string target = dir.File("broken.bin");
  DownloadMgr mgr(FastOptions());
  auto unit = MakeUnit(server.Url("/broken.bin"), target);
  mgr.DownloadAsync(unit);
  UnitRecord record;
  record.Attach(*unit);
  // Adds up three comparisons, each 0 or 1: 2 finished attempts give 0 reports, 3 give 1, 10 give
  // 2, and 100 or more give 3.
  const auto expectedReports = [](int finishedAttempts) {
    return (finishedAttempts >= 3) + (finishedAttempts >= 10) + (finishedAttempts >= 100);
  };
  for (int attempt = 1; attempt <= 104; ++attempt) {
    // The GET of `attempt` waits in the server, so attempt - 1 attempts have ended.
    ASSERT_TRUE(server.WaitForArrivedGets(attempt)) << attempt;
    // One Update for each attempt is enough, as the reports of the finished attempts are already
    // queued when the next GET arrives.
    mgr.Update();
    // The first report is therefore due in round 4, the second in round 11 and the third in round
    // 101. The rounds up to 104 check that no report follows directly after.
    ASSERT_EQ(static_cast<int>(record.errors.size()), expectedReports(attempt - 1)) << attempt;
    // Lets the waiting GET fail, which sets off the next attempt.
    server.ReleaseOne();
  }
  for (const auto& message : record.errors) EXPECT_EQ(message, "Download Error HTTP 500");
  EXPECT_EQ(record.completes, 0);
  EXPECT_FALSE(Exists(target));

  // Cancelled before the gate opens, so a worker still held by the server finds its unit cancelled
  // when the answer comes.
  mgr.DeleteDownload(unit);
  server.ReleaseAll();
  UpdateFrames(mgr, 30);
  // Taken after 30 frames, because a request already under way at the cancellation may still
  // arrive.
  const int getsAfterCancel = server.arrivedGets();
  UpdateFrames(mgr, 30);
  EXPECT_EQ(server.arrivedGets(), getsAfterCancel);  // no more attempts
  EXPECT_EQ(record.errors.size(), 3u);
  EXPECT_EQ(mgr.runningWorkers(), 0);
}

TEST_F(DownloadMgrTest, ClearingEverythingInsideAnErrorCallbackSilencesTheRest) {
  server.failGets = true;
  DownloadMgr mgr(FastOptions());
  std::vector<std::shared_ptr<DownloadUnit>> units;
  int errors = 0, others = 0;
  for (int i = 0; i < 3; ++i) {
    // Each unit has its own file and target, so all three can fail independently and at about the
    // same time.
    server.Put("/s" + std::to_string(i), PatternBytes(500, 20 + i));
    units.push_back(MakeUnit(server.Url("/s" + std::to_string(i)), dir.File("s" + std::to_string(i))));
    mgr.DownloadAsync(units.back());
    // The song download panel's rule: the first error cancels every download.
    units.back()->errorFun += [&](DownloadUnit&, const std::string&) {
      ++errors;
      // Runs from inside Update, so the manager has to cope with its units being cleared while it
      // is delivering callbacks. Errors already queued for the other two must be dropped as well.
      mgr.ClearAllDownloads();
    };
    units.back()->completeFun += [&](DownloadUnit&) { ++others; };
  }
  ASSERT_TRUE(UpdateUntil(mgr, [&] { return errors > 0; }));
  // Counting starts only after the last worker has ended; until then another error could still be
  // on its way.
  ASSERT_TRUE(UpdateUntil(mgr, [&] { return mgr.runningWorkers() == 0; }));
  UpdateFrames(mgr, 20);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(others, 0);
}

TEST_F(DownloadMgrTest, Md5MismatchNeverReachesTheTarget) {
  server.Put("/wrong.bin", PatternBytes(3000, 7));
  const std::string target = dir.File("wrong.bin");
  DownloadMgr mgr(FastOptions());
  // The hash belongs to other content, so no attempt can ever pass the check.
  auto unit = MakeUnit(server.Url("/wrong.bin"), target, MD5Utils::GetMD5HashFromString("other"));
  mgr.DownloadAsync(unit);
  UnitRecord record;
  record.Attach(*unit);
  ASSERT_TRUE(UpdateUntil(mgr, [&] { return !record.errors.empty(); }));
  mgr.DeleteDownload(unit);
  // Only the start of the message is compared; what follows it is left open.
  EXPECT_EQ(record.errors[0].rfind("Check MD5 Error ", 0), 0u) << record.errors[0];
  EXPECT_EQ(record.completes, 0);
  // Checking happens before the file is put in place, so a reader of the target path does not see
  // unverified content.
  EXPECT_FALSE(Exists(target));
}

TEST_F(DownloadMgrTest, CancelledUnitNeverCallsBack) {
  const std::string body = PatternBytes(40000, 8);
  server.Put("/slow.bin", body);
  server.Put("/quick.bin", body);
  server.gateGets = true;
  DownloadMgr mgr(FastOptions());

  // Cancelled while its GET waits in the server.
  auto inFlight = MakeUnit(server.Url("/slow.bin"), dir.File("slow.bin"));
  mgr.DownloadAsync(inFlight);
  UnitRecord inFlightRecord;
  inFlightRecord.Attach(*inFlight);
  ASSERT_TRUE(server.WaitForArrivedGets(1));
  // The order matters: cancelling first and releasing second makes the answer arrive for a unit
  // that is already cancelled.
  mgr.DeleteDownload(inFlight);
  server.ReleaseAll();

  // Cancelled after its completion is queued but before the frame that would deliver it.
  server.gateGets = false;
  auto finished = MakeUnit(server.Url("/quick.bin"), dir.File("quick.bin"));
  mgr.DownloadAsync(finished);
  UnitRecord finishedRecord;
  finishedRecord.Attach(*finished);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waits for the file without calling Update, since an Update would deliver the very completion
  // that is to be cancelled.
  while (!Exists(dir.File("quick.bin")) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(Exists(dir.File("quick.bin")));
  mgr.DeleteDownload(finished);

  // Fifty frames give a wrongly kept callback every chance to be delivered.
  UpdateFrames(mgr, 50);
  EXPECT_EQ(inFlightRecord.calls(), 0);
  EXPECT_EQ(finishedRecord.calls(), 0);
  // The body was released after the cancellation and must not have been put in place.
  EXPECT_FALSE(Exists(dir.File("slow.bin")));
  EXPECT_EQ(mgr.runningWorkers(), 0);
}

TEST_F(DownloadMgrTest, PendingFromQueueingUntilTheCompletionIsDeliveredOrTheUnitCancelled) {
  server.Put("/a.bin", PatternBytes(3000, 3));
  server.gateGets = true;
  DownloadMgr mgr(FastOptions());
  EXPECT_FALSE(mgr.HasPendingDownloads());
  auto unit = MakeUnit(server.Url("/a.bin"), dir.File("a.bin"));
  mgr.DownloadAsync(unit);
  EXPECT_TRUE(mgr.HasPendingDownloads());
  ASSERT_TRUE(server.WaitForArrivedGets(1));
  EXPECT_TRUE(mgr.HasPendingDownloads());
  server.ReleaseAll();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Only the disk is watched here; calling Update would hand over the completion too early.
  while (!Exists(dir.File("a.bin")) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // On the disk, but the completion has not been handed over yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A finished file is not the end of a download: the unit stays pending until its handlers have
  // been called.
  EXPECT_TRUE(mgr.HasPendingDownloads());
  mgr.Update();
  EXPECT_FALSE(mgr.HasPendingDownloads());

  server.failGets = true;
  // The file exists on the server, but failGets refuses it, so this unit stays in its retry loop.
  auto failing = MakeUnit(server.Url("/a.bin"), dir.File("b.bin"));
  mgr.DownloadAsync(failing);
  UpdateFrames(mgr, 20);
  EXPECT_TRUE(mgr.HasPendingDownloads()) << "retried without end";
  mgr.DeleteDownload(failing);
  // True at once after the cancellation, without an Update and without waiting for the worker to
  // stop.
  EXPECT_FALSE(mgr.HasPendingDownloads());
}

TEST_F(DownloadMgrTest, TwoHundredFilesThroughTwentyWorkersAllArriveChecked) {
  constexpr int kFiles = 200;
  std::vector<std::string> bodies;
  std::vector<std::shared_ptr<DownloadUnit>> units;
  // Sized once up front so that the records do not move while the units' handlers write to them.
  std::vector<UnitRecord> records(kFiles);
  DownloadMgr mgr(FastOptions());
  server.getDelayMs = 2;  // long enough for the workers' requests to overlap
  for (int i = 0; i < kFiles; ++i) {
    // Sizes are spread over 1000 to 60999 bytes, such as 1000 for file 0 and 8919 for file 1. The
    // seed differs for each file, so bodies that were mixed up would fail their hash.
    bodies.push_back(PatternBytes(1000 + (i * 7919) % 60000, 100 + i));
    const std::string path = "/songs/" + std::to_string(i) + ".bin";
    server.Put(path, bodies.back());
  }
  for (int i = 0; i < kFiles; ++i) {
    units.push_back(MakeUnit(server.Url("/songs/" + std::to_string(i) + ".bin"),
                             dir.File("songs/" + std::to_string(i) + ".bin"),
                             MD5Utils::GetMD5HashFromString(bodies[i])));
    mgr.DownloadAsync(units.back());
    records[i].Attach(*units.back());
  }
  int maxWorkers = 0;
  ASSERT_TRUE(UpdateUntil(mgr, [&] {
    // Sampled at every poll, because the worker count is only of interest while downloads are
    // running.
    maxWorkers = std::max(maxWorkers, mgr.runningWorkers());
    return std::all_of(records.begin(), records.end(), [](const UnitRecord& r) { return r.completes > 0; });
  }, 8.0));
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(records[i].completes, 1) << i;
    EXPECT_TRUE(records[i].errors.empty()) << i;
    // Hashes what is on disk, independently of the check the manager made before placing the file.
    EXPECT_EQ(MD5Utils::GetMD5HashFromFile(units[i]->savePath), units[i]->md5) << i;
  }
  EXPECT_LE(maxWorkers, DownloadMgr::MAX_THREAD_COUNT);
  // The server's own count confirms the limit from the other side, without relying on what the
  // manager says about itself.
  EXPECT_LE(server.maxConcurrentGets(), DownloadMgr::MAX_THREAD_COUNT);
  // Without this a manager that fetched one file after another would pass as well.
  EXPECT_GT(server.maxConcurrentGets(), 1);
}

TEST_F(DownloadMgrTest, TwoUnitsForOnePathNeverShareTheTempFile) {
  const std::string body = PatternBytes(300000, 9);
  server.Put("/cover.png", body);
  const std::string target = dir.File("cover.png");
  DownloadMgr mgr(FastOptions());
  auto first = MakeUnit(server.Url("/cover.png"), target, MD5Utils::GetMD5HashFromString(body));
  auto second = MakeUnit(server.Url("/cover.png"), target, MD5Utils::GetMD5HashFromString(body));
  mgr.DownloadAsync(first);
  // Queued while the first is unfinished. Two writers to the same ".temp" would mix their bytes,
  // so the second unit has to wait its turn.
  mgr.DownloadAsync(second);
  UnitRecord a, b;
  a.Attach(*first);
  b.Attach(*second);
  ASSERT_TRUE(UpdateUntil(mgr, [&] { return a.completes > 0 && b.completes > 0; }));
  EXPECT_EQ(ReadWhole(target), body);
  // Once its turn comes, the target exists with the right MD5, and the unit completes like any
  // other whose file is already there.
  EXPECT_EQ(server.Count("GET"), 1);  // the second found the finished file
}

TEST_F(DownloadMgrTest, DownloadSyncCompletesOrGivesUpAfterThreeRuns) {
  const std::string body = PatternBytes(9000, 10);
  server.Put("/version.json", body);
  DownloadMgr mgr(FastOptions());
  auto good = MakeUnit(server.Url("/version.json"), dir.File("version.json"));
  UnitRecord goodRecord;
  // Attached before the call, so a callback made during the synchronous run would be counted too.
  goodRecord.Attach(*good);
  EXPECT_TRUE(mgr.DownloadSync(good));
  EXPECT_EQ(ReadWhole(dir.File("version.json")), body);

  server.failGets = true;
  auto bad = MakeUnit(server.Url("/version.json"), dir.File("other.json"));
  UnitRecord badRecord;
  badRecord.Attach(*bad);
  const int getsBefore = server.Count("GET");
  EXPECT_FALSE(mgr.DownloadSync(bad));
  // Unlike a queued unit, a synchronous one stops by itself. The difference is taken because the
  // successful download above already used a GET.
  EXPECT_EQ(server.Count("GET") - getsBefore, 3);
  EXPECT_FALSE(Exists(dir.File("other.json")));
  // Frames are run so that callbacks left in the queue by mistake would be delivered and counted.
  UpdateFrames(mgr, 3);
  EXPECT_EQ(goodRecord.calls() + badRecord.calls(), 0);  // no callbacks from the sync path
}

TEST_F(DownloadMgrTest, UnreachableServerReportsSizeRequestErrors) {
  // Nothing listens on this port, so connecting fails before any HTTP answer exists.
  const int port = UnusedLoopbackPort();
  DownloadMgr mgr(FastOptions());
  auto unit = MakeUnit("http://127.0.0.1:" + std::to_string(port) + "/x.bin", dir.File("x.bin"));
  mgr.DownloadAsync(unit);
  UnitRecord record;
  record.Attach(*unit);
  ASSERT_TRUE(UpdateUntil(mgr, [&] { return !record.errors.empty(); }));
  mgr.DeleteDownload(unit);
  // The size is asked for first, so that is the step the message names.
  EXPECT_EQ(record.errors[0].rfind("Request File Length Error ", 0), 0u) << record.errors[0];
}

TEST(DownloadRetryDelayTest, DoublesFromAQuarterSecondUpToAMinute) {
  using std::chrono::milliseconds;
  // The delay is 250 ms times 2 to the power of (attempt - 1): attempt 4 gives 250 * 8 = 2000 ms
  // and attempt 8 gives 250 * 128 = 32000 ms.
  EXPECT_EQ(DownloadMgr::DefaultRetryDelay(1), milliseconds(250));
  EXPECT_EQ(DownloadMgr::DefaultRetryDelay(2), milliseconds(500));
  EXPECT_EQ(DownloadMgr::DefaultRetryDelay(4), milliseconds(2000));
  EXPECT_EQ(DownloadMgr::DefaultRetryDelay(6), milliseconds(8000));
  EXPECT_EQ(DownloadMgr::DefaultRetryDelay(8), milliseconds(32000));
  // Doubling would give 64000 ms here, so this is the first attempt at which the one-minute cap
  // applies.
  EXPECT_EQ(DownloadMgr::DefaultRetryDelay(9), milliseconds(60000));
  EXPECT_EQ(DownloadMgr::DefaultRetryDelay(100), milliseconds(60000));
  // The exponent has to be limited as well as the result: doubling this many times would overflow
  // any integer type.
  EXPECT_EQ(DownloadMgr::DefaultRetryDelay(1 << 30), milliseconds(60000));
}

TEST(DownloadRetryDelayTest, RetryWaitsForTheInjectedDelayAndCancelEndsTheWait) {
  DownloadTestServer server;
  ScratchDir dir;
  server.Put("/late.bin", PatternBytes(2000, 11));
  // One GET is cut after 100 of 2000 bytes, which makes exactly one attempt fail and start a wait.
  server.dropGets = 1;
  server.dropAfterBytes = 100;
  auto options = FastOptions();
  std::vector<int> delayedAttempts;
  options.retryDelay = [&](int tryCount) {
    delayedAttempts.push_back(tryCount);
    // A minute is far longer than the test runs, so a second GET could only come from a delay that
    // was ignored.
    return std::chrono::milliseconds(60000);
  };
  DownloadMgr mgr(options);
  auto unit = MakeUnit(server.Url("/late.bin"), dir.File("late.bin"));
  mgr.DownloadAsync(unit);
  UnitRecord record;
  record.Attach(*unit);
  UpdateFrames(mgr, 100);
  EXPECT_EQ(server.Count("GET"), 1);  // the retry waits for its delay
  // The hook is asked once, with the number of attempts that have failed so far.
  EXPECT_EQ(delayedAttempts, std::vector<int>{1});
  mgr.DeleteDownload(unit);
  // The limit of 1 s is much shorter than the 60 s delay, so the cancellation has to wake the
  // waiting worker; letting the delay run out would fail here.
  ASSERT_TRUE(UpdateUntil(mgr, [&] { return mgr.runningWorkers() == 0; }, 1.0));
  EXPECT_EQ(server.Count("GET"), 1);
  EXPECT_EQ(record.completes, 0);
  // A single failed attempt stays below the third, where the first report is made.
  EXPECT_TRUE(record.errors.empty());
}

}  // namespace

namespace {

// A file over its unit's limit is refused, whatever tells of its length: the size request, the
// answer's own length, or only the bytes (no length at all). Nothing of it is kept.
TEST(DownloadLimitTest, AFileOverItsUnitsLimitIsRefusedAndNothingIsKept) {
  // Each case takes away one more source of the length: a refused HEAD leaves the GET's own
  // header, and with no length at all only counting the received bytes can stop the file.
  struct Case {
    const char* what;
    bool refuseHead;
    bool noContentLength;
  };
  const Case cases[] = {
      {"size request", false, false},
      {"GET length", true, false},
      {"bytes only", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DownloadTestServer server;
    ScratchDir dir;
    server.Put("/big.bin", PatternBytes(200000, 5));
    server.Put("/fits.bin", PatternBytes(50000, 6));
    server.refuseHead = c.refuseHead;
    server.noContentLength = c.noContentLength;
    // No further attempt once the refusal is reported (the third): a retry cancelled half way would
    // keep its part for a resume, as any cancelled download does.
    DownloadMgr::Options options = FastOptions();
    // The waits after attempts 1 and 2 are zero, and from the third on they last an hour, which
    // the cancellation below ends early.
    options.retryDelay = [](int tries) { return std::chrono::milliseconds(tries >= 3 ? 3600 * 1000 : 0); };
    DownloadMgr mgr(options);
    auto big = MakeUnit(server.Url("/big.bin"), dir.File("big.bin"));
    // The limit lies between the two files: 200000 bytes are over it, 50000 are within it.
    big->maxSize = 100000;
    auto fits = MakeUnit(server.Url("/fits.bin"), dir.File("fits.bin"));
    fits->maxSize = 100000;
    UnitRecord bigRecord, fitsRecord;
    mgr.DownloadAsync(big);
    mgr.DownloadAsync(fits);
    bigRecord.Attach(*big);
    fitsRecord.Attach(*fits);
    // The smaller file has to complete under the same limit and server behaviour, which shows that
    // the refusal depends on the size and not on the missing length.
    ASSERT_TRUE(UpdateUntil(mgr, [&] { return !bigRecord.errors.empty() && fitsRecord.completes == 1; }, 20.0));
    mgr.DeleteDownload(big);
    EXPECT_NE(bigRecord.errors[0].find("limit"), std::string::npos) << bigRecord.errors[0];
    EXPECT_EQ(bigRecord.completes, 0);
    EXPECT_FALSE(Exists(dir.File("big.bin")));
    const std::string part = DownloadFileMac::PartPath(dir.File("big.bin"));
    // The order of the two conditions matters: file_size throws for a file that is not there. An
    // empty part is accepted because it holds nothing of the refused file.
    EXPECT_TRUE(!Exists(part) || std::filesystem::file_size(part) == 0u) << "no part of it is kept";
    EXPECT_EQ(ReadWhole(dir.File("fits.bin")), PatternBytes(50000, 6));
  }
}

// Offline for a long time: a unit fails attempt after attempt, but the log says so once, and
// once more when it comes through.
TEST(DownloadLogTest, ARepeatedFailureIsLoggedOnceAndTheRecoveryOnce) {
  ScratchDir dir;
  // Sends the log to the scratch folder before the manager is created, so the first failure is
  // already in it.
  engine::Log::ToFile(dir.path());
  const int port = UnusedLoopbackPort();
  DownloadMgr mgr(FastOptions());
  auto unit = MakeUnit("http://127.0.0.1:" + std::to_string(port) + "/list.json", dir.File("list.json"));
  UnitRecord record;
  mgr.DownloadAsync(unit);
  record.Attach(*unit);
  // The third error report comes after the hundredth attempt.
  ASSERT_TRUE(UpdateUntil(mgr, [&] { return record.errors.size() == 3; }, 60.0));
  mgr.DeleteDownload(unit);
  // Flushed before reading, so lines still in a buffer are not missed.
  engine::Log::Flush();
  const std::string log = ReadWhole((dir.path() / "temposight.log").string());
  const auto count = [&log](const std::string& text) {
    size_t n = 0;
    // Each search starts one character after the last match, so every occurrence counts, including
    // two on one line.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  // A hundred attempts have failed by now, yet the file's path may appear only once in the whole
  // log.
  EXPECT_EQ(count("/list.json"), 1u) << log;

  // The same unit's record, failing and then arriving, logs the recovery once.
  DownloadTestServer server;
  server.Put("/late.json", "[]");
  server.failGets = true;
  auto late = MakeUnit(server.Url("/late.json"), dir.File("late.json"));
  UnitRecord lateRecord;
  mgr.DownloadAsync(late);
  lateRecord.Attach(*late);
  // The second report follows attempt 10, so at least ten failures lie behind the unit when the
  // server recovers.
  ASSERT_TRUE(UpdateUntil(mgr, [&] { return lateRecord.errors.size() == 2; }, 30.0));
  server.failGets = false;
  ASSERT_TRUE(UpdateUntil(mgr, [&] { return lateRecord.completes == 1; }, 30.0));
  engine::Log::Flush();
  const std::string after = ReadWhole((dir.path() / "temposight.log").string());
  size_t failures = 0;
  // The leading slash matters: it is found in the failure's entry, while the expected total of 1
  // requires that the recovery entry name the file without it.
  for (size_t at = after.find("/late.json"); at != std::string::npos; at = after.find("/late.json", at + 1)) ++failures;
  EXPECT_EQ(failures, 1u) << after;
  const size_t arrived = after.find("late.json arrived after ");
  ASSERT_NE(arrived, std::string::npos) << after;
  // stoi reads the digits after the phrase and stops at the first other character. The number is a
  // lower bound, since more attempts may fail before the server is switched over.
  EXPECT_GE(std::stoi(after.substr(arrived + std::string("late.json arrived after ").size())), 10);
  // The matched phrase is 24 characters long, so starting 30 further on skips it and finds only a
  // second recovery entry.
  EXPECT_EQ(after.find("arrived after", arrived + 30), std::string::npos) << "once";
}

}  // namespace
