/*
 * Tests trigger contacts between box colliders: when they begin and end, who hears of them and in
 * which order, including bodies that cross a volume within one frame. Boxes made by the fixture
 * carry a ContactLog, so a contact normally leaves two lines, one from each side. The usual
 * pattern is to place the boxes, step once to settle their starting positions, move them and step
 * again; the second step examines the path between the two positions. The last test needs no
 * contacts and checks only the world bounds of a collider under scaling and rotation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/tween/Tween.h"

using namespace engine;

namespace {

using Log = std::vector<std::string>;

// Writes "<object>+<other>" on enter and "<object>-<other>" on exit.
class ContactLog : public Component {
 public:
  explicit ContactLog(Log* log) : log_(log) {}
  void OnTriggerEnter(Collider& other) override { Add('+', other); }
  void OnTriggerExit(Collider& other) override { Add('-', other); }

 private:
  void Add(char sign, Collider& other) {
    log_->push_back(gameObject()->name() + sign + other.gameObject()->name());
  }
  Log* log_;
};

class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override { engine.scenes().CreateEmptyScene("Test"); }

  BoxCollider* Box(const std::string& name, glm::vec3 position, glm::vec3 size, bool trigger) {
    GameObject* go = GameObject::Create(name);
    // Placed before the collider exists, so the move from the origin to the starting position
    // cannot count as motion.
    go->transform().SetPosition(position);
    auto* box = go->AddComponent<BoxCollider>();
    box->SetSize(size);
    box->SetTrigger(trigger);
    go->AddComponent<ContactLog>(&log);
    return box;
  }
  static void MoveTo(BoxCollider* box, glm::vec3 p) { box->transform()->SetPosition(p); }

  Log log;
  Engine engine;
  HeadlessRunner runner{engine, 60};
};

TEST_F(PhysicsTest, ContactBeginsAndEndsAsABodyPassesThroughAVolume) {
  Box("Volume", {0, 0, 0}, {1, 1, 1}, true);
  BoxCollider* note = Box("Note", {0, 0, 3}, {0.2f, 0.2f, 0.2f}, false);
  runner.Step();
  EXPECT_TRUE(log.empty());
  MoveTo(note, {0, 0, 0.5f});  // faces touch: 0.5 - 0.1 < 0.5
  runner.Step();
  EXPECT_EQ(log, (Log{"Volume+Note", "Note+Volume"}));
  log.clear();
  MoveTo(note, {0, 0, 0});
  runner.Step();
  // The note now spans z from -0.65 to -0.45 and still overlaps the volume, which ends at -0.5. At
  // -0.7 its near face is at -0.6 and the contact is over.
  MoveTo(note, {0, 0, -0.55f});
  runner.Step();
  EXPECT_TRUE(log.empty()) << "no repeated begin while the contact lasts";
  MoveTo(note, {0, 0, -0.7f});
  runner.Step();
  EXPECT_EQ(log, (Log{"Volume-Note", "Note-Volume"}));
  EXPECT_EQ(engine.System<PhysicsSystem>().contactCount(), 0u);
}

TEST_F(PhysicsTest, BodyCrossingAThinVolumeInOneFrameIsSeen) {
  struct Case {
    const char* what;
    glm::vec3 noteFrom, noteTo, volumeFrom, volumeTo;
  };
  const Case cases[] = {
      {"note flies through a still volume", {0, 0, 2}, {0, 0, -2}, {0, 0, 0}, {0, 0, 0}},
      {"volume sweeps across a still note", {0, 0, 0}, {0, 0, 0}, {-3, 0, 0}, {3, 0, 0}},
      {"both move toward each other", {0, 0, 1}, {0, 0, -1}, {0, 0, -0.5f}, {0, 0, 0.5f}},
      {"diagonal crossing", {-2, 0, 2}, {2, 0, -2}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    // The volume reaches only 0.05 to either side along z and the note 0.1, and in each case the
    // boxes are apart at both ends of the motion. An overlap test at the end positions alone would
    // report nothing.
    BoxCollider* volume = Box("Volume", c.volumeFrom, {1, 1, 0.1f}, true);
    BoxCollider* note = Box("Note", c.noteFrom, {0.2f, 0.2f, 0.2f}, false);
    runner.Step();
    ASSERT_TRUE(log.empty());
    MoveTo(note, c.noteTo);
    // Both boxes move before the step, so the motion that counts is that of one relative to the
    // other. In the third case the note goes from 1.5 in front of the volume to 1.5 behind it.
    MoveTo(volume, c.volumeTo);
    runner.Step();
    EXPECT_EQ(log, (Log{"Volume+Note", "Note+Volume", "Volume-Note", "Note-Volume"}));
    runner.Step();
    EXPECT_EQ(log.size(), 4u) << "nothing more once it has passed";
    // The next case reuses the names and the space, so this pair must be gone before new boxes are
    // made.
    engine.world().DestroyImmediate(volume->gameObject());
    engine.world().DestroyImmediate(note->gameObject());
  }
}

TEST_F(PhysicsTest, SweepIsAlongTheMotionNotItsBoundingBox) {
  // The bounding box of this motion covers the volume, but the path passes 3.5 units beside it.
  Box("Volume", {0, 0, 0}, {1, 1, 1}, true);
  // The path to (1, 0, -4) keeps x + z at -3. The note's corners raise that sum to -2.8 at most,
  // while the volume's nearest corner, (-0.5, -0.5), has -1, so they never meet.
  BoxCollider* note = Box("Note", {-4, 0, 1}, {0.2f, 0.2f, 0.2f}, false);
  runner.Step();
  MoveTo(note, {1, 0, -4});
  runner.Step();
  EXPECT_TRUE(log.empty());
}

TEST_F(PhysicsTest, TeleportsAreNotSwept) {
  Box("Volume", {0, 0, 0}, {1, 1, 0.1f}, true);
  BoxCollider* note = Box("Note", {0, 0, -50}, {0.2f, 0.2f, 0.2f}, false);
  runner.Step();
  // The straight line from -50 to 31 runs through the volume, so a swept move would log a begin
  // and an end.
  MoveTo(note, {0, 0, 31});  // back to the spawn point: farther than the teleport distance
  runner.Step();
  MoveTo(note, {0, 0, 30});
  note->ResetMotion();  // an explicit teleport, however short
  // This move from 30 to -1 passes z = 0 as well, but it follows the reset within the same frame
  // and must stay silent too.
  MoveTo(note, {0, 0, -1});
  runner.Step();
  EXPECT_TRUE(log.empty());
  MoveTo(note, {0, 0, 1});  // a real motion through the volume
  runner.Step();
  EXPECT_EQ(log.size(), 4u);
}

TEST_F(PhysicsTest, ContactsEndWhenAColliderGoesAway) {
  BoxCollider* volume = Box("Volume", {0, 0, 0}, {1, 1, 1}, true);
  BoxCollider* a = Box("A", {0, 0, 0}, {0.2f, 0.2f, 0.2f}, false);
  BoxCollider* b = Box("B", {0.1f, 0, 0}, {0.2f, 0.2f, 0.2f}, false);
  BoxCollider* c = Box("C", {-0.1f, 0, 0}, {0.2f, 0.2f, 0.2f}, false);
  runner.Step();
  // Three notes with two lines each. The notes overlap one another as well, but none of them is a
  // trigger, so those pairs add nothing.
  ASSERT_EQ(log.size(), 6u);
  log.clear();

  a->SetEnabled(false);  // the collider alone: its object still hears the end
  EXPECT_EQ(log, (Log{"Volume-A", "A-Volume"}));
  log.clear();
  b->gameObject()->SetActive(false);  // an inactive object hears nothing
  EXPECT_EQ(log, (Log{"Volume-B"}));
  log.clear();
  Destroy(c->gameObject());
  // Destroy waits for the end of the frame, so this end needs a step, whereas disabling a collider
  // or deactivating its object reports the end at once.
  runner.Step();
  EXPECT_EQ(log, (Log{"Volume-C"}));
  EXPECT_EQ(engine.System<PhysicsSystem>().contactCount(), 0u);
  log.clear();

  a->SetEnabled(true);
  runner.Step();
  EXPECT_EQ(log, (Log{"Volume+A", "A+Volume"})) << "a re-enabled collider begins again";
  log.clear();
  Destroy(volume->gameObject());
  runner.Step();
  // The destroyed volume hears nothing; only the surviving side logs the end, and the further step
  // must not repeat it.
  EXPECT_EQ(log, (Log{"A-Volume"}));
  runner.Step();
  EXPECT_EQ(log.size(), 1u);
}

// Destroys the other object from inside its own begin handler.
class DestroyOnEnter : public Component {
 public:
  void OnTriggerEnter(Collider& other) override {
    gameObject()->world()->DestroyImmediate(other.gameObject());
  }
};

TEST_F(PhysicsTest, HandlerThatDestroysTheOtherEndsTheContactOnce) {
  BoxCollider* volume = Box("Volume", {0, 0, 0}, {1, 1, 0.1f}, true);
  // Box has already added a ContactLog, which therefore logs each begin before this handler
  // destroys the other object.
  volume->gameObject()->AddComponent<DestroyOnEnter>();
  Box("Note", {0, 0, 2}, {0.2f, 0.2f, 0.2f}, false);
  Ref<GameObject> other(Box("Other", {0.3f, 0, 2}, {0.2f, 0.2f, 0.2f}, false)->gameObject());
  runner.Step();
  MoveTo(GameObject::Find("Note")->GetComponent<BoxCollider>(), {0, 0, -2});
  // Both notes cross in the same step, so the second contact must still be handled after the first
  // one has destroyed an object.
  MoveTo(other->GetComponent<BoxCollider>(), {0.3f, 0, -2});
  runner.Step();
  // The first begin destroys Note before it hears of it; the crossing still ends exactly once.
  EXPECT_EQ(log, (Log{"Volume+Note", "Volume-Note", "Volume+Other", "Volume-Other"}));
  EXPECT_FALSE(other);
  EXPECT_EQ(engine.System<PhysicsSystem>().contactCount(), 0u);
}

TEST_F(PhysicsTest, EventsComeInRegistrationOrderWhateverThePositions) {
  Box("Volume", {0, 0, 0}, {4, 1, 1}, true);
  // Created right to left, so the sweep along x meets them in the opposite order.
  Box("N1", {1.5f, 0, 3}, {0.2f, 0.2f, 0.2f}, false);
  Box("N2", {0, 0, 3}, {0.2f, 0.2f, 0.2f}, false);
  Box("N3", {-1.5f, 0, 3}, {0.2f, 0.2f, 0.2f}, false);
  runner.Step();
  // The moves come in a third order, so neither the order of motion nor the position along x can
  // yield the expected log by chance.
  for (const char* name : {"N3", "N1", "N2"}) {
    Transform& t = GameObject::Find(name)->transform();
    t.SetPosition({t.position().x, 0, 0});
  }
  runner.Step();
  EXPECT_EQ(log, (Log{"Volume+N1", "N1+Volume", "Volume+N2", "N2+Volume", "Volume+N3", "N3+Volume"}));
}

TEST_F(PhysicsTest, PairsNeedATriggerAndUnignoredLayers) {
  Box("SolidA", {0, 0, 0}, {1, 1, 1}, false);
  Box("SolidB", {0, 0, 0}, {1, 1, 1}, false);
  BoxCollider* trigger = Box("Trigger", {5, 0, 0}, {1, 1, 1}, true);
  BoxCollider* ignored = Box("Ignored", {5, 0, 0}, {1, 1, 1}, false);
  // Only this box leaves the default layer, so ignoring the pair 0 and 8 silences it against the
  // trigger at the same spot.
  ignored->gameObject()->SetLayer(8);
  engine.System<PhysicsSystem>().IgnoreLayerCollision(0, 8);
  runner.Step();
  EXPECT_TRUE(log.empty());
  // Nothing moves after this: the overlap that was there all along begins as soon as the layers
  // may meet.
  engine.System<PhysicsSystem>().IgnoreLayerCollision(0, 8, false);
  runner.Step();
  EXPECT_EQ(log, (Log{"Trigger+Ignored", "Ignored+Trigger"}));
  EXPECT_TRUE(engine.System<PhysicsSystem>().AreTouching(ignored, trigger));
}

TEST_F(PhysicsTest, DisabledComponentsHearContactsToo) {
  Box("Volume", {0, 0, 0}, {1, 1, 1}, true);
  BoxCollider* note = Box("Note", {0, 0, 0}, {0.2f, 0.2f, 0.2f}, false);
  // Disables only the listener, not its collider, so the contact itself still forms.
  note->gameObject()->GetComponent<ContactLog>()->SetEnabled(false);
  runner.Step();
  EXPECT_EQ(log, (Log{"Volume+Note", "Note+Volume"}));
}

TEST_F(PhysicsTest, MotionFromTweensIsSweptInTheSameFrame) {
  // Tweens run before contacts, so a tween that carries a note through a thin volume in a
  // single frame is seen in that frame.
  Box("Volume", {0, 0, 0}, {1, 1, 0.1f}, true);
  BoxCollider* note = Box("Note", {0, 0, 5}, {0.2f, 0.2f, 0.2f}, false);
  runner.Step();
  int64_t completedAt = -1;
  // The duration is exactly one frame at 60 frames a second, so the note jumps from z = 5 to -5 in
  // one step, past a volume 0.1 thick.
  Tween::MoveZ(note->transform(), -5.0f, 1.0f / 60.0f).OnComplete([&] {
    completedAt = engine.time().frameCount();
  });
  runner.Step();
  EXPECT_EQ(completedAt, 2);
  EXPECT_EQ(log, (Log{"Volume+Note", "Note+Volume", "Volume-Note", "Note-Volume"}));
}

TEST(BoxColliderTest, WorldBoundsFollowParentScaleAndEncloseRotation) {
  Engine engine;
  engine.scenes().CreateEmptyScene("Test");
  GameObject* parent = GameObject::Create("Parent");
  parent->transform().SetPosition({10, 0, 0});
  parent->transform().SetLocalScale({2, 2, 2});
  GameObject* child = GameObject::Create("Child", &parent->transform());
  child->transform().SetLocalPosition({1, 0, 0});
  auto* box = child->AddComponent<BoxCollider>();
  box->SetCenter({0, 1, 0});
  box->SetSize({1, 2, 3});
  Bounds b = box->worldBounds();
  // The parent's scale of 2 applies to offset, center and size alike: x is 10 + 2 * 1 = 12, y is 2
  // * 1 = 2, and half of the doubled size (2, 4, 6) gives extents of (1, 2, 3).
  EXPECT_NEAR(b.center.x, 12.0f, 1e-5f);
  EXPECT_NEAR(b.center.y, 2.0f, 1e-5f);
  EXPECT_NEAR(b.extents.x, 1.0f, 1e-5f);
  EXPECT_NEAR(b.extents.y, 2.0f, 1e-5f);
  EXPECT_NEAR(b.extents.z, 3.0f, 1e-5f);

  child->transform().SetLocalEulerAngles({0, 90, 0});  // x and z swap
  b = box->worldBounds();
  EXPECT_NEAR(b.extents.x, 3.0f, 1e-4f);
  EXPECT_NEAR(b.extents.z, 1.0f, 1e-4f);
  child->transform().SetLocalEulerAngles({0, 45, 0});
  b = box->worldBounds();
  // An axis-aligned box around a turned one adds up the projections of both half sizes: (1 + 3) *
  // 0.707 is about 2.83 on x and on z.
  const float diagonal = (1.0f + 3.0f) * std::sqrt(0.5f);
  EXPECT_NEAR(b.extents.x, diagonal, 1e-4f);
  EXPECT_NEAR(b.extents.z, diagonal, 1e-4f);
}

}  // namespace
