// A song list (array of records) as the catalogue reads it: each record is refused or read within
// its ranges, and its file names never leave their folder.
#include <cmath>
#include <exception>

#include "FuzzEngine.h"
#include "content/ContentLimits.h"
#include "content/JsonText.h"
#include "content/SongData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEngine();
  VorniskTools::JsonText::Value list;
  try {
    list = VorniskTools::JsonText::Parse(FuzzText(data, size));
  } catch (const std::exception&) {
    return 0;
  }
  if (!list.is_array()) return 0;
  for (const auto& record : list) {
    try {
      const SongData song(record);
      if (song.HP < ContentLimits::kMinHP || song.HP > ContentLimits::kMaxHP) __builtin_trap();
      if (song.EndTime < 0 || song.EndTime > ContentLimits::kMaxTrackMs) __builtin_trap();
      if (song.StartTime < 0 || song.StartTime > ContentLimits::kMaxTrackMs) __builtin_trap();
      if (!(song.Speed > 0.0f) || !std::isfinite(song.Speed) || !std::isfinite(song.SongBPM)) __builtin_trap();
      const std::string level = song.LevelFileName();
      if (level.find('/') != std::string::npos || level.find('\0') != std::string::npos) __builtin_trap();
      (void)song.MusicFilePath();
    } catch (const std::exception&) {
    }
  }
  return 0;
}
