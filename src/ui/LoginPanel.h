#pragma once
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class AsyncOperation;
class Button;
class GameObject;
class Text;
}  // namespace engine

// The title screen: prepares the player profile, starts a cloud sync, loads the game scene in the
// background and waits for the start button or a social sign-in. A new player's first start goes straight into the first level of the first
// song; everyone else lands on the main menu.
class LoginPanel : public engine::Component {
 public:
  static inline const std::string kGameScene = "GameScene";
  // Said once, on the title, when the profile could not be read or cannot be written.
  static inline const std::string kProfileDamagedTip =
      "Your saved progress could not be read. A new profile was started; the old file is kept.";
  static inline const std::string kCannotSaveTip = "Progress cannot be saved: the disk is read-only or full.";

  engine::Ref<engine::Button> startBtn;
  engine::Ref<engine::GameObject> bg;
  engine::Ref<engine::GameObject> sceneObj;
  engine::Ref<engine::GameObject> facebookBtn;
  engine::Ref<engine::Text> facebookCoinText;

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;

  void StartBtnClick();
  // The sign-in button: nothing when signed in; otherwise the social login, then the gift and a sync.
  void FacebookTouch();
  bool IsStarting() const { return starting_; }

 private:
  void TellProfileTrouble();
  // Runs after the title scene is gone, so it keeps nothing of the panel.
  static void OnGameSceneLoaded();

  std::shared_ptr<engine::AsyncOperation> load_;
  bool loadStarted_ = false;
  bool starting_ = false;
  float shownSeconds_ = 0.0f;
  float bgX_ = 0.0f;
};
