/*
 * Checks the local paths and server addresses that GameConfig gives out. The paths hang off the
 * running engine's data directory, which the fixture supplies, except in the memory engine test,
 * which makes its own engine. Base addresses live in static settings and environment variables, so
 * the address test clears both for the tests after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ContentFixture.h"
#include "content/GameConfig.h"
#include "content/SongDifficulty.h"

namespace {

class GameConfigTest : public ContentFixture {};

TEST_F(GameConfigTest, LocalPathsContinueTheDataDirectory) {
  const std::string p = dataDir().string();
  EXPECT_EQ(GameConfig::persistentDataPath(), p);
  EXPECT_EQ(GameConfig::versionPatch(), p + "/GameData/version_v2.json");
  EXPECT_EQ(GameConfig::songlistPatch(), p + "/GameData/SongList_v2.json");
  EXPECT_EQ(GameConfig::dailySongPatch(), p + "/GameData/DailySongList.json");
  EXPECT_EQ(GameConfig::songLevelPatch(), p + "/Level/");
  EXPECT_EQ(GameConfig::avatarPatch(), p + "/avatar/");
  // The two lists pair up by index, here id 4 with value 18, so their lengths must agree.
  EXPECT_EQ(GameConfig::themeStarID.size(), GameConfig::themeStarValue.size());
  EXPECT_EQ(GameConfig::themeStarID[0], 4);
  EXPECT_EQ(GameConfig::themeStarValue[0], 18);
  EXPECT_EQ(SongDifficulty::Expert, "online");
  EXPECT_EQ(std::string(GameConfig::kDefaultAesKey).size(), 32u);
}

TEST(GameConfigMemoryEngineTest, EngineWithoutDataDirectoryGetsAFolderOfItsOwn) {
  engine::Engine memoryEngine;
  const std::string p = GameConfig::persistentDataPath();
  EXPECT_NE(p.find("temposight-memory-"), std::string::npos) << p;
  EXPECT_TRUE(engine::FileSystem::IsDirectory(p));
  EXPECT_EQ(GameConfig::songlistPatch(), p + "/GameData/SongList_v2.json");
}

TEST_F(GameConfigTest, ServerAddressesComeFromFlagThenEnvironmentThenLoopback) {
  unsetenv(GameConfig::kContentUrlEnvironmentVariable);
  // An empty string clears the flag's address.
  GameConfig::SetContentBaseUrl("");
  EXPECT_EQ(GameConfig::songlistURL(), "http://127.0.0.1:8080/music/conf/SongList_v2.json");
  // rfind at position 0 tests for a prefix and leaves the port open.
  EXPECT_EQ(GameConfig::serverBaseUrl().rfind("http://127.0.0.1:", 0), 0u);

  // The trailing slash must not be doubled when the path is joined on.
  setenv(GameConfig::kContentUrlEnvironmentVariable, "http://content.test:9000/", 1);
  EXPECT_EQ(GameConfig::versionURL(), "http://content.test:9000/music/conf/version_v2.json");
  // The variable is still set, so this shows that the flag wins.
  GameConfig::SetContentBaseUrl("http://flag.test");
  EXPECT_EQ(GameConfig::songLevelURL(), "http://flag.test/music/level/");
  EXPECT_EQ(GameConfig::avatarURL(), "http://flag.test/music/avatar/");
  EXPECT_EQ(GameConfig::dailySongURL(), "http://flag.test/music/conf/DailySongList.json");
  GameConfig::SetContentBaseUrl("");
  unsetenv(GameConfig::kContentUrlEnvironmentVariable);

  setenv(GameConfig::kServerUrlEnvironmentVariable, "http://server.test:7000", 1);
  EXPECT_EQ(GameConfig::serverBaseUrl(), "http://server.test:7000");
  GameConfig::SetServerBaseUrl("http://flag.test:1");
  EXPECT_EQ(GameConfig::serverBaseUrl(), "http://flag.test:1");
  GameConfig::SetServerBaseUrl("");
  unsetenv(GameConfig::kServerUrlEnvironmentVariable);
}

}  // namespace
