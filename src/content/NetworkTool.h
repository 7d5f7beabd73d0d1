#pragma once
#include <chrono>
#include <functional>
#include <optional>

// Whether the content server can be reached, asked before every step that needs the network.
// The answer comes from a probe on a helper thread (the server's host resolves and takes a
// connection) and is kept for a short time, so asking every frame costs nothing. It ages on the
// steady clock, not the game clock: it is a fact about the world outside the game.
class NetworkTool {
 public:
  using Probe = std::function<bool()>;
  using Now = std::function<std::chrono::steady_clock::time_point()>;

  // An older answer is still given, while a fresh probe runs in the background.
  static constexpr std::chrono::milliseconds kFreshFor{2000};
  // With no answer, or one older than this, IsNetworkReachability waits for the probe.
  static constexpr std::chrono::milliseconds kStaleAfter{30000};
  // Resolving and connecting together; a black-holed host costs no more than this.
  static constexpr std::chrono::milliseconds kProbeTimeout{1000};

  // True when reachable. Logs the state each time the answer changes. Waits (at most about
  // kProbeTimeout) only when there is no answer yet or the last one is very old.
  static bool IsNetworkReachability();
  // The answer as it stands, never waiting: nothing until the first probe has ended. Starts a
  // probe when the answer is due for a refresh.
  static std::optional<bool> PeekNetworkReachability();

  // Tests: the check to run instead of the real one and the clock to age answers by (empty
  // restores either). Forgets the answer.
  static void SetProbe(Probe probe, Now now = {});
  // Waits for a running probe and forgets the answer and the test hooks.
  static void Reset();
};
