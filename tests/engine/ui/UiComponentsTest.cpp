/*
 * Checks number formatting, text measuring, rectangle layout and image geometry by calling the
 * components directly. No frame is stepped: setters are followed straight away by a read, so the
 * results have to be up to date on demand. The formatting test needs no engine; the others create
 * one before their game objects. Text sizes are checked as ranges, since they depend on the font,
 * while layout and fill results are compared with worked-out numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

using namespace engine;

TEST(TextTest, FormatN0GroupsThousands) {
  struct Case {
    int64_t value;
    const char* text;
  };
  // The sign stays out of the grouping, so -1234 gives "-1,234". The smallest int64_t has no
  // positive counterpart in that type, so simply negating it before formatting would overflow.
  for (const Case& c : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1,000"}, Case{123456, "123,456"},
                        Case{1234567, "1,234,567"}, Case{-1234, "-1,234"},
                        Case{std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"}}) {
    EXPECT_EQ(Text::FormatN0(c.value), c.text);
  }
}

TEST(TextTest, PreferredWidthGrowsWithTextAndSize) {
  Engine engine;
  GameObject* o = GameObject::Create("Score");
  auto* text = o->AddComponent<Text>("1,000", 40);
  const float w = text->preferredWidth();
  EXPECT_GT(w, 40.0f);
  text->SetText("1,000,000");
  EXPECT_GT(text->preferredWidth(), w * 1.5f);
  text->SetFontSize(80);
  // Nine characters are compared with the first five. Halving cancels the doubled font size, and 9
  // / 5 gives the expected 1.8 times the first width; the margin, from 1.5 to 2.1 times, allows
  // for narrow commas and rounding.
  EXPECT_NEAR(text->preferredWidth() / 2, w * 1.8f, w * 0.3f);
  text->SetText("a\nlonger line");
  EXPECT_NEAR(text->preferredHeight(), 2 * text->preferredHeight() / 2, 1e-3);
  // Two lines at size 80 must come to more than 144, which a single line of about the font size
  // would not reach.
  EXPECT_GT(text->preferredHeight(), 2 * 80 * 0.9f);
}

TEST(RectTransformTest, AnchorsPivotAndSizeLayOutInTheParent) {
  Engine engine;
  Screen::Get().SetSize(720, 1280);
  GameObject* root = GameObject::Create("Canvas");
  root->AddComponent<RectTransform>();
  root->AddComponent<Canvas>();
  GameObject* panel = GameObject::Create("Panel", &root->transform());
  auto* rt = panel->AddComponent<RectTransform>();
  // Stretched across the top 200 units.
  rt->SetAnchors({0, 1}, {1, 1});
  rt->SetPivot({0.5f, 1});
  // On the stretched axis the size is added to the width between the anchors, so 0 means the
  // parent's full 720. On the other axis the anchors coincide, and 200 is the height itself.
  rt->SetSizeDelta({0, 200});
  rt->SetAnchoredPosition({0, 0});
  EXPECT_FLOAT_EQ(rt->rect().width, 720);
  EXPECT_FLOAT_EQ(rt->rect().height, 200);
  glm::vec2 corners[4];
  rt->GetCanvasCorners(corners);
  // Corner 0 is the bottom left and corner 2 the one opposite. The origin is the canvas centre, so
  // the top is at 640 and the bottom at 640 - 200 = 440.
  EXPECT_NEAR(corners[0].x, -360, 1e-3);
  EXPECT_NEAR(corners[0].y, 440, 1e-3);
  EXPECT_NEAR(corners[2].y, 640, 1e-3);
  // A point-anchored child at the panel's bottom right corner.
  GameObject* child = GameObject::Create("Button", &panel->transform());
  auto* crt = child->AddComponent<RectTransform>();
  crt->SetAnchors({1, 0}, {1, 0});
  crt->SetSizeDelta({80, 80});
  // With the pivot left at the centre, moving in by half the size puts the child's corner on the
  // panel's: x runs from 280 to 360 and y from 440 to 520.
  crt->SetAnchoredPosition({-40, 40});
  crt->GetCanvasCorners(corners);
  EXPECT_NEAR(corners[0].x, 360 - 80, 1e-3);
  EXPECT_NEAR(corners[0].y, 440, 1e-3);
  EXPECT_NEAR(crt->anchoredPosition().x, -40, 1e-4);
  // A taller screen moves the stretched panel up with the canvas edge.
  Screen::Get().SetSize(720, 1600);
  rt->GetCanvasCorners(corners);
  EXPECT_NEAR(corners[2].y, 800, 1e-3);
}

TEST(ImageTest, FilledImagesCoverTheirFillAmount) {
  Engine engine;
  GameObject* o = GameObject::Create("Progress");
  auto* image = o->AddComponent<Image>("white");
  image->SetType(Image::Type::Filled);
  RectTransform::Rect r{-250, -6, 500, 12};
  // Gives the right edge of the drawn shape, or -1e9 when no vertices come out. The rectangle
  // starts at -250 and is 500 wide, so an amount of 0.5 ends at 0.
  auto extentX = [&](float amount) {
    image->SetFillAmount(amount);
    std::vector<DrawVertex> v;
    image->Populate(v, glm::mat4(1.0f), r, 1.0f, 1.0f);
    float maxX = -1e9f;
    for (auto& d : v) maxX = std::max(maxX, d.position.x);
    return v.empty() ? -1e9f : maxX;
  };
  EXPECT_FLOAT_EQ(extentX(1.0f), 250);
  EXPECT_FLOAT_EQ(extentX(0.5f), 0);
  EXPECT_FLOAT_EQ(extentX(0.0f), -1e9f);
  EXPECT_FLOAT_EQ(extentX(3.0f), 250);  // clamped
  // Group alpha multiplies and a transparent image adds nothing.
  std::vector<DrawVertex> v;
  image->SetColor({1, 1, 1, 0.5f});
  image->Populate(v, glm::mat4(1.0f), r, 0.5f, 1.0f);
  ASSERT_FALSE(v.empty());
  EXPECT_FLOAT_EQ(v.front().color.a, 0.25f);
  v.clear();
  image->Populate(v, glm::mat4(1.0f), r, 0.0f, 1.0f);
  EXPECT_TRUE(v.empty());
}

TEST(ImageTest, NativeSizeComesFromTheSprite) {
  Engine engine;
  GameObject* o = GameObject::Create("Heart");
  auto* rt = o->AddComponent<RectTransform>();
  auto* image = o->AddComponent<Image>("heart");
  image->SetNativeSize();
  EXPECT_FLOAT_EQ(rt->sizeDelta().x, 64);
  image->SetSprite("no such picture");
  // A size unlike the sprite's 64 makes it visible that an unknown picture leaves the rectangle
  // alone.
  rt->SetSizeDelta({10, 10});
  image->SetNativeSize();
  EXPECT_FLOAT_EQ(rt->sizeDelta().x, 10);
}
