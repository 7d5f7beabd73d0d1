#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Reads every include of src/ against the layer table of docs/architecture.md: a folder may
// include only itself and the folders listed above it in "Folders, bottom up". There are no
// exceptions: a lower layer that needs a higher one asks through an interface the higher one serves.
namespace {

namespace fs = std::filesystem;

const fs::path kSource = TEMPOSIGHT_SOURCE_DIR;

struct Tables {
  std::map<std::string, int> rank;  // folder -> place from the bottom
};

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Rows of the markdown table that follows `heading`: the first two cells, backticks removed.
std::vector<std::pair<std::string, std::string>> TableAfter(const std::string& doc, const std::string& heading) {
  std::vector<std::pair<std::string, std::string>> rows;
  const size_t at = doc.find(heading);
  if (at == std::string::npos) return rows;
  std::istringstream lines(doc.substr(at + heading.size()));
  std::string line;
  bool inTable = false;
  static const std::regex row(R"(^\|\s*`?([^`|]+?)`?\s*\|\s*`?([^`|]+?)`?\s*\|)");
  while (std::getline(lines, line)) {
    if (line.rfind("|", 0) != 0) {
      if (inTable) break;
      continue;
    }
    inTable = true;
    std::smatch m;
    if (!std::regex_search(line, m, row)) continue;
    const std::string first = m[1];
    if (first.find("---") != std::string::npos) continue;
    rows.emplace_back(first, m[2]);
  }
  if (!rows.empty()) rows.erase(rows.begin());  // the header row
  return rows;
}

Tables ReadTables() {
  const std::string doc = Read(kSource / "docs/architecture.md");
  Tables tables;
  int place = 0;
  for (const auto& [folder, layer] : TableAfter(doc, "### Folders, bottom up")) tables.rank[folder] = place++;
  return tables;
}

struct Include {
  std::string file;    // "gameplay/KeyAim.cpp"
  std::string header;  // "ui/UIManager.h"
};

std::vector<Include> GameIncludes() {
  std::vector<Include> includes;
  static const std::regex include(R"re(^\s*#\s*include\s*"([a-z]+)/([^"]+)")re");
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "src")) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const std::string file = fs::relative(entry.path(), kSource / "src").generic_string();
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (std::regex_search(line, m, include)) includes.push_back({file, std::string(m[1]) + "/" + std::string(m[2])});
    }
  }
  return includes;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find('/')); }

TEST(IncludeLayers, EveryFolderOfTheSourceHasItsPlaceInTheTable) {
  const Tables tables = ReadTables();
  ASSERT_GE(tables.rank.size(), 5u) << "the folder table of docs/architecture.md was not read";
  EXPECT_EQ(tables.rank.at("engine"), 0) << "the engine is the bottom";
  for (const auto& entry : fs::directory_iterator(kSource / "src")) {
    if (entry.is_directory()) EXPECT_EQ(tables.rank.count(entry.path().filename().string()), 1u) << entry.path();
  }
}

TEST(IncludeLayers, NoIncludePointsUpOrSideways) {
  const Tables tables = ReadTables();
  ASSERT_FALSE(tables.rank.empty());
  size_t read = 0;
  for (const Include& inc : GameIncludes()) {
    const std::string from = FolderOf(inc.file);
    const std::string to = FolderOf(inc.header);
    const auto fromRank = tables.rank.find(from);
    const auto toRank = tables.rank.find(to);
    if (fromRank == tables.rank.end() || toRank == tables.rank.end()) continue;  // not a game folder
    ++read;
    if (from == to || toRank->second < fromRank->second) continue;
    ADD_FAILURE() << inc.file << " includes " << inc.header << ": " << to << " does not stand below " << from;
  }
  EXPECT_GT(read, 1000u) << "the sources were not read";
}

}  // namespace
