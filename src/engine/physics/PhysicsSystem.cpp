#include "engine/physics/PhysicsSystem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"

namespace engine {

namespace {
bool KeyLess(uint64_t a1, uint64_t a2, uint64_t b1, uint64_t b2) { return a1 != b1 ? a1 < b1 : a2 < b2; }
}  // namespace

void PhysicsSystem::Register(Collider* collider) {
  if (collider->registered_) return;
  collider->registered_ = true;
  collider->id_ = nextId_++;
  collider->hasPrevious_ = false;  // a newly enabled collider starts where it is, unswept
  colliders_.emplace_back(collider);
}

void PhysicsSystem::Unregister(Collider* collider) {
  if (!collider->registered_) return;
  collider->registered_ = false;
  colliders_.erase(std::remove_if(colliders_.begin(), colliders_.end(),
                                  [collider](const Ref<Collider>& r) { return r.Is(collider); }),
                   colliders_.end());
  // End its contacts now, while both colliders still exist; handlers may disable more colliders,
  // so take the contacts out of the list before calling anyone.
  std::vector<Contact> ended;
  for (auto it = contacts_.begin(); it != contacts_.end();) {
    if (it->a.Is(collider) || it->b.Is(collider)) {
      ended.push_back(std::move(*it));
      it = contacts_.erase(it);
    } else {
      ++it;
    }
  }
  for (Contact& c : ended) {
    if (c.announced && c.a && c.b) NotifyBoth(*c.a, *c.b, false);
  }
}

void PhysicsSystem::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
  if (layerA < 0 || layerA > 31 || layerB < 0 || layerB > 31) return;
  const uint32_t bitB = 1u << layerB, bitA = 1u << layerA;
  if (ignore) {
    ignoredLayers_[layerA] |= bitB;
    ignoredLayers_[layerB] |= bitA;
  } else {
    ignoredLayers_[layerA] &= ~bitB;
    ignoredLayers_[layerB] &= ~bitA;
  }
}

bool PhysicsSystem::GetIgnoreLayerCollision(int layerA, int layerB) const {
  if (layerA < 0 || layerA > 31 || layerB < 0 || layerB > 31) return false;
  return (ignoredLayers_[layerA] >> layerB) & 1u;
}

bool PhysicsSystem::Pairs(const Collider& a, const Collider& b) const {
  if (!a.isTrigger() && !b.isTrigger()) return false;
  const GameObject* ga = a.gameObject();
  const GameObject* gb = b.gameObject();
  if (ga == gb) return false;
  return !GetIgnoreLayerCollision(ga->layer(), gb->layer());
}

bool PhysicsSystem::SweptTouch(const Body& a, const Body& b) {
  // In b's frame, a's center moves along p0 -> p1; they touch when that segment meets the box
  // of both half sizes added (slab test, t in [0, 1]).
  const glm::vec3 p0 = a.from - b.from;
  const glm::vec3 p1 = a.now.center - b.now.center;
  const glm::vec3 d = p1 - p0;
  const glm::vec3 h = a.now.extents + b.now.extents;
  float enter = 0.0f, leave = 1.0f;
  for (int axis = 0; axis < 3; ++axis) {
    if (std::abs(d[axis]) < 1e-12f) {
      if (std::abs(p0[axis]) > h[axis]) return false;
      continue;
    }
    float t0 = (-h[axis] - p0[axis]) / d[axis];
    float t1 = (h[axis] - p0[axis]) / d[axis];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (enter > leave) return false;
  }
  return true;
}

PhysicsSystem::Contact* PhysicsSystem::FindContact(uint64_t first, uint64_t second) {
  auto it = std::lower_bound(contacts_.begin(), contacts_.end(), std::make_pair(first, second),
                             [](const Contact& c, const std::pair<uint64_t, uint64_t>& key) {
                               return KeyLess(c.first, c.second, key.first, key.second);
                             });
  return it != contacts_.end() && it->first == first && it->second == second ? &*it : nullptr;
}

bool PhysicsSystem::AreTouching(const Collider* a, const Collider* b) const {
  for (const Contact& c : contacts_) {
    if ((c.a.Is(a) && c.b.Is(b)) || (c.a.Is(b) && c.b.Is(a))) return c.announced;
  }
  return false;
}

void PhysicsSystem::Step() {
  if (stepping_) return;
  stepping_ = true;

  // 1. Where every collider is now, and where it was at the previous step.
  bodies_.clear();
  glm::vec3 low(std::numeric_limits<float>::max()), high(std::numeric_limits<float>::lowest());
  for (const Ref<Collider>& ref : colliders_) {
    Collider* c = ref.Get();
    if (!c || !c->registered_) continue;
    Body body{c, c->worldBounds(), {}, 0.0f, 0.0f, c->isTrigger()};
    const bool swept =
        c->hasPrevious_ && glm::length(body.now.center - c->previousCenter_) <= teleportDistance_;
    body.from = swept ? c->previousCenter_ : body.now.center;
    low = glm::min(low, body.now.center);
    high = glm::max(high, body.now.center);
    bodies_.push_back(body);
  }
  // Sweep along the axis the bodies spread most on (notes line up in depth, not across).
  const glm::vec3 spread = high - low;
  const int axis = spread.z > spread.x ? (spread.z > spread.y ? 2 : 1) : (spread.x > spread.y ? 0 : 1);
  for (Body& body : bodies_) {
    body.sweepMinX = std::min(body.from[axis], body.now.center[axis]) - body.now.extents[axis];
    body.sweepMaxX = std::max(body.from[axis], body.now.center[axis]) + body.now.extents[axis];
  }

  // 2. Pairs whose sweeps meet: sort and sweep along that axis, then the exact swept test.
  order_.resize(bodies_.size());
  for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
  std::sort(order_.begin(), order_.end(), [this](uint32_t l, uint32_t r) {
    const Body& a = bodies_[l];
    const Body& b = bodies_[r];
    return a.sweepMinX != b.sweepMinX ? a.sweepMinX < b.sweepMinX : a.collider->id_ < b.collider->id_;
  });
  touching_.clear();
  for (size_t i = 0; i < order_.size(); ++i) {
    const Body& a = bodies_[order_[i]];
    for (size_t j = i + 1; j < order_.size(); ++j) {
      const Body& b = bodies_[order_[j]];
      if (b.sweepMinX > a.sweepMaxX) break;
      if (!a.trigger && !b.trigger) continue;  // the common case (note beside note), first
      if (!Pairs(*a.collider, *b.collider) || !SweptTouch(a, b)) continue;
      const bool aFirst = a.collider->id_ < b.collider->id_;
      Collider* lo = aFirst ? a.collider : b.collider;
      Collider* hi = aFirst ? b.collider : a.collider;
      touching_.push_back({lo->id_, hi->id_, lo, hi, a.now.Intersects(b.now)});
    }
  }
  std::sort(touching_.begin(), touching_.end(),
            [](const Touch& l, const Touch& r) { return KeyLess(l.first, l.second, r.first, r.second); });

  // 3. Compare with the contacts of the last step: begins, ends, and crossings within the step.
  events_.clear();
  merged_.clear();
  size_t i = 0, j = 0;
  while (i < contacts_.size() || j < touching_.size()) {
    const bool haveOld = i < contacts_.size();
    const bool haveNew = j < touching_.size();
    if (haveOld && (!haveNew || KeyLess(contacts_[i].first, contacts_[i].second, touching_[j].first,
                                        touching_[j].second))) {
      Contact& old = contacts_[i++];
      if (old.announced) events_.push_back({EventKind::Exit, old.a, old.b, old.first, old.second});
      continue;
    }
    const Touch& t = touching_[j++];
    if (haveOld && contacts_[i].first == t.first && contacts_[i].second == t.second) {
      Contact& old = contacts_[i++];
      if (t.atEnd) {
        merged_.push_back(std::move(old));
      } else if (old.announced) {
        events_.push_back({EventKind::Exit, old.a, old.b, old.first, old.second});
      }
      continue;
    }
    if (t.atEnd) {
      merged_.push_back({t.first, t.second, Ref<Collider>(t.a), Ref<Collider>(t.b), false});
      events_.push_back({EventKind::Enter, Ref<Collider>(t.a), Ref<Collider>(t.b), t.first, t.second});
    } else {
      events_.push_back({EventKind::EnterExit, Ref<Collider>(t.a), Ref<Collider>(t.b), t.first, t.second});
    }
  }
  contacts_.swap(merged_);

  for (const Body& body : bodies_) {
    body.collider->previousCenter_ = body.now.center;
    body.collider->hasPrevious_ = true;
  }

  // 4. Tell the components. A handler may disable or destroy colliders; Unregister then ends
  // their contacts itself, and the events below skip what no longer applies.
  for (size_t e = 0; e < events_.size(); ++e) {
    const Event event = events_[e];
    Collider* a = event.a.Get();
    Collider* b = event.b.Get();
    if (!a || !b) continue;
    switch (event.kind) {
      case EventKind::Enter:
        if (Contact* c = FindContact(event.first, event.second); c && !c->announced) {
          c->announced = true;
          NotifyBoth(*a, *b, true);
        }
        break;
      case EventKind::Exit:
        NotifyBoth(*a, *b, false);
        break;
      case EventKind::EnterExit: {
        if (!a->registered_ || !b->registered_) break;
        // Listed as a contact while its begin is heard, so that a handler that disables either
        // collider ends it through Unregister like any other contact.
        auto at = std::lower_bound(contacts_.begin(), contacts_.end(), event,
                                   [](const Contact& c, const Event& key) {
                                     return KeyLess(c.first, c.second, key.first, key.second);
                                   });
        contacts_.insert(at, {event.first, event.second, event.a, event.b, true});
        NotifyBoth(*a, *b, true);
        if (Contact* c = FindContact(event.first, event.second)) {
          const Contact ended = *c;
          contacts_.erase(contacts_.begin() + (c - contacts_.data()));
          if (ended.a && ended.b) NotifyBoth(*ended.a, *ended.b, false);
        }
        break;
      }
    }
  }
  stepping_ = false;
}

void PhysicsSystem::NotifyBoth(Collider& a, Collider& b, bool enter) {
  Ref<Collider> keepA(&a), keepB(&b);
  Notify(a, b, enter);
  if (keepA && keepB) Notify(b, a, enter);
}

void PhysicsSystem::Notify(Collider& self, Collider& other, bool enter) {
  GameObject* object = self.gameObject();
  if (!object || !object->activeInHierarchy() || object->IsBeingDestroyed()) return;
  // A snapshot: handlers may add or remove components.
  std::vector<Ref<Component>> listeners;
  for (Component* c : object->GetComponents<Component>()) listeners.emplace_back(c);
  Ref<Collider> otherRef(&other);
  for (const Ref<Component>& ref : listeners) {
    if (!otherRef) return;
    Component* c = ref.Get();
    if (!c) continue;
    if (enter) {
      c->OnTriggerEnter(other);
    } else {
      c->OnTriggerExit(other);
    }
  }
}

}  // namespace engine
