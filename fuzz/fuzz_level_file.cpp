// A whole level file, plain or in the envelope, read as the spawner reads it: every note handed
// over is within the ranges of ContentLimits.
#include <cmath>
#include <exception>
#include <vector>

#include "FuzzEngine.h"
#include "content/ContentLimits.h"
#include "gameplay/LevelFileReader.h"
#include "gameplay/LevelFiles.h"
#include "gameplay/NoteData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string plain;
  try {
    plain = LevelFiles::Plaintext(FuzzText(data, size));
  } catch (const std::exception&) {
    return 0;
  }
  std::vector<NoteData> notes;
  LevelFileReader::ReadEntries(plain, [&](const nlohmann::ordered_json& entry) { notes.emplace_back(entry); });
  for (const NoteData& n : notes) {
    if (n.Time < 0 || n.Time > ContentLimits::kMaxTrackMs) __builtin_trap();
    if (n.Length < 0 || n.Length > ContentLimits::kMaxHits) __builtin_trap();
    if (n.HitInterval < 0 || n.HitInterval > ContentLimits::kMaxHitInterval) __builtin_trap();
    if (!std::isfinite(n.MoveSpeed) || std::fabs(n.MoveSpeed) > ContentLimits::kMaxMoveSpeed) __builtin_trap();
  }
  return 0;
}
