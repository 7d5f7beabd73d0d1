#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/BeatGrid.h"
#include "engine/audio/AudioAnalyzer.h"

// One note of a charted level, as the level file holds it.
struct ChartedNote {
  enum class Kind { Normal = 0, Star = 1, Slider = 2, MoreHit = 3, Boom = 4, Coin = 5 };
  int time = 0;  // ms on the music track
  int lane = 0;  // 1..4, or 0 to leave the lane to the weight set
  Kind kind = Kind::Normal;
  int length = 0;       // hits of a multi-hit note
  bool fixedOffset = false;  // offset "0" instead of one from the weight set
  int hitInterval = 0;  // ms between a multi-hit note's repeats

  // The entry read by position, trailing defaults left out.
  nlohmann::json ToJson() const;
  // Last moment the note keeps the sight busy, repeats included.
  int EndMs() const { return time + (kind == Kind::MoreHit ? length * hitInterval : 0); }
};

// Charts a song from the analysis of its audio alone: the notes sit on onsets that fall near the
// fitted beat grid, the stars on the strongest downbeats, multi-hit notes on held tones, bombs and
// coins in the rests; lanes are left to the lane weights except where a bomb needs its neighbours
// kept away. Nothing here touches a file: the caller decodes, analyses and writes.
class SongCharter {
 public:
  enum class Level { Normal, Hard };

  struct Options {
    std::string name;            // plain word: it names the level and music files
    std::string artist = "Unknown artist";
    int songId = 900;            // 1 to 999
    double bpmHint = 0;          // above zero: the tempo is known, only the grid is fitted
    std::string baseUrl;         // content server of the records' music and cover URLs
    // Scales every minimum gap between notes; above 1 thins the chart.
    double spacing = 1.0;
  };

  struct Chart {
    BeatGrid grid;
    std::vector<ChartedNote> normal, hard;
    int musicMs = 0;
    // The four records of the song list (normal, hard, online, endless), 17 values each.
    nlohmann::json records = nlohmann::json::array();
  };

  // Lane-weight sets the records name; the game's built-in file carries them.
  static constexpr const char* kPathNormal = "Calm";
  static constexpr const char* kPathHard = "Zigzag";

  // Nothing usable (no grid, no notes) gives a chart without notes; callers refuse it.
  static Chart Make(const engine::AudioAnalysis& analysis, const Options& options);
  static std::vector<ChartedNote> ChartLevel(const engine::AudioAnalysis& analysis, const BeatGrid& grid,
                                             Level level, double spacing = 1.0);
  // The four records for the chart's levels as they stand.
  static nlohmann::json Records(const Chart& chart, const Options& options);
  static nlohmann::json LevelJson(const std::vector<ChartedNote>& notes);
  // A song name that can name files and URLs: letters and digits of `text`, at most 40.
  static std::string PlainName(const std::string& text);
};
