/*
 * Converts a recorded run to JSON text and back. Writing is a plain dump of the fields, while
 * reading checks type and range field by field through the small helpers, which throw Refusal with
 * a reason. FromText catches whatever is thrown and turns it into its error text, so a caller gets
 * either a complete ReplayData or nothing. The key names and the order of values in an input row
 * are shared by both directions and must change together.
 */
#include "gameplay/ReplayData.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <tuple>

#include "content/JsonText.h"

namespace {
using Json = nlohmann::ordered_json;

// Bounds of what a real run can hold; anything beyond is a damaged or made-up file.
constexpr size_t kMaxTextLength = 4096;
constexpr int kMaxFps = 1000;
constexpr int kMaxLoops = 100000;
constexpr int kMaxTrackMs = 24 * 3600 * 1000;
constexpr float kMaxCanvasX = 1.0e6f;
// Far beyond the settings' range, which may widen; a second of offset is no real setting.
constexpr int kMaxOffsetMs = 1000;
// A song record has 17 values; a few more are tolerated as the song list tolerates them.
constexpr size_t kMaxSongRecordLength = 64;

struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The reference points into `object`, which must outlive it.
const Json& Member(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) throw Refusal(std::string("no ") + name);
  return *it;
}

// The limit counts bytes, not characters, and a text with an embedded NUL is refused as well.
std::string Text(const Json& object, const char* name, size_t maxLength = kMaxTextLength) {
  const Json& v = Member(object, name);
  if (!v.is_string()) throw Refusal(std::string(name) + " is not a text");
  std::string s = v.get<std::string>();
  if (s.size() > maxLength || s.find('\0') != std::string::npos) throw Refusal(std::string(name) + " is too long");
  return s;
}

// Accepts low to high inclusive; `high` must not be negative, because it is cast to unsigned for
// the first comparison.
int64_t Integer(const Json& value, const char* name, int64_t low, int64_t high) {
  int64_t n = 0;
  // The library also reports unsigned values as integers, so this case comes first. Comparing
  // before the cast keeps a value above the int64_t range from turning negative.
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(high)) throw Refusal(std::string(name) + " is out of range");
    n = static_cast<int64_t>(u);
  } else if (value.is_number_integer()) {
    n = value.get<int64_t>();
  } else {
    // A number parsed as floating point, such as 3.0, ends here too.
    throw Refusal(std::string(name) + " is not a whole number");
  }
  if (n < low || n > high) throw Refusal(std::string(name) + " is out of range");
  return n;
}

int64_t MemberInteger(const Json& object, const char* name, int64_t low, int64_t high) {
  return Integer(Member(object, name), name, low, high);
}

// Seeds and generator words may use all 64 bits, which Integer could not return; a negative number
// is refused.
uint64_t Unsigned(const Json& value, const char* name) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) return static_cast<uint64_t>(value.get<int64_t>());
  throw Refusal(std::string(name) + " is not a whole number");
}

float Finite(const Json& value, const char* name, float limit) {
  if (!value.is_number()) throw Refusal(std::string(name) + " is not a number");
  // The range is tested as a double, before narrowing, so a huge number is refused rather than
  // becoming an infinite float.
  const double d = value.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > limit) throw Refusal(std::string(name) + " is out of range");
  return static_cast<float>(d);
}

bool Flag(const Json& object, const char* name) {
  const Json& v = Member(object, name);
  if (!v.is_boolean()) throw Refusal(std::string(name) + " is not true or false");
  return v.get<bool>();
}

// Only lower-case digits pass, so the same digest in capitals is refused.
bool IsHexDigest(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A zero x is left out to keep rows short, and EventFromJson then leaves the default 0. A Drag to
// 12.5 at 1500 ms becomes [1,0,1500,0,0,12.5], an End at the same time [2,0,1500,0,0].
Json EventToJson(const ReplayEvent& e) {
  Json row = Json::array({static_cast<int>(e.kind), e.epoch, e.track, e.stillUs, e.late ? 1 : 0});
  if (e.x != 0.0f) row.push_back(e.x);
  return row;
}

ReplayEvent EventFromJson(const Json& row) {
  if (!row.is_array() || row.size() < 5 || row.size() > 6) throw Refusal("an input is not a list of 5 or 6 numbers");
  ReplayEvent e;
  // Kinds are stored by number, so a new one belongs just before Count; reordering them would
  // change the meaning of stored replays. Count itself is refused.
  e.kind = static_cast<ReplayEvent::Kind>(
      Integer(row[0], "input kind", 0, static_cast<int>(ReplayEvent::Kind::Count) - 1));
  e.epoch = static_cast<int>(Integer(row[1], "input epoch", 0, kMaxLoops * 4));
  e.track = static_cast<int>(Integer(row[2], "input track time", 0, kMaxTrackMs));
  // A day in microseconds is 86,400,000,000, more than 32 bits hold, hence the 64-bit product.
  e.stillUs = Integer(row[3], "input wait", 0, int64_t{kMaxTrackMs} * 1000);
  e.late = Integer(row[4], "input phase", 0, 1) == 1;
  if (row.size() == 6) e.x = Finite(row[5], "input position", kMaxCanvasX);
  return e;
}

// Inputs come in the order the run met them; a file that goes back in time is not a recording.
bool InOrder(const ReplayEvent& before, const ReplayEvent& after) {
  // The epoch decides first, so (1, 0, 0) may follow (0, 90000, 0). Equal stamps pass, since
  // several inputs can fall in one frame.
  return std::tie(before.epoch, before.track, before.stillUs) <= std::tie(after.epoch, after.track, after.stillUs);
}
}  // namespace

std::string ReplayData::ToText() const {
  Json out;
  out["format"] = kFormat;
  out["version"] = version;
  out["level_id"] = levelId;
  out["level_hash"] = levelHash;
  out["level_file"] = levelFile;
  out["song"] = songRecord;
  out["path_weights"] = pathWeights;
  out["seed"] = seed;
  out["fps"] = fps;
  out["player"] = player;
  out["max_loops"] = maxLoops;
  out["first_play"] = firstPlay;
  out["sensitivity"] = sensitivity;
  out["audio_offset_ms"] = audioOffsetMs;
  out["visual_offset_ms"] = visualOffsetMs;
  out["random"] = Json::array({random[0], random[1], random[2], random[3]});
  out["score"] = score;
  out["won"] = won;
  out["result"] = result;
  Json rows = Json::array();
  // The rows keep the order of `events`, which FromText insists on when it reads them back.
  for (const ReplayEvent& e : events) rows.push_back(EventToJson(e));
  out["inputs"] = std::move(rows);
  return out.dump();
}

std::optional<ReplayData> ReplayData::FromText(std::string_view text, std::string& error) {
  // Tested before parsing, so an oversized text costs no parsing time or memory.
  if (text.size() > kMaxBytes) {
    error = "the replay file is too large";
    return std::nullopt;
  }
  try {
    const Json in = VorniskTools::JsonText::Parse(text);
    if (!in.is_object()) throw Refusal("not a replay object");
    // The format comes before the other fields, so a file of another format gets this message and
    // not one about a missing field.
    if (MemberInteger(in, "format", 0, 1000) != kFormat) throw Refusal("a replay format this program does not read");
    ReplayData d;
    d.version = Text(in, "version", 64);
    // The upper bounds given for the int fields all fit in an int, so these casts lose nothing.
    d.levelId = static_cast<int>(MemberInteger(in, "level_id", 0, 1'000'000'000));
    d.levelHash = Text(in, "level_hash", 32);
    if (!IsHexDigest(d.levelHash)) throw Refusal("level_hash is not an MD5 digest");
    d.levelFile = Text(in, "level_file");
    d.songRecord = Member(in, "song");
    const bool list = d.songRecord.is_array() || d.songRecord.is_object();
    if (!list || d.songRecord.size() > kMaxSongRecordLength) throw Refusal("song is not a song record");
    // For an object this loop visits the values, not the keys. Nested lists, objects and booleans
    // are refused.
    for (const Json& v : d.songRecord) {
      const bool text = v.is_string() && v.get<std::string>().size() <= kMaxTextLength;
      if (!text && !v.is_number() && !v.is_null()) throw Refusal("song is not a song record");
    }
    d.pathWeights = Text(in, "path_weights");
    d.seed = Unsigned(Member(in, "seed"), "seed");
    d.fps = static_cast<int>(MemberInteger(in, "fps", 1, kMaxFps));
    d.player = Text(in, "player", 32);
    d.maxLoops = static_cast<int>(MemberInteger(in, "max_loops", 0, kMaxLoops));
    d.firstPlay = Flag(in, "first_play");
    d.sensitivity = Finite(Member(in, "sensitivity"), "sensitivity", 100.0f);
    d.audioOffsetMs = static_cast<int>(MemberInteger(in, "audio_offset_ms", -kMaxOffsetMs, kMaxOffsetMs));
    d.visualOffsetMs = static_cast<int>(MemberInteger(in, "visual_offset_ms", -kMaxOffsetMs, kMaxOffsetMs));
    const Json& random = Member(in, "random");
    if (!random.is_array() || random.size() != d.random.size()) throw Refusal("random is not four numbers");
    for (size_t i = 0; i < d.random.size(); ++i) d.random[i] = Unsigned(random[i], "random");
    if ((d.random[0] | d.random[1] | d.random[2] | d.random[3]) == 0) throw Refusal("random is all zero");
    d.score = static_cast<int>(MemberInteger(in, "score", 0, 2'000'000'000));
    d.won = Flag(in, "won");
    d.result = Member(in, "result");
    if (!d.result.is_null() && !d.result.is_object()) throw Refusal("result is not an object");
    const Json& rows = Member(in, "inputs");
    if (!rows.is_array()) throw Refusal("inputs is not a list");
    // Checked before the reserve below, which therefore asks for at most a million entries.
    if (rows.size() > kMaxEvents) throw Refusal("too many inputs");
    d.events.reserve(rows.size());
    for (const Json& row : rows) {
      ReplayEvent e = EventFromJson(row);
      // Comparing each input with the one before orders the whole list. ReplayTape relies on that,
      // as it stops at the first input that is not due.
      if (!d.events.empty() && !InOrder(d.events.back(), e)) throw Refusal("inputs are out of order");
      d.events.push_back(e);
    }
    return d;
  } catch (const std::exception& e) {
    // Errors thrown by the JSON parser arrive here as well as Refusals; the partly filled
    // ReplayData is dropped.
    error = std::string("damaged replay file: ") + e.what();
    return std::nullopt;
  }
}
