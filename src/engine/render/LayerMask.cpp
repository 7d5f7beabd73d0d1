/*
 * Maps layer names to bit numbers by linear search of one fixed table, where a name's index is its
 * layer number.
 */
#include "engine/render/LayerMask.h"

#include <array>

namespace engine {

namespace {
constexpr std::array<std::string_view, 32> kNames = {
    "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "", "BG", "Note", "Player"};
}

int LayerMask::NameToLayer(std::string_view name) {
  if (name.empty()) return -1;
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<int>(i);
  }
  return -1;
}

std::string_view LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer >= 32) return {};
  return kNames[static_cast<size_t>(layer)];
}

uint32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  uint32_t mask = 0;
  for (auto name : names) {
    const int layer = NameToLayer(name);
    // Unknown names add no bit; {"BG", "Note"} gives 1 << 8 | 1 << 9 = 0x300.
    if (layer >= 0) mask |= 1u << layer;
  }
  return mask;
}

}  // namespace engine
