#include "content/PathData.h"

#include <stdexcept>

#include "content/TextValue.h"

PathData::PathData(const nlohmann::json& entry) : PathData(TextValue::ListOf(entry)) {}
PathData::PathData(const nlohmann::ordered_json& entry) : PathData(TextValue::ListOf(entry)) {}

PathData::PathData(const std::vector<std::string>& values) {
  if (values.size() != 6) throw std::invalid_argument("a lane-weight entry must hold six values");
  Title = values[0];
  Count0Weight = TextValue::ToInt(values[1]);
  Count1Weight = TextValue::ToInt(values[2]);
  Count2Weight = TextValue::ToInt(values[3]);
  Count3Weight = TextValue::ToInt(values[4]);
  const std::string& offsets = values[5];
  // Empty pieces (a trailing ";") carry no number; an empty list is refused later, at run set-up.
  size_t start = 0;
  while (start < offsets.size()) {
    size_t end = offsets.find(';', start);
    if (end == std::string::npos) end = offsets.size();
    if (end > start) SingleOffset.push_back(TextValue::ToFloat(offsets.substr(start, end - start)));
    start = end + 1;
  }
}
