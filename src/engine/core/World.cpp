/*
 * Creates, finds, copies and destroys game objects, and drives their components through Start,
 * Update and LateUpdate. objects_ owns the objects, while roots_ lists the parentless ones by
 * scene, so creation and destruction must keep the two in step. Registered components enter the
 * start queue and the update lists that the frame steps walk, and a component gets no Update until
 * RunStart has started it. Destroy only queues; FlushDestroys does the work and then drops the
 * null slots that destruction left in the update lists.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <cassert>

#include "engine/core/Component.h"

namespace engine {

namespace {
World* g_current = nullptr;
const std::vector<GameObject*> kNoRoots;
}  // namespace

// The initialiser saves the world that was current before the body replaces it, so nested worlds
// form a chain that the destructor steps back along.
World::World() : persistent_(std::make_unique<Scene>("DontDestroyOnLoad", -1)), previous_(g_current) {
  g_current = this;
}

World::~World() {
  // Tear down without lifecycle calls into half-destroyed peers: mark everything dead first.
  for (auto& o : objects_) {
    for (auto& c : o->components_) c->MarkDead();
    o->MarkDead();
  }
  objects_.clear();
  // Only a world that is still current hands back to its predecessor; otherwise a newer world
  // keeps its place.
  if (g_current == this) g_current = previous_;
}

World* World::Current() { return g_current; }

// A parent overrides the scene argument, so a child is in its parent's scene from the start. The
// returned pointer is not owning: objects_ holds the object until it is destroyed.
GameObject* World::CreateObject(std::string name, Scene* scene, Transform* parent) {
  if (parent) scene = parent->gameObject()->scene();
  auto object = std::make_unique<GameObject>(std::move(name), this, scene);
  GameObject* raw = object.get();
  objects_.push_back(std::move(object));
  if (parent) {
    raw->transform_.parent_ = parent;
    raw->transform_.MarkMoved();
    parent->children_.push_back(&raw->transform_);
    // A child of an inactive parent starts out inactive in the hierarchy.
    raw->activeInHierarchy_ = parent->gameObject()->activeInHierarchy();
  } else {
    AddRoot(raw);
  }
  return raw;
}

void World::DontDestroyOnLoad(GameObject* object) {
  Transform* root = object->transform().root();
  GameObject* top = root->gameObject();
  if (top->scene() == persistent_.get()) return;
  // Both root helpers find the list through the object's current scene, so the removal must come
  // before the move and the insertion after it.
  RemoveRoot(top);
  top->MoveToScene(persistent_.get());
  AddRoot(top);
}

// The update lists hold raw pointers and depend on Unregister to clear them, whereas the start
// queue holds Refs that RunStart checks. The two update flags must not change while registered,
// since Unregister uses them to choose the lists to search.
void World::Register(Component* component) {
  if (component->updates_) updaters_.push_back(component);
  if (component->lateUpdates_) lateUpdaters_.push_back(component);
  startQueue_.emplace_back(component);
}

void World::Unregister(Component* component) {
  const auto forget = [component](std::vector<Component*>& list) {
    auto it = std::find(list.begin(), list.end(), component);
    // The slot is nulled, not erased, because a component may be destroyed from inside an Update:
    // erasing would shift later entries under the running loop and one would be skipped.
    if (it != list.end()) *it = nullptr;
  };
  if (component->updates_) forget(updaters_);
  if (component->lateUpdates_) forget(lateUpdaters_);
  behavioursDirty_ = true;
}

void World::AddRoot(GameObject* object) { roots_[object->scene()].push_back(object); }

void World::RemoveRoot(GameObject* object) {
  auto it = roots_.find(object->scene());
  if (it == roots_.end()) return;
  auto& list = it->second;
  list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

// The index counts positions after the object has been taken out. With three roots and index 5,
// removal leaves two, the clamp gives 2 and the object goes last; a negative index puts it first.
void World::SetRootIndex(GameObject* object, int index) {
  auto& list = roots_[object->scene()];
  list.erase(std::remove(list.begin(), list.end(), object), list.end());
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, object);
}

const std::vector<GameObject*>& World::Roots(Scene* scene) const {
  auto it = roots_.find(scene);
  return it == roots_.end() ? kNoRoots : it->second;
}

namespace {
// Depth first, a node before its children. An inactive node cuts off its whole subtree unless
// inactive objects are wanted; one being destroyed is passed over, but its children are still
// searched.
GameObject* FindByName(GameObject* node, std::string_view name, bool includeInactive) {
  if (!includeInactive && !node->activeInHierarchy()) return nullptr;
  if (node->name() == name && !node->IsBeingDestroyed()) return node;
  for (Transform* child : node->transform().children()) {
    if (GameObject* hit = FindByName(child->gameObject(), name, includeInactive)) return hit;
  }
  return nullptr;
}
}  // namespace

GameObject* World::Find(std::string_view nameOrPath, bool includeInactive) const {
  const size_t slash = nameOrPath.find('/');
  // Search the active scene first, then every other loaded scene, in root order.
  std::vector<const std::vector<GameObject*>*> lists;
  if (auto it = roots_.find(activeScene_); it != roots_.end()) lists.push_back(&it->second);
  // The map is unordered, so when several other scenes hold a match, which of them wins is not
  // defined.
  for (const auto& [scene, roots] : roots_) {
    if (scene != activeScene_) lists.push_back(&roots);
  }
  for (const auto* roots : lists) {
    for (GameObject* root : *roots) {
      if (slash == std::string_view::npos) {
        if (GameObject* hit = FindByName(root, nameOrPath, includeInactive)) return hit;
        continue;
      }
      // For "Canvas/Score" the root must be named "Canvas" and "Score" is looked up below it. A
      // root that fails does not end the search, as a later one may share its name.
      if (root->name() != nameOrPath.substr(0, slash)) continue;
      Transform* t = root->transform().Find(nameOrPath.substr(slash + 1));
      if (!t) continue;
      if (!includeInactive && !t->gameObject()->activeInHierarchy()) continue;
      return t->gameObject();
    }
  }
  return nullptr;
}

// The destroying flag is set only when destruction begins, so an object can be queued twice;
// FlushDestroys checks each entry again before acting.
void World::Destroy(GameObject* object) {
  if (!object || object->destroying_) return;
  pendingObjects_.emplace_back(object);
}

void World::Destroy(Component* component) {
  if (!component || component->destroying_) return;
  pendingComponents_.emplace_back(component);
}

void World::DestroyTree(GameObject* object) {
  object->destroying_ = true;
  // By index: a hook may still add a component to this object (it is destroyed with the rest).
  for (size_t i = 0; i < object->components_.size(); ++i) {
    Component* c = object->components_[i].get();
    if (c->enabledCalled_) {
      // Cleared before the call, so that a hook which leads back here cannot run OnDisable twice.
      c->enabledCalled_ = false;
      c->OnDisable();
    }
  }
  // Children first, so that a parent's OnDestroy still sees a consistent (empty) subtree.
  while (!object->transform_.children_.empty()) {
    DestroyTree(object->transform_.children_.back()->gameObject());
  }
  for (size_t i = 0; i < object->components_.size(); ++i) {
    Component* c = object->components_[i].get();
    c->destroying_ = true;
    if (c->awoken_) c->OnDestroy();
  }
  // A separate pass, so that every OnDestroy on this object runs before any of its components is
  // marked dead.
  for (auto& c : object->components_) {
    Unregister(c.get());
    c->MarkDead();
  }
  if (object->transform_.parent_) {
    object->transform_.DetachFromParent();
  } else {
    RemoveRoot(object);
  }
  object->MarkDead();
  auto it = std::find_if(objects_.begin(), objects_.end(),
                         [object](const auto& p) { return p.get() == object; });
  if (it != objects_.end()) {
    // Ownership is moved out first, so the object's destructor runs at the end of this block, when
    // objects_ no longer has a slot for it.
    std::unique_ptr<GameObject> doomed = std::move(*it);
    objects_.erase(it);
  }
}

void World::DestroyImmediate(GameObject* object) {
  if (!object || !object->IsAlive()) return;
  DestroyTree(object);
}

void World::RemoveComponentNow(Component* component) {
  // Read at the start because the component is freed before the function ends.
  GameObject* owner = component->gameObject_;
  component->destroying_ = true;
  if (component->enabledCalled_) {
    component->enabledCalled_ = false;
    component->OnDisable();
  }
  if (component->awoken_) component->OnDestroy();
  Unregister(component);
  component->MarkDead();
  auto& list = owner->components_;
  auto pos = std::find_if(list.begin(), list.end(),
                          [component](const auto& p) { return p.get() == component; });
  if (pos != list.end()) {
    std::unique_ptr<Component> doomed = std::move(*pos);
    list.erase(pos);
  }
}

void World::DestroyImmediate(Component* component) {
  if (!component || !component->IsAlive()) return;
  RemoveComponentNow(component);
}

void World::DestroySceneObjects(Scene* scene) {
  // Looked up afresh each time: an OnDestroy that creates objects may add scenes to the map.
  for (;;) {
    auto it = roots_.find(scene);
    if (it == roots_.end() || it->second.empty()) break;
    // DestroyTree removes the root from this list, which moves the loop on. Objects that hooks add
    // to the same scene are destroyed too.
    DestroyTree(it->second.back());
  }
  roots_.erase(scene);
}

void World::CloneInto(GameObject* source, Transform* parent, GameObject*& created) {
  GameObject* copy = CreateObject(source->name(), activeScene_, parent);
  // Only the outermost call finds this null, so it ends up as the top of the copy.
  if (!created) created = copy;
  copy->tag_ = source->tag_;
  copy->layer_ = source->layer_;
  // Build the clone inactive so that Awake runs once, after the whole tree exists.
  const bool wantActive = source->activeSelf_;
  copy->activeSelf_ = false;
  copy->activeInHierarchy_ = false;
  // Fields are copied directly, keeping the Euler angles exactly as stored instead of deriving
  // them from the quaternion. This bypasses the setters, hence the explicit MarkMoved.
  copy->transform_.localPosition_ = source->transform_.localPosition_;
  copy->transform_.localRotation_ = source->transform_.localRotation_;
  copy->transform_.localEuler_ = source->transform_.localEuler_;
  copy->transform_.localScale_ = source->transform_.localScale_;
  copy->transform_.MarkMoved();
  for (const auto& c : source->components_) {
    if (c->destroying_) continue;
    if (auto clone = c->Clone()) {
      // The copy must go through its own lifecycle, whatever stage the source had reached.
      clone->awoken_ = clone->started_ = clone->enabledCalled_ = clone->destroying_ = false;
      copy->Attach(std::move(clone));
    }
  }
  for (Transform* child : source->transform_.children_) {
    CloneInto(child->gameObject(), &copy->transform_, created);
  }
  // Only the object's own flag is restored; activeInHierarchy_ stays false until Instantiate wakes
  // the tree.
  copy->activeSelf_ = wantActive;
}

// Without a parent the copy becomes a root of the active scene, even if the original lives in
// another.
GameObject* World::Instantiate(GameObject* original, Transform* parent) {
  if (!original) return nullptr;
  GameObject* created = nullptr;
  CloneInto(original, parent, created);
  // Now wake the whole tree according to the active flags.
  created->OnHierarchyActiveChanged(false);
  return created;
}

void World::RunStart() {
  // New components may be queued by Start itself; they start in this pass too. Those waiting for
  // their object to become active stay, moved to the front in order.
  size_t kept = 0;
  // The size is read again each turn because Start may append. With A and C inactive and B ready,
  // A stays in slot 0, B starts, C moves to slot 1 and the tail from slot 2 is erased.
  for (size_t i = 0; i < startQueue_.size(); ++i) {
    Component* c = startQueue_[i].Get();
    if (!c || c->started_ || c->destroying_) continue;
    if (!c->isActiveAndEnabled()) {
      if (kept != i) startQueue_[kept] = std::move(startQueue_[i]);
      ++kept;
      continue;
    }
    c->started_ = true;
    c->Start();
  }
  startQueue_.erase(startQueue_.begin() + static_cast<std::ptrdiff_t>(kept), startQueue_.end());
}

bool World::FrameHooksRun(const Component& c) {
  return c.started_ && !c.destroying_ && c.enabled_ && c.gameObject_->activeInHierarchy_;
}

void World::RunUpdate() {
  // Components created during this pass are not updated before their Start.
  const size_t count = updaters_.size();
  for (size_t i = 0; i < count; ++i) {
    if (Component* c = updaters_[i]; c && FrameHooksRun(*c)) c->Update();
  }
}

void World::RunLateUpdate() {
  const size_t count = lateUpdaters_.size();
  for (size_t i = 0; i < count; ++i) {
    if (Component* c = lateUpdaters_[i]; c && FrameHooksRun(*c)) c->LateUpdate();
  }
}

void World::FlushDestroys() {
  // OnDestroy may destroy more; loop until nothing is left.
  for (int round = 0; round < 64 && (!pendingObjects_.empty() || !pendingComponents_.empty());
       ++round) {
    // Taking the list away lets hooks queue into an empty one, which the next round handles.
    auto components = std::move(pendingComponents_);
    pendingComponents_.clear();
    for (auto& ref : components) {
      if (Component* c = ref.Get(); c && !c->destroying_) RemoveComponentNow(c);
    }
    auto objects = std::move(pendingObjects_);
    pendingObjects_.clear();
    for (auto& ref : objects) {
      if (GameObject* o = ref.Get(); o && !o->destroying_) DestroyTree(o);
    }
  }
  if (behavioursDirty_) {
    updaters_.erase(std::remove(updaters_.begin(), updaters_.end(), nullptr), updaters_.end());
    lateUpdaters_.erase(std::remove(lateUpdaters_.begin(), lateUpdaters_.end(), nullptr), lateUpdaters_.end());
    behavioursDirty_ = false;
  }
}

void World::BroadcastApplicationFocus(bool focused) {
  for (auto& [scene, roots] : roots_) {
    // A copy, so that a hook adding a root to this scene does not disturb the loop.
    const std::vector<GameObject*> copy = roots;
    for (GameObject* g : copy) g->SendApplicationFocus(focused);
  }
}

void World::BroadcastApplicationPause(bool paused) {
  for (auto& [scene, roots] : roots_) {
    const std::vector<GameObject*> copy = roots;
    for (GameObject* g : copy) g->SendApplicationPause(paused);
  }
}

void World::BroadcastApplicationQuit() {
  for (auto& [scene, roots] : roots_) {
    const std::vector<GameObject*> copy = roots;
    for (GameObject* g : copy) g->SendApplicationQuit();
  }
}

}  // namespace engine
