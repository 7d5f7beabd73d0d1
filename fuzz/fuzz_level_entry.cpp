// One level entry (a JSON value) as a note: refused with an exception or read within its ranges.
#include <cmath>
#include <exception>

#include "FuzzEngine.h"
#include "content/ContentLimits.h"
#include "content/JsonText.h"
#include "gameplay/NoteData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const auto entry = VorniskTools::JsonText::Parse(FuzzText(data, size));
    const NoteData n(entry);
    if (n.Time < 0 || n.Time > ContentLimits::kMaxTrackMs) __builtin_trap();
    if (n.Length < 0 || n.Length > ContentLimits::kMaxHits) __builtin_trap();
    if (static_cast<int>(n.Type) < 0 || static_cast<int>(n.Type) >= kNoteTypeCount) __builtin_trap();
    if (!std::isfinite(n.MoveSpeed)) __builtin_trap();
  } catch (const std::exception&) {
  }
  return 0;
}
