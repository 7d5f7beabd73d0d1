/*
 * Drives the state machine and the skeletal animation player with steps of 0.1 s. The first test
 * sets triggers on an animator and follows its current state as states time out into their
 * successors. The second sets up a skeleton with skins and queued animations and records the
 * completion events it raises.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/anim/SkeletonAnimation.h"
#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"

using namespace engine;

namespace {

std::shared_ptr<AnimatorController> CountdownController() {
  auto c = std::make_shared<AnimatorController>();
  c->AddState("Idle", 1.0f, true);
  auto& count = c->AddState("Count", 3.0f, false, "Idle");
  // t is the normalised time, not seconds: 1.5 s into the 3 s state gives 0.5 and a scale of 1.5.
  // The reference is used before another state is added, so it does not matter whether adding
  // moves the others.
  count.sample = [](GameObject& o, float t) { o.transform().SetLocalScale(glm::vec3(1.0f + t)); };
  c->AddTransition("Idle", "Start", "Count");
  c->AddState("Attack", 0.5f, false, "Idle");
  c->AddTransition("", "Attk2", "Attack");
  return c;
}

TEST(AnimatorTest, TriggersMoveBetweenStatesAndStatesEndIntoTheirNext) {
  Engine engine;
  HeadlessRunner runner(engine, 10);
  GameObject* o = GameObject::Create("OnlineCountDown");
  auto* animator = o->AddComponent<Animator>(CountdownController());
  runner.Step();
  EXPECT_EQ(animator->currentState(), "Idle");
  animator->SetTrigger("Start");
  runner.Step();
  EXPECT_EQ(animator->currentState(), "Count");
  // A trigger is used up by the transition it causes.
  EXPECT_FALSE(animator->IsTriggerSet("Start"));
  runner.Step(15);  // 1.5 s of the 3 s countdown
  EXPECT_NEAR(animator->normalizedTime(), 0.5f, 1e-4);
  EXPECT_NEAR(o->transform().localScale().x, 1.5f, 1e-4);
  // Makes 31 steps in Count, just past its 3 s, so it has fallen back to Idle.
  runner.Step(16);
  EXPECT_EQ(animator->currentState(), "Idle");
  // "Start" has no transition from Count: it waits until one matches.
  animator->SetTrigger("Attk2");
  runner.Step();
  EXPECT_EQ(animator->currentState(), "Attack");
  animator->SetTrigger("Start");
  runner.Step();
  EXPECT_EQ(animator->currentState(), "Attack");
  EXPECT_TRUE(animator->IsTriggerSet("Start"));
  // Attack lasts 0.5 s and has run for one step. These six end it, pass through Idle and let the
  // waiting trigger lead on to Count.
  runner.Step(6);
  EXPECT_EQ(animator->currentState(), "Count");
}

TEST(SkeletonAnimationTest, SkinsTracksAndCompletionCallbacks) {
  Engine engine;
  HeadlessRunner runner(engine, 10);
  auto data = std::make_shared<SkeletonData>();
  data->animations = {{"animation", 1.0f}, {"loop", 0.5f}};
  data->skins = {"default", "full_combo", "all_combo"};
  GameObject* o = GameObject::Create("FullCombo");
  auto* anim = o->AddComponent<SkeletonAnimation>();
  anim->SetSkeletonData(data);
  anim->initialSkinName = "all_combo";
  anim->startingAnimation = "animation";
  anim->Initialize(true);
  EXPECT_EQ(anim->skin(), "all_combo");
  // An unknown name is refused and the current skin stays.
  EXPECT_FALSE(anim->SetSkin("no_such_skin"));
  EXPECT_EQ(anim->skin(), "all_combo");
  // Choosing a skin and re-initialising shows the chosen skin.
  EXPECT_TRUE(anim->SetSkin("full_combo"));
  anim->Initialize(true);
  EXPECT_EQ(anim->skin(), "full_combo");

  std::vector<std::string> completed;
  anim->Complete.AddListener([&](TrackEntry& e) { completed.push_back(e.animation); });
  TrackEntry* entry = anim->GetCurrent(0);
  ASSERT_NE(entry, nullptr);
  int own = 0;
  // Listens to this one entry, while the listener above hears every entry of the component.
  entry->Complete.AddListener([&](TrackEntry&) { ++own; });
  // With a delay of 0 it waits for the current animation to end, at step 10, and then takes over
  // the track.
  anim->AddAnimation(0, "loop", true, 0.0f);
  runner.Step(9);
  EXPECT_TRUE(completed.empty());
  runner.Step(1);
  EXPECT_EQ(completed, std::vector<std::string>{"animation"});
  EXPECT_EQ(own, 1);
  EXPECT_EQ(anim->GetCurrent(0)->animation, "loop");
  runner.Step(10);  // two loops of 0.5 s
  EXPECT_EQ(completed, (std::vector<std::string>{"animation", "loop", "loop"}));
  EXPECT_EQ(anim->SetAnimation(1, "missing", false), nullptr);
  anim->ClearTracks();
  EXPECT_EQ(anim->GetCurrent(0), nullptr);
}

}  // namespace
