/*
 * Checks that text set through SetFittedText keeps the wanted font size when it fits the label and
 * gets a smaller one, down to a floor, when it does not.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "base/UiFactory.h"

namespace {

struct FitCase {
  std::string text;
  bool shrinks;
};

TEST(UiFactoryTest, FittedTextShrinksOnlyWhatOverrunsItsWidthAndNeverBelowTheFloor) {
  engine::Engine engine;
  engine::GameObject* root = UiFactory::Node("Root", nullptr, {0.0f, 0.0f}, {720.0f, 1280.0f});
  engine::Text* label = UiFactory::Label("Describe", root, {0.0f, 0.0f}, {340.0f, 40.0f}, "", 26);
  const FitCase cases[] = {
      {"Unlock 1 song", false},
      {"Get 3 crowns on 1 endless level", true},
      {"Score 10000 points", false},
  };
  // The order of the cases matters: one label serves them all, and the long text stands between
  // two short ones, so the last case starts from a shrunken font.
  for (const FitCase& c : cases) {
    UiFactory::SetFittedText(label, c.text, 26);
    EXPECT_EQ(label->text(), c.text);
    EXPECT_LE(label->preferredWidth(), 340.0f) << c.text;
    if (c.shrinks) {
      EXPECT_LT(label->fontSize(), 26) << c.text;
    } else {
      EXPECT_EQ(label->fontSize(), 26) << c.text << ": a row reused after a long text gets its size back";
    }
  }
  // Only the size is checked here, since at the floor the text may still be wider than the label.
  UiFactory::SetFittedText(label, std::string(200, 'W'), 26, 16);
  EXPECT_EQ(label->fontSize(), 16) << "an absurd text stops at the floor";
}

}  // namespace
