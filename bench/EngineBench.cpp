// Engine costs per frame: components, tweens, and durable key-value writes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/io/KeyValueStore.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"

namespace {

using namespace engine;

// A typical small behaviour: moves its object a little every frame.
class Drifter : public Component {
 public:
  void Update() override {
    transform()->Translate(glm::vec3(0.0f, 0.0f, -static_cast<float>(Time::Get().deltaTime())));
  }
};

void ReportAllocations(benchmark::State& state, long long before) {
  state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(bench::Allocations() - before),
                                                     benchmark::Counter::kAvgIterations);
}

void BM_FrameWith1000Components(benchmark::State& state) {
  Engine engine;
  engine.scenes().CreateEmptyScene("Bench");
  for (int i = 0; i < 1000; ++i) GameObject::Create("Object")->AddComponent<Drifter>();
  engine.Frame(1.0 / 60.0);  // every Start has run
  const long long before = bench::Allocations();
  for (auto _ : state) engine.Frame(1.0 / 60.0);
  ReportAllocations(state, before);
}
BENCHMARK(BM_FrameWith1000Components)->Unit(benchmark::kMicrosecond);

void BM_1000RunningTweens(benchmark::State& state) {
  Engine engine;
  engine.scenes().CreateEmptyScene("Bench");
  for (int i = 0; i < 1000; ++i) {
    Transform* t = &GameObject::Create("Object")->transform();
    if (i % 2 == 0) {
      Tween::Move(t, glm::vec3(1.0f, 2.0f, 3.0f), 1.0f).SetLoops(-1, LoopType::Yoyo).SetEase(Ease::OutBack);
    } else {
      Tween::Scale(t, 2.0f, 0.5f).SetLoops(-1, LoopType::Restart).SetEase(Ease::InOutSine);
    }
  }
  TweenSystem& tweens = TweenSystem::Get();
  tweens.Tick(1.0 / 60.0, 1.0 / 60.0);
  const long long before = bench::Allocations();
  for (auto _ : state) tweens.Tick(1.0 / 60.0, 1.0 / 60.0);
  ReportAllocations(state, before);
}
BENCHMARK(BM_1000RunningTweens)->Unit(benchmark::kMicrosecond);

// Short tweens started and finished all the time, as hits and pops do: 100 new each frame.
void BM_TweenChurn100PerFrame(benchmark::State& state) {
  Engine engine;
  engine.scenes().CreateEmptyScene("Bench");
  std::vector<Transform*> targets;
  for (int i = 0; i < 100; ++i) targets.push_back(&GameObject::Create("Object")->transform());
  TweenSystem& tweens = TweenSystem::Get();
  auto frame = [&] {
    for (Transform* t : targets)
      Tween::Scale(t, 1.2f, 0.1f).OnComplete([t] { t->SetLocalScale(glm::vec3(1.0f)); });
    tweens.Tick(1.0 / 60.0, 1.0 / 60.0);
  };
  for (int i = 0; i < 30; ++i) frame();  // the pool has grown to what runs at once
  const long long before = bench::Allocations();
  for (auto _ : state) frame();
  ReportAllocations(state, before);
}
BENCHMARK(BM_TweenChurn100PerFrame)->Unit(benchmark::kMicrosecond);

// One contact step with 200 notes flying toward one trigger volume that sweeps sideways, as in a
// run: every note moves each frame; a few touch the volume at a time.
void BM_ContactStep200Notes(benchmark::State& state) {
  Engine engine;
  engine.scenes().CreateEmptyScene("Bench");
  GameObject* volume = GameObject::Create("Volume");
  auto* trigger = volume->AddComponent<BoxCollider>();
  trigger->SetTrigger(true);
  trigger->SetSize({0.3f, 0.3f, 0.1f});
  std::vector<Transform*> notes;
  for (int i = 0; i < 200; ++i) {
    GameObject* note = GameObject::Create("Note");
    note->transform().SetPosition(
        {-0.6f + 0.4f * static_cast<float>(i % 4), 0.0f, 0.15f * static_cast<float>(i)});
    note->AddComponent<BoxCollider>()->SetSize({0.2f, 0.2f, 0.2f});
    notes.push_back(&note->transform());
  }
  PhysicsSystem& physics = engine.System<PhysicsSystem>();
  int frame = 0;
  auto step = [&] {
    for (Transform* t : notes) {
      glm::vec3 p = t->position();
      p.z = p.z < -1.0f ? 30.0f : p.z - 20.0f / 60.0f;  // wrap to the far end (a teleport)
      t->SetPosition(p);
    }
    volume->transform().SetPosition({std::sin(static_cast<float>(frame++) * 0.05f) * 0.6f, 0.0f, 0.0f});
    physics.Step();
  };
  for (int i = 0; i < 120; ++i) step();
  const long long before = bench::Allocations();
  for (auto _ : state) step();
  ReportAllocations(state, before);
}
BENCHMARK(BM_ContactStep200Notes)->Unit(benchmark::kMicrosecond);

// 1,000 pending delayed actions; each runs after 10 frames and schedules itself again, so about
// 100 are due every frame.
void BM_1000DelayedActions(benchmark::State& state) {
  Engine engine;
  DelayedActions& delays = engine.delays();
  struct Repeater {
    DelayedActions* delays;
    long long* runs;
    void operator()() const {
      ++*runs;
      delays->After(10.0 / 60.0, *this);
    }
  };
  long long runs = 0;
  for (int i = 0; i < 1000; ++i) delays.After((i % 10 + 1) / 60.0, Repeater{&delays, &runs});
  for (int i = 0; i < 20; ++i) delays.Tick(1.0 / 60.0, 1.0 / 60.0);
  const long long before = bench::Allocations();
  for (auto _ : state) delays.Tick(1.0 / 60.0, 1.0 / 60.0);
  ReportAllocations(state, before);
  benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_1000DelayedActions)->Unit(benchmark::kMicrosecond);

// 10,000 writes to a store on disk, each committed before it returns. Arg 0: the default
// (survives the process being killed); arg 1: full sync (survives power loss too).
void BM_10000DurableKeyValueWrites(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kvbench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  auto store = KeyValueStore::Open(dir / "prefs.sqlite");
  store->SetFullSync(state.range(0) == 1);
  std::vector<std::string> keys;
  for (int i = 0; i < 10000; ++i) keys.push_back("key" + std::to_string(i % 500));
  int round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) store->SetInt(keys[static_cast<size_t>(i)], i + round);
    ++round;
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  store.reset();
  fs::remove_all(dir);
}
BENCHMARK(BM_10000DurableKeyValueWrites)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
