#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace contentbuild {

enum class SectionKind { Intro, Verse, Build, Drop, Break, Outro };

struct SectionPlan {
  SectionKind kind = SectionKind::Verse;
  int bars = 8;
};

// One song as its author describes it in assets/content/songs.json: tempo, harmony, groove,
// instruments and form. Everything else (notes, sound, charts) is derived from it.
struct SongStyle {
  int id = 0;
  std::string name;
  std::string artist;
  std::string where;  // "builtin" or "server"
  double bpm = 120;
  int rootMidi = 57;
  bool minor = true;
  std::vector<int> progression;  // scale degrees 1..7, one chord per bar, repeating
  std::string groove;            // four, break, half, disco
  std::string lead, bass, pad, arp;
  std::vector<SectionPlan> form;
  std::string pathNormal, pathHard;
  std::vector<int> hp;          // normal, hard, online, endless
  std::vector<double> speed;    // normal, hard, online, endless
  std::vector<int> hot, fresh;  // 0/1 per difficulty
  std::vector<std::string> unlockType;
  std::vector<int> unlockNum;
  std::vector<std::string> palette;  // cover colours, HTML hex

  static SongStyle FromJson(const nlohmann::json& j);
  static SectionKind KindFromText(const std::string& text);
};

}  // namespace contentbuild
