// A post on the event bus to 10 listeners: time and heap allocations per post.
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "base/EventManager.h"
#include "base/TestEvent.h"

namespace {

using namespace engine;

class Listener : public Component {};

// Bus is named by the caller and Arg is deduced from the values passed after state, so they must
// match the bus's own argument types.
template <class Bus, class... Arg>
void PostTo10Listeners(benchmark::State& state, Arg... arg) {
  Engine engine;
  engine.scenes().CreateEmptyScene("Bench");
  long long sum = 0;
  for (int i = 0; i < 10; ++i) {
    auto* owner = GameObject::Create("Listener")->AddComponent<Listener>();
    // The fold starts at 1, so a listener without arguments still adds 1 and one given 3 adds 4: a
    // post to all ten adds 10 or 40.
    Bus::AddListener(TestEvent::Call, owner, [&sum](Component*, Arg... value) { sum += (1 + ... + value); });
  }
  // Posted once before the count is read, so allocations made only by a first post stay out of the
  // average.
  Bus::PostNotification(TestEvent::Call, nullptr, arg...);
  const long long before = bench::Allocations();
  for (auto _ : state) {
    Bus::PostNotification(TestEvent::Call, nullptr, arg...);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["allocs/post"] = benchmark::Counter(static_cast<double>(bench::Allocations() - before),
                                                     benchmark::Counter::kAvgIterations);
  // The listeners hold a reference to the local sum, and the library may call this function again,
  // so they must not outlive this call.
  Bus::SetListeners({});
}

void BM_PostTo10Listeners(benchmark::State& state) { PostTo10Listeners<EventManager<TestEvent>>(state); }
BENCHMARK(BM_PostTo10Listeners);

void BM_PostTo10ListenersWithArgument(benchmark::State& state) {
  PostTo10Listeners<EventManager<TestEvent, int>>(state, 3);
}
BENCHMARK(BM_PostTo10ListenersWithArgument);

}  // namespace

BENCHMARK_MAIN();
