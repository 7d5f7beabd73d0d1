/*
 * Checks that the protocol panel shows itself until it is accepted, and that its page addresses
 * follow a host which an environment variable can replace. Each Place call creates a new panel
 * from the prefab and so stands for a new start of the game, while the acceptance lives in the
 * profile they share.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "RecordingOpener.h"
#include "content/ContentFixture.h"
#include "content/GameConfig.h"
#include "engine/core/GameObject.h"
#include "engine/io/Resources.h"
#include "player/PlayerLocalData.h"
#include "ui/ProtocolPanel.h"
#include "ui/UIManager.h"

namespace {

class ProtocolPanelTest : public ContentFixture {
 protected:
  void SetUp() override {
    PlayerLocalData::InitData();
    UIManager::Instance();  // registers the templates
  }
  ProtocolPanel* Place() {
    engine::GameObject* object = engine::Resources::InstantiatePrefab(UIManager::uiPath + "ProtocolPanel");
    return object ? object->GetComponent<ProtocolPanel>() : nullptr;
  }
};

TEST_F(ProtocolPanelTest, ShownOnEveryStartUntilAccepted) {
  ProtocolPanel* first = Place();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->gameObject()->activeSelf());
  EXPECT_TRUE(Place()->gameObject()->activeSelf()) << "a second start, not accepted yet";
  first->AcceptTouch();
  EXPECT_FALSE(first->gameObject()->activeSelf());
  EXPECT_TRUE(PlayerLocalData::IsAcceptProctol());
  EXPECT_FALSE(Place()->gameObject()->activeSelf()) << "accepted: never shown again";
}

TEST_F(ProtocolPanelTest, TermsAndPolicyPagesOpenOnThePolicyHost) {
  // Cleared first, so that a value from the surrounding shell cannot change the default address.
  unsetenv(ProtocolPanel::kHostEnvironmentVariable);
  EXPECT_EQ(ProtocolPanel::TermsUrl(), GameConfig::contentBaseUrl() + "/protocol/tos.html");
  setenv(ProtocolPanel::kHostEnvironmentVariable, "https://policy.test", 1);
  EXPECT_EQ(ProtocolPanel::PolicyUrl(), "https://policy.test/protocol/privacy.html");
  RecordingOpener opener(dataDir());
  ProtocolPanel* panel = Place();
  panel->TermsTouch();
  // The test waits for the opener's record to reach the expected number of lines. The record keeps
  // growing, so the second wait expects both addresses.
  EXPECT_EQ(opener.WaitForLines(1), std::vector<std::string>{"https://policy.test/protocol/tos.html"});
  panel->PolicyTouch();
  EXPECT_EQ(opener.WaitForLines(2),
            (std::vector<std::string>{"https://policy.test/protocol/tos.html", "https://policy.test/protocol/privacy.html"}));
  EXPECT_TRUE(panel->gameObject()->activeSelf()) << "reading the pages does not accept them";
  // The variable belongs to the whole process and would redirect the pages in later tests.
  unsetenv(ProtocolPanel::kHostEnvironmentVariable);
}

}  // namespace
