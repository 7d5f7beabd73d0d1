/*
 * Follows two flying effects frame by frame: the coins a shop reward sends to the coin counter,
 * and the energy that flies from the sight to the fever gauge. The flying objects are found again
 * by name prefix under their parent after each step, so a landing shows as one object fewer.
 * Positions are compared in the local space of the panel or canvas where ranges matter, and in
 * world space for the distance to the counter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "gameplay/CollectCoinsEff.h"
#include "gameplay/FeverEnergyAnimation.h"
#include "gameplay/RunPanelsFixture.h"
#include "player/PlayerLocalData.h"
#include "ui/CoinShop.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"

namespace {

// The coin-fly effect of the coin shop's reward and the fever-energy fly-in, watched frame by frame.
class RewardFlightTest : public RunPanelsFixture {
 protected:
  // Looks at direct children whose name starts with the given text. An object marked for
  // destruction can still hang in the hierarchy, so it is left out and counts as gone.
  static std::vector<engine::GameObject*> Named(engine::GameObject* root, const std::string& name) {
    std::vector<engine::GameObject*> found;
    for (engine::Transform* child : root->transform().children()) {
      if (child->gameObject()->name().find(name) == 0 && child->gameObject()->activeSelf() &&
          !child->gameObject()->IsBeingDestroyed()) {
        found.push_back(child->gameObject());
      }
    }
    return found;
  }
  // A raycast may hit a child of the object, so the walk goes up through the parents. With no hit
  // the loop does not run and the answer is false.
  static bool IsWithin(engine::GameObject* hit, engine::GameObject* object) {
    for (engine::Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent()) {
      if (t->gameObject() == object) return true;
    }
    return false;
  }
};

TEST_F(RewardFlightTest, RewardCoinsFlyIntoTheCounterWhichPulsesAsEachLandsAndNoneTakesAPress) {
  PlayerLocalData::SetCoin(5);
  auto* shop = dynamic_cast<CoinShop*>(ui->ShowPanel(UIType::COINSHOP, false));
  ASSERT_NE(shop, nullptr);
  runner.RunFor(0.3);
  engine::GameObject* root = shop->gameObject();
  engine::GameObject* counter = shop->coinObj.Get();
  const glm::vec3 centre = root->transform().position();
  const glm::vec3 target = counter->transform().position();

  shop->GrantVideoCoins();
  EXPECT_EQ(PlayerLocalData::Coin(), 5 + 80) << "granted before the show, so pressing on loses nothing";
  std::vector<engine::GameObject*> coins = Named(root, "coin");
  ASSERT_EQ(coins.size(), static_cast<size_t>(CollectCoinsEff::kCoins));
  for (engine::GameObject* coin : coins) {
    const glm::vec3 offset = root->transform().InverseTransformPoint(coin->transform().position()) -
                             root->transform().InverseTransformPoint(centre);
    // The coins start scattered in a box around the panel's centre, 200 wide and 80 high, with the
    // upper bounds excluded.
    EXPECT_TRUE(offset.x >= -100 && offset.x < 100 && offset.y >= -40 && offset.y < 40) << offset.x << "," << offset.y;
    EXPECT_FLOAT_EQ(coin->transform().localScale().x, 0.0f) << "they pop up from nothing";
  }

  // Closest distance to the counter reached by each coin. Coins are destroyed on the way, so their
  // pointers serve as keys here and are not followed afterwards.
  std::map<engine::GameObject*, float> nearest;
  int landed = 0;
  size_t alive = coins.size();
  bool pressBlocked = false;
  // 90 frames are the second and a half the coins have to land; the loop stops early once none is
  // left.
  for (int frame = 0; frame < 90 && alive > 0; ++frame) {
    runner.Step();
    const std::vector<engine::GameObject*> now = Named(root, "coin");
    for (engine::GameObject* coin : now) {
      const float d = glm::length(glm::vec2(coin->transform().position() - target));
      nearest[coin] = nearest.count(coin) ? std::min(nearest[coin], d) : d;
      // A coin that has barely popped up covers almost nothing, so the press check waits until it
      // is over half size.
      if (coin->transform().localScale().x > 0.5f) {
        engine::GameObject* hit = engine::EventSystem::Get().RaycastTop(ScreenAt(coin));
        pressBlocked = pressBlocked || IsWithin(hit, coin);
      }
    }
    if (now.size() < alive) {
      // Several coins may land in one frame, so the drop is added whole: from 7 to 5 counts two.
      landed += static_cast<int>(alive - now.size());
      EXPECT_LT(counter->transform().localScale().x, 0.9f) << "the counter pulses at frame " << frame;
    }
    alive = now.size();
  }
  EXPECT_EQ(landed, CollectCoinsEff::kCoins);
  EXPECT_EQ(alive, 0u) << "every coin is gone within a second and a half";
  EXPECT_FALSE(pressBlocked) << "a flying coin took a press";
  ASSERT_EQ(nearest.size(), static_cast<size_t>(CollectCoinsEff::kCoins));
  // A coin is last measured in the frame before it disappears, so it need not have reached the
  // counter exactly.
  for (const auto& [coin, d] : nearest) EXPECT_LT(d, 60.0f) << "a coin ended away from the counter";
  runner.RunFor(0.3);
  EXPECT_NEAR(counter->transform().localScale().x, 1.0f, 1e-3f);
  EXPECT_EQ(shop->coinText.Get()->text(), "85");
}

TEST_F(RewardFlightTest, ClosingTheShopMidFlightLeavesNoCoinBehindForItsNextOpening) {
  auto* shop = dynamic_cast<CoinShop*>(ui->ShowPanel(UIType::COINSHOP, false));
  ASSERT_NE(shop, nullptr);
  runner.RunFor(0.3);
  shop->GrantVideoCoins();
  runner.RunFor(0.3);
  // Proves that coins really are in flight at 0.3 s; otherwise the check after reopening would
  // pass without testing anything.
  ASSERT_FALSE(Named(shop->gameObject(), "coin").empty());
  Press(UIType::COINSHOP, "CloseClick");
  runner.RunFor(1.5);
  EXPECT_FALSE(ui->IsActive(UIType::COINSHOP));
  ui->ShowPanel(UIType::COINSHOP, false);
  runner.Step();
  EXPECT_TRUE(Named(shop->gameObject(), "coin").empty());
}

TEST_F(RewardFlightTest, FeverEnergyFliesInAnArcFromTheSightToTheGaugeAndVanishesSoonAfter) {
  Play(Song());
  Start();
  engine::GameObject* gauge = engine::GameObject::Find("Canvas/FeverProgressBg");
  ASSERT_NE(gauge, nullptr);
  // The energy is a child of the canvas like the gauge, so both ends of the flight are taken in
  // the canvas's local space.
  engine::Transform* canvas = gauge->transform().parent();
  const glm::vec3 to = gauge->transform().localPosition();
  bool archedAbove = false;
  bool archedBelow = false;
  // Which way a flight bends is not assumed; eight flights from different places must show both
  // ways between them.
  for (const float sightX : {-200.0f, 0.0f, 150.0f, 250.0f, -80.0f, 40.0f, -250.0f, 120.0f}) {
    const glm::vec3 s = touch->SightObj->transform().localPosition();
    touch->SightObj->transform().SetLocalPosition({sightX, s.y, s.z});
    const glm::vec3 from = canvas->InverseTransformPoint(touch->SightObj->transform().position());
    EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::GetFeverEnergy, nullptr);
    // Exactly one, which also requires that the energy of the previous round has gone.
    std::vector<engine::GameObject*> flying = Named(canvas->gameObject(), "Energy");
    ASSERT_EQ(flying.size(), 1u);
    engine::Transform* t = &flying[0]->transform();
    EXPECT_NEAR(t->localPosition().x, from.x, 1e-3f);
    EXPECT_NEAR(t->localPosition().y, from.y, 1e-3f);
    runner.RunFor(FeverEnergyAnimation::kFlightSeconds / 2);
    // Halfway in x, and off the straight line in y: an arc.
    const glm::vec3 mid = t->localPosition();
    // With the sight almost straight below or above the gauge the x distance is near zero and the
    // division would mean nothing.
    if (std::abs(to.x - from.x) > 1.0f) EXPECT_NEAR((mid.x - from.x) / (to.x - from.x), 0.5f, 0.06f) << sightX;
    // Share of the height covered at half time. A straight line gives 0.5; an arc must give more
    // than 0.65 or less than 0.35.
    const float yShare = (mid.y - from.y) / (to.y - from.y);
    EXPECT_GT(std::abs(yShare - 0.5f), 0.15f) << sightX;
    (yShare > 0.5f ? archedAbove : archedBelow) = true;
    // The extra 0.02 s carries the flight past its end but stays within the time it lingers.
    runner.RunFor(FeverEnergyAnimation::kFlightSeconds / 2 + 0.02);
    EXPECT_NEAR(t->localPosition().x, to.x, 1e-3f);
    EXPECT_NEAR(t->localPosition().y, to.y, 1e-3f);
    EXPECT_EQ(Named(canvas->gameObject(), "Energy").size(), 1u) << "it lingers at the gauge";
    runner.RunFor(FeverEnergyAnimation::kLingerSeconds + 0.05);
    EXPECT_TRUE(Named(canvas->gameObject(), "Energy").empty());
  }
  EXPECT_TRUE(archedAbove && archedBelow) << "both arcs come up over eight flights";
}

}  // namespace
