/*
 * Runs the charting job in the background on generated click tracks, once to completion and once
 * cancelled partway. The caller starts the job, polls its progress and takes the result when it is
 * ready. A cancelled job also delivers a result, with an error in place of a chart, so the same
 * polling loop serves both tests.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "content/ClickTrack.h"
#include "content/SongChartJob.h"

namespace fs = std::filesystem;

namespace {

fs::path TempDir(const std::string& name) {
  // The process id keeps test runs at the same time apart, and the removal clears what an earlier
  // process with the same id left behind.
  auto dir = fs::temp_directory_path() / ("temposight-chartjob-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Polls the job the way the menu does once a frame, recording the progress it shows.
std::optional<SongChartJob::Result> WaitFor(SongChartJob& job, std::vector<float>& progress) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // Progress is read before the result is taken, so the readings include the state just before
    // the job is handed over. No value means 60 s passed without a result.
    progress.push_back(job.Progress());
    if (auto result = job.TakeResult()) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

}  // namespace

TEST(SongChartJobTest, ChartsInTheBackgroundWithRisingProgressAndTakesTheTitleAndArtistFromTheTags) {
  const fs::path dir = TempDir("tags");
  const fs::path wav = dir / "track01.wav";
  WriteWav(wav, ClickTrack(120, 30.0, 44100), 44100, "Late Night Drive", "The Testers");
  SongChartJob job;
  SongChartJob::Request request;
  request.audio = wav;
  request.songId = 912;
  ASSERT_TRUE(job.Start(request));
  EXPECT_FALSE(job.Start(request)) << "one job at a time";
  std::vector<float> progress;
  const auto result = WaitFor(job, progress);
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->ok) << result->error;
  // Equal neighbours pass, as they must when two polls fall between updates.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(job.Progress(), 1.0f);
  EXPECT_FALSE(job.TakeResult()) << "handed out once";
  // The song name loses the spaces of the title tag, while the artist below keeps them.
  EXPECT_EQ(result->charting.name, "LateNightDrive");
  EXPECT_NEAR(result->chart.grid.Bpm(), 120.0, 0.5);
  const auto& normal = result->chart.records[0];
  // The normal level's id is 1000 plus the requested song id 912.
  EXPECT_EQ(normal[0], 1912);
  EXPECT_EQ(normal[1], "LateNightDrive");
  EXPECT_EQ(normal[2], "The Testers");
  fs::remove_all(dir);
}

TEST(SongChartJobTest, ACancelledJobEndsWithoutAChart) {
  const fs::path dir = TempDir("cancel");
  const fs::path wav = dir / "long.wav";
  // Four minutes of audio give the job enough work to be caught midway, after its progress reaches
  // 0.2.
  WriteWav(wav, ClickTrack(120, 240.0, 44100), 44100);
  SongChartJob job;
  SongChartJob::Request request;
  request.audio = wav;
  ASSERT_TRUE(job.Start(request));
  while (job.Running() && job.Progress() < 0.2f) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  job.Cancel();
  std::vector<float> progress;
  const auto result = WaitFor(job, progress);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->ok);
  EXPECT_EQ(result->error, "charting was cancelled");
  // Cancelling must not push the progress to its finished value.
  EXPECT_LT(job.Progress(), 1.0f);
  fs::remove_all(dir);
}
