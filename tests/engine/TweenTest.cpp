/*
 * Checks the easing curves alone, then tweens and sequences inside an engine that is driven
 * headlessly, frame by frame. A fixture test builds tweens through the static factories, steps the
 * runner by a chosen number of frames and reads back the transform, the component or a callback
 * counter. At 60 frames a second n steps stand for n/60 s, so expected values follow from frame
 * counts. Callbacks capture test locals by reference, so those locals must live as long as the
 * runner still steps their tween.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tween.h"

using namespace engine;

namespace {

// Stand-ins with the members the UI components have.
class FakeImage : public Component {
 public:
  const glm::vec4& color() const { return color_; }
  void SetColor(const glm::vec4& c) { color_ = c; }
  float fillAmount() const { return fill_; }
  void SetFillAmount(float f) { fill_ = f; }

 private:
  glm::vec4 color_{1.0f};
  float fill_ = 1.0f;
};

// Has an alpha but no colour, so Fade has to go through SetAlpha here, while on FakeImage it has
// to change the fourth component of the colour and leave the rest.
class FakeGroup : public Component {
 public:
  float alpha() const { return alpha_; }
  void SetAlpha(float a) { alpha_ = a; }

 private:
  float alpha_ = 1.0f;
};

// Groups the three variants of one curve so that the symmetry test can compare them with each
// other; Linear has no variants and is added by hand where it is needed.
struct EaseFamily {
  const char* name;
  Ease in, out, inOut;
};
const EaseFamily kFamilies[] = {
    {"Sine", Ease::InSine, Ease::OutSine, Ease::InOutSine},
    {"Quad", Ease::InQuad, Ease::OutQuad, Ease::InOutQuad},
    {"Cubic", Ease::InCubic, Ease::OutCubic, Ease::InOutCubic},
    {"Back", Ease::InBack, Ease::OutBack, Ease::InOutBack},
    {"Elastic", Ease::InElastic, Ease::OutElastic, Ease::InOutElastic},
    {"Bounce", Ease::InBounce, Ease::OutBounce, Ease::InOutBounce},
};

// End values are compared exactly, not nearly: a tween that finishes must land on its target
// without a rounding error left over.
TEST(EaseTest, EveryCurveStartsAtZeroAndEndsAtOne) {
  std::vector<Ease> all{Ease::Linear};
  for (const EaseFamily& f : kFamilies) all.insert(all.end(), {f.in, f.out, f.inOut});
  for (Ease e : all) {
    SCOPED_TRACE(static_cast<int>(e));
    EXPECT_EQ(EaseValue(e, 0.0f), 0.0f);
    EXPECT_EQ(EaseValue(e, 1.0f), 1.0f);
    EXPECT_EQ(EaseValue(e, -0.5f), 0.0f) << "progress is clamped";
    EXPECT_EQ(EaseValue(e, 1.5f), 1.0f);
    // Near the ends the curve is close to its end points (no jump at either end).
    EXPECT_NEAR(EaseValue(e, 1e-4f), 0.0f, 0.01f);
    // The margin of 0.01 at a distance of 1e-4 lets a curve be as steep as 100 near its ends,
    // which leaves room for the springy ones but still catches a jump.
    EXPECT_NEAR(EaseValue(e, 1.0f - 1e-4f), 1.0f, 0.01f);
  }
}

// Out is In turned by half a turn: out(t) = 1 - in(1 - t). For Quad at 0.25 that is 1 - 0.75 *
// 0.75 = 0.4375. InOut has the same symmetry with itself, which forces it through 0.5 at the
// middle.
TEST(EaseTest, OutMirrorsInAndInOutIsSymmetric) {
  for (const EaseFamily& f : kFamilies) {
    SCOPED_TRACE(f.name);
    EXPECT_NEAR(EaseValue(f.inOut, 0.5f), 0.5f, 1e-5f);
    // Adding 0.05 in floats drifts a little, which does no harm because the identities hold for
    // whatever t comes out; t also goes into the failure message.
    for (float t = 0.05f; t < 1.0f; t += 0.05f) {
      EXPECT_NEAR(EaseValue(f.out, t), 1.0f - EaseValue(f.in, 1.0f - t), 1e-5f) << t;
      EXPECT_NEAR(EaseValue(f.inOut, t), 1.0f - EaseValue(f.inOut, 1.0f - t), 1e-4f) << t;
    }
  }
}

TEST(EaseTest, CurvesHaveTheirShapes) {
  EXPECT_FLOAT_EQ(EaseValue(Ease::Linear, 0.3f), 0.3f);
  EXPECT_FLOAT_EQ(EaseValue(Ease::InQuad, 0.5f), 0.25f);
  EXPECT_FLOAT_EQ(EaseValue(Ease::InCubic, 0.5f), 0.125f);
  EXPECT_NEAR(EaseValue(Ease::OutSine, 0.5f), std::sqrt(0.5f), 1e-6f);
  // The minimum starts high and the maxima start low, so the first sample replaces or confirms
  // them and the extremes come from the curves themselves.
  float backMin = 1.0f, backMax = 0.0f, elasticMax = 0.0f, bounceMax = 0.0f;
  for (float t = 0.0f; t <= 1.0f; t += 0.01f) {
    backMin = std::min(backMin, EaseValue(Ease::InBack, t));
    backMax = std::max(backMax, EaseValue(Ease::OutBack, t));
    elasticMax = std::max(elasticMax, EaseValue(Ease::OutElastic, t));
    bounceMax = std::max(bounceMax, EaseValue(Ease::OutBounce, t));
  }
  EXPECT_LT(backMin, -0.05f) << "back pulls back before it goes";
  EXPECT_GT(backMax, 1.05f) << "and overshoots on the way out";
  EXPECT_GT(elasticMax, 1.1f);
  EXPECT_LE(bounceMax, 1.0f + 1e-6f) << "bounce never passes the end";
}

// GoogleTest makes a new fixture object for each test, so every test has its own engine and no
// tween left from another one; the checks for an activeCount of 0 rely on this.
class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scene has to exist before the object is created, because the object is to live in it.
    engine.scenes().CreateEmptyScene("Test");
    object = GameObject::Create("Object");
  }
  Transform* transform() { return &object->transform(); }

  Engine engine;
  // Holds on to the engine, so it must stay declared after it: members are built in order of
  // declaration and destroyed in reverse.
  HeadlessRunner runner{engine, 60};
  // Not deleted by the fixture. After Destroy or a scene change a test must not use it, or
  // transform(), again.
  GameObject* object = nullptr;
};

TEST_F(TweenTest, MoveReachesItsEndOnTheLastFrameAndCompletesOnce) {
  int completed = 0;
  Tween tween =
      Tween::Move(transform(), {3, 0, 0}, 0.5f).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
  // The tween lasts 0.5 s, or 30 frames. Frame 15 gives 1.5, frame 29 about 2.9, and the single
  // step after that is frame 30, where the end value, the callback and the end of the handle's
  // life all fall together.
  runner.Step(15);
  EXPECT_NEAR(transform()->position().x, 1.5f, 1e-4f);
  runner.Step(14);
  EXPECT_LT(transform()->position().x, 3.0f);
  EXPECT_EQ(completed, 0);
  EXPECT_TRUE(tween.IsActive());
  runner.Step();
  EXPECT_FLOAT_EQ(transform()->position().x, 3.0f);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(tween.IsActive());
  // Moves the object away from the end value, so that a write by the finished tween in the next 40
  // frames would show.
  transform()->SetPosition({0, 0, 0});
  runner.Step(40);
  EXPECT_EQ(transform()->position().x, 0.0f) << "a finished tween no longer writes";
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(engine.System<TweenSystem>().activeCount(), 0u);
}

TEST_F(TweenTest, StartValueIsReadWhenTheTweenStarts) {
  Tween::LocalMove(transform(), {0, 0, 10}, 0.5f).SetDelay(0.5f).SetEase(Ease::Linear);
  runner.Step(10);
  EXPECT_EQ(transform()->localPosition().z, 0.0f) << "nothing happens during the delay";
  transform()->SetLocalPosition({0, 0, 4});
  // Frame 45 in total: 30 frames of delay, then 15 of the tween's 30. Halfway from 4 to 10 is 7; a
  // start value read at creation would give 5.
  runner.Step(20 + 15);
  EXPECT_NEAR(transform()->localPosition().z, 7.0f, 1e-3f) << "halfway from 4, not from 0";
}

TEST_F(TweenTest, GameTimeTweensFollowTheTimeScaleAndUnscaledOnesDoNot) {
  GameObject* other = GameObject::Create("Other");
  Tween::MoveX(transform(), 1.0f, 1.0f).SetEase(Ease::Linear);
  Tween::MoveX(&other->transform(), 1.0f, 1.0f).SetEase(Ease::Linear).SetIgnoreTimeScale();
  // Thirty frames are 0.5 s of real time but 0.25 s of game time, hence 0.25 against 0.5. With the
  // scale at 0 the next 30 frames take only the unscaled tween on to its end.
  engine.time().SetTimeScale(0.5);
  runner.Step(30);
  EXPECT_NEAR(transform()->position().x, 0.25f, 1e-4f);
  EXPECT_NEAR(other->transform().position().x, 0.5f, 1e-4f);
  engine.time().SetTimeScale(0.0);
  runner.Step(30);
  EXPECT_NEAR(transform()->position().x, 0.25f, 1e-4f) << "paused game time holds the tween";
  EXPECT_FLOAT_EQ(other->transform().position().x, 1.0f);
}

TEST_F(TweenTest, TweenDiesWithItsTarget) {
  auto* image = object->AddComponent<FakeImage>();
  GameObject* moved = GameObject::Create("Moved");
  int completed = 0;
  Tween fade = Tween::Fade(image, 0.0f, 1.0f).OnComplete([&] { ++completed; });
  Tween move = Tween::Move(&moved->transform(), {5, 5, 5}, 1.0f).OnComplete([&] { ++completed; });
  // After 5 frames the 0.2 s Scale is still running, so its target dies in mid-step. The whole
  // sequence has to end with it, including the callback after that step and its own OnComplete.
  Sequence seq = Sequence::Create()
                     .Append(Tween::Scale(&moved->transform(), 2.0f, 0.2f))
                     .AppendCallback([&] { ++completed; })
                     .OnComplete([&] { ++completed; });
  runner.Step(5);
  Destroy(object);
  Destroy(moved);
  // Two seconds outlast every tween above, so one that survived its target would have completed
  // and raised the counter.
  runner.Step(120);
  EXPECT_EQ(completed, 0);
  EXPECT_FALSE(fade.IsActive());
  EXPECT_FALSE(move.IsActive());
  EXPECT_FALSE(seq.IsActive());
  EXPECT_EQ(engine.System<TweenSystem>().activeCount(), 0u);
}

TEST_F(TweenTest, FadeColourAndFillDriveUiLikeComponents) {
  auto* image = object->AddComponent<FakeImage>();
  auto* group = object->AddComponent<FakeGroup>();
  image->SetColor({0.2f, 0.4f, 0.6f, 1.0f});
  Tween::Fade(image, 0.0f, 0.5f);
  Tween::Fade(group, 0.25f, 0.5f);
  Tween::Fill(image, 0.0f, 1.0f).SetEase(Ease::Linear);
  // Both fades end here at 0.5 s, so their default ease plays no part in the result; the fill is
  // halfway through its second.
  runner.Step(30);
  EXPECT_EQ(image->color(), glm::vec4(0.2f, 0.4f, 0.6f, 0.0f)) << "fade changes alpha only";
  EXPECT_FLOAT_EQ(group->alpha(), 0.25f);
  EXPECT_NEAR(image->fillAmount(), 0.5f, 1e-4f);
  // Starts while the fill still runs on the same image. They write different properties, so the
  // fill must go on undisturbed and reach 0 at frame 60.
  Tween::Color(image, {1, 0, 0, 1}, 0.5f);
  runner.Step(30);
  EXPECT_EQ(image->color(), glm::vec4(1, 0, 0, 1));
  EXPECT_FLOAT_EQ(image->fillAmount(), 0.0f);
}

TEST_F(TweenTest, PerAxisTweensOfOneTransformRunTogether) {
  // Two curves on two axes make an arc; neither overwrites the other's axis.
  transform()->SetLocalPosition({0, 0, 7});
  Tween::LocalMoveX(transform(), 2.0f, 0.5f).SetEase(Ease::Linear);
  Tween::LocalMoveY(transform(), 1.0f, 0.5f).SetEase(Ease::OutSine);
  // Halfway in time, x is at 1 by the linear ease and y at sin(45 degrees) = 0.7071 by OutSine. No
  // tween writes z, so it is compared exactly.
  runner.Step(15);
  const glm::vec3 half = transform()->localPosition();
  EXPECT_NEAR(half.x, 1.0f, 1e-4f);
  EXPECT_NEAR(half.y, std::sqrt(0.5f), 1e-4f);
  EXPECT_EQ(half.z, 7.0f);
  runner.Step(15);
  EXPECT_EQ(transform()->localPosition(), glm::vec3(2, 1, 7));
}

// The angles must be interpolated as plain numbers and read back as written. A shortest-arc
// rotation would not turn at all for -360, and angles folded into one turn would read 0 at the
// end.
TEST_F(TweenTest, LocalRotateTurnsTheLongWayPastFullTurns) {
  Tween::LocalRotate(transform(), {0, -360, 90}, 1.0f).SetEase(Ease::Linear);
  runner.Step(30);
  EXPECT_NEAR(transform()->localEulerAngles().y, -180.0f, 1e-3f);
  runner.Step(30);
  EXPECT_FLOAT_EQ(transform()->localEulerAngles().y, -360.0f);
  EXPECT_FLOAT_EQ(transform()->localEulerAngles().z, 90.0f);
}

TEST_F(TweenTest, LoopsRestartYoyoAndIncrement) {
  struct Case {
    LoopType type;
    int loops;
    float atEnd;
  };
  // The end values for a move from 0 to 1: Restart finishes a forward run at 1, Yoyo finishes at 0
  // after an even number of loops and at 1 after an odd one, and Incremental adds 1 per loop.
  const Case cases[] = {{LoopType::Restart, 3, 1.0f},
                        {LoopType::Yoyo, 2, 0.0f},
                        {LoopType::Yoyo, 3, 1.0f},
                        {LoopType::Incremental, 3, 3.0f}};
  for (const Case& c : cases) {
    // Joins type and loop count into one number, since Yoyo occurs twice and the type alone would
    // not tell which case failed.
    SCOPED_TRACE(static_cast<int>(c.type) * 10 + c.loops);
    // The tween reads its start from the transform, so the end position of the previous case has
    // to be cleared first.
    transform()->SetPosition({0, 0, 0});
    int completed = 0;
    Tween::MoveX(transform(), 1.0f, 0.5f).SetEase(Ease::Linear).SetLoops(c.loops, c.type).OnComplete([&] {
      ++completed;
    });
    runner.Step(45);  // the middle of the second loop
    // Frame 45 is 15 frames into loop two. Restart is at 0.5 on the way up, Yoyo at 0.5 on the way
    // down, and Incremental at 1 + 0.5. Restart and Yoyo agree here and differ only in how they
    // end.
    const float second = c.type == LoopType::Yoyo ? 0.5f : (c.type == LoopType::Incremental ? 1.5f : 0.5f);
    EXPECT_NEAR(transform()->position().x, second, 1e-4f);
    // Brings the total to 30 frames per loop, for example 15 more for two loops and 45 more for
    // three.
    runner.Step(30 * c.loops - 45);
    EXPECT_NEAR(transform()->position().x, c.atEnd, 1e-4f);
    EXPECT_EQ(completed, 1);
    runner.Step(30);
    EXPECT_EQ(completed, 1);
  }
}

TEST_F(TweenTest, InfiniteLoopsRunUntilKilled) {
  // A loop count of -1 means no end. The 600 frames below are 10 s, or 100 loops of 0.1 s.
  Tween tween = Tween::ScaleX(transform(), 2.0f, 0.1f).SetLoops(-1, LoopType::Yoyo);
  runner.Step(600);
  EXPECT_TRUE(tween.IsActive());
  tween.Kill();
  // Read after a plain Kill, which leaves the value where it was instead of moving it to an end
  // point.
  const float scale = transform()->localScale().x;
  runner.Step(3);
  EXPECT_EQ(transform()->localScale().x, scale);
  EXPECT_FALSE(tween.IsActive());
}

TEST_F(TweenTest, KillWithCompleteJumpsToTheEnd) {
  int completed = 0;
  Tween tween = Tween::Scale(transform(), 3.0f, 1.0f).OnComplete([&] { ++completed; });
  runner.Step(2);
  // Works at once, without another step: it writes the end value and runs OnComplete, although
  // only 2 of 60 frames have passed.
  tween.Kill(true);
  EXPECT_EQ(transform()->localScale(), glm::vec3(3.0f));
  EXPECT_EQ(completed, 1);
  tween.Kill(true);
  EXPECT_EQ(completed, 1) << "a dead handle does nothing";
}

TEST_F(TweenTest, KillTargetStopsItsTweensAndTheSequencesHoldingThem) {
  GameObject* other = GameObject::Create("Other");
  Tween::Scale(transform(), 2.0f, 1.0f);
  Sequence seq = Sequence::Create().AppendInterval(0.1f).Append(Tween::Move(transform(), {1, 1, 1}, 1.0f));
  Tween kept = Tween::Scale(&other->transform(), 2.0f, 1.0f);
  EXPECT_TRUE(Tween::IsTweening(transform()));
  // The count of 2 covers the loose Scale and the sequence with its one Move. The tween on the
  // other object is neither counted nor stopped.
  EXPECT_EQ(Tween::KillTarget(transform()), 2);
  // Ten frames are about 0.17 s, past the 0.1 s interval, so a sequence that had survived would
  // already be moving the object.
  runner.Step(10);
  EXPECT_EQ(transform()->localScale(), glm::vec3(1.0f));
  EXPECT_EQ(transform()->position(), glm::vec3(0.0f));
  EXPECT_FALSE(seq.IsActive());
  EXPECT_TRUE(kept.IsActive());
  EXPECT_FALSE(Tween::IsTweening(transform()));
}

TEST_F(TweenTest, ATweenStartedFromOnCompleteChainsTheNextStep) {
  // Fly off, then shrink, then park: each step starts from the previous one's completion.
  std::vector<std::string> steps;
  Tween::Move(transform(), {0, 1, 5}, 0.8f).OnComplete([&] {
    steps.push_back("moved");
    // This tween is created while the system is in the middle of finishing another. The inner
    // lambda outlives the call of the outer one, so it may refer only to things that last as long
    // as the test, such as steps and the fixture.
    Tween::Scale(transform(), 0.0f, 0.1f).OnComplete([&] {
      steps.push_back("shrunk");
      transform()->SetPosition({0, -0.55f, -50});
    });
  });
  runner.Step(48);
  EXPECT_EQ(steps, (std::vector<std::string>{"moved"}));
  // The shrink takes 6 frames; the seventh keeps the test independent of whether a tween started
  // in a callback counts from that frame or the next.
  runner.Step(7);
  EXPECT_EQ(steps, (std::vector<std::string>{"moved", "shrunk"}));
  EXPECT_EQ(transform()->localScale(), glm::vec3(0.0f));
  EXPECT_EQ(transform()->position(), glm::vec3(0, -0.55f, -50));
}

TEST_F(TweenTest, StaleHandlesDoNotReachTheTweenThatReusesTheirSlot) {
  Tween first = Tween::ScaleX(transform(), 2.0f, 0.1f);
  runner.Step(10);
  // An assertion that stops the test, because the rest makes sense only if the first tween has
  // ended and given up its slot.
  ASSERT_FALSE(first.IsActive());
  Tween second = Tween::ScaleY(transform(), 2.0f, 0.5f);
  // If this reached the second tween, y would stay at 1 instead of arriving at 2.
  first.Kill();
  first.SetEase(Ease::InBounce);
  runner.Step(30);
  EXPECT_FLOAT_EQ(transform()->localScale().y, 2.0f);
  EXPECT_FALSE(second.IsActive());
}

TEST_F(TweenTest, CatmullRomPathPassesThroughEveryWaypointAtAnEvenSpeed) {
  transform()->SetPosition({0, 0, 0});
  const std::vector<glm::vec3> points{{1, 2, 0}, {2, 0, 1}, {4, 1, 1}};
  Tween::Path(transform(), points, 1.0f).SetEase(Ease::Linear);
  // Begins with the starting position, so 60 steps give 61 points and the first step's length is
  // measured too.
  std::vector<glm::vec3> trail{transform()->position()};
  for (int i = 0; i < 60; ++i) {
    runner.Step();
    trail.push_back(transform()->position());
  }
  EXPECT_EQ(trail.back(), points.back());
  for (const glm::vec3& p : points) {
    float nearest = 1e9f;
    for (const glm::vec3& q : trail) nearest = std::min(nearest, glm::length(p - q));
    // The straight legs add up to about 6.9 units, roughly 0.12 per frame. A waypoint can fall
    // between two frames, about half a step from the nearest sample, hence 0.06.
    EXPECT_LT(nearest, 0.06f) << p.x << "," << p.y << "," << p.z;
  }
  float shortest = 1e9f, longest = 0.0f;
  for (size_t i = 1; i < trail.size(); ++i) {
    const float step = glm::length(trail[i] - trail[i - 1]);
    shortest = std::min(shortest, step);
    longest = std::max(longest, step);
  }
  // Stepping evenly through the spline's own parameter would give uneven steps, as the legs differ
  // in length and curvature; the path has to be walked by distance.
  EXPECT_LT(longest / shortest, 1.3f) << "steps of nearly equal length";
}

TEST_F(TweenTest, GenericToDrivesAnyValue) {
  float volume = 0.0f;
  glm::vec3 colour(0.0f);
  Tween::To([&] { return volume; }, [&](float v) { volume = v; }, 1.0f, 0.5f).SetEase(Ease::Linear);
  // Passing an object first ties the tween to its life. The tween above has no owner and ends only
  // by running out.
  Tween::To(
      object, [&] { return colour; }, [&](glm::vec3 v) { colour = v; }, glm::vec3(1, 2, 3), 1.0f)
      .SetEase(Ease::Linear);
  runner.Step(15);
  EXPECT_NEAR(volume, 0.5f, 1e-4f);
  runner.Step(15);
  EXPECT_FLOAT_EQ(volume, 1.0f);
  EXPECT_NEAR(colour.z, 1.5f, 1e-4f);
  Destroy(object);
  runner.Step(30);
  // A tween that went on would reach 3. The tolerance allows for one more frame of movement after
  // Destroy, which is 3/60 = 0.05.
  EXPECT_NEAR(colour.z, 1.5f, 0.06f) << "stops with its owner";
}

// --- sequences ---

TEST_F(TweenTest, SequencePlaysStepsInTurnAndTakesStartValuesOnArrival) {
  // Pop: up to 1.2 in 0.05 s, back to 1 in 0.05 s.
  runner.SetFramesPerSecond(100);
  int completed = 0;
  Sequence::Create()
      .Append(Tween::Scale(transform(), 1.2f, 0.05f).SetEase(Ease::Linear))
      .Append(Tween::Scale(transform(), 1.0f, 0.05f).SetEase(Ease::Linear))
      .OnComplete([&] { ++completed; });
  runner.Step(5);
  EXPECT_NEAR(transform()->localScale().x, 1.2f, 1e-4f);
  // Each step takes 5 frames at 100 frames a second. Two frames into the second, the scale is 1.2
  // - 0.2 * 2/5 = 1.12. Had the start been read when the sequence was built, it would be 1.0 and
  // the scale would not move back gradually.
  runner.Step(2);
  EXPECT_NEAR(transform()->localScale().x, 1.12f, 1e-4f);
  runner.Step(3);
  EXPECT_NEAR(transform()->localScale().x, 1.0f, 1e-4f);
  EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, SequenceJoinInsertIntervalAndCallbacksKeepTheirTimes) {
  std::vector<std::string> log;
  auto at = [&](const char* what) {
    // Keeps what by value, because the returned callback runs long after this call has ended; log
    // belongs to the test and can be held by reference.
    return [&log, what, this] {
      log.push_back(std::string(what) + "@" + std::to_string(engine.time().frameCount()));
    };
  };
  auto* group = object->AddComponent<FakeGroup>();
  group->SetAlpha(0.0f);
  Sequence seq = Sequence::Create();
  seq.AppendCallback(at("start"))
      .Append(Tween::Fade(group, 1.0f, 0.1f).OnComplete(at("shown")))
      .Join(Tween::ScaleX(transform(), 2.0f, 0.2f).OnComplete(at("scaled")))
      .AppendInterval(0.5f)
      .AppendCallback(at("waited"))
      .Append(Tween::Fade(group, 0.0f, 0.5f))
      .InsertCallback(0.05f, at("inserted"))
      .Insert(1.0f, Tween::MoveY(transform(), 1.0f, 0.1f))
      .OnComplete(at("done"));
  // The joined ScaleX starts with the fade and ends later, at 0.2 s, and the interval counts from
  // there: 0.2 + 0.5 + 0.5 = 1.2. The inserted items lie inside that span and add nothing.
  EXPECT_FLOAT_EQ(seq.Duration(), 1.2f);
  runner.Step(80);
  // Times turn into frames by 60: 0.05 s is frame 3, 0.7 s is frame 42 and 1.2 s is frame 72. The
  // callback at time 0 runs on the first step, so it reports frame 1.
  EXPECT_EQ(log, (std::vector<std::string>{"start@1", "inserted@3", "shown@6", "scaled@12", "waited@42",
                                           "done@72"}));
  EXPECT_FLOAT_EQ(group->alpha(), 0.0f);
  EXPECT_FLOAT_EQ(transform()->position().y, 1.0f);
}

TEST_F(TweenTest, SequenceLoopsRestartFromTheStartAndRepeatCallbacks) {
  // Flash three times: alpha to 1 in 0.3 s, wait 0.2 s, to 0 in 0.3 s.
  auto* group = object->AddComponent<FakeGroup>();
  group->SetAlpha(0.0f);
  int flashes = 0, completed = 0;
  Sequence::Create()
      .Append(Tween::Fade(group, 1.0f, 0.3f).SetEase(Ease::Linear))
      .AppendInterval(0.2f)
      .AppendCallback([&] { ++flashes; })
      .Append(Tween::Fade(group, 0.0f, 0.3f).SetEase(Ease::Linear))
      .SetLoops(3)
      .OnComplete([&] { ++completed; });
  // One loop is 0.8 s, or 48 frames, and its callback comes at 0.5 s, frame 30. At frame 57 only
  // the first loop's has run.
  runner.Step(48 + 9);  // 0.15 s into the second loop
  EXPECT_NEAR(group->alpha(), 0.5f, 1e-4f);
  EXPECT_EQ(flashes, 1);
  // Up to frame 144, the end of loop three; the callback has run again at frames 78 and 126.
  runner.Step(48 * 2 - 9);
  EXPECT_EQ(flashes, 3);
  EXPECT_EQ(completed, 1);
  EXPECT_FLOAT_EQ(group->alpha(), 0.0f);
  runner.Step(60);
  EXPECT_EQ(flashes, 3);
}

TEST_F(TweenTest, YoyoSequencePlaysBackwardsAndEndsWhereItBegan) {
  auto* group = object->AddComponent<FakeGroup>();
  // The second callback stores its frame negated, so one list shows both the order and which
  // callback ran.
  std::vector<int> callbackFrames;
  Sequence::Create()
      .Append(Tween::Fade(group, 0.0f, 0.25f).SetEase(Ease::Linear))
      .AppendCallback([&] { callbackFrames.push_back(static_cast<int>(engine.time().frameCount())); })
      .Append(Tween::Fade(group, 1.0f, 0.25f).SetEase(Ease::Linear))
      .AppendCallback([&] { callbackFrames.push_back(-static_cast<int>(engine.time().frameCount())); })
      .SetLoops(2, LoopType::Yoyo);
  runner.Step(40);  // backwards, a third of the way into the second fade
  EXPECT_NEAR(group->alpha(), 1.0f / 3.0f, 1e-3f);
  runner.Step(5);
  EXPECT_NEAR(group->alpha(), 0.0f, 1e-4f);
  runner.Step(15);
  EXPECT_FLOAT_EQ(group->alpha(), 1.0f) << "the first fade played backwards to its start";
  runner.Step(10);
  EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
  // Forward: 0.25 s (frame 15) and end (frame 30); backward: the middle callback again (frame 45).
  EXPECT_EQ(callbackFrames, (std::vector<int>{15, -30, 45}));
}

TEST_F(TweenTest, KilledSequenceRunsNoMoreCallbacks) {
  int calls = 0, completed = 0;
  Sequence seq = Sequence::Create()
                     .AppendInterval(0.1f)
                     .AppendCallback([&] { ++calls; })
                     .AppendInterval(0.1f)
                     .AppendCallback([&] { ++calls; })
                     .OnComplete([&] { ++completed; });
  // Frame 9 lies between the callbacks at frames 6 and 12. A plain Kill drops the second and does
  // not count as completion.
  runner.Step(9);
  seq.Kill();
  runner.Step(30);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(completed, 0);
}

TEST_F(TweenTest, CallbackThatKillsItsOwnSequenceStopsItAtOnce) {
  int after = 0;
  Sequence seq;
  // The callback reads seq through a reference, so the handle must be assigned before the first
  // step runs it. Both callbacks are due at time 0, so the kill has to take effect within the same
  // update.
  seq = Sequence::Create()
            .AppendCallback([&] { seq.Kill(); })
            .AppendCallback([&] { ++after; })
            .Append(Tween::ScaleX(transform(), 5.0f, 0.1f));
  runner.Step(20);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(transform()->localScale().x, 1.0f);
}

TEST_F(TweenTest, WaitThenActSequenceIsRestartedByKillingIt) {
  // A sound that plays one beat after the latest hit: each hit kills the pending one.
  int played = 0;
  Sequence pending;
  auto hit = [&] {
    // On the first hit this is an empty handle, and Kill has to accept that.
    pending.Kill();
    pending = Sequence::Create().AppendInterval(0.5f).AppendCallback([&] { ++played; });
  };
  hit();
  runner.Step(20);
  hit();
  runner.Step(20);
  hit();
  // The hits come at frames 0, 20 and 40, so the sound is due at frame 70 and this stops at 69.
  // Without the kills the first would have played at frame 30.
  runner.Step(29);
  EXPECT_EQ(played, 0);
  runner.Step(1);
  EXPECT_EQ(played, 1);
}

TEST_F(TweenTest, LinkedSequenceDiesWithItsOwnerAcrossASceneLoad) {
  // Callbacks that use their component must not run once the scene that held it is gone.
  auto* owner = object->AddComponent<FakeGroup>();
  int linked = 0, free = 0;
  Sequence::Create(owner).AppendInterval(0.5f).AppendCallback([&] { ++linked; });
  Sequence::Create().AppendInterval(0.5f).AppendCallback([&] { ++free; });
  runner.Step(10);
  // Comes at frame 10, before either callback is due at frame 30. It takes object and owner with
  // it, so neither may be used below.
  engine.scenes().CreateEmptyScene("Next");
  runner.Step(30);
  EXPECT_EQ(linked, 0);
  EXPECT_EQ(free, 1) << "a sequence without a link or target outlives the scene";
}

TEST_F(TweenTest, NestedSequencesAndPausing) {
  auto* group = object->AddComponent<FakeGroup>();
  Sequence inner = Sequence::Create()
                       .Append(Tween::Fade(group, 0.0f, 0.1f).SetEase(Ease::Linear))
                       .Append(Tween::Fade(group, 1.0f, 0.1f).SetEase(Ease::Linear));
  // Set before the inner sequence is appended, so the outer one counts both loops: 2 * 0.2 + 0.1 =
  // 0.5 s.
  inner.SetLoops(2);
  int done = 0;
  Sequence outer = Sequence::Create()
                       .Append(inner)
                       .Append(Tween::ScaleX(transform(), 3.0f, 0.1f).SetEase(Ease::Linear))
                       .OnComplete([&] { ++done; });
  EXPECT_NEAR(outer.Duration(), 0.5f, 1e-6f);
  runner.Step(9);
  EXPECT_NEAR(group->alpha(), 0.5f, 1e-4f) << "second loop of the inner sequence";
  outer.Pause();
  runner.Step(30);
  EXPECT_NEAR(group->alpha(), 0.5f, 1e-4f);
  outer.Play();
  // Nine frames before the pause and 21 after it make the 30 of the full 0.5 s; the 30 paused
  // frames do not count.
  runner.Step(21);
  EXPECT_FLOAT_EQ(transform()->localScale().x, 3.0f);
  EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
  EXPECT_EQ(done, 1);
}

}  // namespace
