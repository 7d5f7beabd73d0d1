#pragma once
#include <optional>
#include <string>

#include "content/JsonText.h"

// One person as the save snapshot and the leaderboard know it. Texts that are not set are JSON
// null.
class PersonData {
 public:
  std::optional<std::string> name;
  std::optional<std::string> avatar;
  std::optional<std::string> userId;
  std::optional<std::string> openId;
  int coin = 0;
  int star = 0;

  VorniskTools::JsonText::Value ToJson() const;
  // Throws std::runtime_error when a member has the wrong type or a count is negative.
  static PersonData FromJson(const VorniskTools::JsonText::Value& value);
};
