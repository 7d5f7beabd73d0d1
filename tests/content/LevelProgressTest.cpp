// The catalogue's one read of the profile gives every level the values its own keys give.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "ContentFixture.h"
#include "content/LevelProgress.h"
#include "content/SongData.h"
#include "engine/io/KeyValueStore.h"

namespace {

using engine::KeyValueStore;

// Checks that one bulk read of the key-value store yields the same score, star and favourite per
// level as separate GetInt calls with default 0. The first test fills a file of its own through
// the store and then through raw SQL, reopens it and compares both readers. The second uses the
// shared store and compares two SongData objects built from the same record.
class LevelProgressTest : public ContentFixture {
 protected:
  // A failed ASSERT here ends only this helper; the calling test carries on.
  void Sql(const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  std::filesystem::path file() const { return dataDir() / "progress.sqlite"; }
};

TEST_F(LevelProgressTest, GivesEachLevelWhatItsOwnKeysReadIncludingTheDefaultsOfDamagedValues) {
  {
    // The inner scope drops this store before Sql opens the same file on a connection of its own.
    auto store = KeyValueStore::Open(file());
    store->SetInt(SongData::LevelScoreKey(1001), 7000);
    store->SetInt(SongData::LevelStarKey(1001), 3);
    store->SetInt(SongData::IsFavoriteKey(1001), 1);
    store->SetInt(SongData::LevelStarKey(2001), 2);  // score and mark never stored
    store->SetInt(SongData::LevelScoreKey(-5), 12);
    store->SetInt(SongData::LevelScoreKey(3003), 900);
    store->SetString(SongData::LevelStarKey(3003), "3");  // a text is no integer for GetInt
    store->SetFloat(SongData::IsFavoriteKey(3003), 1.0f);
    store->SetInt("007LevelStar", 3);  // no level's key: level 7 reads "7LevelStar"
    store->SetInt("+8LevelScore", 50);
    // With no id before the suffix, this key must not count as level 0, which the loop below also
    // asks for.
    store->SetInt("LevelScore", 1);
    store->SetInt("PlayerCoin", 4004);
  }
  // Rows inserted directly can hold text, NULL, a blob or 99999999999, which is beyond a 32-bit
  // int.
  Sql("INSERT INTO kv VALUES ('4004LevelScore', 0, 'lots'), ('4004LevelStar', 0, '99999999999'),"
      " ('4004IsFavorite', 0, NULL), ('5005LevelScore', 0, x'00ff'), ('5005LevelStar', 7, '3'),"
      " ('6006LevelScore', 0, ' 12'), ('6006LevelStar', 0, '2');");
  auto store = KeyValueStore::Open(file());
  // A store started afresh would hold no rows, and the comparison would then pass on defaults
  // alone.
  ASSERT_FALSE(store->startedFresh());
  const LevelProgress progress = LevelProgress::Read(*store);
  // 9009 and 0 have no rows of their own, so they cover the plain defaults.
  for (int id : {1001, 2001, -5, 3003, 7, 8, 4004, 5005, 6006, 9009, 0}) {
    SCOPED_TRACE(id);
    const LevelProgress::Values v = progress.Of(id);
    EXPECT_EQ(v.score, store->GetInt(SongData::LevelScoreKey(id), 0));
    EXPECT_EQ(v.star, store->GetInt(SongData::LevelStarKey(id), 0));
    EXPECT_EQ(v.favorite, store->GetInt(SongData::IsFavoriteKey(id), 0));
  }
  // The values themselves, so that the comparison above cannot pass on two wrong readers.
  EXPECT_EQ(progress.Of(1001).score, 7000);
  EXPECT_EQ(progress.Of(1001).star, 3);
  EXPECT_EQ(progress.Of(1001).favorite, 1);
  EXPECT_EQ(progress.Of(2001).star, 2);
  EXPECT_EQ(progress.Of(-5).score, 12);
  EXPECT_EQ(progress.Of(3003).score, 900);
  EXPECT_EQ(progress.Of(3003).star, 0);
  EXPECT_EQ(progress.Of(7).star, 0);
  EXPECT_EQ(progress.Of(4004).score, 0);
  // The leading space in ' 12' makes the value damaged, so it reads 0, while the text '2' below
  // still reads as 2.
  EXPECT_EQ(progress.Of(6006).score, 0);
  EXPECT_EQ(progress.Of(6006).star, 2);
}

TEST_F(LevelProgressTest, ACatalogueRecordReadWithItHasTheValuesOfOneReadPerKey) {
  auto& store = KeyValueStore::Get();
  store.SetInt(SongData::LevelScoreKey(1001), 4200);
  store.SetInt(SongData::LevelStarKey(1001), 1);
  store.SetInt(SongData::IsFavoriteKey(1001), 1);
  VorniskTools::JsonText::Value record = VorniskTools::JsonText::Value::array();
  for (const auto& v : SongRecord{}.Values()) record.push_back(v);
  const SongData perKey(record);
  const SongData oneRead(record, LevelProgress::Read(store));
  // The literal matters: two readers that both missed the keys would agree on 0.
  EXPECT_EQ(oneRead.LevelScore, 4200);
  EXPECT_EQ(oneRead.LevelScore, perKey.LevelScore);
  EXPECT_EQ(oneRead.LevelStar, perKey.LevelStar);
  EXPECT_EQ(oneRead.IsFavorite, perKey.IsFavorite);
  EXPECT_EQ(oneRead.SongName, perKey.SongName);
}

}  // namespace
