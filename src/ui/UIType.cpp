/*
 * Expands the panel table into constant rows and answers lookups on it: by kind through a direct
 * index, by name through a search.
 */
#include "ui/UIType.h"

namespace {
struct Row {
  UIType type;
  const char* name;
  const char* asset;
  bool stacked;
};
// The kinds count up from 0 in the table's order, so a kind's value is its row.
constexpr Row kRows[] = {
#define TEMPOSIGHT_PANEL_ROW(kind, asset, stacked, panel) {UIType::kind, #kind, asset, stacked},
    TEMPOSIGHT_PANELS(TEMPOSIGHT_PANEL_ROW)
#undef TEMPOSIGHT_PANEL_ROW
};
static_assert(std::size(kRows) == UITypes::kCount);

// A value outside the table gives null, which Name turns into an empty text and IsStacked into
// false. A negative value becomes huge in the cast and fails the same check.
const Row* RowOf(UIType type) {
  const auto index = static_cast<size_t>(type);
  return index < std::size(kRows) ? &kRows[index] : nullptr;
}
}  // namespace

const std::array<std::string, UITypes::kCount>& UITypes::AssetNames() {
  static const std::array<std::string, kCount> names = [] {
    std::array<std::string, kCount> assets;
    for (size_t i = 0; i < assets.size(); ++i) assets[i] = kRows[i].asset;
    return assets;
  }();
  return names;
}

std::string_view UITypes::Name(UIType type) {
  const Row* row = RowOf(type);
  return row ? row->name : "";
}

// Compares with the kind's exact spelling, not the asset name: "SETTING" is found, "SetPanel" is
// not.
std::optional<UIType> UITypes::FromName(std::string_view name) {
  for (const Row& row : kRows) {
    if (name == row.name) return row.type;
  }
  return std::nullopt;
}

bool UITypes::IsStacked(UIType type) {
  const Row* row = RowOf(type);
  return row && row->stacked;
}
