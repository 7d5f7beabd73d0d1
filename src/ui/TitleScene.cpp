/*
 * Assembles the title screen entirely in code when the scene manager loads the scene. Build
 * registers the textures, creates a camera and a canvas, and places the backdrop, emblem, texts
 * and buttons on it. A LoginPanel on the canvas receives the widgets it works with and handles
 * both buttons. The protocol prefab is added last, over everything else.
 */
#include "ui/TitleScene.h"

#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Camera.h"
#include "engine/render/LayerMask.h"
#include "engine/render/TextureLibrary.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "gameplay/GameTextures.h"
#include "ui/LoginPanel.h"
#include "engine/io/Resources.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"
#include "base/UiTextures.h"

void TitleScene::Register(engine::SceneManager& scenes) {
  // Only the builder is stored here; nothing is created until the scene is loaded under kName.
  scenes.Register(kName, [](engine::Scene&) { Build(); });
}

void TitleScene::Build() {
  // Both texture sets come first because the images below refer to their sprites by name.
  GameTextures::Register(engine::TextureLibrary::Get());
  UiTextures::Register(engine::TextureLibrary::Get());
  engine::GameObject::Create("UICamera")->AddComponent<engine::Camera>();

  engine::GameObject* canvasObject = engine::GameObject::Create("Canvas");
  canvasObject->SetLayer(engine::LayerMask::kUI);
  canvasObject->AddComponent<engine::RectTransform>();
  canvasObject->AddComponent<engine::Canvas>();

  // Wider than the canvas so its sway never shows an edge.
  engine::GameObject* bg = UiFactory::Node("Bg", canvasObject, {0.0f, 0.0f}, {0.0f, 0.0f});
  auto* bgRect = bg->GetComponent<engine::RectTransform>();
  bgRect->StretchToParent();
  // With the anchors stretched, the size is an addition to the parent's: 240 puts 120 units beyond
  // the canvas on the left and on the right.
  bgRect->SetSizeDelta({240.0f, 0.0f});
  bg->AddComponent<engine::Image>("ui_title_bg");

  engine::GameObject* scene = UiFactory::Node("SceneObj", canvasObject, {0.0f, 180.0f}, {420.0f, 420.0f});
  auto* emblem = scene->AddComponent<engine::Image>("sight", glm::vec4(0.55f, 0.9f, 1.0f, 0.9f));
  // The emblem is decoration, so it must not catch taps.
  emblem->SetRaycastTarget(false);
  // One turn in 12 seconds is 30 degrees per second; linear easing keeps that speed across the
  // seam of the endless loop.
  engine::Tween::LocalRotate(&scene->transform(), {0.0f, 0.0f, -360.0f}, 12.0f).SetEase(engine::Ease::Linear).SetLoops(-1);

  UiFactory::Label("Title", canvasObject, {0.0f, 470.0f}, {700.0f, 120.0f}, "Tempo Sight", 96,
                   glm::vec4(1.0f, 0.92f, 0.45f, 1.0f));
  UiFactory::Label("Subtitle", canvasObject, {0.0f, 380.0f}, {700.0f, 60.0f}, "Shoot to the beat", 36,
                   glm::vec4(0.85f, 0.9f, 1.0f, 1.0f));

  auto* login = canvasObject->AddComponent<LoginPanel>();
  login->bg = bg;
  login->sceneObj = scene;
  engine::Button* start = UiFactory::HandlerButton("StartBtnClick", canvasObject, {0.0f, -330.0f}, {380.0f, 120.0f},
                                                   "btn_green", "Start", 52, [login] { login->StartBtnClick(); });
  login->startBtn = start;
  engine::Button* signIn = UiFactory::HandlerButton("FacebookTouch", canvasObject, {0.0f, -190.0f}, {380.0f, 96.0f},
                                                    "btn_blue", "Sign in", 40, [login] { login->FacebookTouch(); });
  login->facebookBtn = signIn->gameObject();
  login->facebookCoinText = UiFactory::Label("Coin", signIn->gameObject(), {250.0f, 0.0f}, {120.0f, 60.0f}, "", 36,
                                             glm::vec4(1.0f, 0.85f, 0.3f, 1.0f));
  // Yoyo plays the growth of 6 percent backwards as well, so a full pulse takes 1.6 seconds and
  // ends at the size it began with.
  engine::Tween::Scale(&start->gameObject()->transform(), 1.06f, 0.8f).SetEase(engine::Ease::InOutSine).SetLoops(-1, engine::LoopType::Yoyo);
  UiFactory::Label("Hint", canvasObject, {0.0f, -470.0f}, {700.0f, 50.0f}, "Best with headphones", 28,
                   glm::vec4(0.8f, 0.85f, 1.0f, 0.8f));
  // The terms and privacy notice covers the title on every start until the player accepts it.
  UIManager::Instance();
  // As the last child of the canvas it lies above the buttons created before it.
  engine::Resources::InstantiatePrefab(UIManager::uiPath + "ProtocolPanel", &canvasObject->transform());
}
