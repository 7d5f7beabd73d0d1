/*
 * Keeps a group's alpha within 0 to 1, so 1.5 is stored as 1.
 */
#include "engine/ui/CanvasGroup.h"

#include <algorithm>

namespace engine {

void CanvasGroup::SetAlpha(float a) { alpha_ = std::clamp(a, 0.0f, 1.0f); }

}  // namespace engine
