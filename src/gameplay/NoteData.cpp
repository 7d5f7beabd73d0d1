/*
 * Turns one level-file entry into a typed note, by position. The JSON constructors first make a
 * list of texts, so they share ReadPositions with the text constructor; positions that are absent
 * keep the field defaults.
 */
#include "gameplay/NoteData.h"

#include <stdexcept>

#include "content/ContentLimits.h"
#include "content/TextValue.h"

namespace {
// Values beyond this position are ignored.
constexpr size_t kPositions = 7;
}  // namespace

NoteData::NoteData(const nlohmann::json& entry) { ReadPositions(TextValue::ListOf(entry)); }
NoteData::NoteData(const nlohmann::ordered_json& entry) { ReadPositions(TextValue::ListOf(entry)); }

NoteData::NoteData(const std::vector<std::string>& values) { ReadPositions(values); }

NoteData::NoteData(NoteType type) : Type(type) {}

void NoteData::ReadPositions(const std::vector<std::string>& values) {
  const size_t n = values.size() < kPositions ? values.size() : kPositions;
  using Limits = ContentLimits;
  // Each position is tested by itself, so an entry of three values sets Time, Path and Type and
  // leaves the rest alone.
  if (n > 0) Time = Limits::Bounded("note Time", TextValue::ToInt(values[0]), 0, Limits::kMaxTrackMs);
  if (n > 1) Path = values[1];
  if (n > 2) {
    const int stored = TextValue::ToInt(values[2]);
    // Types outside the file's 1..6 would index past every per-type table; refuse them as bad content.
    if (stored < 1 || stored > kNoteTypeCount) {
      throw std::invalid_argument("note type out of range: " + values[2]);
    }
    // The file counts types from 1 and the enum from 0: "3" becomes the enumerator with value 2.
    Type = static_cast<NoteType>(stored - 1);
  }
  if (n > 3) Length = Limits::Bounded("note Length", TextValue::ToIntOr(values[3], 0), 0, Limits::kMaxHits);
  // Path and Offset stay as text here; NoteManager converts them when it creates the note.
  if (n > 4) Offset = values[4];
  if (n > 5) {
    HitInterval =
        Limits::Bounded("note HitInterval", TextValue::ToIntOr(values[5], 0), 0, Limits::kMaxHitInterval);
  }
  if (n > 6) {
    MoveSpeed = Limits::Bounded("note MoveSpeed", TextValue::ToFloatOr(values[6], 0.0f), -Limits::kMaxMoveSpeed,
                                Limits::kMaxMoveSpeed);
  }
}
