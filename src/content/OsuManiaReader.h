#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "content/ForeignChart.h"

// Reads one osu!mania beatmap (.osu, mode 3) of four keys into a `ForeignChart` of one difficulty.
// Its notes are already timed in milliseconds of the audio; tempo changes only move the beat
// lines, and the first tempo names the song's. Outside data: bounded, one pass over the text.
class OsuManiaReader {
 public:
  static constexpr size_t kMaxNotes = 20000;

  // Nothing, with `error` set to the reason (without the file's name), when the text cannot map.
  static std::optional<ForeignChart> Read(std::string_view text, std::string& error);
};
