#include "content/NetworkTool.h"

#include <future>
#include <mutex>
#include <string>

#include "content/GameConfig.h"
#include "engine/io/Log.h"
#include "engine/net/NetworkProbe.h"

namespace {

constexpr const char* kTag = "Network";
using Clock = std::chrono::steady_clock;

struct ReachabilityState {
  std::mutex mutex;
  NetworkTool::Probe probe;  // empty: the real check
  NetworkTool::Now now;      // empty: the steady clock
  std::optional<bool> answer;
  Clock::time_point answeredAt;
  std::optional<bool> logged;
  std::future<bool> running;  // valid while a probe is in flight
};

ReachabilityState& State() {
  static ReachabilityState state;
  return state;
}

Clock::time_point NowLocked(const ReachabilityState& state) { return state.now ? state.now() : Clock::now(); }

void LogChangeLocked(ReachabilityState& state) {
  if (!state.answer || state.logged == state.answer) return;
  state.logged = state.answer;
  // A desktop's connection is a local network; there is no mobile data to tell apart.
  if (*state.answer) {
    engine::Log::Info(kTag, "当前使用的是：WiFi");
  } else {
    engine::Log::Warn(kTag, "当前没有联网，请您先联网后再进行操作！");
  }
}

void HarvestLocked(ReachabilityState& state) {
  if (!state.running.valid()) return;
  if (state.running.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  bool reachable = false;
  try {
    reachable = state.running.get();
  } catch (const std::exception& e) {
    engine::Log::Warnf(kTag, "reachability probe failed: {}", e.what());
  }
  state.answer = reachable;
  state.answeredAt = NowLocked(state);
  LogChangeLocked(state);
}

void StartProbeIfDueLocked(ReachabilityState& state) {
  if (state.running.valid()) return;
  if (state.answer && NowLocked(state) - state.answeredAt < NetworkTool::kFreshFor) return;
  NetworkTool::Probe probe = state.probe;
  if (!probe) {
    // Read here, on the caller's thread: the address is a setting the main thread may change.
    const std::string url = GameConfig::contentBaseUrl();
    probe = [url] { return engine::NetworkProbe::CanConnect(url, NetworkTool::kProbeTimeout); };
  }
  state.running = std::async(std::launch::async, std::move(probe));
}

bool NeedsWaitLocked(const ReachabilityState& state) {
  return !state.answer || NowLocked(state) - state.answeredAt > NetworkTool::kStaleAfter;
}

}  // namespace

bool NetworkTool::IsNetworkReachability() {
  ReachabilityState& state = State();
  std::lock_guard lock(state.mutex);
  HarvestLocked(state);
  StartProbeIfDueLocked(state);
  if (NeedsWaitLocked(state) && state.running.valid()) {
    // A little over the probe's own limit; an injected probe that hangs longer leaves "no".
    state.running.wait_for(kProbeTimeout + std::chrono::milliseconds(200));
    HarvestLocked(state);
  }
  if (!state.answer) {
    state.answer = false;  // no answer in time counts as unreachable until the probe ends
    state.answeredAt = NowLocked(state);
    LogChangeLocked(state);
  }
  return *state.answer;
}

std::optional<bool> NetworkTool::PeekNetworkReachability() {
  ReachabilityState& state = State();
  std::lock_guard lock(state.mutex);
  HarvestLocked(state);
  StartProbeIfDueLocked(state);
  return state.answer;
}

void NetworkTool::SetProbe(Probe probe, Now now) {
  Reset();
  ReachabilityState& state = State();
  std::lock_guard lock(state.mutex);
  state.probe = std::move(probe);
  state.now = std::move(now);
}

void NetworkTool::Reset() {
  ReachabilityState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.running.valid()) state.running.wait();
  state.running = {};
  state.probe = {};
  state.now = {};
  state.answer.reset();
  state.logged.reset();
}
