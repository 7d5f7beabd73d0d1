/*
 * Runs the panel manager inside a headless engine and checks which panels are active, stacked or
 * counted after shows, hides, key presses and elapsed time. The fixture registers panel builders
 * that the manager calls on a panel's first show; the counting panels they return record each
 * show, hide and resume before passing it to the base class. Keys go in through the event system
 * and take effect when the runner steps, so a test must step or run time on before it looks at the
 * result. The last test uses the real tip panel and measures its layout.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/io/Resources.h"
#include "engine/render/Screen.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "ui/RatePanel.h"
#include "ui/TipPanel.h"
#include "ui/UIBase.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"

namespace {

// A panel that counts what the manager asks of it.
class CountingPanel : public UIBase {
 public:
  // Keyed by asset name, and shared by the whole process because the map is a function-local
  // static; SetUp clears it so that one test's builds don't count in the next.
  static std::map<std::string, int>& Builds() {
    static std::map<std::string, int> builds;
    return builds;
  }
  // Counting comes on top of the base behaviour: without the call to UIBase the panel would be
  // counted but not shown as a normal panel is.
  void OnShow(bool animation) override {
    ++shows;
    UIBase::OnShow(animation);
  }
  void OnHide(bool animation) override {
    ++hides;
    UIBase::OnHide(animation);
  }
  void OnResume() override {
    ++resumes;
    UIBase::OnResume();
  }
  int shows = 0;
  int hides = 0;
  int resumes = 0;
};

// Makes the manager build a CountingPanel for this asset name. The builder runs later, at the
// first show, so it captures the name by value; a reference would point at a string that is gone
// by then.
void RegisterCounting(const std::string& asset) {
  engine::Resources::RegisterPrefab(UIManager::uiPath + asset, [asset](engine::Transform* parent) {
    ++CountingPanel::Builds()[asset];
    UiFactory::PanelParts parts = UiFactory::PanelRoot(asset, parent, {400.0f, 300.0f});
    auto* panel = parts.root->AddComponent<CountingPanel>();
    // The tests read the group's alpha and the frame's scale through these two fields, so they
    // must be set before the panel is handed over.
    panel->canvasGroup = parts.group;
    panel->bgform = parts.frame;
    // Handed over inactive, so a panel found active later was made so by a show and not by its
    // building.
    parts.root->SetActive(false);
    return parts.root;
  });
}

class UIManagerTest : public ::testing::Test {
 protected:
  // Runs after the engine and runner members are constructed, so the manager is fetched while an
  // engine exists. The rate and tip panels are left out of the list because tests need them as
  // their own types.
  void SetUp() override {
    engine::Screen::Get().SetSize(720, 1280);
    manager = UIManager::Instance();
    CountingPanel::Builds().clear();
    for (const char* asset : {"SetPanel", "RankPanel", "CoinShopPanel", "MainView", "GameOverPanel"}) {
      RegisterCounting(asset);
    }
  }
  // The type must be one of the registered assets and must have been shown before: a panel not yet
  // built comes back as null, and the callers use the result without a check.
  CountingPanel* Panel(UIType type) { return manager->GetPanel<CountingPanel>(type); }
  // One full press: key down, a frame, key up, a frame. Without the release and its frame, a
  // second call would find the key still down instead of seeing a new press.
  void Back() {
    engine::EventSystem::Get().InjectKey(engine::KeyCode::Back, true);
    runner.Step();
    engine::EventSystem::Get().InjectKey(engine::KeyCode::Back, false);
    runner.Step();
  }

  // Declared before the runner, which holds on to it by reference; members are destroyed in
  // reverse order, so the runner goes first.
  engine::Engine engine;
  engine::HeadlessRunner runner{engine, 60};
  UIManager* manager = nullptr;
};

TEST_F(UIManagerTest, FirstShowBuildsThePanelFromItsTemplateAndLaterShowsReuseIt) {
  UIBase* first = manager->ShowPanel(UIType::COINSHOP, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->gameObject()->name(), "CoinShopPanel");
  EXPECT_TRUE(manager->IsActive(UIType::COINSHOP));
  manager->HidePanel(UIType::COINSHOP, false);
  EXPECT_FALSE(manager->IsActive(UIType::COINSHOP));
  // The same pointer as the first show proves reuse, and the build count of 1 below proves that no
  // second copy was built and dropped.
  EXPECT_EQ(manager->ShowPanel(UIType::COINSHOP, true), first);
  EXPECT_EQ(CountingPanel::Builds()["CoinShopPanel"], 1);
  EXPECT_EQ(manager->PanelDict().size(), 1u);
}

TEST_F(UIManagerTest, BackKeyClosesStackedPanelsInTurnAndResumesTheOneBelow) {
  // Settings twice: one entry, so one press closes it and the stack is empty.
  manager->ShowPanel(UIType::SETTING, false);
  manager->ShowPanel(UIType::SETTING, false);
  EXPECT_EQ(manager->StackTypes(), (std::vector<UIType>{UIType::SETTING}));
  Back();
  // Leaves time for an animated close: such a panel is still active after 0.2 s and inactive by
  // 0.5 s, as the animation test below shows.
  runner.RunFor(0.5);
  EXPECT_TRUE(manager->StackTypes().empty());
  EXPECT_FALSE(manager->IsActive(UIType::SETTING));
  // Shown again over the leaderboard, settings moves to the top rather than stacking twice.
  manager->ShowPanel(UIType::SETTING, false);
  manager->ShowPanel(UIType::RANK, false);
  manager->ShowPanel(UIType::SETTING, false);
  EXPECT_EQ(manager->StackTypes(), (std::vector<UIType>{UIType::RANK, UIType::SETTING}));
  // Closed by its own button (not the top one): its entry goes, the other stays.
  manager->HidePanel(UIType::RANK, false);
  EXPECT_EQ(manager->StackTypes(), (std::vector<UIType>{UIType::SETTING}));
  Back();
  runner.RunFor(0.5);
  EXPECT_TRUE(manager->StackTypes().empty());
  EXPECT_FALSE(manager->IsActive(UIType::SETTING));

  // Settings then the leaderboard: back hides the leaderboard and gives input back to settings.
  manager->ShowPanel(UIType::SETTING, false);
  // Input is switched off first so that the final check, that it is on again, can only pass if the
  // resume did it.
  manager->PausePanel(UIType::SETTING);
  EXPECT_FALSE(Panel(UIType::SETTING)->canvasGroup.Get()->interactable());
  manager->ShowPanel(UIType::RANK, false);
  // Taken as a baseline because the earlier shows and closes in this test may have resumed the
  // panel already; only the one further resume matters.
  const int resumesBefore = Panel(UIType::SETTING)->resumes;
  Back();
  runner.RunFor(0.5);
  EXPECT_FALSE(manager->IsActive(UIType::RANK));
  EXPECT_TRUE(manager->IsActive(UIType::SETTING));
  EXPECT_EQ(Panel(UIType::SETTING)->resumes, resumesBefore + 1);
  EXPECT_TRUE(Panel(UIType::SETTING)->canvasGroup.Get()->interactable());
}

TEST_F(UIManagerTest, HideOfAStackedPanelWithAnEmptyStackDoesNothingAtAll) {
  // Shown and hidden once so that the panel exists but its entry is gone, which is the state the
  // second hide has to meet.
  manager->ShowPanel(UIType::SETTING, false);
  manager->HidePanel(UIType::SETTING, false);
  ASSERT_TRUE(manager->StackTypes().empty());
  manager->ShowPanel(UIType::MAIN, false);
  // MAIN is not stacked; hiding SETTING again with an empty stack must not touch anything.
  const int hides = Panel(UIType::SETTING)->hides;
  manager->HidePanel(UIType::SETTING, false);
  EXPECT_EQ(Panel(UIType::SETTING)->hides, hides);
  EXPECT_TRUE(manager->IsActive(UIType::MAIN));
}

TEST_F(UIManagerTest, HideAllEmptiesTheStackSoTheNextBackOnTheMenuAsksToExit) {
  manager->ShowPanel(UIType::MAIN, false);
  manager->ShowPanel(UIType::COINSHOP, false);
  manager->ShowPanel(UIType::RANK, false);
  // The menu is compared with a baseline, as opening the panels over it may have changed its
  // count. The other two have not been hidden yet, so they are checked against a plain 1.
  const int mainHides = Panel(UIType::MAIN)->hides;
  manager->HideAllPanel(false);
  // Once per created panel, shown or not.
  EXPECT_EQ(Panel(UIType::MAIN)->hides, mainHides + 1);
  EXPECT_EQ(Panel(UIType::COINSHOP)->hides, 1);
  EXPECT_EQ(Panel(UIType::RANK)->hides, 1);
  // No entry outlives its panel: a run left for the menu leaves none behind.
  EXPECT_TRUE(manager->StackTypes().empty());

  // The menu was hidden with the rest and has to be shown again: with the stack empty, it is what
  // makes the back key ask about leaving.
  manager->ShowPanel(UIType::MAIN, false);
  Back();
  EXPECT_EQ(Panel(UIType::RANK)->hides, 1) << "the hidden leaderboard is not hidden again";
  auto* rate = manager->GetPanel<RatePanel>(UIType::RATE);
  ASSERT_NE(rate, nullptr);
  EXPECT_TRUE(manager->IsActive(UIType::RATE));
  EXPECT_TRUE(rate->isExit);
}

TEST_F(UIManagerTest, BackKeyDuringPlayWithNothingStackedDoesNothing) {
  Back();
  EXPECT_FALSE(manager->IsActive(UIType::RATE));
  // Null, not just inactive: the press did not even build the prompt. Once the results are shown,
  // the same key opens it.
  EXPECT_EQ(manager->GetPanel(UIType::RATE), nullptr);
  manager->ShowPanel(UIType::GAMEOVER, false);
  Back();
  EXPECT_TRUE(manager->IsActive(UIType::RATE));
}

TEST_F(UIManagerTest, BackKeyOnAnOverlayOverTheMenuClosesItBeforeAnyExitPrompt) {
  int closes = 0;
  // This overlay has a real close button whose handler both counts and hides. One count after the
  // back key therefore shows that the key went through the button and did not hide the panel
  // directly.
  engine::Resources::RegisterPrefab(UIManager::uiPath + "ChallengePanel", [this, &closes](engine::Transform* parent) {
    UiFactory::PanelParts parts = UiFactory::PanelRoot("ChallengePanel", parent, {400.0f, 300.0f});
    parts.root->AddComponent<CountingPanel>();
    UiFactory::HandlerButton("CloseClick", parts.frame, {150.0f, 120.0f}, {60.0f, 60.0f}, "btn_red", "", 0,
                             [this, &closes] {
                               ++closes;
                               manager->HidePanel(UIType::CHALLENGE, false);
                             });
    parts.root->SetActive(false);
    return parts.root;
  });
  manager->ShowPanel(UIType::MAIN, false);
  manager->ShowPanel(UIType::CHALLENGE, false);
  // The overlay has no stack entry, so the back key can't close it by popping the stack.
  ASSERT_TRUE(manager->StackTypes().empty());
  Back();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(manager->IsActive(UIType::CHALLENGE));
  EXPECT_FALSE(manager->IsActive(UIType::RATE)) << "the exit prompt must not open over the overlay";
  Back();  // now only the menu: the exit prompt
  EXPECT_TRUE(manager->IsActive(UIType::RATE));

  // Results keep their rule: back there asks whether to leave, it does not press Home.
  manager->HideAllPanel(false);
  // The hide above took the rate panel down too, so finding it active at the end is the work of
  // this last press.
  manager->ShowPanel(UIType::GAMEOVER, false);
  Back();
  EXPECT_TRUE(manager->IsActive(UIType::GAMEOVER));
  EXPECT_TRUE(manager->IsActive(UIType::RATE));
}

// Pins both ends of each animation. Opening starts at alpha 0 and half scale and ends at 1 and 1;
// closing keeps the object active until the animation is over, since an inactive panel could not
// be seen fading.
TEST_F(UIManagerTest, AnimatedOpenFadesAndScalesTheFrameAndAnimatedCloseDeactivatesAtTheEnd) {
  UIBase* panel = manager->ShowPanel(UIType::COINSHOP, true);
  engine::CanvasGroup* group = panel->canvasGroup.Get();
  EXPECT_FLOAT_EQ(group->alpha(), 0.0f);
  EXPECT_FLOAT_EQ(panel->bgform.Get()->transform().localScale().x, 0.5f);
  runner.RunFor(0.5);
  EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
  EXPECT_FLOAT_EQ(panel->bgform.Get()->transform().localScale().x, 1.0f);
  // Sibling indices run from 0 to childCount - 1, so an open panel is the last child, drawn over
  // the others. After closing it is moved to index 0, behind them.
  EXPECT_EQ(panel->gameObject()->transform().GetSiblingIndex(),
            panel->gameObject()->transform().parent()->childCount() - 1);
  manager->HidePanel(UIType::COINSHOP, true);
  runner.RunFor(0.2);
  EXPECT_TRUE(panel->gameObject()->activeSelf());  // still closing
  // 0.2 + 0.3 = 0.5 s since the close began, the same time the opening was given.
  runner.RunFor(0.3);
  EXPECT_FALSE(panel->gameObject()->activeSelf());
  EXPECT_EQ(panel->gameObject()->transform().GetSiblingIndex(), 0);
}

TEST_F(UIManagerTest, EnterPressesTheTopPanelsDefaultButton) {
  std::vector<std::string> pressed;
  // Registered again under a name SetUp has used, before the first show, so the manager builds
  // this version with its three buttons.
  engine::Resources::RegisterPrefab(UIManager::uiPath + "GameOverPanel", [&pressed](engine::Transform* parent) {
    UiFactory::PanelParts parts = UiFactory::PanelRoot("GameOverPanel", parent, {400.0f, 300.0f});
    parts.root->AddComponent<CountingPanel>();
    // The button expected first is created last, so a manager that simply took the first button it
    // found would press CloseClick and fail.
    for (const char* handler : {"CloseClick", "GameAgain", "GamePlayNext"}) {
      UiFactory::HandlerButton(handler, parts.frame, {0.0f, 0.0f}, {100.0f, 50.0f}, "btn_green", "", 0,
                               [&pressed, handler] { pressed.push_back(handler); });
    }
    parts.root->SetActive(false);
    return parts.root;
  });
  const auto enter = [this] {
    engine::EventSystem::Get().InjectKey(engine::KeyCode::Return, true);
    runner.Step();
    engine::EventSystem::Get().InjectKey(engine::KeyCode::Return, false);
    runner.Step();
  };
  enter();  // nothing shown: nothing pressed
  EXPECT_TRUE(pressed.empty());
  UIBase* results = manager->ShowPanel(UIType::GAMEOVER, false);
  enter();
  EXPECT_EQ(pressed, (std::vector<std::string>{"GamePlayNext"})) << "going on comes first";
  // With GamePlayNext hidden, both GameAgain and CloseClick are left, so the next press also shows
  // that GameAgain comes before CloseClick.
  results->gameObject()->transform().Find("Frame/GamePlayNext")->gameObject()->SetActive(false);
  enter();
  EXPECT_EQ(pressed.back(), "GameAgain") << "a hidden button is never pressed";
  // A panel opened on top takes Enter.
  manager->ShowPanel(UIType::MAIN, false);
  // The counting menu panel is built without buttons, so Enter presses nothing there. The total
  // stays at 2, which shows that the key did not fall through to the results below.
  enter();
  EXPECT_EQ(pressed.size(), 2u);
}

TEST_F(UIManagerTest, TipSizesToItsMessageAndHidesOnTime) {
  struct Case {
    const char* text;
    bool grows;
    bool wraps;
  };
  // The first tip builds the panel; before it, GetPanel would have nothing to return.
  manager->ShowTip("Ad is loading...", 1.5f);
  auto* tip = manager->GetPanel<TipPanel>(UIType::TIP);
  ASSERT_NE(tip, nullptr);
  auto frameWidth = [&] { return tip->bgform.Get()->GetComponent<engine::RectTransform>()->sizeDelta().x; };
  auto textRect = [&] { return tip->tipText.Get()->gameObject()->GetComponent<engine::RectTransform>(); };
  for (const Case& c : {Case{"Hi", false, false}, Case{"Please check your network!", true, false},
                        Case{"A rather long message that cannot fit on one line of the tip at all, so it wraps", true, true}}) {
    manager->ShowTip(c.text, 1.5f);
    const float preferred = tip->tipText.Get()->preferredWidth();
    SCOPED_TRACE(c.text);
    // The three ranges of the text's preferred width: up to 200 the frame stays at 250; between
    // 200 and 500 it is the text plus 50, so a width of 300 gives 350; above 500 the text is held
    // at 500, the frame at 550, and the text grows in height.
    if (!c.grows) {
      EXPECT_LE(preferred, 200.0f);
      EXPECT_FLOAT_EQ(frameWidth(), 250.0f);
    } else if (!c.wraps) {
      EXPECT_GT(preferred, 200.0f);
      EXPECT_NEAR(textRect()->sizeDelta().x, preferred, 2.0f);
      EXPECT_FLOAT_EQ(frameWidth(), textRect()->sizeDelta().x + 50.0f);
    } else {
      EXPECT_GT(preferred, 500.0f);
      EXPECT_FLOAT_EQ(textRect()->sizeDelta().x, 500.0f);
      EXPECT_FLOAT_EQ(frameWidth(), 550.0f);
      EXPECT_GT(textRect()->sizeDelta().y, tip->tipText.Get()->preferredHeight());
    }
  }
  // The last tip has used 1.0 of its 1.5 s when the next one is shown. A second later the old time
  // would be up, yet the tip is still there; after another second, 2.0 s since the restart, it is
  // gone.
  runner.RunFor(1.0);
  manager->ShowTip("again", 1.5f);  // restarts the time
  runner.RunFor(1.0);
  EXPECT_TRUE(manager->IsActive(UIType::TIP));
  runner.RunFor(1.0);
  EXPECT_FALSE(manager->IsActive(UIType::TIP));
}

}  // namespace
