#include <gtest/gtest.h>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "gameplay/CameraSetting.h"

TEST(CameraSettingTest, FieldOfViewFollowsTheScreenShape) {
  struct Case {
    int width, height;
    float expected;
  };
  // 16:9 and 20:9 tall screens, a wider (4:3) one and a taller (24:9) one on the same line; square
  // and landscape windows keep the 4:3 view (the line would close in on the lanes).
  const float tablet = 45.0f - 9.0f * (16.0f / 9 - 4.0f / 3) / (4.0f / 9);
  for (const Case& c : {Case{720, 1280, 45.0f}, Case{720, 1600, 54.0f}, Case{1536, 2048, tablet}, Case{900, 2400, 63.0f},
                        Case{960, 960, tablet}, Case{1280, 720, tablet}, Case{1000, 600, tablet}}) {
    engine::Engine engine;
    engine::HeadlessRunner runner(engine);
    engine::Screen::Get().SetSize(c.width, c.height);
    auto* object = engine::GameObject::Create("BGCamera");
    auto* camera = object->AddComponent<engine::Camera>();
    object->AddComponent<CameraSetting>();
    runner.Step();
    EXPECT_NEAR(camera->fieldOfView(), c.expected, 1e-3) << c.width << "x" << c.height;
  }
}

TEST(CameraSettingTest, LineThroughTwoPoints) {
  EXPECT_FLOAT_EQ(CameraSetting::GetEquationY(1, 2, 3, 6, 2), 4.0f);
  EXPECT_FLOAT_EQ(CameraSetting::GetEquationY(1, 2, 3, 6, 5), 10.0f);
  EXPECT_FLOAT_EQ(CameraSetting::GetEquationY(1, 2, 3, 6, 0), 0.0f);
}
