/*
 * Reads one song description from JSON into a SongStyle and rejects values that later steps could
 * not use. FromJson first copies the fields, turning key names, section names and per-difficulty
 * lists into typed values through the helpers, and then checks the ranges. Required fields go
 * through at(), which throws when they are absent; optional ones get a default. The caller
 * receives a checked style or an exception.
 */
#include "SongStyle.h"

#include <map>
#include <stdexcept>

namespace contentbuild {

namespace {

// Gives a MIDI root between 54 and 65: C is 60 and F is 65, while F# drops to 54 and B to 59.
// Spelling is exact, so "c" or "Cb" throws.
int RootFromKey(const std::string& key) {
  static const std::map<std::string, int> semitones = {
      {"C", 0},  {"C#", 1}, {"Db", 1}, {"D", 2},  {"D#", 3}, {"Eb", 3},  {"E", 4},   {"F", 5}, {"F#", 6},
      {"Gb", 6}, {"G", 7},  {"G#", 8}, {"Ab", 8}, {"A", 9},  {"A#", 10}, {"Bb", 10}, {"B", 11}};
  auto it = semitones.find(key);
  if (it == semitones.end()) throw std::runtime_error("unknown key " + key);
  // Keys above F sit an octave lower so every song's lead stays in one comfortable register.
  int semitone = it->second;
  return semitone > 5 ? 48 + semitone : 60 + semitone;
}

// Optional per-difficulty list: when absent, the fallback fills all four places; when present, it
// must hold exactly four values in the order the message names.
template <typename T>
std::vector<T> FourValues(const nlohmann::json& j, const char* name, T fallback) {
  std::vector<T> values(4, fallback);
  if (j.contains(name)) {
    const auto& arr = j.at(name);
    if (!arr.is_array() || arr.size() != 4)
      throw std::runtime_error(std::string(name) + " needs four values (normal, hard, online, endless)");
    for (size_t i = 0; i < 4; ++i) values[i] = arr[i].get<T>();
  }
  return values;
}

}  // namespace

SectionKind SongStyle::KindFromText(const std::string& text) {
  static const std::map<std::string, SectionKind> kinds = {
      {"intro", SectionKind::Intro}, {"verse", SectionKind::Verse}, {"build", SectionKind::Build},
      {"drop", SectionKind::Drop},   {"break", SectionKind::Break}, {"outro", SectionKind::Outro}};
  auto it = kinds.find(text);
  if (it == kinds.end()) throw std::runtime_error("unknown section kind " + text);
  return it->second;
}

SongStyle SongStyle::FromJson(const nlohmann::json& j) {
  SongStyle s;
  s.id = j.at("id").get<int>();
  s.name = j.at("name").get<std::string>();
  s.artist = j.at("artist").get<std::string>();
  s.where = j.value("where", std::string("builtin"));
  s.bpm = j.at("bpm").get<double>();
  s.rootMidi = RootFromKey(j.at("key").get<std::string>());
  // Minor is the default; other mode texts count as major.
  s.minor = j.value("mode", std::string("minor")) == "minor";
  s.progression = j.at("progression").get<std::vector<int>>();
  s.groove = j.at("groove").get<std::string>();
  s.lead = j.at("lead").get<std::string>();
  s.bass = j.at("bass").get<std::string>();
  s.pad = j.at("pad").get<std::string>();
  s.arp = j.at("arp").get<std::string>();
  for (const auto& part : j.at("form")) {
    const std::string text = part.get<std::string>();
    const auto colon = text.find(':');
    if (colon == std::string::npos) throw std::runtime_error("form entry needs kind:bars, got " + text);
    // "drop:16" becomes Drop with 16 bars. std::stoi throws when no number follows the colon.
    s.form.push_back({KindFromText(text.substr(0, colon)), std::stoi(text.substr(colon + 1))});
  }
  s.pathNormal = j.at("pathNormal").get<std::string>();
  s.pathHard = j.at("pathHard").get<std::string>();
  s.hp = FourValues<int>(j, "hp", 3);
  s.speed = FourValues<double>(j, "speed", 1.0);
  s.hot = FourValues<int>(j, "hot", 0);
  s.fresh = FourValues<int>(j, "new", 0);
  s.unlockType = FourValues<std::string>(j, "unlockType", std::string("star"));
  s.unlockNum = FourValues<int>(j, "unlockNum", 0);
  s.palette = j.at("palette").get<std::vector<std::string>>();
  // An empty name is refused too, since the level file names are built from it.
  if (s.name.empty() || s.name.find_first_of("/\\.:?#%& ") != std::string::npos)
    throw std::runtime_error("song name must be a plain word usable in file names and URLs: " + s.name);
  if (s.where != "builtin" && s.where != "server")
    throw std::runtime_error(s.name + ": where must be builtin or server");
  if (s.bpm < 60 || s.bpm > 200) throw std::runtime_error(s.name + ": tempo must be 60 to 200 bpm");
  // SongRecord::SongId takes the level id modulo 1000, so a song id has to stay below 1000.
  if (s.id <= 0 || s.id >= 1000) throw std::runtime_error("song id must be 1..999");
  // The progression repeats bar by bar, so it needs at least one chord.
  if (s.progression.empty()) throw std::runtime_error("empty progression in " + s.name);
  if (s.palette.size() < 3) throw std::runtime_error("palette needs three colours in " + s.name);
  return s;
}

}  // namespace contentbuild
