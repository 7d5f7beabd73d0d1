#pragma once
#include <functional>
#include <mutex>
#include <vector>

#include "engine/core/Component.h"

// The main-thread queue. Any thread may queue an action; the dispatcher, a persistent component
// created by Initialize(), runs every queued action on the main thread once per frame, in the
// order queued. Callbacks of services with threads of their own (the ad network) do nothing but
// queue their work here.
class Loom : public engine::Component {
 public:
  using Action = std::function<void()>;

  // Creates the dispatcher once per engine (main thread).
  static Loom* Initialize();
  static Loom* Current();
  // Thread-safe. Actions queued while no dispatcher exists wait for the next one.
  static void QueueOnMainThread(Action action);
  // Actions waiting for the next frame (tests, diagnostics).
  static size_t PendingCount();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // Runs what was queued up to now; actions queued while these run wait for the next frame.
  static void RunQueued();

 private:
  static std::mutex& QueueLock();
  static std::vector<Action>& Queue();
};
