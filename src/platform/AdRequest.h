#pragma once
#include <map>
#include <string>
#include <vector>

// What a load asks the ad network for.
struct AdRequest {
  enum class Gender { Unknown, Male, Female };
  std::vector<std::string> testDevices;
  std::vector<std::string> keywords;
  Gender gender = Gender::Unknown;
  int birthYear = 0, birthMonth = 0, birthDay = 0;
  bool childDirected = false;
  std::map<std::string, std::string> extras;
};
