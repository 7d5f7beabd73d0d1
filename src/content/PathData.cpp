#include "content/PathData.h"

#include <climits>
#include <stdexcept>

#include "content/ContentLimits.h"
#include "content/TextValue.h"

PathData::PathData(const nlohmann::json& entry) : PathData(TextValue::ListOf(entry)) {}
PathData::PathData(const nlohmann::ordered_json& entry) : PathData(TextValue::ListOf(entry)) {}

PathData::PathData(const std::vector<std::string>& values) {
  if (values.size() != 6) throw std::invalid_argument("a lane-weight entry must hold six values");
  Title = values[0];
  // Zero or less adds nothing to the draw, so negatives are kept as they are.
  const auto weight = [](const std::string& text) {
    return ContentLimits::Bounded("lane weight", TextValue::ToInt(text), INT_MIN, ContentLimits::kMaxWeight);
  };
  Count0Weight = weight(values[1]);
  Count1Weight = weight(values[2]);
  Count2Weight = weight(values[3]);
  Count3Weight = weight(values[4]);
  const std::string& offsets = values[5];
  // Empty pieces (a trailing ";") carry no number; an empty list is refused later, at run set-up.
  size_t start = 0;
  while (start < offsets.size()) {
    size_t end = offsets.find(';', start);
    if (end == std::string::npos) end = offsets.size();
    if (end > start) {
      SingleOffset.push_back(ContentLimits::Bounded("lane offset", TextValue::ToFloat(offsets.substr(start, end - start)),
                                                    -ContentLimits::kMaxOffset, ContentLimits::kMaxOffset));
    }
    start = end + 1;
  }
}
