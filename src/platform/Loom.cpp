#include "platform/Loom.h"

#include <exception>
#include <utility>

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/io/Log.h"

namespace {
constexpr const char* kTag = "Loom";

engine::Ref<Loom>& Dispatcher() {
  static engine::Ref<Loom> dispatcher;
  return dispatcher;
}
}  // namespace

std::mutex& Loom::QueueLock() {
  static std::mutex lock;
  return lock;
}

std::vector<Loom::Action>& Loom::Queue() {
  static std::vector<Action> queue;
  return queue;
}

Loom* Loom::Initialize() {
  if (Loom* current = Dispatcher().Get()) return current;
  engine::World& world = engine::Engine::Get().world();
  engine::GameObject* object = world.CreateObject("Loom", world.persistentScene());
  return object->AddComponent<Loom>();
}

Loom* Loom::Current() { return Dispatcher().Get(); }

void Loom::QueueOnMainThread(Action action) {
  if (!action) return;
  std::lock_guard<std::mutex> guard(QueueLock());
  Queue().push_back(std::move(action));
}

size_t Loom::PendingCount() {
  std::lock_guard<std::mutex> guard(QueueLock());
  return Queue().size();
}

void Loom::Awake() {
  if (Dispatcher()) return;
  if (Dispatcher().Raw() != nullptr) {
    // The last dispatcher died with its engine: what it left belongs to objects gone with it.
    std::lock_guard<std::mutex> guard(QueueLock());
    Queue().clear();
  }
  Dispatcher() = engine::Ref<Loom>(this);
}

void Loom::Update() {
  if (Dispatcher().Is(this)) RunQueued();
}

void Loom::OnDestroy() {
  if (!Dispatcher().Is(this)) return;
  Dispatcher() = nullptr;
  // Work queued for this engine's objects must not run in a later engine.
  std::lock_guard<std::mutex> guard(QueueLock());
  Queue().clear();
}

void Loom::RunQueued() {
  std::vector<Action> taken;
  {
    std::lock_guard<std::mutex> guard(QueueLock());
    taken.swap(Queue());
  }
  for (Action& action : taken) {
    // One failing action must not take the others of the frame with it.
    try {
      action();
    } catch (const std::exception& e) {
      engine::Log::Errorf(kTag, "queued action failed: {}", e.what());
    }
  }
}
