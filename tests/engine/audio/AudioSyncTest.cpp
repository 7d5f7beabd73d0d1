#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Runs the sync probe (a child process: OpenAL chooses its output once per process) and reads
// its JSON report.
nlohmann::json RunProbe(const std::string& args) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("temposight_sync_" + std::to_string(::getpid()));
  const std::string command = std::string(TEMPOSIGHT_BINARY_DIR) + "/audio_sync_probe '" +
                              dir.string() + "' " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  std::filesystem::remove_all(dir);
  return nlohmann::json::parse(out, nullptr, false);
}

// A short song in real time through the wave writer, three pauses, the last third 1.3 times as
// fast: the track clock stays on the heard music at every frame, and the written mix carries on
// after each pause where it stopped. (The three-minute run is the sync benchmark.)
TEST(AudioSyncTest, TrackClockStaysOnTheHeardMusicThroughPausesAndSpeedUp) {
  const nlohmann::json r = RunProbe("4.5 3 3");
  ASSERT_TRUE(r.is_object() && r.contains("opened")) << "probe gave no report";
  ASSERT_TRUE(r.value("opened", false)) << "OpenAL's wave output did not open";
  const std::string report = r.dump();
  // A real-time measurement means nothing when the machine starves the mixer thread or the loop.
  const double period = r["periodMs"].get<double>();
  if (r["mixerStallMs"].get<double>() > 3.0 * period || r["frameStallMs"].get<double>() > 50.0) {
    GTEST_SKIP() << "machine too loaded for a real-time measurement: " << report;
  }
  // About 270 frames at 60 fps; a loaded machine may drop some.
  EXPECT_GT(r["frames"].get<int>(), 100) << report;
  // Against the heard position on the output's steady clock: within 10 ms at every frame.
  EXPECT_LT(r["steadyMax"].get<double>(), 10.0) << report;
  EXPECT_LT(r["steadyP99"].get<double>(), 5.0) << report;
  // Against the offset joined point to point, the mixer thread's own scheduling shows too: a
  // starved thread mixes late and then catches up (seen up to 14 ms on a machine loaded 2x over).
  EXPECT_LT(r["max"].get<double>(), 25.0) << report;
  EXPECT_LT(r["p99"].get<double>(), 10.0) << report;
  ASSERT_EQ(r["resumesFound"].get<int>(), 3) << report;
  ASSERT_EQ(r["resumeJumpsMs"].size(), 3u) << report;
  for (const auto& jump : r["resumeJumpsMs"]) {
    // Whole milliseconds of track time: a resume may repeat at most one of them.
    EXPECT_LE(std::abs(jump.get<double>()), 1.1) << report;
  }
}

}  // namespace
