#pragma once
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Steps of a game script (docs/script.md) for tests that start the game binary, and the dump
// lines of its output.
namespace script {

using Json = nlohmann::json;

inline Json Steps(std::initializer_list<Json> groups) {
  Json steps = Json::array();
  for (const Json& group : groups) {
    for (const Json& step : group) steps.push_back(step);
  }
  return steps;
}

inline Json Press(const std::string& handler) { return {{"press", handler}}; }
// A button of one panel (or grid item) where several share its handler's name.
inline Json PressIn(const std::string& handler, const std::string& in) {
  return {{"press", handler}, {"in", in}};
}
inline Json WaitFor(const std::string& panel) { return {{"wait_for", panel}, {"timeout_ms", 400000}}; }
inline Json Wait(int ms) { return {{"wait_ms", ms}}; }
inline Json Dump() { return {{"dump", true}}; }

// From the start-up scene to the menu of a returning player.
inline Json ToMenu() {
  return Json::array({Wait(2500),
                      {{"press", "AcceptTouch"}, {"optional", true}},
                      Press("StartBtnClick"),
                      WaitFor("MAIN"),
                      Wait(600),
                      // The day's gift over the menu of the day's first start.
                      {{"press", "CloseClick"}, {"in", "DailyPanel"}, {"optional", true}},
                      Wait(600)});
}

// From the results of a new profile's first run (of "Windfall") to the menu: the theme trial offer
// over the results declined once its "no" has faded in, the day's gift over the menu closed.
inline Json FirstResultsToMenu() {
  return Json::array({Wait(3800), PressIn("CancelClick", "TrialPanel"), Wait(600),
                      PressIn("CloseClick", "GameOverPanel"), WaitFor("MAIN"), Wait(600),
                      PressIn("CloseClick", "DailyPanel"), Wait(600)});
}

inline bool Shows(const Json& dump, const std::string& panel) {
  for (const auto& p : dump["panels"]) {
    if (p == panel) return true;
  }
  return false;
}

// The JSON lines of a run's standard output, in order.
inline std::vector<Json> DumpLines(const std::string& out) {
  std::vector<Json> dumps;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line[0] == '{') dumps.push_back(Json::parse(line));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return dumps;
}

}  // namespace script
