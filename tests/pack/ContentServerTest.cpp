/*
 * Checks the built content pack from a client's side: a child server process serves the pack, and
 * plain HTTP requests fetch what a player would need. The version answer comes first, because its
 * MD5 fields must match the two song lists fetched after it. The decrypted lists then drive the
 * rest: their records name the level files, music and covers to request. Sets filled on the way
 * (fetched, musicDone, downloadOnly) avoid repeat requests and later prove that the daily list
 * refers to nothing unchecked.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "PackFixture.h"
#include "ServedPack.h"
#include "content/AESUtils.h"
#include "content/GameConfig.h"
#include "content/MD5Utils.h"
#include "player/LocalSocialLogin.h"

namespace {

class ContentServerTest : public PackFixture {
 protected:
  // The body of a path on the served pack; empty optional unless the answer is 200.
  std::optional<std::string> Get(httplib::Client& client, const std::string& path) {
    // A failed connection gives a null result, so it is tested before the status is read.
    auto res = client.Get(path);
    if (!res || res->status != 200) return std::nullopt;
    return res->body;
  }
  // The path part of an address on the content server setting.
  static std::string PathOf(const std::string& url) {
    const std::string base = GameConfig::contentBaseUrl();
    // rfind from position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(url.rfind(base, 0), 0u) << url << " is not on " << base;
    return url.substr(base.size());
  }
  // Turns an encrypted list into records: decrypt with the game's key, parse, then build one
  // SongData per element. The daily flag is handed to each record unchanged.
  std::vector<SongData> Records(const std::string& envelope, bool daily) {
    std::vector<SongData> records;
    for (const auto& r :
         VorniskTools::JsonText::Parse(VorniskTools::AESUtils::AESDecrypt(envelope, GameConfig::aesKey())))
      records.emplace_back(r, daily);
    return records;
  }
};

TEST_F(ContentServerTest, ServesVersionListsLevelsMusicCoversAndAvatarsOfThePack) {
  // The constructor waits for the server's first output line, so the port is known on the next
  // line. It stays 0 if the child could not run. The child is stopped when this object goes out of
  // scope, also after a failed ASSERT.
  ServedPack served(ServerDir());
  ASSERT_GT(served.port(), 0) << "the content server did not start";
  httplib::Client client("127.0.0.1", served.port());
  client.set_connection_timeout(5);
  client.set_read_timeout(10);

  const auto version = Get(client, "/music/conf/version_v2.json");
  ASSERT_TRUE(version);
  const auto versionJson = nlohmann::json::parse(*version);
  const auto list = Get(client, "/music/conf/SongList_v2.json");
  const auto daily = Get(client, "/music/conf/DailySongList.json");
  ASSERT_TRUE(list && daily);
  EXPECT_EQ(versionJson.at("md5").get<std::string>(), MD5Utils::GetMD5HashFromString(*list));
  EXPECT_EQ(versionJson.at("dailysongmd5").get<std::string>(), MD5Utils::GetMD5HashFromString(*daily));
  EXPECT_EQ(versionJson.at("update").get<std::string>(), "false");

  const auto songs = Records(*list, false);
  const auto dailySongs = Records(*daily, true);
  std::set<int> builtinIds, downloadOnly;
  for (const auto& s : ReadBuiltinList("GameData/SongList_v2")) builtinIds.insert(s.LevelID);
  std::set<std::string> fetched;
  for (const auto& s : songs) {
    // Erased before the duplicate check below, so a record that shares its level file with an
    // earlier one still counts as present.
    builtinIds.erase(s.LevelID);
    if (!BuiltinAudio(s.MusicResourcePath())) downloadOnly.insert(s.SongID);
    if (!fetched.insert(s.LevelFileName()).second) continue;
    const auto level = Get(client, "/music/level/" + s.LevelFileName() + ".json");
    ASSERT_TRUE(level) << s.LevelFileName();
    const auto entries =
        VorniskTools::JsonText::Parse(VorniskTools::AESUtils::AESDecrypt(*level, GameConfig::aesKey()));
    ASSERT_TRUE(entries.is_array() && !entries.empty()) << s.LevelFileName();
    // Only the last entry is compared with the end time, which covers the whole level as long as
    // entries are in time order.
    EXPECT_LE(NoteData(entries.back()).Time, s.EndTime) << s.LevelFileName();
  }
  EXPECT_TRUE(builtinIds.empty()) << "the updated list drops built-in levels";
  EXPECT_GE(downloadOnly.size(), 4u) << "the pack needs at least four songs to download";

  std::set<std::string> musicDone;
  for (const auto& s : songs) {
    if (!musicDone.insert(s.SongName).second) continue;
    const auto mp3 = Get(client, PathOf(s.SongUrl));
    ASSERT_TRUE(mp3) << s.SongUrl;
    const auto file = dataDir() / (s.SongName + ".mp3");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is decoded.
    std::ofstream(file, std::ios::binary) << *mp3;
    const auto ms = DecodedLengthMs(file);
    ASSERT_TRUE(ms) << s.SongUrl << " does not decode";
    // What the download panel demands: the music lasts at least to every level's end.
    for (const auto& l : songs) {
      if (l.SongName == s.SongName) {
        EXPECT_GE(*ms, l.EndTime) << l.LevelID;
      }
    }
    const auto cover = Get(client, PathOf(s.ImgUrl));
    ASSERT_TRUE(cover) << s.ImgUrl;
    // The eight bytes every PNG starts with. A shorter body gives a shorter substring and fails
    // the comparison instead of throwing.
    EXPECT_EQ(cover->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  }
  EXPECT_GE(dailySongs.size(), 20u);
  int downloadedDaily = 0;
  for (const auto& d : dailySongs) {
    EXPECT_TRUE(fetched.count(d.LevelFileName())) << d.LevelFileName();
    EXPECT_TRUE(musicDone.count(d.SongName)) << d.SongName;
    // Adds 0 or 1 per record. The remainder maps a daily id to a list id: 5012 % 1000 is 12, which
    // is looked up among the songs without built-in audio.
    downloadedDaily += downloadOnly.count(d.SongID % 1000) || !BuiltinAudio(d.MusicResourcePath());
  }
  EXPECT_GT(downloadedDaily, 0) << "the served daily list brings no new song";

  // Opponents draw avatars 100 to 998.
  for (int n : {100, 555, 998}) {
    const auto avatar = Get(client, "/music/avatar/robot_avatar_" + std::to_string(n) + ".jpg");
    ASSERT_TRUE(avatar) << n;
    EXPECT_EQ(avatar->substr(0, 3), std::string("\xff\xd8\xff", 3)) << n;
  }
  EXPECT_FALSE(Get(client, "/music/avatar/robot_avatar_999.jpg"));
  // The local sign-in's default account finds its picture where its address points.
  const auto own = Get(client, std::string("/music/avatar/") + LocalSocialLogin::kDefaultPicture);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace
