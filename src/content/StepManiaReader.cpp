/*
 * Turns the text of a StepMania chart file (.sm or .ssc) into a ForeignChart whose notes carry
 * times in milliseconds. Read strips comments, cuts the text into tags and gathers song data and
 * raw charts; it converts the dance-single ones only when all tags are seen, as .sm timing may
 * stand after the notes. For each of these Timing::Check must succeed before ReadNotes asks for
 * SecondsOf, because Check builds the sums that SecondsOf reads. A refused file gives nullopt with
 * a text in `error`; the number parser's exceptions are caught inside.
 */
#include "content/StepManiaReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

#include "content/ContentLimits.h"

namespace {

using Note = ForeignChart::Note;

struct Tag {
  std::string name;  // upper case
  std::string value;
};

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Trimmed(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

// The text without its "//" comments.
std::string WithoutComments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
      // The newline stays, since Tags looks for a line break before "#" and ReadNotes splits rows
      // at line ends.
      if (i < text.size()) out += '\n';
      continue;
    }
    out += text[i];
  }
  return out;
}

// The next place of `what` at or after `from`, remembered so that a text of many tags is searched
// once, not once a tag.
class NextOf {
 public:
  NextOf(const std::string& text, std::string what) : text_(text), what_(std::move(what)) {}
  // `from` must not go down between calls: a remembered place is returned as long as it is not
  // before `from`, so an earlier match would be missed. Once nothing is found, npos is kept and no
  // further search is made.
  size_t From(size_t from) {
    if (at_ == kUnknown || (at_ != std::string::npos && at_ < from)) at_ = text_.find(what_, from);
    return at_;
  }

 private:
  static constexpr size_t kUnknown = std::string::npos - 1;
  const std::string& text_;
  const std::string what_;
  size_t at_ = kUnknown;
};

// "#NAME:value;" in order. A tag whose ";" is missing ends where the next line starts with "#".
std::vector<Tag> Tags(const std::string& text) {
  std::vector<Tag> tags;
  NextOf colons(text, ":"), semicolons(text, ";"), lines(text, "\n#");
  size_t i = text.find('#');
  while (i != std::string::npos) {
    const size_t colon = colons.From(i);
    const size_t semicolon = semicolons.From(i);
    const size_t nextLine = lines.From(i);
    // npos is larger than the text's size, so a missing mark drops out of the minimum. In
    // "#TITLE:Abc\n#BPMS:0=120;" the first tag has no semicolon of its own: the line break at 10
    // ends it, its value is "Abc", and the search goes on from 11, the next "#".
    const size_t end = std::min({semicolon, nextLine, text.size()});
    if (colon != std::string::npos && colon < end) {
      tags.push_back({Upper(Trimmed(std::string_view(text).substr(i + 1, colon - i - 1))),
                      text.substr(colon + 1, end - colon - 1)});
    }
    if (end >= text.size()) break;
    i = text.find('#', end + 1);
  }
  return tags;
}

// Reads the number at the start of the trimmed text and ignores what follows it, so "120abc" gives
// 120. Throws std::invalid_argument for empty text, text that does not start with a number and
// values out of range; std::from_chars also accepts "inf" and "nan", which the finite check
// refuses.
double Number(std::string_view text) {
  const std::string t = Trimmed(text);
  double value = 0;
  const char* first = t.data();
  if (!t.empty() && t[0] == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), value);
  if (ec != std::errc() || ptr == first || !std::isfinite(value)) throw std::invalid_argument("not a number: " + t);
  return value;
}

std::vector<std::string> Split(std::string_view text, char by) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Runs one step past the last character to close the last part. Hence there is at least one
  // part, even for empty text, and empty parts are kept: "a,,b" gives three. ParseList relies on
  // this when it takes element 0.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == by) {
      parts.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Beats and seconds of the chart's tempo changes, stops and delays.
class Timing {
 public:
  double offset = 0;
  std::vector<std::pair<double, double>> bpms, stops, delays;  // beat, value
  bool warps = false;

  // "beat=value,..." into `list`, empty entries skipped.
  static bool ParseList(const std::string& text, std::vector<std::pair<double, double>>& list, std::string& error) {
    // A repeated tag replaces the earlier list instead of adding to it.
    list.clear();
    for (const std::string& entry : Split(text, ',')) {
      if (Trimmed(entry).empty()) continue;
      const size_t eq = entry.find('=');
      if (eq == std::string::npos) {
        error = "has a timing entry without \"=\": " + std::string(ContentLimits::Excerpt(Trimmed(entry)));
        return false;
      }
      if (list.size() >= StepManiaReader::kMaxTimingEntries) {
        error = "has more than " + std::to_string(StepManiaReader::kMaxTimingEntries) + " timing entries";
        return false;
      }
      try {
        // A value may carry more fields after another "=" (ssc's stops); the first counts.
        list.emplace_back(Number(entry.substr(0, eq)), Number(Split(entry.substr(eq + 1), '=')[0]));
      } catch (const std::exception& e) {
        error = std::string("has a timing entry that is ") + e.what();
        return false;
      }
    }
    // SecondsOf and PausedBefore use binary searches, so the beats must be in order. The stable
    // sort keeps file order among equal beats, where the last tempo written is the one that rules.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
  }

  // Tempos above zero and pauses of zero or more: what plays forward in time.
  bool Check(std::string& error) {
    if (bpms.empty()) {
      error = "gives no tempo (#BPMS)";
      return false;
    }
    for (const auto& [beat, bpm] : bpms) {
      // SecondsOf divides by the tempo, so zero must be kept out as well as negative values.
      if (bpm <= 0) {
        error = "has a tempo of " + std::to_string(bpm) + " (a warp); notes that jump back in time do not map";
        return false;
      }
    }
    for (const auto* list : {&stops, &delays})
      for (const auto& [beat, seconds] : *list)
        if (seconds < 0) {
          error = "has a negative stop (a warp); notes that jump back in time do not map";
          return false;
        }
    if (warps) {
      error = "has warps; notes that jump in time do not map";
      return false;
    }
    Prepare();
    return true;
  }

  // Seconds on the music track of beat `beat`.
  double SecondsOf(double beat) const {
    // The segment that holds the beat: the last change at or before it (the first one also rules
    // before its own beat).
    size_t k = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), beat) - starts_.begin());
    k = k == 0 ? 0 : k - 1;
    // With tempos 0=120 and 8=60 and an offset of -0.5, beat 10 lies in the second segment, which
    // starts at 4 s: 0.5 + 4 + 2 * 60 / 60 = 6.5. A stop of 0.25 s at beat 4 then makes it 6.75.
    double seconds = -offset + startSeconds_[k] + (beat - starts_[k]) * 60.0 / bpms[k].second;
    seconds += PausedBefore(stops, stopSums_, beat, false) + PausedBefore(delays, delaySums_, beat, true);
    return seconds;
  }

 private:
  // Beats written in a file can be rounded decimals while row beats are computed fractions, so
  // 1.333 and 1.33333 have to count as the same beat.
  static constexpr double kSameBeat = 1e-3;

  // Adds up the seconds from the first tempo change to each later one, every stretch at the tempo
  // that starts it: with 0=120 and 8=60, the second starts at 8 * 60 / 120 = 4.
  void Prepare() {
    starts_.clear();
    startSeconds_.clear();
    double seconds = 0;
    for (size_t k = 0; k < bpms.size(); ++k) {
      if (k > 0) seconds += (bpms[k].first - bpms[k - 1].first) * 60.0 / bpms[k - 1].second;
      starts_.push_back(bpms[k].first);
      startSeconds_.push_back(seconds);
    }
    const auto sums = [](const std::vector<std::pair<double, double>>& list) {
      // The leading zero makes element n the total of the first n pauses, so PausedBefore can use
      // its count directly as the index.
      std::vector<double> out{0};
      for (const auto& [beat, s] : list) out.push_back(out.back() + s);
      return out;
    };
    stopSums_ = sums(stops);
    delaySums_ = sums(delays);
  }

  // A stop plays after the notes of its beat; a delay before them.
  static double PausedBefore(const std::vector<std::pair<double, double>>& list, const std::vector<double>& sums,
                             double beat, bool includingBeat) {
    // With a stop 4=0.5 and a delay 4=0.25, a note on beat 4 waits for the delay only (0.25 s) and
    // one on beat 5 for both (0.75 s).
    const double limit = includingBeat ? beat + kSameBeat : beat - kSameBeat;
    const size_t n = static_cast<size_t>(
        std::upper_bound(list.begin(), list.end(), limit, [](double b, const auto& e) { return b < e.first; }) -
        list.begin());
    return sums[n];
  }

  std::vector<double> starts_, startSeconds_, stopSums_, delaySums_;
};

// Tags that belong to the song's timing, at the top of the file or (.ssc) in one chart.
bool ApplyTimingTag(const Tag& tag, Timing& timing, std::string& error) {
  if (tag.name == "OFFSET") {
    try {
      timing.offset = Number(tag.value);
    } catch (const std::exception& e) {
      error = std::string("has an offset that is ") + e.what();
      return false;
    }
  } else if (tag.name == "BPMS") {
    return Timing::ParseList(tag.value, timing.bpms, error);
  } else if (tag.name == "STOPS" || tag.name == "FREEZES") {
    return Timing::ParseList(tag.value, timing.stops, error);
  } else if (tag.name == "DELAYS") {
    return Timing::ParseList(tag.value, timing.delays, error);
  } else if (tag.name == "WARPS") {
    std::vector<std::pair<double, double>> warps;
    if (!Timing::ParseList(tag.value, warps, error)) return false;
    timing.warps = std::any_of(warps.begin(), warps.end(), [](const auto& w) { return w.second > 0; });
  }
  return true;
}

// A name that is not in the table gets 5, like EDIT, and Read then prefers the chart's description
// as its name.
int RankOf(const std::string& difficulty) {
  static const std::map<std::string, int> ranks = {
      {"BEGINNER", 0}, {"EASY", 1},  {"BASIC", 1},     {"LIGHT", 1},  {"MEDIUM", 2},    {"ANOTHER", 2},
      {"TRICK", 2},    {"STANDARD", 2}, {"HARD", 3},   {"SSR", 3},    {"MANIAC", 3},    {"HEAVY", 3},
      {"CHALLENGE", 4}, {"SMANIAC", 4}, {"EXPERT", 4}, {"ONI", 4},    {"EDIT", 5}};
  const auto it = ranks.find(Upper(Trimmed(difficulty)));
  return it == ranks.end() ? 5 : it->second;
}

// One chart as text. The notes stay raw until Read has seen all tags, because the timing they need
// may come later in the file.
struct RawChart {
  std::string stepsType, difficulty, description, meter, notes;
  Timing timing;
};

// The notes of one chart's note data: measures split by ",", each of evenly spaced rows.
bool ReadNotes(const RawChart& chart, ForeignChart::Difficulty& out, bool& keysounded, std::string& error) {
  std::vector<std::string> measures = Split(chart.notes, ',');
  // Open holds by column: their start beat.
  bool holding[ContentLimits::kLanes] = {};
  // For each column, the index in out.notes of its open hold, meaningful only while `holding` is
  // true. An index, since growing the vector can invalidate a pointer.
  std::vector<size_t> holdIndex(ContentLimits::kLanes, 0);
  for (size_t m = 0; m < measures.size(); ++m) {
    std::vector<std::string> rows;
    for (const std::string& line : Split(measures[m], '\n')) {
      const std::string row = Trimmed(line);
      if (!row.empty()) rows.push_back(row);
    }
    for (size_t r = 0; r < rows.size(); ++r) {
      // A measure is four beats, shared evenly by its non-empty rows: the fourth row of eight in
      // the third measure is at 4 * (2 + 3 / 8) = 9.5. The rows are therefore gathered before a
      // beat can be computed, and a measure without rows still takes up its four beats.
      const double beat = 4.0 * (static_cast<double>(m) + static_cast<double>(r) / static_cast<double>(rows.size()));
      int column = 0;
      const std::string& row = rows[r];
      const double seconds = chart.timing.SecondsOf(beat);
      for (size_t i = 0; i < row.size() && column < ContentLimits::kLanes; ++i) {
        const char c = row[i];
        // A keysound index, or a modifier block: part of the note before it.
        if (c == '[' || c == '{' || c == '<') {
          const char close = c == '[' ? ']' : (c == '{' ? '}' : '>');
          if (c == '[') keysounded = true;
          const size_t end = row.find(close, i);
          if (end == std::string::npos) break;
          // Jumps to the closing sign without counting a column: in "1[5]01" the last two
          // characters are columns 1 and 2.
          i = end;
          continue;
        }
        Note note;
        note.ms = seconds * 1000.0;
        note.column = column;
        switch (c) {
          case '1':
          case 'L':
          case 'l':
            out.notes.push_back(note);
            break;
          case '2':
          case '4':
            note.kind = Note::Kind::Hold;
            note.endMs = note.ms;
            holding[column] = true;
            holdIndex[column] = out.notes.size();
            out.notes.push_back(note);
            break;
          case '3':
            // An end without an open hold in its column is ignored.
            if (holding[column]) {
              out.notes[holdIndex[column]].endMs = seconds * 1000.0;
              holding[column] = false;
            }
            break;
          case 'M':
          case 'm':
            note.kind = Note::Kind::Mine;
            out.notes.push_back(note);
            break;
          default:  // empty, fake or unknown: nothing to play
            break;
        }
        // Checked after each column, so the list never grows more than one past the limit; exactly
        // kMaxNotes notes are accepted.
        if (out.notes.size() > StepManiaReader::kMaxNotes) {
          error = "has a chart of more than " + std::to_string(StepManiaReader::kMaxNotes) +
                  " notes; a level holds at most that";
          return false;
        }
        ++column;
      }
    }
  }
  // A hold never ended plays as a plain note.
  for (int c = 0; c < ContentLimits::kLanes; ++c)
    if (holding[c]) out.notes[holdIndex[c]].kind = Note::Kind::Tap;
  return true;
}

}  // namespace

// One dance-single chart that fails its timing check or its notes rejects the whole file, while
// charts of other types are only remembered for the error text.
std::optional<ForeignChart> StepManiaReader::Read(std::string_view text, std::string& error) {
  const std::vector<Tag> tags = Tags(WithoutComments(text));
  ForeignChart chart;
  Timing song;
  std::vector<RawChart> raws;
  std::vector<std::string> otherTypes;
  bool inChart = false, chartTiming = false;
  std::string keysounds;
  for (const Tag& tag : tags) {
    if (tag.name == "NOTEDATA") {
      // Counted before charts are filtered by type, so other types use up the limit too.
      if (raws.size() >= kMaxCharts) {
        error = "has more than " + std::to_string(kMaxCharts) + " charts";
        return std::nullopt;
      }
      raws.push_back({});
      raws.back().timing = song;
      inChart = true;
      chartTiming = false;
      continue;
    }
    if (!inChart) {
      if (tag.name == "TITLE") chart.title = Trimmed(tag.value);
      else if (tag.name == "ARTIST") chart.artist = Trimmed(tag.value);
      else if (tag.name == "MUSIC") chart.audioFile = Trimmed(tag.value);
      else if (tag.name == "KEYSOUNDS") keysounds = Trimmed(tag.value);
      if (tag.name == "NOTES") {
        // .sm: "type:description:difficulty:meter:radar:notes" in one tag.
        const std::vector<std::string> fields = Split(tag.value, ':');
        if (fields.size() < 6) continue;
        if (raws.size() >= kMaxCharts) {
          error = "has more than " + std::to_string(kMaxCharts) + " charts";
          return std::nullopt;
        }
        // Difficulty is the tag's third field and description its second, the reverse of
        // RawChart's order. The timing stays empty until the song's is complete.
        RawChart raw{Trimmed(fields[0]), Trimmed(fields[2]), Trimmed(fields[1]), Trimmed(fields[3]), fields[5], {}};
        raws.push_back(std::move(raw));
        continue;
      }
      if (!ApplyTimingTag(tag, song, error)) return std::nullopt;
      continue;
    }
    RawChart& raw = raws.back();
    if (tag.name == "STEPSTYPE") raw.stepsType = Trimmed(tag.value);
    else if (tag.name == "DIFFICULTY") raw.difficulty = Trimmed(tag.value);
    else if (tag.name == "DESCRIPTION" || tag.name == "CHARTNAME") {
      if (raw.description.empty()) raw.description = Trimmed(tag.value);
    } else if (tag.name == "METER") raw.meter = Trimmed(tag.value);
    else if (tag.name == "NOTES" || tag.name == "NOTES2") raw.notes = tag.value;
    else if (tag.name == "OFFSET" || tag.name == "BPMS" || tag.name == "STOPS" || tag.name == "DELAYS" ||
             tag.name == "WARPS") {
      // A chart's own timing replaces the song's as a whole; only the offset carries over when
      // the chart gives none.
      if (!chartTiming) {
        // Done once per chart, at its first timing tag, so that a #STOPS after #BPMS adds to the
        // chart's timing instead of wiping it.
        raw.timing = Timing{};
        raw.timing.offset = song.offset;
        chartTiming = true;
      }
      if (!ApplyTimingTag(tag, raw.timing, error)) return std::nullopt;
    }
  }
  // .sm charts take the song's timing, wherever in the file it stands.
  if (!inChart)
    for (RawChart& raw : raws) raw.timing = song;

  for (RawChart& raw : raws) {
    if (Upper(raw.stepsType) != "DANCE-SINGLE") {
      if (std::find(otherTypes.begin(), otherTypes.end(), raw.stepsType) == otherTypes.end())
        otherTypes.push_back(raw.stepsType);
      continue;
    }
    if (!raw.timing.Check(error)) return std::nullopt;
    // 0 stands for not set yet, so the first converted chart decides. Check has just shown that
    // the chart's own list is not empty, which makes its front() valid.
    if (chart.bpm == 0) chart.bpm = song.bpms.empty() ? raw.timing.bpms.front().second : song.bpms.front().second;
    ForeignChart::Difficulty difficulty;
    difficulty.rank = RankOf(raw.difficulty);
    // An "Edit" chart described as "My Mix" is named "My Mix"; a chart of a lower rank keeps its
    // difficulty text.
    difficulty.name = difficulty.rank == 5 && !raw.description.empty() ? raw.description : raw.difficulty;
    try {
      difficulty.meter = raw.meter.empty() ? 0 : Number(raw.meter);
    } catch (const std::exception&) {
      // A meter that is not a number costs only the meter, not the chart.
      difficulty.meter = 0;
    }
    if (!ReadNotes(raw, difficulty, chart.keysounded, error)) return std::nullopt;
    chart.difficulties.push_back(std::move(difficulty));
  }
  if (chart.difficulties.empty()) {
    std::string types;
    for (const auto& t : otherTypes) types += (types.empty() ? "" : ", ") + std::string(ContentLimits::Excerpt(t));
    error = types.empty() ? "has no chart"
                          : "has no four-panel chart (dance-single), only " + types +
                                "; other key counts do not map to the four lanes";
    return std::nullopt;
  }
  if (!keysounds.empty()) chart.keysounded = true;
  chart.SortDifficulties();
  return chart;
}
