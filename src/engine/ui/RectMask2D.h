#pragma once
#include "engine/core/Component.h"

namespace engine {

// Clips everything drawn below its object to the object's rectangle (its axis-aligned bounds in
// canvas space), and lets pointer events reach only the part inside. Nested masks intersect.
class RectMask2D : public Cloneable<RectMask2D> {};

}  // namespace engine
