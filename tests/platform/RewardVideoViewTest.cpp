/*
 * Plays rewarded videos on the overlay view and checks what it shows and reports. The fixture's
 * Video makes a Playback whose callbacks append to events; a test presents it, runs frames and
 * compares the order of the entries. The reward comes when the countdown ends, the close when the
 * button is pressed or another video takes over. The view sits in the current engine's scene as
 * the object RewardVideo, which the tests find by path.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/render/OffscreenRender.h"
#include "engine/render/Screenshot.h"
#include "engine/ui/Button.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "platform/RewardVideoView.h"

namespace {

// Calls the click handler directly, without going through a screen position. A missing object or
// button ends only this function, and the calling test goes on with a recorded failure.
void Press(const std::string& path) {
  engine::GameObject* object = engine::GameObject::Find(path);
  ASSERT_NE(object, nullptr) << path;
  auto* button = object->GetComponent<engine::Button>();
  ASSERT_NE(button, nullptr) << path;
  engine::PointerEventData data;
  button->OnPointerClick(data);
}

class RewardVideoViewTest : public ::testing::Test {
 protected:
  void SetUp() override { engine.scenes().CreateEmptyScene("Game"); }
  // The callbacks write into the fixture, so the playback must not be used after the test has
  // ended.
  RewardedVideoOverlay::Playback Video(double seconds) {
    RewardedVideoOverlay::Playback playback;
    playback.unitId = "pub-1/2";
    playback.seconds = seconds;
    playback.rewardEarned = [this] { events.push_back("earned"); };
    playback.closed = [this] { events.push_back("closed"); };
    return playback;
  }
  // Declared before the runner, which is built on it.
  engine::Engine engine;
  engine::HeadlessRunner runner{engine, 60};
  std::vector<std::string> events;
};

TEST_F(RewardVideoViewTest, TheCountdownEarnsTheRewardAndTheCloseButtonEndsTheVideo) {
  RewardVideoViewOverlay overlay;
  overlay.Present(Video(3.0));
  RewardVideoView* view = RewardVideoView::Instance();
  ASSERT_TRUE(view->IsPlaying());
  EXPECT_TRUE(engine::GameObject::Find("RewardVideo")) << "the overlay is on screen";
  runner.RunFor(0.5);
  // The remaining time is rounded up: 2.5 s left reads as 3, and one second later 1.5 s left reads
  // as 2.
  EXPECT_EQ(view->countdownText(), "Reward in 3 s");
  runner.RunFor(1.0);
  EXPECT_EQ(view->countdownText(), "Reward in 2 s");
  EXPECT_TRUE(events.empty());
  // 0.5 + 1.0 + 1.6 = 3.1 s in total, just past the end of the countdown.
  runner.RunFor(1.6);
  EXPECT_EQ(events, std::vector<std::string>{"earned"});
  EXPECT_NE(view->countdownText().find("Reward earned"), std::string::npos);
  runner.RunFor(2.0);
  EXPECT_EQ(events.size(), 1u) << "the reward is earned once, the video waits for its close";
  Press("RewardVideo/CloseVideo");
  EXPECT_EQ(events, (std::vector<std::string>{"earned", "closed"}));
  EXPECT_FALSE(view->IsPlaying());
  EXPECT_EQ(engine::GameObject::Find("RewardVideo"), nullptr) << "hidden after closing";
}

// Every text of the overlay, with where it sits.
void CollectTexts(engine::Transform& node, std::vector<engine::Text*>& out) {
  // A node comes before its children. Hidden texts are collected too, and the caller skips them.
  if (auto* text = node.gameObject()->GetComponent<engine::Text>()) out.push_back(text);
  for (engine::Transform* child : node.children()) CollectTexts(*child, out);
}

TEST_F(RewardVideoViewTest, TheOverlayShowsNoUnitIdAndEachLineFitsTheNarrowestCanvas) {
  RewardVideoViewOverlay overlay;
  overlay.Present(Video(1.0));
  engine::GameObject* root = engine::GameObject::Find("RewardVideo");
  ASSERT_NE(root, nullptr);
  // Before and after the reward: the two lines the countdown shows.
  for (double wait : {0.2, 1.2}) {
    // The waits add up to 0.2 s and 1.4 s, one on each side of the end of the one-second video.
    runner.RunFor(wait);
    std::vector<engine::Text*> texts;
    CollectTexts(root->transform(), texts);
    ASSERT_FALSE(texts.empty());
    for (engine::Text* text : texts) {
      if (!text->gameObject()->activeInHierarchy() || text->text().empty()) continue;
      EXPECT_EQ(text->text().find("pub-1"), std::string::npos) << "an ad unit id on screen: " << text->text();
      const engine::RectTransform* rect = engine::RectTransform::Of(text->gameObject());
      const float width = rect->rect().width;
      EXPECT_LE(text->preferredWidth(), width) << "cut: " << text->text();
      // Inside the 720 units a portrait screen always shows across.
      const float centre = rect->anchoredPosition().x;
      // The offset plus half the width is the farther edge from the middle. A text 500 wide at
      // offset 100 reaches 350 and fits; at offset 120 it reaches 370 and is cut.
      EXPECT_LE(std::abs(centre) + width / 2.0f, 360.0f) << text->text();
    }
  }
  // Confirms that the second pass really measured the line shown after the reward.
  EXPECT_NE(RewardVideoView::Find()->countdownText().find("Reward earned"), std::string::npos);
}

TEST_F(RewardVideoViewTest, ClosingEarlyEarnsNothingAndTheGamesTimeScaleDoesNotStopTheVideo) {
  engine.time().SetTimeScale(0.0f);  // the game is paused behind the video
  RewardVideoViewOverlay overlay;
  overlay.Present(Video(2.0));
  runner.RunFor(1.0);
  Press("RewardVideo/CloseVideo");
  // Runs well past the two-second length, so a countdown still going after the close would have
  // added a reward.
  runner.RunFor(3.0);
  EXPECT_EQ(events, std::vector<std::string>{"closed"});

  events.clear();
  overlay.Present(Video(2.0));
  runner.RunFor(2.2);
  EXPECT_EQ(events, std::vector<std::string>{"earned"}) << "unscaled time runs on at time scale 0";
}

TEST_F(RewardVideoViewTest, ASecondVideoClosesTheFirstWithoutItsReward) {
  RewardVideoViewOverlay overlay;
  overlay.Present(Video(5.0));
  runner.RunFor(1.0);
  overlay.Present(Video(1.0));
  // No frame runs between the second Present and this check, so the first video is closed inside
  // that call.
  EXPECT_EQ(events, std::vector<std::string>{"closed"});
  // Long enough for the second video only; the first had four of its five seconds left.
  runner.RunFor(1.2);
  EXPECT_EQ(events, (std::vector<std::string>{"closed", "earned"}));
}

// Drawn by the OpenGL renderer on the offscreen driver; TEMPOSIGHT_SHOT_DIR keeps the picture.
TEST(RewardVideoViewScreenshotTest, TheOverlayShowsItsProgressInGold) {
  engine::Engine engine;
  engine.scenes().CreateEmptyScene("Game");
  OffscreenRender render{engine, 360, 640};
  ASSERT_TRUE(render.ok());
  RewardedVideoOverlay::Playback playback;
  playback.unitId = "pub-7310482956013374/6120934871";
  playback.seconds = 5.0;
  // The temporary overlay is gone after this statement, while the view goes on playing. The
  // callbacks stay unset, and with only two of five seconds drawn the reward does not fall due.
  RewardVideoViewOverlay().Present(std::move(playback));
  for (int i = 0; i < 120; ++i) render.Frame();  // two of five seconds
  if (const char* dir = std::getenv("TEMPOSIGHT_SHOT_DIR")) {
    engine::Screenshot::CaptureToPng(std::string(dir) + "/video_overlay.png");
  }
  // The bar (canvas y -160, half scale: 80 px below the centre) is gold on its first 40 %.
  const auto gold = [](glm::ivec3 c) { return c.x > 200 && c.y > 150 && c.z < 120; };
  // Row 400 is the centre row 320 plus 80. Column 40 lies in the filled part of the bar and column
  // 300 in the part still to come.
  EXPECT_TRUE(gold(render.At(40, 400))) << render.At(40, 400).x << "," << render.At(40, 400).y;
  EXPECT_FALSE(gold(render.At(300, 400)));
  // The backdrop darkens the whole screen.
  const glm::ivec3 corner = render.At(5, 630);
  EXPECT_LT(corner.x + corner.y + corner.z, 60);
}

}  // namespace
