/*
 * Follows the promotion list from download to rotation: the manager reads a cached list or fetches
 * one, leaves out entries it does not accept, downloads pictures and hands out app indices in
 * shuffled rounds. Tests of the whole path use StartManager and wait for IsParsed, while the
 * parsing tests set up a bare manager and call the parser directly. The GIF tests at the end give
 * the decoder damaged, oversized and misplaced frames and check its error text or the pixels it
 * drew.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "PromoFixture.h"
#include "engine/io/FileSystem.h"
#include "engine/render/HostilePictures.h"
#include "engine/render/GifDecoder.h"
#include "engine/render/Texture.h"
#include "platform/AndroidTool.h"

using VorniskTools::AppData;
using VorniskTools::PromoManager;

namespace {

// The arguments go in unescaped, so a test can put entities or paths that leave the folder into an
// entry that is otherwise complete.
std::string Gift(const std::string& name, const std::string& package, const std::string& icon = "V2/icon/a.png") {
  return "<gift><title>" + name + "</title><info>line</info><packagename>" + package +
         "</packagename><icon_imagePath>" + icon + "</icon_imagePath><icon_gifPath>V2/gif/a.gif</icon_gifPath>"
         "<icon_bannerPath>V2/banner/a.png</icon_bannerPath></gift>";
}

// Keeps the list order, so comparing the result checks the order of the entries as well.
std::vector<std::string> Packages(const PromoManager& promo) {
  std::vector<std::string> out;
  for (const AppData& app : promo.appList) out.push_back(app.packageName);
  return out;
}

using PromoManagerTest = PromoFixture;

TEST_F(PromoManagerTest, TheToolBuildsTheSameFolderEveryTimeWithAnimatedGifs) {
  const auto& apps = contentbuild::PromoBuilder::Apps();
  ASSERT_GE(apps.size(), 3u);
  // The same input is built twice and compared as a whole, so nothing that changes from call to
  // call may enter the output.
  EXPECT_EQ(contentbuild::PromoBuilder::ListXml(apps), contentbuild::PromoBuilder::ListXml(apps));
  const std::string gif = contentbuild::PromoBuilder::AnimatedGif(apps[1]);
  EXPECT_EQ(gif, contentbuild::PromoBuilder::AnimatedGif(apps[1]));
  EXPECT_EQ(contentbuild::PromoBuilder::IconPng(apps[2]), contentbuild::PromoBuilder::IconPng(apps[2]));
  std::string error;
  const auto animation = engine::GifDecoder::Decode(std::vector<uint8_t>(gif.begin(), gif.end()), "a", error);
  ASSERT_TRUE(animation) << error;
  EXPECT_EQ(animation->width, 128);
  ASSERT_EQ(animation->frames.size(), 12u);
  EXPECT_DOUBLE_EQ(animation->delays[0], 0.08);
  EXPECT_NE(animation->frames[0]->pixels(), animation->frames[3]->pixels()) << "the motif moves";
}

TEST_F(PromoManagerTest, TheFirstStartDownloadsTheListAndLeavesInstalledUserAppsOut) {
  Serve();
  const auto& apps = contentbuild::PromoBuilder::Apps();
  // Has to be on disk before the manager starts and parses. The first package is a user app and
  // gets left out; the word system after the second keeps it in the list.
  WriteFile(VorniskTools::AndroidTool::InstalledListPath(),
            apps[1].packageName + "\n" + apps[2].packageName + " system\n");
  PromoManager* promo = StartManager();
  ASSERT_TRUE(StepUntil([&] { return promo->IsParsed(); }));
  std::vector<std::string> expected;
  for (size_t i = 0; i < apps.size(); ++i) {
    if (i != 1) expected.push_back(apps[i].packageName);
  }
  EXPECT_EQ(Packages(*promo), expected) << "file order; a system package counts as not installed";
  EXPECT_TRUE(engine::FileSystem::Exists(promo->xmlPath));
  // The cached file is named after the package, not after its path on the host. That is why a
  // package name containing ../ matters in the hostile lists below.
  EXPECT_EQ(promo->appList[0].iconPath, CachePath(apps[0].packageName + "_icon_.bytes"));
  EXPECT_EQ(promo->appList[0].name, apps[0].title);
  EXPECT_EQ(promo->appList[0].appId, apps[0].packageName);
}

TEST_F(PromoManagerTest, ACachedListIsReadAtOnceAndTheFreshOneServesTheNextStart) {
  Serve();
  engine::FileSystem::CreateDirectories(CachePath(""));
  WriteFile(CachePath("Game.xml"), "<gifts>" + Gift("Old", "com.example.old") + "</gifts>");
  PromoManager* promo = StartManager();
  // True after the single frame of StartManager, so the cached file was used without waiting for
  // the host.
  EXPECT_TRUE(promo->IsParsed());
  EXPECT_EQ(Packages(*promo), std::vector<std::string>{"com.example.old"});
  ASSERT_TRUE(StepUntil([&] { return promo->PendingDownloads() == 0; }));
  EXPECT_EQ(Packages(*promo), std::vector<std::string>{"com.example.old"}) << "this process keeps its list";
  // A second manager on the same paths plays the next start: it reads the file that the finished
  // download has replaced.
  PromoManager next;
  next.xmlPath = promo->xmlPath;
  next.savePath = promo->savePath;
  next.ParsePathXml();
  EXPECT_EQ(next.appList.size(), contentbuild::PromoBuilder::Apps().size());
}

TEST_F(PromoManagerTest, WithoutANetworkTheListStaysEmptyAndTheRotationAnswersZero) {
  // Nothing is expected to listen on port 1 of the loopback, so the download fails without leaving
  // the machine.
  PromoManager::SetPromotionBaseUrl("http://127.0.0.1:1/");
  PromoManager* promo = StartManager();
  // A failed download also ends in the parsed state, so code that waits for it goes on with an
  // empty list.
  ASSERT_TRUE(StepUntil([&] { return promo->IsParsed(); }));
  EXPECT_TRUE(promo->appList.empty());
  // With an empty list 0 is not a usable index, so a caller has to check the list and not the
  // answer.
  EXPECT_EQ(promo->GetAppIndex(), 0);
  EXPECT_EQ(promo->GetNewAppNum(), 0);
  int calls = 0;
  promo->DownloadAppData(0, [&](bool, bool, bool) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST_F(PromoManagerTest, TheRotationHandsOutEveryIndexOncePerRound) {
  PromoManager promo;
  promo.appList.resize(3);
  std::set<int> firstPicks;
  // Three picks make a round, and sorted they must be 0, 1, 2: no index returns before the others
  // have had their turn. If each index is equally likely to lead, the chance that one never does
  // in 40 rounds is at most 3 x (2/3)^40, below one in a million.
  for (int round = 0; round < 40; ++round) {
    std::vector<int> picks;
    for (int i = 0; i < 3; ++i) picks.push_back(promo.GetAppIndex());
    if (round == 0) EXPECT_EQ(promo.appIndex, picks.back());
    std::vector<int> sorted = picks;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<int>{0, 1, 2})) << "round " << round;
    firstPicks.insert(picks[0]);
  }
  EXPECT_EQ(firstPicks.size(), 3u) << "any remaining index can come first";
}

TEST_F(PromoManagerTest, DamagedAndHostileListsKeepWhatIsSafe) {
  engine::FileSystem::CreateDirectories(CachePath(""));
  struct Case {
    std::string name;
    std::string xml;
    std::vector<std::string> packages;
  };
  // Broken structure ends the parse and keeps what came before it, while a refused value costs
  // only its own entry. So C is lost in the second case although it is complete, and D survives
  // three refused entries in the fourth. In the third case 60 characters cut B inside its package
  // name, after com.a.tw.
  const Case cases[] = {
      {"nested gifts at any depth", "<a><b>" + Gift("A", "com.a.one") + "</b>" + Gift("B", "com.a.two") + "</a>",
       {"com.a.one", "com.a.two"}},
      {"an entry without a child ends the parse",
       "<gifts>" + Gift("A", "com.a.one") + "<gift><title>x</title></gift>" + Gift("C", "com.a.three") + "</gifts>",
       {"com.a.one"}},
      {"a cut-off file keeps the entries before the cut",
       "<gifts>" + Gift("A", "com.a.one") + Gift("B", "com.a.two").substr(0, 60), {"com.a.one"}},
      {"names that leave the folder and paths that leave the host are refused",
       "<gifts>" + Gift("A", "../../evil") + Gift("B", "com.a.two", "http://198.51.100.1/x.png") +
           Gift("C", "com.a.three", "../secret") + Gift("D", "com.a.four") + "</gifts>",
       {"com.a.four"}},
      {"not XML at all", "\x89PNG garbage", {}},
  };
  for (const Case& c : cases) {
    WriteFile(CachePath("Game.xml"), c.xml);
    // A new manager for each case, so no list carries entries over from the one before.
    PromoManager promo;
    promo.savePath = CachePath("");
    promo.xmlPath = CachePath("Game.xml");
    promo.ParsePathXml();
    EXPECT_EQ(Packages(promo), c.packages) << c.name;
  }
}

TEST_F(PromoManagerTest, EntitiesAreNeverExpandedAndOversizedListsAreRefused) {
  engine::FileSystem::CreateDirectories(CachePath(""));
  WriteFile(CachePath("Game.xml"),
            "<?xml version=\"1.0\"?><!DOCTYPE gifts [<!ENTITY e SYSTEM \"file:///etc/passwd\">"
            "<!ENTITY big \"aaaaaaaaaaaaaaaaaaaa\">]><gifts>" +
                Gift("&e;&big;", "com.a.one") + "</gifts>");
  PromoManager promo;
  ASSERT_TRUE(promo.ParseXml(CachePath("Game.xml")));
  ASSERT_EQ(promo.appList.size(), 1u);
  // Both references stay as plain text: neither the file named by the external entity nor the
  // internal replacement gets into the name.
  EXPECT_EQ(promo.appList[0].name, "&e;&big;");

  // The loop stops once the text is longer than the limit, and the closing tag comes on top. The
  // entries are well formed, which leaves the size as the reason for the refusal.
  std::string huge = "<gifts>";
  while (huge.size() <= static_cast<size_t>(PromoManager::kMaxXmlBytes)) huge += Gift("A", "com.a.one");
  WriteFile(CachePath("Huge.xml"), huge + "</gifts>");
  PromoManager refused;
  EXPECT_FALSE(refused.ParseXml(CachePath("Huge.xml")));
  EXPECT_TRUE(refused.appList.empty());
}

TEST_F(PromoManagerTest, PicturesAreDownloadedOnceAndAMissingOneCallsNothing) {
  Serve();
  PromoManager* promo = StartManager();
  ASSERT_TRUE(StepUntil([&] { return promo->IsParsed(); }));
  ASSERT_FALSE(promo->appList.empty());
  // The banner of the first app is missing on the host.
  const AppData& app = promo->appList[0];
  // Removed from the served folder after the list was parsed, so the entry still names a banner
  // that the host can no longer deliver.
  std::filesystem::remove(promoRoot() / app.bannerPath_down);
  std::vector<std::string> kinds;
  const auto record = [&](bool icon, bool gif, bool banner) {
    kinds.push_back(icon ? "icon" : gif ? "gif" : banner ? "banner" : "?");
  };
  promo->DownloadAppData(0, record);
  // Waiting for two calls is not enough: the failed banner must be finished too, or a late call
  // for it would go unnoticed.
  ASSERT_TRUE(StepUntil([&] { return kinds.size() == 2 && promo->PendingDownloads() == 0; }));
  // Downloads may finish in either order.
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<std::string>{"gif", "icon"}));
  EXPECT_TRUE(engine::FileSystem::Exists(app.iconPath));
  EXPECT_FALSE(engine::FileSystem::Exists(app.bannerPath));

  // Cached pictures answer at once, without the host.
  StopServer();
  kinds.clear();
  promo->DownloadAppData(0, record);
  // No frame runs between the request and this check, so cached pictures call back inside
  // DownloadAppData, the icon before the gif.
  EXPECT_EQ(kinds, (std::vector<std::string>{"icon", "gif"}));
  // An index past the end of the list is ignored without a call.
  promo->DownloadAppData(99, record);
  EXPECT_EQ(kinds.size(), 2u);
}

TEST(GifDecoderTest, DamagedAndOversizedGifsAreRefused) {
  const auto& app = contentbuild::PromoBuilder::Apps()[0];
  const std::string good = contentbuild::PromoBuilder::AnimatedGif(app, 32, 3);
  // A header claiming 5000 x 5000 pixels.
  std::string huge = good;
  // Bytes 6 to 9 of a GIF hold width and height, low byte first: 88 13 reads as 0x1388 = 5000.
  huge[6] = static_cast<char>(0x88);
  huge[7] = 0x13;
  huge[8] = static_cast<char>(0x88);
  huge[9] = 0x13;
  // A frame whose own size claims 60000 pixels a side (its descriptor follows the extensions).
  std::string hugeFrame = good;
  const size_t descriptor = hugeFrame.find('\x2c');
  ASSERT_NE(descriptor, std::string::npos);
  // The width is stored at offsets 5 and 6 of the image descriptor, low byte first: 60 ea reads as
  // 0xea60 = 60000.
  hugeFrame[descriptor + 5] = static_cast<char>(0x60);
  hugeFrame[descriptor + 6] = static_cast<char>(0xea);
  const struct {
    std::string name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a GIF", "PNG\x89 not at all"},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"huge canvas", huge},
      {"huge frame", hugeFrame},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(engine::GifDecoder::Decode(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), "x", error))
        << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  std::string error;
  // The undamaged source of the cases still decodes, so the refusals above come from the damage
  // and not from the generator.
  const auto decoded = engine::GifDecoder::Decode(std::vector<uint8_t>(good.begin(), good.end()), "x", error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->frames.size(), 3u);
}

// A frame is drawn clipped to its canvas; a frame with no pixel on the canvas is a damaged file.
// Disposing such a frame to the background once wrote past the canvas.
TEST(GifDecoderTest, AFrameOffItsCanvasIsRefusedAndOnePartlyOnItIsClipped) {
  // The frame is 4 x 4 on an 8 x 8 canvas. At left 8 its first column is already outside, at (6,
  // 6) a 2 x 2 corner remains, and at (7, 0) one column of four pixels. 65535 is the largest
  // offset the 16-bit fields can hold.
  const struct {
    int left, top;
    bool decodes;
  } cases[] = {
      {1000, 0, false}, {0, 1000, false}, {8, 0, false}, {0, 8, false}, {65535, 65535, false},
      {0, 0, true},     {6, 6, true},     {7, 0, true},
  };
  for (const auto& c : cases) {
    const std::string bytes = hostile::GifWithFrameAt(c.left, c.top);
    std::string error;
    const auto decoded = engine::GifDecoder::Decode(std::vector<uint8_t>(bytes.begin(), bytes.end()), "x", error);
    ASSERT_EQ(decoded.has_value(), c.decodes) << c.left << "," << c.top << ": " << error;
    if (!decoded) {
      EXPECT_EQ(error, "GIF frame lies outside its canvas");
      continue;
    }
    ASSERT_EQ(decoded->frames.size(), 1u);
    EXPECT_EQ(decoded->width, 8);
    // Colour 0 (opaque black) where the frame covers the canvas, nothing elsewhere.
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool covered = x >= c.left && x < c.left + 4 && y >= c.top && y < c.top + 4;
        // Alpha alone tells a drawn pixel from an untouched one, as opaque black and an empty
        // pixel could share the same colour values.
        EXPECT_EQ(decoded->frames[0]->GetPixel(x, y).a, covered ? 1.0f : 0.0f) << x << "," << y;
      }
    }
  }
}

}  // namespace
