/*
 * Registers and builds the scene shown at start-up: camera, canvas with backdrop, and a LoadScene
 * driver. The driver gets the next scene's name, the version and callbacks, so it reaches the
 * download panel and the tips only through these.
 */
#include "ui/StartupScene.h"

#include "ui/LoadScene.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Camera.h"
#include "engine/render/LayerMask.h"
#include "engine/render/TextureLibrary.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "ui/DownLoadPanel.h"
#include "ui/UIManager.h"
#include "base/UiTextures.h"

namespace app {
const char* GameVersion();
}

void StartupScene::Register(engine::SceneManager& scenes, const std::string& nextScene) {
  // nextScene is captured by value because the builder can run long after the caller's string is
  // gone.
  scenes.Register(kName, [nextScene](engine::Scene&) { Build(nextScene); });
}

void StartupScene::Build(const std::string& nextScene) {
  // Comes before the backdrop image, which names its texture by string.
  UiTextures::Register(engine::TextureLibrary::Get());
  engine::GameObject::Create("UICamera")->AddComponent<engine::Camera>();
  engine::GameObject* canvasObject = engine::GameObject::Create("Canvas");
  canvasObject->SetLayer(engine::LayerMask::kUI);
  canvasObject->AddComponent<engine::RectTransform>();
  canvasObject->AddComponent<engine::Canvas>();
  engine::GameObject* bg = engine::GameObject::Create("Bg", &canvasObject->transform());
  bg->AddComponent<engine::RectTransform>()->StretchToParent();
  bg->AddComponent<engine::Image>("ui_title_bg");

  auto* driver = engine::GameObject::Create("LoadScene")->AddComponent<LoadScene>();
  driver->nextScene = nextScene;
  driver->appVersion = app::GameVersion();
  driver->showLoadingPanel = [] { DownLoadPanel::Show(nullptr); };
  driver->hideLoadingPanel = [] {
    UIManager* ui = UIManager::Instance();
    // Hiding is skipped when the panel is not up, so the callback may also run without a matching
    // show.
    if (ui->IsActive(UIType::DOWNLOAD)) ui->HidePanel(UIType::DOWNLOAD, false);
  };
  driver->showTip = [](const std::string& text, float seconds) { UIManager::Instance()->ShowTip(text, seconds); };
}
