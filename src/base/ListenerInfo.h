#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"

// One registration on an event bus: the component that made it (held weakly, so that the bus can
// tell when it was destroyed) and its callback.
template <class Action>
struct ListenerInfo {
  engine::Ref<engine::Component> owner;
  Action action;
};
