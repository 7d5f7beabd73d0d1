/*
 * Walks the beatmap text line by line, remembering the current [section], and gathers song
 * details, the first usable tempo and the notes into one chart. A note's column depends on the key
 * count, so notes met before that count is known are skipped. Mode and key count are judged after
 * the whole text is read, while a wrong first line or too many notes ends the reading at once.
 * Single malformed lines are passed over without refusing the file.
 */
#include "content/OsuManiaReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

#include "content/ContentLimits.h"

namespace {

using Note = ForeignChart::Note;

// The playfield is 512 osu! pixels wide; a key's column is its share of it.
constexpr double kFieldWidth = 512.0;
// These are bits of the type field, where others may be set beside them, so they are tested with
// `&` and not compared.
constexpr int kHoldBit = 128;
constexpr int kCircleBit = 1;

// Returns a view into the same text, valid as long as that text lives. It also strips the "\r"
// that Windows line ends leave.
std::string_view Trimmed(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// Reads the number at the front and ignores what follows, so "12abc" gives 12. `from_chars` also
// accepts "inf" and "nan", hence the finite check.
std::optional<double> Number(std::string_view text) {
  text = Trimmed(text);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr == text.data() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Stops after `most` fields and drops the rest: "a,b,c" with a limit of 2 gives "a" and "b". With
// a limit above zero there is at least one field, even for an empty line.
std::vector<std::string_view> Fields(std::string_view line, char by, size_t most) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t i = 0; i <= line.size() && fields.size() < most; ++i) {
    if (i == line.size() || line[i] == by) {
      fields.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

}  // namespace

std::optional<ForeignChart> OsuManiaReader::Read(std::string_view text, std::string& error) {
  ForeignChart chart;
  ForeignChart::Difficulty difficulty;
  std::string section;
  std::optional<double> mode, keys;
  bool sampled = false;
  size_t pos = 0;
  // A UTF-8 byte order mark would otherwise make the first-line check fail.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  if (Trimmed(text.substr(pos, text.find('\n', pos) - pos)).rfind("osu file format", 0) != 0) {
    error = "is not an osu! beatmap (no \"osu file format\" line)";
    return std::nullopt;
  }
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trimmed(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.substr(0, 2) == "//") continue;
    if (line.front() == '[' && line.back() == ']') {
      section = std::string(line.substr(1, line.size() - 2));
      continue;
    }
    if (section == "TimingPoints") {
      const auto f = Fields(line, ',', 8);
      const auto beatLength = f.size() > 1 ? Number(f[1]) : std::nullopt;
      // A "0" in the seventh field marks a line that inherits its tempo. Shorter lines lack the
      // field and count as setting one.
      const bool uninherited = f.size() < 7 || Trimmed(f[6]) != "0";
      // The beat length is in milliseconds, so 500 gives 60000 / 500 = 120 BPM. The test for zero
      // keeps the first tempo found.
      if (chart.bpm == 0 && beatLength && *beatLength > 0 && uninherited) chart.bpm = 60000.0 / *beatLength;
      continue;
    }
    if (section == "HitObjects") {
      const auto f = Fields(line, ',', 6);
      if (f.size() < 4) continue;
      const auto x = Number(f[0]), time = Number(f[2]), type = Number(f[3]);
      if (!x || !time || !type || !keys || *keys <= 0) continue;
      // Clamped before the cast, because converting a double outside the range of int is
      // undefined.
      const int kind = static_cast<int>(std::clamp(*type, 0.0, 1e6));
      Note note;
      note.ms = *time;
      // With 4 keys, x = 192 gives 192 * 4 / 512 = 1.5, so column 1; x = 512 gives 4 and is held
      // to column 3. The inner clamp keeps the upper bound from falling below the lower one.
      note.column = static_cast<int>(std::clamp(std::floor(*x * *keys / kFieldWidth), 0.0, std::clamp(*keys - 1, 0.0, 99.0)));
      if (kind & kHoldBit) {
        // A hold's end time comes before the first ":" of the sixth field. Without a readable one
        // the hold ends where it starts.
        const auto endTime = f.size() > 5 ? Number(Fields(f[5], ':', 1)[0]) : std::nullopt;
        note.kind = Note::Kind::Hold;
        note.endMs = endTime ? *endTime : note.ms;
      } else if (!(kind & kCircleBit)) {
        // Neither a hold nor a circle, so it gives no note.
        continue;
      }
      // A sample file named after the last ":" makes the note its own sound.
      if (f.size() > 5) {
        const std::string_view extras = Trimmed(f[5]);
        const size_t colon = extras.rfind(':');
        if (colon != std::string_view::npos && !Trimmed(extras.substr(colon + 1)).empty()) sampled = true;
      }
      difficulty.notes.push_back(note);
      // Checked as notes arrive, so an oversized file is refused before the rest of it is read.
      if (difficulty.notes.size() > kMaxNotes) {
        error = "has more than " + std::to_string(kMaxNotes) + " notes; a level holds at most that";
        return std::nullopt;
      }
      continue;
    }
    // Splits at the first colon, so a title such as "A: B" stays whole.
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = Trimmed(line.substr(0, colon));
    const std::string_view value = Trimmed(line.substr(colon + 1));
    if (section == "General") {
      if (key == "AudioFilename") chart.audioFile = std::string(value);
      else if (key == "Mode") mode = Number(value);
    } else if (section == "Metadata") {
      if (key == "Title") chart.title = std::string(value);
      else if (key == "Artist") chart.artist = std::string(value);
      else if (key == "Version") difficulty.name = std::string(value);
    } else if (section == "Difficulty") {
      if (key == "CircleSize") keys = Number(value);
      else if (key == "OverallDifficulty") difficulty.meter = Number(value).value_or(0);
    }
  }
  // A missing or unreadable mode counts as 0 and is refused below.
  const int modeNumber = mode ? static_cast<int>(std::clamp(*mode, -1.0, 100.0)) : 0;
  if (modeNumber != 3) {
    error = "is an osu! beatmap of mode " + std::to_string(modeNumber) + "; only osu!mania (mode 3) charts map";
    return std::nullopt;
  }
  if (!keys || *keys != 4) {
    const int count = keys ? static_cast<int>(std::clamp(*keys, -1.0, 100.0)) : 0;
    error = "is a " + std::to_string(count) + "-key chart; only 4-key charts map to the four lanes";
    return std::nullopt;
  }
  const std::string audio(Trimmed(chart.audioFile));
  // Sampled notes alone do not make a chart keysounded; it must also name no real music file. The
  // placeholder "virtual" is then cleared so that it is not taken for a file name.
  if ((audio.empty() || audio == "virtual") && sampled) chart.keysounded = true;
  if (audio == "virtual") chart.audioFile.clear();
  if (difficulty.name.empty()) difficulty.name = "Normal";
  chart.difficulties.push_back(std::move(difficulty));
  return chart;
}
