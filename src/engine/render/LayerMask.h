#pragma once
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace engine {

// The engine's fixed layer table. Cameras draw the objects whose layer bit is in their culling mask:
// "BG" holds the scenery, "Note" the notes and the player, "UI" the canvases.
class LayerMask {
 public:
  static constexpr int kDefault = 0;
  static constexpr int kUI = 5;
  static constexpr int kBG = 8;
  static constexpr int kNote = 9;
  static constexpr uint32_t kEverything = 0xFFFFFFFFu;

  // -1 for an unknown name.
  static int NameToLayer(std::string_view name);
  static std::string_view LayerToName(int layer);
  static uint32_t GetMask(std::initializer_list<std::string_view> names);
  static bool Contains(uint32_t mask, int layer) { return layer >= 0 && layer < 32 && (mask >> layer) & 1u; }
};

}  // namespace engine
