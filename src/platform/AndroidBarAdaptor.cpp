/*
 * Once, at start, shifts its object down by half the status bar height, if that height is above
 * the threshold.
 */
#include "platform/AndroidBarAdaptor.h"

#include <string>

#include "engine/core/Transform.h"
#include "engine/io/Log.h"
#include "platform/AndroidTool.h"

void AndroidBarAdaptor::Start() {
  const int h = VorniskTools::AndroidTool::GetAndroidStatusBarHeight();
  if (h > kMinBarHeight) {
    glm::vec3 position = transform()->localPosition();
    // Halved as an integer: 25 gives 12.
    position.y -= static_cast<float>(h / 2);
    transform()->SetLocalPosition(position);
  }
  engine::Log::Info("AndroidBarAdaptor", "安卓bar:" + std::to_string(h));
}
