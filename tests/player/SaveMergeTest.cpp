/*
 * Checks the rules for merging a server copy and a local copy of the progress, with no device,
 * file or network involved. Copies are written as JSON by Text, parsed by Copy and merged under
 * the identity from Me. Besides its own expected values, each case in the table goes through
 * common checks: the version, the coins against the ledger, a repeated merge and a trip through
 * JSON. Further tests pin down who covers overspent coins, what SameProgress ignores and which
 * ledgers are refused.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "player/SaveMerge.h"

namespace {

using Json = VorniskTools::JsonText::Value;

// A copy written as JSON text; "ledger" may be left out (a copy from before the ledger).
SaveData Copy(const std::string& json) { return SaveData::FromJsonText(json); }

struct Level {
  int score;
  int star;
  bool fav;
  bool operator==(const Level&) const = default;
};
std::map<int, Level> Levels(const SaveData& copy) {
  std::map<int, Level> levels;
  for (const SongSaveData& e : copy.songList) levels[e.id] = {e.score, e.star, e.fav};
  return levels;
}

// "This device" is "me"; levels 5xxx are hard levels (their stars do not count), 9xxx levels this
// device does not know (they count).
SaveMerge::Device Me(std::set<int> syncedFavourites = {}) {
  // The second member tells whether a level's stars count: 5002 / 1000 is 5, so no; 9003 / 1000 is
  // 9, so yes. The set holds the favourites as of the last sync, against which a local change is
  // recognised.
  return {"me", [](int id) { return id / 1000 != 5; }, std::move(syncedFavourites)};
}

struct Case {
  const char* what;
  std::string server;
  std::string local;
  std::set<int> syncedFavourites;
  int coins;
  int stars;
  std::map<int, Level> levels;
  std::vector<int> themes;
};

const char* kEmptyPerson = R"("person":{"name":null,"avatar":null,"userId":null,"openId":null,)";

// themes, songs and ledger are pasted in as raw JSON. An empty ledger leaves the member out
// altogether, which makes a copy from before the ledger; a ledger with a null base and no devices
// is a different thing.
std::string Text(int version, int coin, int star, const std::string& themes, const std::string& songs,
                 const std::string& ledger = "") {
  return std::string("{\"isUpdate\":false,\"version\":") + std::to_string(version) + "," + kEmptyPerson +
         "\"coin\":" + std::to_string(coin) + ",\"star\":" + std::to_string(star) + "},\"themeList\":" + themes +
         ",\"songList\":" + songs + (ledger.empty() ? "" : ",\"ledger\":" + ledger) + "}";
}

TEST(SaveMergeTest, NothingOfEitherCopyIsLost) {
  const std::vector<Case> cases = {
      {"a level only the server has is kept as it came; one only here too",
       Text(3, 0, 3, "[3]", R"([{"id":9001,"star":3,"score":900,"unlock":true,"fav":true}])", R"({"base":null,"devices":{}})"),
       Text(2, 0, 1, "[3]", R"([{"id":1001,"star":1,"score":100,"unlock":true,"fav":false}])", R"({"base":null,"devices":{}})"),
       {9001},
       0,
       4,
       {{9001, {900, 3, true}}, {1001, {100, 1, false}}},
       {3}},
      {"per level the better score and the more stars win, each on its own",
       Text(9, 0, 2, "[3]", R"([{"id":1001,"star":2,"score":5000,"unlock":true,"fav":false}])", R"({"base":null,"devices":{}})"),
       Text(1, 0, 3, "[3]", R"([{"id":1001,"star":3,"score":4000,"unlock":true,"fav":false}])", R"({"base":null,"devices":{}})"),
       {},
       0,
       3,
       {{1001, {5000, 3, false}}},
       {3}},
      {"coins earned on both devices since the last sync all stay; a stale count of the other is raised",
       Text(5, 380, 0, "[3]", "[]", R"({"base":null,"devices":{"other":{"coinIn":400,"coinOut":20},"me":{"coinIn":0}}})"),
       Text(4, 250, 0, "[3]", "[]", R"({"base":null,"devices":{"other":{"coinIn":100},"me":{"coinIn":300,"coinOut":50}}})"),
       {},
       380 + 250,
       0,
       {},
       {3}},
      {"a copy from before the ledger is the base; the gift of a new device comes on top",
       Text(57, 900, 40, "[3,6,7]", R"([{"id":1002,"star":2,"score":5000,"unlock":true,"fav":true}])"),
       Text(1, 100, 0, "[3,7]", R"([{"id":1002,"star":0,"score":0,"unlock":true,"fav":false}])",
            R"({"base":null,"devices":{"me":{"coinIn":100}}})"),
       {},
       1000,
       40,
       {{1002, {5000, 2, true}}},
       {3, 6, 7}},
      {"of two bases the later version's is kept, with this device's counts since",
       Text(7, 300, 0, "[3]", "[]"),
       Text(5, 470, 0, "[3]", "[]", R"({"base":{"coin":450,"version":5},"devices":{"me":{"coinIn":20}}})"),
       {},
       320,
       0,
       {},
       {3}},
      {"the same coins spent on both devices: this device covers the shortfall",
       Text(5, 0, 0, "[3]", "[]", R"({"base":null,"devices":{"other":{"coinIn":100,"coinOut":100}}})"),
       Text(4, 0, 0, "[3]", "[]", R"({"base":null,"devices":{"other":{"coinIn":100},"me":{"coinOut":100}}})"),
       {},
       0,
       0,
       {},
       {3}},
      {"stars: the server's plus what this device holds more of; hard levels do not count, unknown ones do",
       Text(5, 0, 5, "[3]",
            R"([{"id":1001,"star":3,"score":1,"unlock":true,"fav":false},{"id":1002,"star":2,"score":1,"unlock":true,"fav":false}])",
            R"({"base":null,"devices":{}})"),
       Text(4, 0, 9, "[3]",
            R"([{"id":1001,"star":3,"score":1,"unlock":true,"fav":false},{"id":1002,"star":3,"score":1,"unlock":true,"fav":false},
                {"id":5002,"star":3,"score":1,"unlock":true,"fav":false},{"id":9003,"star":2,"score":1,"unlock":true,"fav":false}])",
            R"({"base":null,"devices":{}})"),
       {},
       0,
       5 + 1 + 2,
       {{1001, {1, 3, false}}, {1002, {1, 3, false}}, {5002, {1, 3, false}}, {9003, {1, 2, false}}},
       {3}},
      {"favourites: a mark changed here since the last sync wins, else the server's",
       Text(5, 0, 0, "[3]",
            R"([{"id":1001,"star":0,"score":0,"unlock":true,"fav":false},{"id":1002,"star":0,"score":0,"unlock":true,"fav":false},
                {"id":1003,"star":0,"score":0,"unlock":true,"fav":true}])",
            R"({"base":null,"devices":{}})"),
       Text(4, 0, 0, "[3]",
            R"([{"id":1001,"star":0,"score":0,"unlock":true,"fav":true},{"id":1002,"star":0,"score":0,"unlock":true,"fav":true},
                {"id":1003,"star":0,"score":0,"unlock":true,"fav":false}])",
            R"({"base":null,"devices":{}})"),
       // 1001 marked here since; 1002 unmarked on the other device; 1003 marked there.
       {1002},
       0,
       0,
       {{1001, {0, 0, true}}, {1002, {0, 0, false}}, {1003, {0, 0, true}}},
       {3}},
      {"themes of both, and ids this build does not have",
       Text(5, 0, 0, "[3,5,9]", "[]", R"({"base":null,"devices":{}})"),
       Text(4, 0, 0, "[2,3,7]", "[]", R"({"base":null,"devices":{}})"),
       {},
       0,
       0,
       {},
       {2, 3, 5, 7, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SaveData merged = SaveMerge::Merge(Copy(c.server), Copy(c.local), Me(c.syncedFavourites));
    // Counts are merged per device and counter by the higher value, not added: other gets max(400,
    // 100) - 20 = 380, me 300 - 50 = 250, together 630. Where bases differ, the later version's
    // wins: 300 at version 7 over 450 at version 5, plus 20 counted here, gives 320.
    EXPECT_EQ(merged.person.coin, c.coins);
    // Only what this device has beyond the server is added: 5, plus 3 - 2 for 1002, plus 2 for the
    // unknown 9003 gives 8. The local total of 9 is not used.
    EXPECT_EQ(merged.person.star, c.stars);
    // A favourite is compared with the synced set first: 1001 is marked here but not in the set,
    // so the local mark wins; 1002 is in both, so the server's unmark wins. A level missing here,
    // such as 9001, is not an unmark.
    EXPECT_EQ(Levels(merged), c.levels);
    // Compared as a vector, so the union has to be ascending and free of duplicates: [3,5,9] and
    // [2,3,7] give 2, 3, 5, 7, 9.
    EXPECT_EQ(merged.themeList, c.themes);
    // Merging takes the higher version and does not count it up: 57 and 1 give 57.
    EXPECT_EQ(merged.version, std::max(Copy(c.server).version, Copy(c.local).version));
    ASSERT_TRUE(merged.ledger.has_value());
    EXPECT_EQ(merged.ledger->Coins(), c.coins) << "the coins are the ledger's";
    // Merging the result with either side again changes nothing: the next sync sends nothing.
    EXPECT_TRUE(SaveMerge::SameProgress(SaveMerge::Merge(merged, Copy(c.local), Me(c.syncedFavourites)), merged));
    // The merged copy reads back whole.
    EXPECT_TRUE(SaveMerge::SameProgress(SaveData::FromJsonText(merged.ToJsonText()), merged));
  }
}

TEST(SaveMergeTest, TheOverspentCoinsAreCoveredOnThisDevicesCountsOnly) {
  const SaveData merged = SaveMerge::Merge(
      Copy(Text(5, 0, 0, "[3]", "[]", R"({"base":null,"devices":{"other":{"coinIn":100,"coinOut":100}}})")),
      Copy(Text(4, 0, 0, "[3]", "[]", R"({"base":null,"devices":{"other":{"coinIn":100},"me":{"coinOut":100}}})")),
      Me());
  // In the merged counts other stands at 100 - 100 and me at 0 - 100, which is 100 short, so
  // coinIn of me is raised from nothing to 100 and the sum is 0.
  EXPECT_EQ(merged.ledger->devices.at("me").at(SaveLedger::kCoinIn), 100);
  // The other device's counts stay at the higher of both copies; the shortfall must not be added
  // to numbers that device keeps itself.
  EXPECT_EQ(merged.ledger->devices.at("other").at(SaveLedger::kCoinIn), 100);
  EXPECT_EQ(merged.ledger->devices.at("other").at(SaveLedger::kCoinOut), 100);
}

TEST(SaveMergeTest, SameProgressIgnoresOnlyTheVersionTheAvatarAndTheOrder) {
  const std::string songs =
      R"([{"id":1001,"star":1,"score":10,"unlock":true,"fav":false},{"id":1002,"star":0,"score":0,"unlock":true,"fav":true}])";
  const std::string swapped =
      R"([{"id":1002,"star":0,"score":0,"unlock":true,"fav":true},{"id":1001,"star":1,"score":10,"unlock":true,"fav":false}])";
  const std::string ledger = R"({"base":null,"devices":{"me":{"coinIn":5}}})";
  const SaveData a = Copy(Text(1, 5, 1, "[3,7]", songs, ledger));
  SaveData b = Copy(Text(9, 5, 1, "[7,3]", swapped, ledger));
  b.person.avatar = "/elsewhere/avatar/1.bytes";
  EXPECT_TRUE(SaveMerge::SameProgress(a, b));

  // Changes that do have to count; a sync that took one of them for the same progress would not
  // send it. The copy without a ledger has the same 5 coins, so equal totals are not enough.
  const std::vector<std::pair<const char*, SaveData>> differing = {
      {"a score", Copy(Text(1, 5, 1, "[3,7]", R"([{"id":1001,"star":1,"score":11,"unlock":true,"fav":false}])", ledger))},
      {"a favourite", Copy(Text(1, 5, 1, "[3,7]",
                                R"([{"id":1001,"star":1,"score":10,"unlock":true,"fav":false},{"id":1002,"star":0,"score":0,"unlock":true,"fav":false}])",
                                ledger))},
      {"a theme", Copy(Text(1, 5, 1, "[3]", songs, ledger))},
      {"a count", Copy(Text(1, 5, 1, "[3,7]", songs, R"({"base":null,"devices":{"me":{"coinIn":6}}})"))},
      {"no ledger", Copy(Text(1, 5, 1, "[3,7]", songs))},
  };
  for (const auto& [what, other] : differing) EXPECT_FALSE(SaveMerge::SameProgress(a, other)) << what;
}

TEST(SaveMergeTest, LedgersReadBackAndBadOnesAreRefused) {
  const SaveData old = Copy(Text(12, 340, 0, "[3]", "[]"));
  EXPECT_FALSE(old.ledger.has_value());
  EXPECT_EQ(old.LedgerOrLegacy().Coins(), 340);
  EXPECT_EQ(old.LedgerOrLegacy().base, (SaveLedger::Base{340, 12}));
  EXPECT_EQ(Json::parse(old.ToJsonText()).count("ledger"), 0u) << "an old copy is written as it was";

  const SaveData current =
      Copy(Text(1, 7, 0, "[3]", "[]", R"({"base":{"coin":2,"version":1},"devices":{"d1":{"coinIn":9,"coinOut":4,"future":3}}})"));
  // 2 + 9 - 4 = 7; the unknown counter is carried but takes no part in the sum.
  EXPECT_EQ(current.ledger->Coins(), 7);
  EXPECT_EQ(current.ledger->devices.at("d1").at("future"), 3) << "counters of a later build are kept";
  EXPECT_EQ(SaveData::FromJsonText(current.ToJsonText()).ledger, current.ledger);

  // In order: a negative count, a count given as text, a device without a name, a base without its
  // version, devices as an array, and a ledger that is an array itself.
  for (const char* bad : {R"({"base":null,"devices":{"d1":{"coinIn":-1}}})", R"({"base":null,"devices":{"d1":{"coinIn":"9"}}})",
                          R"({"base":null,"devices":{"":{"coinIn":1}}})", R"({"base":{"coin":1},"devices":{}})",
                          R"({"base":null,"devices":[]})", R"([])"}) {
    // A bad ledger refuses the whole copy instead of being dropped; dropping it would turn the
    // copy into one from before the ledger, with its coins as a new base.
    EXPECT_THROW(Copy(Text(1, 0, 0, "[3]", "[]", bad)), std::runtime_error) << bad;
  }
}

}  // namespace
