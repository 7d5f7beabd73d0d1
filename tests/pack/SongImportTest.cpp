/*
 * Runs the song importer, the beat analysis beneath it and the rate command on clicks, silence and
 * broken bytes made on the spot, or on level files the build has produced. An import test writes
 * its input into a temporary folder of its own, goes in through the command line entry or
 * SongImport::Run, then looks at the exit code, the error text and the files written. The command
 * helpers catch what a caller would see: a return code and, for rating, the printed JSON.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Commands.h"
#include "content/ClickTrack.h"
#include "SongImport.h"
#include "content/BeatGrid.h"
#include "engine/audio/AudioAnalyzer.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/io/FileSystem.h"
#include "gameplay/LevelRating.h"

namespace fs = std::filesystem;
using content_tool::SongImport;

namespace {

// The process id keeps test programs running side by side out of each other's folders. Anything
// left under the same name is deleted first, so a test can rely on starting with an empty folder.
fs::path TempDir(const std::string& name) {
  auto dir = fs::temp_directory_path() / ("temposight-import-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The arguments are taken by value because argv points straight into these strings, which have to
// stay alive and writable until the command returns. The insert comes before the pointers are
// gathered, since it moves the strings and would leave earlier pointers stale.
int RunChart(std::vector<std::string> args) {
  args.insert(args.begin(), "chart");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return content_tool::RunChart(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

struct ClickCase {
  double bpm;
  int rate;
};

class ClickTrackTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClickTrackTest, TheGridKeepsTheClicksTempoAndBeats) {
  const auto [bpm, rate] = GetParam();
  const auto pcm = ClickTrack(bpm, 30.0, rate);
  const auto analysis = engine::AudioAnalyzer::Analyze(pcm, rate);
  ASSERT_TRUE(analysis);
  const BeatGrid grid = BeatGrid::Fit(*analysis);
  EXPECT_NEAR(grid.Bpm(), bpm, 1.0);
  // The clicks are where the grid's beats are, and the accented one starts the bar.
  const double beat = grid.BeatOf(0.5);
  // The tolerance is 8 ms turned into beats: at 128 bpm a period is 60 / 128 = 0.469 s, so the
  // click at 0.5 s may lie about 0.017 of a beat from a whole number.
  EXPECT_NEAR(beat, std::round(beat), 0.008 / grid.period) << "origin " << grid.origin;
  EXPECT_TRUE(grid.IsDownbeat(std::lround(beat)));
}

INSTANTIATE_TEST_SUITE_P(Tempos, ClickTrackTest,
                         ::testing::Values(ClickCase{100, 44100}, ClickCase{128, 44100}, ClickCase{174, 44100},
                                           ClickCase{128, 48000}, ClickCase{174, 22050}));

TEST(AudioAnalyzerTest, ReportsProgressAndStopsWhenTold) {
  const auto pcm = ClickTrack(120, 25.0, 44100);
  std::vector<float> seen;
  // Returning true from the callback lets the analysis go on; the shares it passes must never fall
  // and must finish on exactly 1.
  ASSERT_TRUE(engine::AudioAnalyzer::Analyze(pcm, 44100, [&](float share) {
    seen.push_back(share);
    return true;
  }));
  ASSERT_GE(seen.size(), 10u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 1.0f);
  int calls = 0;
  // The callback answers true, true, then false on its third call. A count of exactly 3 shows that
  // the analysis gave up there and did not ask again, and the result is empty.
  EXPECT_FALSE(engine::AudioAnalyzer::Analyze(pcm, 44100, [&](float share) { return ++calls < 3 && share < 1; }));
  EXPECT_EQ(calls, 3);
}

TEST(SongImportTest, AClickTrackIsChartedAtItsTempoIntoLevelsThePerfectPlayerWins) {
  const fs::path dir = TempDir("click");
  const fs::path wav = dir / "Click Track 174.wav";
  WriteWav(wav, ClickTrack(174, 40.0, 44100), 44100);
  const fs::path out = dir / "out";
  // No tempo is passed, so it has to be found by the import. The space and the exclamation mark of
  // the name are dropped in the file names, which start with ClickTrack.
  ASSERT_EQ(RunChart({wav.string(), "--out", out.string(), "--name", "Click Track!"}), 0);
  for (const char* file : {"ClickTrack-normal.json", "ClickTrack-hard.json", "ClickTrack-songlist.json",
                           "ClickTrack-normal.record.json", "ClickTrack-hard.record.json", "ClickTrack.mp3"})
    EXPECT_TRUE(fs::exists(out / file)) << file;
  const auto records = nlohmann::json::parse(*engine::FileSystem::ReadText(out / "ClickTrack-songlist.json"));
  ASSERT_EQ(records.size(), 4u);
  // Records are read by position. The tempo is stored as text, hence the conversion before it is
  // compared.
  EXPECT_NEAR(std::stod(records[0][10].get<std::string>()), 174.0, 1.0);
  EXPECT_EQ(records[1][3], "hard");
  EXPECT_EQ(records[0][0], 1900);
  // The music written is the song, whole.
  const auto music = engine::AudioDecoder::DecodeFile(out / "ClickTrack.mp3");
  ASSERT_TRUE(music);
  // MP3 coding pads the ends of a track, so the length is compared with 0.1 s of room and not
  // sample by sample.
  EXPECT_NEAR(music->Seconds(), 40.0, 0.1);
  for (bool hard : {false, true}) {
    std::string error;
    // Two answers come back: an empty result means the level could not be judged and error says
    // why, while the value inside tells whether the perfect player won.
    const auto won = LevelRating::PerfectWins(SongImport::LevelFile(out, "ClickTrack", hard),
                                              SongImport::RecordFile(out, "ClickTrack", hard), {}, error);
    ASSERT_TRUE(won) << error;
    EXPECT_TRUE(*won) << (hard ? "hard" : "normal");
  }
  fs::remove_all(dir);
}

TEST(SongImportTest, AGivenTempoIsKept) {
  const fs::path dir = TempDir("hint");
  const fs::path wav = dir / "clicks.wav";
  WriteWav(wav, ClickTrack(128, 25.0, 44100), 44100);
  SongImport::Options options;
  options.audio = wav;
  options.outDir = dir / "out";
  options.bpm = 128;
  std::string error;
  const auto outcome = SongImport::Run(options, error);
  ASSERT_TRUE(outcome) << error;
  // The margin is 0.05 here against 1.0 for a detected tempo, so a merely close estimate such as
  // 127.5 would fail.
  EXPECT_NEAR(outcome->chart.grid.Bpm(), 128.0, 0.05);
  // With no name among the options, the song takes the audio file's name without its extension.
  EXPECT_EQ(outcome->name, "clicks");
  fs::remove_all(dir);
}

// The name does three jobs: it selects how the input is made, names the temporary folder and
// becomes the test's suffix, so it must be unique and made of characters GoogleTest accepts in a
// test name.
struct RefusalCase {
  const char* name;
  const char* file;
  const char* message;
};

class SongImportRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Each refused file leaves no output folder and no file behind.
TEST_P(SongImportRefusalTest, IsRefusedWithItsMessageAndLeavesNothing) {
  const RefusalCase& c = GetParam();
  const fs::path dir = TempDir(c.name);
  const fs::path file = dir / c.file;
  const std::string kind = c.name;
  // The kind "missing" matches no branch on purpose of its case: its file is never created.
  if (kind == "short") {
    WriteWav(file, ClickTrack(120, 5.0, 44100), 44100);
  } else if (kind == "damaged") {
    // A WAV header cut off after its first bytes, then noise.
    WriteWav(file, ClickTrack(120, 30.0, 44100), 44100);
    std::string bytes = *engine::FileSystem::ReadText(file);
    // The first 12 bytes stay, so the file still opens as RIFF and WAVE; from there every seventh
    // byte is overwritten and the length is unchanged. The cast keeps the low byte: at 12, 12 * 31
    // = 372 becomes 116.
    for (size_t i = 12; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(i * 31);
    engine::FileSystem::WriteAtomic(file, bytes);
  } else if (kind == "silent") {
    // Thirty seconds is above the 20 s minimum, so the refusal must come from the missing beat and
    // not from the length.
    WriteWav(file, std::vector<float>(30 * 44100, 0.0f), 44100);
  } else if (kind == "long") {
    // This input is silent as well, yet the length message is expected, so the length has to be
    // judged before the beat. The low rate keeps the file small: for 15 minutes, 905 * 8000 =
    // 7,240,000 samples.
    WriteWav(file, std::vector<float>(static_cast<size_t>((SongImport::kLongestSeconds + 5) * 8000), 0.0f), 8000);
  } else if (kind == "text") {
    engine::FileSystem::WriteAtomic(file, std::string(200000, 'x'));
  }
  const fs::path out = dir / "out";
  SongImport::Options options;
  options.audio = file;
  options.outDir = out;
  std::string error;
  EXPECT_FALSE(SongImport::Run(options, error));
  EXPECT_NE(error.find(c.message), std::string::npos) << error;
  EXPECT_NE(error.find(c.file), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(out));
  // The same file goes through the command too, which must fail with a non-zero code and also
  // create no output folder.
  EXPECT_NE(RunChart({file.string(), "--out", out.string()}), 0);
  EXPECT_FALSE(fs::exists(out));
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Files, SongImportRefusalTest,
                         ::testing::Values(RefusalCase{"short", "five.wav", "a song needs at least 20 s"},
                                           RefusalCase{"damaged", "broken.wav", "does not decode"},
                                           RefusalCase{"text", "notes.mp3", "does not decode"},
                                           RefusalCase{"missing", "absent.flac", "does not decode"},
                                           RefusalCase{"silent", "silence.wav", "has no steady beat"},
                                           RefusalCase{"long", "endless.wav", "lasts over 15 minutes"}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

int RunRate(std::vector<std::string> args, std::string& out) {
  args.insert(args.begin(), "rate");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  ::testing::internal::CaptureStdout();
  const int code = content_tool::RunRate(static_cast<int>(argv.size()), argv.data());
  // Text still held in the C output buffer would be missing from the capture, so it is flushed
  // before the capture is read.
  std::fflush(stdout);
  out = ::testing::internal::GetCapturedStdout();
  return code;
}

}  // namespace

// The served level of a song rated with its record picked from the sealed song list by the level
// file's name; a list without that song's record is an error, not a guess.
TEST(RateCommandTest, PicksTheLevelsRecordFromASealedSongListAndRefusesAListWithoutIt) {
  const fs::path server = fs::path(TEMPOSIGHT_BINARY_DIR) / "content-server/music";
  std::string out;
  ASSERT_EQ(RunRate({(server / "level/Emberline-hard.json").string(), "--record",
                     (server / "conf/SongList_v2.json").string(), "--seeds", "1", "--json"},
                    out),
            0);
  const auto result = nlohmann::json::parse(out);
  EXPECT_TRUE(result.at("perfect_wins_all").get<bool>());
  ASSERT_EQ(result.at("runs").size(), 3u);
  EXPECT_GT(result.at("rating").get<double>(), 1.0);

  const fs::path dir = TempDir("rate");
  const fs::path other = dir / "Other-normal.json";
  // The content is a valid level; only its file name changes, and that name is what the record is
  // looked up by.
  engine::FileSystem::WriteAtomic(other, *engine::FileSystem::ReadText(server / "level/Emberline-normal.json"));
  EXPECT_EQ(RunRate({other.string(), "--record", (server / "conf/SongList_v2.json").string()}, out), 1);
  EXPECT_EQ(RunRate({other.string()}, out), 1) << "no Other-songlist.json beside it";
  fs::remove_all(dir);
}
