/*
 * Fills a lane-weight record from a six-value JSON array: a title, four whole weights and a
 * semicolon-separated list of offsets.
 */
#include "gameplay/PathData.h"

#include <stdexcept>

#include "gameplay/TextValue.h"

PathData::PathData(const nlohmann::json& entry) {
  if (!entry.is_array() || entry.size() != 6) {
    throw std::invalid_argument("a lane-weight entry must be an array of six values");
  }
  Title = TextValue::Of(entry[0]);
  Count0Weight = TextValue::ToInt(TextValue::Of(entry[1]));
  Count1Weight = TextValue::ToInt(TextValue::Of(entry[2]));
  Count2Weight = TextValue::ToInt(TextValue::Of(entry[3]));
  Count3Weight = TextValue::ToInt(TextValue::Of(entry[4]));
  const std::string offsets = TextValue::Of(entry[5]);
  // Empty pieces (a trailing ";") carry no number; an empty list is refused later, at run set-up.
  size_t start = 0;
  // "0.5;-0.5;" gives two offsets; start then equals the size and the loop ends.
  while (start < offsets.size()) {
    size_t end = offsets.find(';', start);
    // Without this, npos + 1 would wrap start to 0 and the loop would never end.
    if (end == std::string::npos) end = offsets.size();
    if (end > start) SingleOffset.push_back(TextValue::ToFloat(offsets.substr(start, end - start)));
    start = end + 1;
  }
}
