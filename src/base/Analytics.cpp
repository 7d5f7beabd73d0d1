/*
 * Turns each call form into one AnalyticsEvent and hands it to Send, which logs it and passes it
 * to the sink if one is set. The sink and the started flag live in one process-wide state.
 */
#include "base/Analytics.h"

#include <utility>

#include "engine/io/Log.h"

namespace {
constexpr const char* kTag = "analytics";

struct AnalyticsState {
  bool started = false;
  Analytics::Sink sink;
};

AnalyticsState& State() {
  static AnalyticsState state;
  return state;
}
}  // namespace

void Analytics::Start(const std::string& appKey, const std::string& channel) {
  // The key is a deployment secret: it is never logged.
  State().started = !appKey.empty();
  engine::Log::Infof(kTag, "started on channel {}", channel);
}

bool Analytics::IsStarted() { return State().started; }

void Analytics::SetSink(Sink sink) { State().sink = std::move(sink); }

// Assigning a fresh state also destroys the old sink with whatever it captured.
void Analytics::Reset() { State() = AnalyticsState{}; }

void Analytics::Event(const std::string& name) { Send({name, {}, {}}); }

void Analytics::Event(const std::string& name, const std::string& label) {
  Send({name, label, {}});
}

void Analytics::Event(const std::string& name,
                      const std::map<std::string, std::string>& attributes) {
  Send({name, {}, attributes});
}

void Analytics::LevelStart(const std::string& levelId) { Send({"level_start", levelId, {}}); }
void Analytics::LevelFinish(const std::string& levelId) { Send({"level_finish", levelId, {}}); }
void Analytics::LevelFail(const std::string& levelId) { Send({"level_fail", levelId, {}}); }

// The log line holds name and label only, such as "level_start 12"; attributes reach the sink
// alone. The sink runs before Send returns and gets a reference to a local event, so it must copy
// what it keeps.
void Analytics::Send(AnalyticsEvent event) {
  engine::Log::Debug(kTag, event.label.empty() ? event.name : event.name + " " + event.label);
  if (State().sink) State().sink(event);
}
