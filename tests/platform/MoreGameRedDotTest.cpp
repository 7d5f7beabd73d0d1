/*
 * Checks the number on the main menu's dot for promoted games: it starts at the count of listed
 * apps, falls as apps are marked as tapped, and the dot is hidden at zero. The list is filled by
 * hand before the menu is shown, and each later change is followed by a posted TaskRedRefresh
 * before the dot is read again.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/Text.h"
#include "platform/PromoManager.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"
#include "ui/MenuFixture.h"

using VorniskTools::PromoManager;

namespace {

class MoreGameRedDotTest : public MenuFixture {
 protected:
  // A manager holding a list already, on an inactive object so that it fetches nothing.
  PromoManager* Promo(int apps) {
    engine::GameObject* object = engine::GameObject::Create("Promo");
    // Switched off before the component is added, so the manager is at no time on an active
    // object.
    object->SetActive(false);
    auto* promo = object->AddComponent<PromoManager>();
    PromoManager::SetInstance(promo);
    for (int i = 0; i < apps; ++i) {
      VorniskTools::AppData app;
      app.packageName = "com.example.app" + std::to_string(i);
      promo->appList.push_back(app);
    }
    return promo;
  }
  // Empty text stands for a missing dot as well as a hidden one.
  std::string DotText(MainView* view) {
    engine::GameObject* dot = view->moreGameRed.Get();
    if (!dot || !dot->activeSelf()) return "";
    return dot->transform().Find("Text")->gameObject()->GetComponent<engine::Text>()->text();
  }
};

TEST_F(MoreGameRedDotTest, TheMoreGamesDotCountsTheAppsNotTappedYet) {
  PromoManager* promo = Promo(3);
  SetUpMenu(Songs(8));
  MainView* view = ShowMenu();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(DotText(view), "3");
  promo->SetIsNewFasle("com.example.app1");
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::TaskRedRefresh, nullptr);
  EXPECT_EQ(DotText(view), "2");
  promo->SetIsNewFasle("com.example.app0");
  promo->SetIsNewFasle("com.example.app2");
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::TaskRedRefresh, nullptr);
  EXPECT_EQ(DotText(view), "") << "hidden when every app was tapped";
}

}  // namespace
