/*
 * Turns an audio analysis into two playable levels and the song-list records that describe them.
 * Make fits the beat grid first, since both levels and the records depend on it, then runs one
 * LevelBuilder per level and builds the records from the finished notes. The builder works in
 * beats: it snaps onsets to the grid, picks out held tones, thins the rest by priority and
 * decorates what remains with stars, bombs and coins. Beats become milliseconds on each note as it
 * is created, and ToJson later writes the notes by position.
 */
#include "content/SongCharter.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>

#include "content/SongDifficulty.h"
#include "content/SongUnlockType.h"

namespace {

using Kind = ChartedNote::Kind;

// A note needs 1.5 s to fly in; nothing comes before 2 s.
constexpr double kFirstNoteSeconds = 2.0;
// The last note leaves the song two seconds and a half to ring out.
constexpr double kTailSeconds = 2.5;
// An onset this far from the grid is not on it (a swing, a flam, a tracker's slip).
constexpr double kGridTolerance = 0.035;
// The shortest gaps the aiming player crosses lanes in, with room to spare: a whole lane change
// of the weight sets takes the finger about 0.1 s.
constexpr double kNormalMinGapSeconds = 0.33;
constexpr double kHardMinGapSeconds = 0.19;

// A note still being placed. The beat decides spacing and order, priority settles which onset
// survives a clash, and strength is kept apart from it for choosing stars; only the note itself
// leaves the builder.
struct Candidate {
  double beat = 0;  // on the grid, in beats from its origin
  float strength = 0;
  double priority = 0;
  ChartedNote note;
};

// Takes a copy because nth_element reorders its input. An even count gives the upper middle value:
// 1, 2, 3, 4 gives 3.
double Median(std::vector<float> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The value with about a share q of the others below it: for ten values and q = 0.35 the index is
// 3, the fourth smallest. The min keeps q = 1 inside the list.
double Quantile(std::vector<float> values, double q) {
  if (values.empty()) return 0;
  const size_t k = std::min(values.size() - 1, static_cast<size_t>(q * values.size()));
  std::nth_element(values.begin(), values.begin() + k, values.end());
  return values[k];
}

// Builds one level. It keeps references to the analysis and the grid, so both must outlive it, and
// its lists fill up as the steps run, so each builder serves one Build call.
class LevelBuilder {
 public:
  LevelBuilder(const engine::AudioAnalysis& a, const BeatGrid& grid, SongCharter::Level level, double spacing)
      : a_(a), grid_(grid), hard_(level == SongCharter::Level::Hard), spacing_(std::max(1.0, spacing)) {
    // Near-silent frames stay out of the median; a long silent intro would otherwise pull down the
    // loudness that held tones are measured against.
    std::vector<float> loud;
    for (float e : a.energy)
      if (e > 1e-4f) loud.push_back(e);
    medianEnergy_ = Median(loud);
    std::vector<float> strengths;
    for (const auto& o : a.onsets) strengths.push_back(o.strength);
    medianStrength_ = Median(strengths);
    firstBeat_ = grid.BeatOf(kFirstNoteSeconds);
    lastBeat_ = grid.BeatOf(a.seconds - kTailSeconds);
    const double minGapSeconds = hard_ ? kHardMinGapSeconds : kNormalMinGapSeconds;
    // The gap starts at half a beat on hard and a whole beat on normal, then grows by half beats
    // until it lasts long enough. At 200 BPM a beat is 0.3 s: hard goes from 0.15 s to one beat,
    // normal from 0.3 s to one and a half.
    minGapBeats_ = (hard_ ? 0.5 : 1.0) * spacing_;
    // With a period of zero the loop below would never end, so an invalid grid skips it.
    if (grid.Valid())
      while (minGapBeats_ * grid.period < minGapSeconds * spacing_) minGapBeats_ += 0.5;
  }

  // The order matters. Held tones come before Thin, which gives them their place ahead of the
  // onsets; stars come before the rests, because a bomb's lane depends on lanes already fixed; the
  // intro coins come last, so they are not taken for neighbours of a rest.
  std::vector<ChartedNote> Build() {
    if (!grid_.Valid() || a_.onsets.empty()) return {};
    CollectCandidates();
    FindHeldTones();
    Thin();
    PlaceStars();
    PlaceRests();
    PlaceIntroCoins();
    std::vector<ChartedNote> notes;
    for (const auto& c : accepted_) notes.push_back(c.note);
    std::stable_sort(notes.begin(), notes.end(),
                     [](const ChartedNote& x, const ChartedNote& y) { return x.time < y.time; });
    return notes;
  }

 private:
  int Ms(double beat) const { return static_cast<int>(std::lround(grid_.TimeOf(beat) * 1000.0)); }
  bool Playable(double beat) const { return beat >= firstBeat_ && beat <= lastBeat_; }

  // Averages the energy frames of a span cut to the song's length. A span with no frames left
  // counts as silent and gives 0.
  double MeanEnergy(double fromSeconds, double toSeconds) const {
    const long from = std::max(0L, std::lround(fromSeconds / a_.hopSeconds));
    const long to = std::min(static_cast<long>(a_.energy.size()), std::lround(toSeconds / a_.hopSeconds));
    if (to <= from) return 0;
    double sum = 0;
    for (long i = from; i < to; ++i) sum += a_.energy[static_cast<size_t>(i)];
    return sum / static_cast<double>(to - from);
  }

  // Sound all through the span, no quarter of a beat falling quiet: a tone held, not a rest.
  bool Sustained(double fromSeconds, double toSeconds) const {
    if (MeanEnergy(fromSeconds, toSeconds) < 0.35 * medianEnergy_) return false;
    // The average alone would let a loud start hide a gap, so each quarter beat is tested as well,
    // against a lower limit. A remainder shorter than a quarter beat counts only in the average.
    const double step = grid_.period / 4;
    for (double t = fromSeconds; t + step <= toSeconds; t += step)
      if (MeanEnergy(t, t + step) < 0.2 * medianEnergy_) return false;
    return true;
  }

  // Onsets near the grid: whole beats on normal, half beats too on hard. Stronger onsets, and the
  // beats over the half beats, win a clash.
  void CollectCandidates() {
    // Grid steps per beat. At 120 BPM an onset at beat 7.45 snaps to 7.5 on hard, 0.025 s away,
    // and is kept; on normal it snaps to 7, 0.225 s away, and is dropped.
    const int sub = hard_ ? 2 : 1;
    std::vector<float> strengths;
    for (const auto& o : a_.onsets) strengths.push_back(o.strength);
    // The weakest onsets are left out relative to this song, about a tenth of them on hard and a
    // third on normal, so a softly played song is not emptied by a fixed limit.
    const double floor = Quantile(strengths, hard_ ? 0.1 : 0.35);
    for (const auto& o : a_.onsets) {
      if (o.strength < floor) continue;
      const double beat = grid_.BeatOf(o.seconds);
      const double snapped = std::round(beat * sub) / sub;
      if (std::abs(beat - snapped) * grid_.period > std::min(kGridTolerance, grid_.period / sub * 0.2)) continue;
      if (!Playable(snapped)) continue;
      const bool onBeat = std::abs(snapped - std::round(snapped)) < 1e-9;
      Candidate c;
      c.beat = snapped;
      c.strength = o.strength;
      // A half beat counts 0.6 and a downbeat 1.2, so a half-beat onset of strength 1.5 scores 0.9
      // and loses to a plain beat of strength 1.
      c.priority = o.strength * (onBeat ? 1.0 : 0.6) * (onBeat && grid_.IsDownbeat(std::lround(snapped)) ? 1.2 : 1.0);
      c.note.time = Ms(snapped);
      c.note.kind = onBeat ? Kind::Normal : Kind::Slider;
      // Two onsets can snap to the same beat; the one with the higher priority stays, and on a tie
      // the earlier one found.
      auto same = std::find_if(candidates_.begin(), candidates_.end(),
                               [&](const Candidate& x) { return std::abs(x.beat - snapped) < 1e-9; });
      if (same == candidates_.end())
        candidates_.push_back(c);
      else if (same->priority < c.priority)
        *same = c;
    }
  }

  // A tone that rings on for beats with nothing strong starting (an arpeggio's soft plucks under a
  // held chord do not count): a multi-hit note, an eighth note between hits, held while it lasts.
  void FindHeldTones() {
    std::vector<const engine::AudioOnset*> marks;
    for (const auto& o : a_.onsets)
      if (o.strength >= 0.75 * medianStrength_) marks.push_back(&o);
    // Half a beat in milliseconds: 250 at 120 BPM.
    const int interval = static_cast<int>(std::lround(grid_.period * 500.0));
    const int wantedHits = hard_ ? 6 : 4;
    const size_t maxHolds = hard_ ? 4 : 3;
    struct Hold {
      double beat, gapBeats;
    };
    std::vector<Hold> found;
    for (size_t i = 0; i + 1 < marks.size(); ++i) {
      const double start = marks[i]->seconds, end = marks[i + 1]->seconds;
      const double gapBeats = (end - start) / grid_.period;
      // The seconds limit takes over above 150 BPM, where three beats last less than 1.2 s.
      if (gapBeats < 3.0 || end - start < 1.2) continue;
      const double beat = std::round(grid_.BeatOf(start) * 2) / 2;
      if (std::abs(grid_.TimeOf(beat) - start) > kGridTolerance || !Playable(beat)) continue;
      if (!Playable(beat + gapBeats) || !Sustained(start, end)) continue;
      found.push_back({beat, gapBeats});
    }
    // Longest first, so the cap on holds and the 16-beat distance between them cost the shorter
    // tones, not the longer ones.
    std::stable_sort(found.begin(), found.end(), [](const Hold& x, const Hold& y) { return x.gapBeats > y.gapBeats; });
    for (const auto& h : found) {
      if (holds_.size() >= maxHolds) break;
      const bool apart = std::all_of(holds_.begin(), holds_.end(),
                                     [&](const Candidate& c) { return std::abs(c.beat - h.beat) >= 16.0; });
      if (!apart) continue;
      // Room for the hits and a beat to move on before the next onset.
      const int room = static_cast<int>(((h.gapBeats - 1.0) * grid_.period * 1000.0) / interval);
      // At 120 BPM a gap of 4 beats leaves 3 * 500 / 250 = 6 hits of room: hard uses all 6, normal
      // stops at 4.
      const int hits = std::min(wantedHits, room);
      if (hits < 3) continue;
      Candidate c;
      c.beat = h.beat;
      c.strength = 0;
      c.priority = 1e9;
      c.note.time = Ms(h.beat);
      c.note.kind = Kind::MoreHit;
      c.note.lane = 2 + static_cast<int>(holds_.size() % 2);
      c.note.fixedOffset = true;
      c.note.length = hits;
      c.note.hitInterval = interval;
      holds_.push_back(c);
    }
  }

  // Beats from a hold's start until another note may follow: its hits plus half a beat, scaled by
  // the spacing. Four hits of 250 ms at 120 BPM give 2 + 0.5 = 2.5 beats.
  double HoldBeats(const Candidate& h) const {
    return h.note.length * h.note.hitInterval / 1000.0 / grid_.period + 0.5 * spacing_;
  }

  // A hold blocks a stretch before it and its whole length. On normal at 120 BPM, a four-hit hold
  // at beat 8 blocks everything between beats 7 and 10.5, while beat 7 itself stays free. The
  // small slack lets notes exactly one minimum gap apart both stand.
  bool Clashes(const Candidate& c) const {
    for (const auto& h : holds_)
      if (c.beat > h.beat - (hard_ ? 0.75 : 1.0) * spacing_ && c.beat < h.beat + HoldBeats(h)) return true;
    for (const auto& x : accepted_)
      if (std::abs(x.beat - c.beat) < minGapBeats_ - 1e-6) return true;
    return false;
  }

  // Greedy: the highest priority is placed first and later ones must fit around it. With a gap of
  // 1.5 beats and onsets on beats 4, 5 and 6, a strongest 5 removes both others, while a strongest
  // 4 removes only 5.
  void Thin() {
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const Candidate& x, const Candidate& y) { return x.priority > y.priority; });
    accepted_ = holds_;
    for (const auto& c : candidates_)
      if (!Clashes(c)) accepted_.push_back(c);
    SortAccepted();
  }

  // PlaceRests compares neighbours and PlaceIntroCoins takes the front as the first note, so the
  // list must be back in beat order after each step that appends.
  void SortAccepted() {
    std::stable_sort(accepted_.begin(), accepted_.end(),
                     [](const Candidate& x, const Candidate& y) { return x.beat < y.beat; });
  }

  // How much a downbeat opens: its onset's strength times how much louder the next two beats are
  // than the two before (a drop, a chorus, the band coming in).
  double DownbeatWeight(const Candidate& c) const {
    const double t = grid_.TimeOf(c.beat), span = 2 * grid_.period;
    const double before = MeanEnergy(t - span, t), after = MeanEnergy(t, t + span);
    // The floor avoids dividing by zero after silence, and the clamp keeps one sudden entry from
    // outweighing everything: energy going from 0.1 to 0.3 triples the weight, while a start out
    // of silence counts at most fourfold.
    const double rise = std::clamp(after / std::max(1e-6, before), 0.5, 4.0);
    return c.strength * rise;
  }

  // Three stars on the strongest downbeats, at least eight bars apart.
  void PlaceStars() {
    // Holds indices into accepted_, which stay valid because nothing is added or reordered until
    // the stars are set. Downbeats sort ahead of the other beats, whatever their weight.
    std::vector<size_t> order;
    for (size_t i = 0; i < accepted_.size(); ++i)
      if (accepted_[i].note.kind == Kind::Normal) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
      const bool dx = grid_.IsDownbeat(std::lround(accepted_[x].beat));
      const bool dy = grid_.IsDownbeat(std::lround(accepted_[y].beat));
      if (dx != dy) return dx;
      return DownbeatWeight(accepted_[x]) > DownbeatWeight(accepted_[y]);
    });
    std::vector<size_t> stars;
    // Each pass accepts a smaller distance, so a short song still gets its three stars if it has
    // three plain notes. In the last pass the index test alone stops a note from being chosen
    // twice.
    for (double apart : {32.0, 8.0, 0.0}) {
      for (size_t i : order) {
        if (stars.size() >= 3) break;
        const bool far = std::all_of(stars.begin(), stars.end(), [&](size_t s) {
          return s != i && std::abs(accepted_[s].beat - accepted_[i].beat) >= apart;
        });
        if (far) stars.push_back(i);
      }
    }
    for (size_t i : stars) {
      accepted_[i].note.kind = Kind::Star;
      if (accepted_[i].note.lane == 0) accepted_[i].note.lane = 2 + static_cast<int>(i % 2);
    }
  }

  // Rests between notes: a bomb in a lane away from both neighbours (which then keep fixed lanes,
  // so a player who follows the notes never crosses it), or a coin to pick up.
  void PlaceRests() {
    const double bombRest = (hard_ ? 1.0 : 2.0) * spacing_;
    const double coinRest = (hard_ ? 1.5 : 2.0) * spacing_;
    // On hard, one bomb per 48 beats but at least three: a last beat of 240 allows five.
    const size_t wantedBombs = hard_ ? std::max<size_t>(3, static_cast<size_t>(lastBeat_ / 48)) : 2;
    const size_t wantedCoins = hard_ ? 5 : 4;
    // Kept aside until the loop ends: appending to accepted_ inside it could move the elements
    // that prev and next refer to, and would turn the extras into neighbours.
    std::vector<Candidate> extras;
    size_t bombs = 0, coins = 0;
    // Far enough back that the first bomb and the first coin pass the 16-beat test.
    double lastBomb = -100, lastCoin = -100;
    for (size_t i = 1; i < accepted_.size(); ++i) {
      Candidate& prev = accepted_[i - 1];
      Candidate& next = accepted_[i];
      const double prevEnd = prev.note.kind == Kind::MoreHit ? prev.beat + HoldBeats(prev) : prev.beat;
      const double rest = next.beat - prevEnd;
      if (rest < std::min(bombRest, coinRest)) continue;
      // The middle of the rest on the nearest half beat: between beats 10 and 13 that is 11.5.
      const double mid = std::round((prevEnd + next.beat) * 0.5 * 2.0) / 2.0;
      const bool plainNeighbours = prev.note.kind != Kind::MoreHit && next.note.kind != Kind::MoreHit;
      if (bombs < wantedBombs && plainNeighbours && rest >= bombRest && prev.beat - lastBomb >= 16.0) {
        if (prev.note.lane == 0) prev.note.lane = 1 + static_cast<int>(i % 2);
        if (next.note.lane == 0) next.note.lane = prev.note.lane;
        const int high = std::max(prev.note.lane, next.note.lane);
        const int low = std::min(prev.note.lane, next.note.lane);
        // Both neighbours in lanes 1 and 2 put the bomb in 4; both in 3 and 4 put it in 1. If they
        // lie on either side of the middle, as 2 and 3 do, no lane is far enough from both, and
        // the rest may take a coin instead.
        const int lane = high <= 2 ? 4 : (low >= 3 ? 1 : 0);
        if (lane > 0) {
          extras.push_back(Extra(mid, Kind::Boom, lane));
          ++bombs;
          lastBomb = mid;
          continue;
        }
      }
      if (coins < wantedCoins && rest >= coinRest && mid - lastCoin >= 16.0) {
        extras.push_back(Extra(mid, Kind::Coin, 2 + static_cast<int>(coins % 2)));
        ++coins;
        lastCoin = mid;
      }
    }
    for (auto& e : extras) accepted_.push_back(e);
    SortAccepted();
  }

  // Coins every two beats of a quiet opening, before the first note.
  void PlaceIntroCoins() {
    const int count = hard_ ? 3 : 2;
    const double firstNote = accepted_.empty() ? lastBeat_ : accepted_.front().beat;
    std::vector<Candidate> coins;
    double beat = std::ceil(firstBeat_);
    // A coin needs two clear beats before the first note. Starting at beat 4 with the first note
    // on 9, coins land on 4 and 6; one on 8 would be too close.
    for (int k = 0; k < count && beat + 2.0 <= firstNote; ++k, beat += 2.0)
      coins.push_back(Extra(beat, Kind::Coin, 2 + k % 2));
    for (auto& c : coins) accepted_.push_back(c);
    SortAccepted();
  }

  // Bombs get the fixed offset, so no sideways offset from the weight set shifts them out of the
  // lane chosen for them; coins leave it open.
  Candidate Extra(double beat, Kind kind, int lane) const {
    Candidate c;
    c.beat = beat;
    c.note.time = Ms(beat);
    c.note.kind = kind;
    c.note.lane = lane;
    c.note.fixedOffset = kind == Kind::Boom;
    return c;
  }

  const engine::AudioAnalysis& a_;
  const BeatGrid& grid_;
  const bool hard_;
  const double spacing_;
  double medianEnergy_ = 0, medianStrength_ = 0;
  double firstBeat_ = 0, lastBeat_ = 0, minGapBeats_ = 1;
  // Snapped onsets, held tones and the level itself. The level starts as a copy of the held tones.
  std::vector<Candidate> candidates_, holds_, accepted_;
};

std::string Decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Two seconds after the last note ends, but at least half a second before the music does. In a 180
// s track a single note at 177.5 s, the latest allowed, gives exactly that limit of 179.5 s.
int EndTime(const std::vector<ChartedNote>& notes, int musicMs) {
  int last = 0;
  for (const auto& n : notes) last = std::max(last, n.EndMs());
  return std::min(last + 2000, musicMs - 500);
}

// How busy a level is, one to five, from its notes per minute.
std::string Busyness(const std::vector<ChartedNote>& notes, int musicMs) {
  // Everything in the list counts, coins and bombs included. 180 entries in three minutes are 60 a
  // minute, which gives 2; from 160 a minute on it is 5.
  const double perMinute = notes.size() * 60000.0 / std::max(1, musicMs);
  return std::to_string(std::clamp(static_cast<int>(perMinute / 40.0) + 1, 1, 5));
}

}  // namespace

// Fields are known by position alone, so a skipped one before a used one is filled with an empty
// text. A bomb at 12000 ms in lane 4 becomes [12000, "4", 5, "", "0"]; a plain note with a free
// lane is just [12000, "", 1].
nlohmann::json ChartedNote::ToJson() const {
  nlohmann::json entry = {time, lane > 0 ? std::to_string(lane) : std::string(), static_cast<int>(kind) + 1};
  if (length > 0 || fixedOffset || hitInterval > 0) entry.push_back(length > 0 ? nlohmann::json(length) : nlohmann::json(""));
  if (fixedOffset || hitInterval > 0) entry.push_back(fixedOffset ? "0" : "");
  if (hitInterval > 0) entry.push_back(hitInterval);
  return entry;
}

std::vector<ChartedNote> SongCharter::ChartLevel(const engine::AudioAnalysis& analysis, const BeatGrid& grid,
                                                 Level level, double spacing) {
  return LevelBuilder(analysis, grid, level, spacing).Build();
}

nlohmann::json SongCharter::LevelJson(const std::vector<ChartedNote>& notes) {
  nlohmann::json level = nlohmann::json::array();
  for (const auto& n : notes) level.push_back(n.ToJson());
  return level;
}

// Works on unsigned bytes because isalnum is undefined for negative values, and drops every byte
// of a multi-byte UTF-8 letter. "Don't Stop!" becomes "DontStop".
std::string SongCharter::PlainName(const std::string& text) {
  std::string name;
  for (unsigned char ch : text)
    if (std::isalnum(ch) && ch < 0x80 && name.size() < 40) name += static_cast<char>(ch);
  return name;
}

SongCharter::Chart SongCharter::Make(const engine::AudioAnalysis& analysis, const Options& options) {
  Chart chart;
  chart.grid = BeatGrid::Fit(analysis, options.bpmHint);
  chart.musicMs = static_cast<int>(analysis.seconds * 1000.0);
  chart.normal = ChartLevel(analysis, chart.grid, Level::Normal, options.spacing);
  chart.hard = ChartLevel(analysis, chart.grid, Level::Hard, options.spacing);
  chart.records = Records(chart, options);
  return chart;
}

nlohmann::json SongCharter::Records(const Chart& chart, const Options& options) {
  nlohmann::json records = nlohmann::json::array();
  const std::string difficulties[4] = {SongDifficulty::Normal, SongDifficulty::Hard, SongDifficulty::Expert,
                                       SongDifficulty::Endless};
  const int hp[4] = {3, 3, 3, 1};
  const double speed[4] = {1.0, 1.2, 1.2, 1.0};
  for (int d = 0; d < 4; ++d) {
    // Only the first record describes the normal level; the other three share the hard notes and
    // differ in hit points, speed and name.
    const auto& notes = d == 0 ? chart.normal : chart.hard;
    // The thousands digit of the id tells the difficulty: song 900 gives 1900, 2900, 3900 and
    // 4900. SongData gets the song id back as the remainder by 1000, so ids must stay below 1000.
    // The order of the values is the order SongData reads them in.
    records.push_back(nlohmann::json::array(
        {(d + 1) * 1000 + options.songId, options.name, options.artist, difficulties[d], SongUnlockType::Star, "",
         options.baseUrl + "/music/mp3/" + options.name + ".mp3", hp[d],
         options.baseUrl + "/music/img/" + std::to_string(options.songId) + ".png",
         d == 0 ? kPathNormal : kPathHard, Decimal(chart.grid.Bpm()), 0, EndTime(notes, chart.musicMs),
         Busyness(notes, chart.musicMs), "", "", Decimal(speed[d])}));
  }
  return records;
}
