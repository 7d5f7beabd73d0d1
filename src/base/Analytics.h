#pragma once
#include <functional>
#include <map>
#include <string>

// One analytics event as the game reports it: a name and at most one of a label or attributes.
// Level events ("level_start", "level_finish", "level_fail") carry the level id as their label.
struct AnalyticsEvent {
  std::string name;
  std::string label;
  std::map<std::string, std::string> attributes;
};

// The game's analytics service. Callers use the four call forms from the main thread; where the
// events go is a sink set by the host (a file in the data directory, a test's list), and without
// one they only reach the log.
class Analytics {
 public:
  using Sink = std::function<void(const AnalyticsEvent&)>;

  static void Start(const std::string& appKey, const std::string& channel);
  static bool IsStarted();
  static void SetSink(Sink sink);
  static void Reset();  // forget the sink and the started state (tests, shutdown)

  static void Event(const std::string& name);
  static void Event(const std::string& name, const std::string& label);
  static void Event(const std::string& name, const std::map<std::string, std::string>& attributes);
  static void LevelStart(const std::string& levelId);
  static void LevelFinish(const std::string& levelId);
  static void LevelFail(const std::string& levelId);

 private:
  static void Send(AnalyticsEvent event);
};
