/*
 * Charts the built-in songs from their finished MP3 files and compares the result with what the
 * composer wrote. The score is composed again from the source style to get the true event times,
 * and the import's notes are measured against them, checked for a playable shape and rated. A
 * second test rates the levels that ship with the game. Both run once per song through the
 * parameter list at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "builder/Composer.h"
#include "builder/SongStyle.h"
#include "SongImport.h"
#include "content/CatalogueLevel.h"
#include "content/SongCharter.h"
#include "gameplay/LevelRating.h"

namespace cb = contentbuild;
namespace fs = std::filesystem;

namespace {

cb::SongStyle BuiltinStyle(const std::string& name) {
  std::ifstream in(fs::path(TEMPOSIGHT_SOURCE_DIR) / "assets/content/songs.json");
  const auto songs = nlohmann::json::parse(in);
  for (const auto& s : songs.at("songs"))
    if (s.at("name") == name) return cb::SongStyle::FromJson(s);
  // An unknown name throws, which GoogleTest reports as a failure of the running test.
  throw std::runtime_error("no song " + name);
}

std::vector<int> ComposerEventMs(const cb::SongScore& score) {
  std::vector<int> ms;
  for (const auto& e : score.events) ms.push_back(score.BeatToMs(e.beat));
  // Sorted because NearestDistance searches by halves.
  std::sort(ms.begin(), ms.end());
  return ms;
}

int NearestDistance(const std::vector<int>& sorted, int t) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
  // Stands for "nothing near" if the list is empty. With events at 1000 and 1500 and t = 1240, the
  // search lands on 1500, 260 ms away, and the event before it wins with 240 ms.
  int best = 1 << 30;
  if (it != sorted.end()) best = std::min(best, std::abs(*it - t));
  if (it != sorted.begin()) best = std::min(best, std::abs(*(it - 1) - t));
  return best;
}

// Median distance, in ms, from a charted note to the nearest event.
int MedianDistance(const std::vector<ChartedNote>& notes, const std::vector<int>& events) {
  std::vector<int> d;
  for (const auto& n : notes)
    if (n.kind != ChartedNote::Kind::Boom && n.kind != ChartedNote::Kind::Coin) d.push_back(NearestDistance(events, n.time));
  if (d.empty()) return 0;
  // Puts only the middle element in place, which is cheaper than a full sort. For an even count it
  // is the upper of the two middle values: 10, 20, 30 and 40 give 30.
  std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
  return d[d.size() / 2];
}

double ShareNear(const std::vector<ChartedNote>& notes, const std::vector<int>& events, int toleranceMs) {
  int near = 0, counted = 0;
  for (const auto& n : notes) {
    if (n.kind == ChartedNote::Kind::Boom || n.kind == ChartedNote::Kind::Coin) continue;
    ++counted;
    near += NearestDistance(events, n.time) <= toleranceMs;
  }
  // Bombs and coins are left out of both numbers. With no other note the share is 0, which fails
  // the caller's limit.
  return counted ? static_cast<double>(near) / counted : 0;
}

// What every charted level must be, whatever the music: sorted, nothing before 2 s, three stars,
// notes no closer than the level's gap, a multi-hit note alone while its hits last, and a bomb in a
// lane away from both fixed-lane neighbours.
void ExpectPlayableShape(const std::vector<ChartedNote>& notes, bool hard, double period, const std::string& what) {
  using Kind = ChartedNote::Kind;
  // A fatal failure leaves only this helper; the calling test goes on.
  ASSERT_FALSE(notes.empty()) << what;
  EXPECT_GE(notes.front().time, 2000) << what;
  int stars = 0;
  // The gap is a beat for normal and half a beat for hard, but never under 330 or 190 ms, less 2
  // ms for rounding. A period of 0.46875 s gives about 467 and 232 ms; at 0.3 s the floor of 330
  // ms decides for normal.
  const double gapMs = std::max(hard ? 190.0 : 330.0, (hard ? 0.5 : 1.0) * period * 1000) - 2;
  for (size_t i = 0; i < notes.size(); ++i) {
    const auto& n = notes[i];
    stars += n.kind == Kind::Star;
    if (i > 0) {
      EXPECT_LE(notes[i - 1].time, n.time) << what;
    }
    // The checks below look at both neighbours, so the first and last note stop here, after being
    // counted and put in order.
    if (i == 0 || i + 1 >= notes.size()) continue;
    const auto& prev = notes[i - 1];
    const auto& next = notes[i + 1];
    if (n.kind == Kind::MoreHit) {
      EXPECT_GE(next.time, n.EndMs()) << what << " at " << n.time;
      EXPECT_EQ(n.length, hard ? 6 : 4) << what;
    }
    if (n.kind == Kind::Boom) {
      // Lane 0 is a note without a fixed lane, and no distance to the bomb could be worked out
      // from it.
      ASSERT_GT(prev.lane, 0) << what << " bomb at " << n.time;
      ASSERT_GT(next.lane, 0) << what << " bomb at " << n.time;
      // At least one lane lies between the bomb and either neighbour: with neighbours in lanes 1
      // and 2, the bomb can only be in lane 4.
      EXPECT_GE(std::min(std::abs(n.lane - prev.lane), std::abs(n.lane - next.lane)), 2) << what << " at " << n.time;
    }
    const auto played = [](const ChartedNote& x) { return x.kind != Kind::Boom && x.kind != Kind::Coin; };
    // Multi-hit notes are left out because their end, not their start, limits the next note.
    if (played(n) && played(next) && n.kind != Kind::MoreHit) {
      EXPECT_GE(next.time - n.time, gapMs) << what << " at " << n.time;
    }
  }
  EXPECT_EQ(stars, 3) << what;
}

}  // namespace

// The name finds both the source style and the generated MP3; the id is the last part of the
// built-in level ids.
struct BuiltinSong {
  const char* name;
  int songId;
};

class BuiltinSongChartTest : public ::testing::TestWithParam<BuiltinSong> {
 protected:
  // Clears any leftover but does not create the directory. The song name and process id keep
  // parallel runs apart.
  static fs::path TempDir() {
    auto dir = fs::temp_directory_path() / ("temposight-songchart-" + std::string(GetParam().name) + "-" +
                                            std::to_string(::getpid()));
    fs::remove_all(dir);
    return dir;
  }
};

// The built-in music charted from its audio alone: the composer's own events say where the notes
// belong, and the charted notes must fall on them.
TEST_P(BuiltinSongChartTest, NotesFallOnTheComposersEventsAndEveryLevelIsWonAndHardRatesAboveNormal) {
  const std::string name = GetParam().name;
  const auto style = BuiltinStyle(name);
  const auto score = cb::Composer::Compose(style);
  const fs::path dir = TempDir();
  content_tool::SongImport::Options options;
  // The import gets only the audio and never sees the style, so tempo and note times have to come
  // from the sound.
  options.audio = fs::path(TEMPOSIGHT_BINARY_DIR) / "generated-assets/Musics" / (name + ".mp3");
  options.outDir = dir;
  // Ids 801 to 806 stay apart from the built-in songs 1 to 6.
  options.songId = 800 + GetParam().songId;
  std::string error;
  const auto outcome = content_tool::SongImport::Run(options, error);
  ASSERT_TRUE(outcome) << error;
  // The tempo has to be this close because errors add up: at 128 bpm, 0.05 bpm too much or too
  // little shifts the beat by about 39 ms after 100 s, more than the 30 ms allowed below.
  EXPECT_NEAR(outcome->chart.grid.Bpm(), style.bpm, 0.05);
  const auto events = ComposerEventMs(score);
  const double normalShare = ShareNear(outcome->chart.normal, events, 30);
  const double hardShare = ShareNear(outcome->chart.hard, events, 30);
  ExpectPlayableShape(outcome->chart.normal, false, outcome->chart.grid.period, name + " normal");
  ExpectPlayableShape(outcome->chart.hard, true, outcome->chart.grid.period, name + " hard");
  // Every song with a break of held chords gets its multi-hit note there.
  const bool hasBreak = std::any_of(score.sections.begin(), score.sections.end(),
                                    [](const cb::Section& s) { return s.kind == cb::SectionKind::Break; });
  const auto countHolds = [](const std::vector<ChartedNote>& notes) {
    return std::count_if(notes.begin(), notes.end(),
                         [](const ChartedNote& n) { return n.kind == ChartedNote::Kind::MoreHit; });
  };
  if (hasBreak) {
    EXPECT_GE(countHolds(outcome->chart.normal), 1);
    EXPECT_GE(countHolds(outcome->chart.hard), 1);
  }
  // One note in five may miss, since the charter works from sound and not from the score.
  EXPECT_GE(normalShare, 0.8);
  EXPECT_GE(hardShare, 0.8);
  std::printf("%s: %.2f bpm; within 30 ms: normal %.1f%% of %zu notes, hard %.1f%% of %zu notes; median "
              "distance %d / %d ms\n",
              name.c_str(), outcome->chart.grid.Bpm(), 100 * normalShare, outcome->chart.normal.size(),
              100 * hardShare, outcome->chart.hard.size(), MedianDistance(outcome->chart.normal, events),
              MedianDistance(outcome->chart.hard, events));
  double ratings[2] = {0, 0};
  for (bool hard : {false, true}) {
    const auto rating = LevelRating::Rate(content_tool::SongImport::LevelFile(dir, name, hard),
                                          content_tool::SongImport::RecordFile(dir, name, hard), {}, error);
    ASSERT_TRUE(rating) << error;
    EXPECT_TRUE(rating->perfectWinsAll) << (hard ? "hard" : "normal");
    // The bool serves as index: false is 0 for normal, true is 1 for hard.
    ratings[hard] = rating->rating;
  }
  std::printf("%s charted: rating normal %.2f, hard %.2f\n", name.c_str(), ratings[0], ratings[1]);
  EXPECT_GT(ratings[1], ratings[0]);
  fs::remove_all(dir);
}

// The built-in levels themselves: the hard level of every song rates above its normal level.
TEST_P(BuiltinSongChartTest, TheBuiltinHardLevelRatesAboveItsNormalLevel) {
  double ratings[2] = {0, 0};
  for (int d = 0; d < 2; ++d) {
    std::string error;
    // Level ids are a thousand per difficulty plus the song id, so song 3 has 1003 as its normal
    // and 2003 as its hard level.
    const auto level = CatalogueLevel::Find((d + 1) * 1000 + GetParam().songId, {}, error);
    ASSERT_TRUE(level) << error;
    const auto rating = LevelRating::Rate(level->levelFile, level->songRecordFile, {}, error);
    ASSERT_TRUE(rating) << error;
    EXPECT_TRUE(rating->perfectWinsAll);
    ratings[d] = rating->rating;
  }
  std::printf("%s built-in: rating normal %.2f, hard %.2f\n", GetParam().name, ratings[0], ratings[1]);
  EXPECT_GT(ratings[1], ratings[0]);
}

// The function at the end names each run after its song. GoogleTest wants such names unique and
// made of letters, digits or underscores, so a new song's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Songs, BuiltinSongChartTest,
                         ::testing::Values(BuiltinSong{"Windfall", 1}, BuiltinSong{"Emberline", 2},
                                           BuiltinSong{"Glasswing", 3}, BuiltinSong{"Tidecaller", 4},
                                           BuiltinSong{"Starlit", 5}, BuiltinSong{"Ironbloom", 6}),
                         [](const auto& info) { return std::string(info.param.name); });
