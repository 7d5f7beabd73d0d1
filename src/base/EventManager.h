#pragma once
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneManager.h"
#include "base/ListenerInfo.h"

// Typed publish/subscribe bus: one process-wide instance per event enumeration and argument type.
// EventManager<E> carries events without an argument, EventManager<E, A> events with one argument.
// Callbacks run at once, on the posting thread, in registration order. Registrations of destroyed
// owners are skipped, and dropped at every scene unload. Main thread only: no locks.
template <class TEvent, class... TArg>
class EventManager {
  static_assert(sizeof...(TArg) <= 1, "a bus carries at most one argument");

 public:
  using Action = std::function<void(engine::Component* sender, TArg... param)>;
  using Info = ListenerInfo<Action>;
  // A registration list that knows when it is being posted: changing it then would pull the
  // running callback out from under the post, so the change is refused with an error instead.
  struct ListenerList : std::vector<Info> {
    int posting = 0;
  };
  using ListenerMap = std::unordered_map<TEvent, ListenerList>;

  static void AddListener(TEvent eventName, engine::Component* owner, Action callback) {
    auto& list = Instance().listeners_[eventName];
    RefuseChangeDuringPost(list);
    list.push_back(Info{engine::Ref<engine::Component>(owner), std::move(callback)});
  }

  // Removes every registration of owner from every list of this bus; emptied lists stay.
  static void RemoveListener(engine::Component* owner) {
    for (auto& entry : Instance().listeners_) RemoveOwner(entry.second, owner);
  }

  static void RemoveCallback(TEvent eventName, engine::Component* owner) {
    auto& listeners = Instance().listeners_;
    auto it = listeners.find(eventName);
    if (it != listeners.end()) RemoveOwner(it->second, owner);
  }

  // Drops registrations of destroyed owners, then lists left empty. A list that is being posted
  // right now is left for the next call.
  static void RemoveRedundancies() {
    auto& listeners = Instance().listeners_;
    for (auto it = listeners.begin(); it != listeners.end();) {
      ListenerList& list = it->second;
      if (list.posting > 0) {
        ++it;
        continue;
      }
      std::erase_if(list, [](const Info& i) { return !i.owner.Alive(); });
      it = list.empty() ? listeners.erase(it) : std::next(it);
    }
  }

  static void PostNotification(TEvent eventName, engine::Component* sender, TArg... param) {
    auto& listeners = Instance().listeners_;
    auto it = listeners.find(eventName);
    if (it == listeners.end()) return;
    ListenerList& list = it->second;
    PostingScope scope(list);
    for (size_t i = 0; i < list.size(); ++i) {
      const Info& info = list[i];
      if (info.owner.Alive()) info.action(sender, param...);
    }
  }

  // The whole map, for inspection and for tests that start from a clean bus.
  static const ListenerMap& Listeners() { return Instance().listeners_; }
  static void SetListeners(ListenerMap listeners) {
    for (auto& entry : Instance().listeners_) RefuseChangeDuringPost(entry.second);
    Instance().listeners_ = std::move(listeners);
  }

 private:
  struct PostingScope {
    explicit PostingScope(ListenerList& l) : list(l) { ++list.posting; }
    ~PostingScope() { --list.posting; }
    ListenerList& list;
  };

  EventManager() {
    engine::SceneManager::AddProcessSceneUnloadedListener(
        [](engine::Scene&) { EventManager::RemoveRedundancies(); });
  }

  static EventManager& Instance() {
    static EventManager* m_instance = new EventManager();  // lives as long as the process
    return *m_instance;
  }

  static void RefuseChangeDuringPost(const ListenerList& list) {
    if (list.posting > 0) throw std::logic_error("event bus: listener list changed during its own post");
  }

  static void RemoveOwner(ListenerList& list, engine::Component* owner) {
    const bool present = std::any_of(list.begin(), list.end(), [owner](const Info& i) { return i.owner.Is(owner); });
    if (!present) return;
    RefuseChangeDuringPost(list);
    std::erase_if(list, [owner](const Info& i) { return i.owner.Is(owner); });
  }

  ListenerMap listeners_;
};
