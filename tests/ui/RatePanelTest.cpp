/*
 * Exercises the rating panel in its two forms, the rate form and the exit form, and checks how
 * each affects the stored rating and the time of the next prompt. Open shows the panel and then
 * picks the form; the tests press its handlers directly and run frames so that animations can
 * finish. The stored rating decides which group the exit form shows, so tests set it before
 * choosing the form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingOpener.h"
#include "content/ContentFixture.h"
#include "content/GameConfig.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "player/PlayerLocalData.h"
#include "ui/RatePanel.h"
#include "ui/TipPanel.h"
#include "ui/UIManager.h"

namespace {

class RatePanelTest : public ContentFixture {
 protected:
  void SetUp() override {
    engine::Screen::Get().SetSize(720, 1280);
    PlayerLocalData::InitData();
    ui = UIManager::Instance();
    runner.Step();
  }
  RatePanel* Open(bool exitForm) {
    auto* rate = dynamic_cast<RatePanel*>(ui->ShowPanel(UIType::RATE, false));
    if (rate) rate->SetIsExit(exitForm);
    return rate;
  }
  static std::vector<std::string> Looks(engine::GameObject* group) {
    std::vector<std::string> looks;
    for (int i = 1; i <= 5; ++i) {
      // Stars are looked up by name from Button1 to Button5, so the result is in star order.
      looks.push_back(group->transform().Find("Button" + std::to_string(i))->gameObject()->GetComponent<engine::Image>()->sprite());
    }
    return looks;
  }
  std::string TipText() const {
    // The tip panel may not exist yet; a missing or hidden one counts as no text.
    auto* tip = ui->GetPanel<TipPanel>(UIType::TIP);
    return tip && tip->IsShown() ? tip->tipText.Get()->text() : "";
  }

  engine::HeadlessRunner runner{engine(), 60};
  UIManager* ui = nullptr;
};

TEST_F(RatePanelTest, FourOrFiveStarsOpenTheStorePageFewerSayThankYouAndAllEndThePrompt) {
  RecordingOpener opener(dataDir());
  for (int stars = 1; stars <= 5; ++stars) {
    // Both stored values are reset on each pass, because the previous rating has ended the prompt.
    PlayerLocalData::SetRate(0);
    PlayerLocalData::SetShowRateTime(*PlayerLocalData::ParseDateTime(PlayerLocalData::kDefaultDateTime));
    RatePanel* rate = Open(false);
    ASSERT_NE(rate, nullptr);
    ASSERT_TRUE(PlayerLocalData::CanShowRate());
    // Removes the tip left by the previous pass; otherwise the thanks for 3 stars could still be
    // up when 4 stars expect none.
    ui->HidePanel(UIType::TIP, false);
    rate->StarTouch(stars);
    EXPECT_EQ(rate->starNum, stars);
    EXPECT_EQ(TipText(), stars < 4 ? "Thank you!" : "") << stars;
    EXPECT_TRUE(PlayerLocalData::IsRate()) << stars;
    EXPECT_FALSE(PlayerLocalData::CanShowRate()) << "the prompt never comes back once rated";
    // Leaves time for the closing animation before the panel is opened again.
    runner.RunFor(0.5);
    EXPECT_FALSE(ui->IsActive(UIType::RATE));
  }
  // Of the five ratings only 4 and 5 open a page, hence two lines.
  const auto opened = opener.WaitForLines(2);
  ASSERT_EQ(opened.size(), 2u) << "the store page for 4 and 5 stars only";
  for (const std::string& url : opened) EXPECT_NE(url.find(GameConfig::packName), std::string::npos) << url;
}

TEST_F(RatePanelTest, TheExitFormOfARatedPlayerShowsTheOtherGroupAndNoStars) {
  PlayerLocalData::SetRate(1);
  RatePanel* rate = Open(true);
  EXPECT_TRUE(rate->adNode.Get()->activeSelf());
  EXPECT_FALSE(rate->adExitNode.Get()->activeSelf());
  EXPECT_FALSE(rate->rateNode.Get()->activeSelf());
  EXPECT_TRUE(rate->closeBtn.Get()->activeSelf());
  EXPECT_EQ(rate->titleText.Get()->text(), "Exit");

  PlayerLocalData::SetRate(0);
  // The form is chosen again on the open panel, which makes it read the changed rating.
  rate->SetIsExit(true);
  EXPECT_FALSE(rate->adNode.Get()->activeSelf());
  EXPECT_TRUE(rate->adExitNode.Get()->activeSelf()) << "its stars ask for the rating";
}

TEST_F(RatePanelTest, ClosingTheRateFormPostponesThePromptClosingTheExitFormDoesNot) {
  PlayerLocalData::SetRate(0);
  ASSERT_TRUE(PlayerLocalData::CanShowRate());
  // The exit form goes first, because closing the rate form moves the next prompt and would hide
  // any effect of this one.
  Open(true)->CloseClick();
  EXPECT_TRUE(PlayerLocalData::CanShowRate());
  runner.RunFor(0.5);
  Open(false)->CloseClick();
  EXPECT_FALSE(PlayerLocalData::CanShowRate()) << "48 hours from now";
  runner.RunFor(0.5);
  EXPECT_FALSE(ui->IsActive(UIType::RATE));
}

TEST_F(RatePanelTest, TheRateFormsStarsLightUpInTurnAndGoDarkTogether) {
  PlayerLocalData::SetRate(0);
  RatePanel* rate = Open(false);
  engine::GameObject* stars = rate->rateNode.Get();
  const std::string on = "star_gold", off = "star_grey";
  EXPECT_EQ(Looks(stars), std::vector<std::string>(5, off));
  // The fade is on the button around the text, so the group is taken from the text's parent.
  engine::CanvasGroup* notNow = rate->notText.Get()->transform()->parent()->gameObject()->GetComponent<engine::CanvasGroup>();
  ASSERT_NE(notNow, nullptr);
  EXPECT_LT(notNow->alpha(), 0.05f) << "the way out is hidden at first";
  EXPECT_FALSE(notNow->interactable());
  runner.RunFor(0.75);
  // After 0.75 s two stars are lit, after 1.25 s all five, and after 1.55 s all are dark again.
  EXPECT_EQ(Looks(stars), (std::vector<std::string>{on, on, off, off, off}));
  runner.RunFor(0.5);
  EXPECT_EQ(Looks(stars), std::vector<std::string>(5, on));
  runner.RunFor(0.3);
  EXPECT_EQ(Looks(stars), std::vector<std::string>(5, off));
  // The way out fades in over three seconds.
  EXPECT_LT(notNow->alpha(), 1.0f);
  EXPECT_FALSE(notNow->interactable());
  // This brings the total to 3.15 s, just past the three-second fade. The button accepts presses
  // only at the end of it, not while it is still partly visible.
  runner.RunFor(1.6);
  EXPECT_FLOAT_EQ(notNow->alpha(), 1.0f);
  EXPECT_TRUE(notNow->interactable());
  // The exit form has no such button.
  rate->SetIsExit(true);
  EXPECT_FALSE(notNow->gameObject()->activeSelf());
}

}  // namespace
