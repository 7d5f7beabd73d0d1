/*
 * Renders the game scene offscreen at 360 x 640 and checks the pixels read back: fog colours by
 * day and night, fever darkening, notes, the sight and the score text. PlayLook posts the event
 * that sets up a look and a level, Start begins the run, and each test then changes the game and
 * steps frames before it reads again. Points in the world or on the canvas are projected to pixels
 * first. Pixel reads see the last captured frame, so a change shows only after another frame has
 * been drawn and captured.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GameplayFixture.h"
#include "engine/render/Camera.h"
#include "engine/render/ColorUtility.h"
#include "engine/render/Screen.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Text.h"
#include "engine/render/OffscreenRender.h"
#include "gameplay/EffectManager.h"
#include "gameplay/Run.h"
#include "gameplay/SceneryBuilder.h"

namespace {

// The game scene drawn offscreen by the OpenGL renderer; frames are read back and checked.
class SceneScreenshotTest : public GameplayFixture {
 protected:
  void SetUp() override {
    // Checked first: a fatal failure here leaves SetUp at once, and the test body is then not run
    // without a renderer.
    ASSERT_TRUE(render.ok());
    GameplayFixture::SetUp();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) render.Frame();
  }
  void PlayLook(int index, const std::string& level = "[]") {
    levelText = level;
    EventManager<MainSceneEvent, GamePlayList>::PostNotification(MainSceneEvent::GamePlay, nullptr,
                                                                 GamePlayList{Song(), nullptr, index});
    Frames(3);
  }
  // Pixel of a world point through a camera (x from the left, y from the top).
  glm::ivec2 Project(const char* camera, glm::vec3 world) const {
    const glm::vec3 s = engine::Camera::Find(camera)->WorldToScreenPoint(world);
    // Screen y counts from the bottom and picture rows from the top: y = 0 becomes row 639 of 640.
    return {static_cast<int>(s.x), render.height - 1 - static_cast<int>(s.y)};
  }
  // A point on the horizon's fog band, straight ahead.
  glm::ivec3 HorizonPixel() const {
    const float z = engine::GameObject::Find("BGCamera")->transform().position().z;
    // Measured from the camera's own z, half a unit in front of the fog wall, so the point stays
    // on the band wherever the camera stands.
    const glm::ivec2 p = Project("BGCamera", {0.0f, 0.2f, z + SceneryBuilder::kFogWallZ - 0.5f});
    return render.At(p.x, p.y);
  }
  static glm::ivec3 Rgb(const char* hex) {
    const glm::vec4 c = *engine::ColorUtility::ParseHtmlString(hex);
    // Rounded, not truncated: 0x73 is 115, and a float product just below 115 would otherwise give
    // 114.
    return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
            static_cast<int>(std::lround(c.b * 255))};
  }
  // Brightness as the largest channel, from 0 to 1, so scaling a colour by 0.3 scales this by 0.3
  // too.
  static float Value(glm::ivec3 c) { return static_cast<float>(std::max({c.x, c.y, c.z})) / 255.0f; }

  // Built from the fixture's engine. As a member of the derived class it is created after that
  // engine and destroyed before it.
  OffscreenRender render{engine, 360, 640};
};

TEST_F(SceneScreenshotTest, FogAtTheHorizonMatchesTheLookByDay) {
  struct Case {
    int look;
    const char* dayFog;
  };
  for (const Case& c : {Case{2, "#73403F"}, Case{7, "#B78D5D"}}) {
    PlayLook(c.look);
    EXPECT_TRUE(OffscreenRender::Near(HorizonPixel(), Rgb(c.dayFog), 3))
        << "look " << c.look << ": " << HorizonPixel().x << "," << HorizonPixel().y << "," << HorizonPixel().z;
  }
}

TEST_F(SceneScreenshotTest, FirstStarTurnsTheFogToNightWithinTwoSeconds) {
  PlayLook(2);
  Start();
  Frames(2);
  game->AddStar();
  Frames(60);  // halfway: neither colour yet
  EXPECT_FALSE(OffscreenRender::Near(HorizonPixel(), Rgb("#341741"), 3));
  EXPECT_FALSE(OffscreenRender::Near(HorizonPixel(), Rgb("#73403F"), 3));
  // With 60 frames as the halfway point, 122 in all go just past the end of the change.
  Frames(62);
  EXPECT_TRUE(OffscreenRender::Near(HorizonPixel(), Rgb("#341741"), 3))
      << HorizonPixel().x << "," << HorizonPixel().y << "," << HorizonPixel().z;
  // The second star brings the day back.
  game->AddStar();
  Frames(122);
  EXPECT_TRUE(OffscreenRender::Near(HorizonPixel(), Rgb("#73403F"), 3));
}

TEST_F(SceneScreenshotTest, FeverDarkensTheScenery) {
  PlayLook(3);
  Start();
  Frames(2);
  // Near road and props at the lower left, in front of the fog.
  const glm::ivec2 probe(render.width / 8, render.height * 7 / 8);
  const glm::ivec3 day = render.At(probe.x, probe.y);
  // One call with the whole limit fills the gauge, so fever starts without playing any notes.
  game->AddFeverEnergy(static_cast<int>(GameManager::feverEnergyLimit));
  ASSERT_TRUE(game->run().IsFever);
  Frames(125);
  const glm::ivec3 fever = render.At(probe.x, probe.y);
  // Driven materials go to value 0.3 of their colour; the picture's value follows.
  EXPECT_NEAR(Value(fever) / Value(day), EffectManager::kFeverValue, 0.05f) << Value(day) << " -> " << Value(fever);
  // The sky behind darkens too.
  const glm::ivec3 skyFever = render.At(render.width / 2, 2);
  game->ExitFever();
  Frames(125);
  // The fever reading was taken before ExitFever and is compared with the recovered sky, which
  // makes an earlier daytime reading unnecessary.
  EXPECT_LT(Value(skyFever), Value(render.At(render.width / 2, 2)) * 0.5f);
  EXPECT_NEAR(Value(render.At(probe.x, probe.y)), Value(day), 0.02f);
}

TEST_F(SceneScreenshotTest, NotesAreDrawnInTheLanesAndTheSightIsOnScreen) {
  // A note every 250 ms in lanes chosen by the weights.
  std::string level = "[";
  // Entries start at 600 ms and the second field cycles through \"0\" to \"3\": i = 1 gives
  // [850,\"1\",1,0,0,0,0], and the last note is at 6350 ms.
  for (int i = 0; i < 24; ++i) level += (i ? "," : "") + std::string("[") + std::to_string(600 + 250 * i) + ",\"" + std::to_string(i % 4) + "\",1,0,0,0,0]";
  level += "]";
  PlayLook(3, level);
  Start();
  Frames(90);
  const auto notes = Notes();
  int drawn = 0, live = 0;
  std::vector<glm::ivec2> points;
  for (NoteObject* n : notes) {
    // Inactive notes are not drawn and would spoil the share of visible ones.
    if (!n->gameObject()->activeInHierarchy()) continue;
    ++live;
    const glm::vec3 local = n->transform()->localPosition();
    EXPECT_LE(std::abs(local.x), 0.61f) << "a note outside the lanes";
    points.push_back(Project("NoteCamera", n->transform()->position()));
  }
  ASSERT_GE(live, 3);
  std::vector<glm::ivec3> with;
  // Clamping keeps the read inside the picture and this list in step with points; the comparison
  // below leaves out the points that were off screen.
  for (auto p : points) with.push_back(render.At(std::clamp(p.x, 0, render.width - 1), std::clamp(p.y, 0, render.height - 1)));
  // The same frame without the notes: their pixels change.
  engine::GameObject* vector = spawner->noteVector->gameObject();
  vector->SetActive(false);
  // A step of zero seconds redraws without advancing time, so a pixel that differs is due to the
  // hidden notes and not to movement.
  render.runner->StepFrame(0.0);
  engine::Screenshot::Capture(render.pixels, render.width, render.height);
  for (size_t i = 0; i < points.size(); ++i) {
    const glm::ivec2 p = points[i];
    if (p.x < 0 || p.y < 0 || p.x >= render.width || p.y >= render.height) continue;
    drawn += OffscreenRender::Near(with[i], render.At(p.x, p.y), 20) ? 0 : 1;
  }
  // Not every live note has to show, since one may be off screen or close in colour to what is
  // behind it. The division is whole: 4 live notes need 2 drawn.
  EXPECT_GE(drawn, live * 2 / 3) << drawn << " of " << live;
  vector->SetActive(true);

  // The sight: its ring is white where the sight stands.
  auto* sight = engine::RectTransform::Of(touch->SightObj);
  const glm::vec2 centre = engine::RectTransformUtility::LocalPointToScreenPoint(*sight, {0, 0});
  // The ring lies at 0.72 of the sight's half width. Canvas units are scaled by 360 / 720, so 100
  // units become 50 pixels.
  const float ring = 0.72f * sight->rect().width / 2 * static_cast<float>(render.width) / 720.0f;
  int white = 0;
  for (int a = 0; a < 16; ++a) {
    const float t = 6.2831853f * a / 16;
    const int x = static_cast<int>(centre.x + ring * std::cos(t));
    const int y = render.height - 1 - static_cast<int>(centre.y + ring * std::sin(t));
    if (x >= 0 && y >= 0 && x < render.width && y < render.height && render.At(x, y).x > 220 && render.At(x, y).y > 220) ++white;
  }
  EXPECT_GE(white, 10);
}

TEST_F(SceneScreenshotTest, ScoreTextShowsTheRunsScore) {
  PlayLook(4);
  Start();
  auto* text = engine::GameObject::Find("Canvas/Canvas Dynamic/Score")->GetComponent<engine::Text>();
  auto* rect = engine::RectTransform::Of(text->gameObject());
  auto brightColumns = [&]() {
    // Columns of the score's rectangle holding near-white glyph pixels.
    glm::vec2 corners[4];
    rect->GetCanvasCorners(corners);
    auto* canvas = engine::RectTransformUtility::RootCanvasOf(*rect->transform());
    // Corners 0 and 2 are opposite ones, giving the low and high bounds of both axes.
    const glm::vec2 lo = canvas->CanvasToScreen(corners[0]), hi = canvas->CanvasToScreen(corners[2]);
    int columns = 0;
    for (int x = static_cast<int>(lo.x); x < static_cast<int>(hi.x); ++x) {
      for (int y = render.height - static_cast<int>(hi.y); y < render.height - static_cast<int>(lo.y); ++y) {
        const glm::ivec3 c = render.At(std::clamp(x, 0, render.width - 1), std::clamp(y, 0, render.height - 1));
        if (c.x > 235 && c.y > 235 && c.z > 235) {
          ++columns;
          // One bright pixel is enough for a column, so the result measures the width of the text
          // and not its ink.
          break;
        }
      }
    }
    return columns;
  };
  game->AddScore(7);
  Frames(10);
  EXPECT_EQ(text->text(), std::to_string(game->run().Score));
  const int narrow = brightColumns();
  EXPECT_GT(narrow, 3);
  game->AddScore(123450);
  Frames(10);
  EXPECT_EQ(text->text(), "123457");
  // The first text is the single digit 7 and this one has six digits; asking for more than four
  // times the width leaves room for narrow digits and gaps.
  EXPECT_GT(brightColumns(), narrow * 4);
}

}  // namespace
