#include "ui/MoreGamePanel.h"

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "platform/AppIcon.h"
#include "platform/PromoManager.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"

namespace {
// Icons appear one after another rather than all at once.
constexpr float kIconInterval = 0.2f;
constexpr float kColumnStep = 233.0f;
constexpr float kIconScale = 1.2f;
}  // namespace

engine::GameObject* MoreGamePanel::Build(engine::Transform* parent) {
  auto parts = UiFactory::NewPanel<MoreGamePanel>("MoreGamePanel", parent, {700.0f, 1000.0f});
  MoreGamePanel* panel = parts.panel;
  UiFactory::Label("Title", parts.frame, {0.0f, 440.0f}, {500.0f, 60.0f}, "More Games", 44,
                   glm::vec4(1.0f, 0.82f, 0.25f, 1.0f));
  UiFactory::HandlerButton("CloseClick", parts.frame, {300.0f, 450.0f}, {70.0f, 70.0f}, "icon_close", "", 0,
                           [panel] { panel->CloseClick(); });
  // The grid hangs from the top of the frame, below the title.
  engine::GameObject* grid = UiFactory::Node("Content", parts.frame, {0.0f, 370.0f}, {700.0f, 0.0f});
  panel->content = grid;
  engine::Text* empty = UiFactory::Label("EmptyText", parts.frame, {0.0f, 0.0f}, {560.0f, 200.0f},
                                         "No games to show right now.\nPlease check your network and try again later.", 30,
                                         glm::vec4(0.85f, 0.88f, 1.0f, 1.0f));
  empty->SetWrap(true);
  empty->gameObject()->SetActive(false);
  panel->emptyText = empty->gameObject();
  parts.root->SetActive(false);
  return parts.root;
}

void MoreGamePanel::Start() {
  if (VorniskTools::PromoManager* promo = VorniskTools::PromoManager::GetInstance()) appList = promo->appList;
  if (auto* rect = content ? content->GetComponent<engine::RectTransform>() : nullptr) {
    rect->SetSizeDelta({rect->sizeDelta().x, iconHeight * (static_cast<float>(appList.size()) / col + 2)});
  }
  if (engine::GameObject* empty = emptyText.Get()) empty->SetActive(appList.empty());
  AddIcon();
}

void MoreGamePanel::Update() {
  if (index >= static_cast<int>(appList.size())) return;
  delayTime += static_cast<float>(engine::Time::Get().deltaTime());
  if (delayTime > kIconInterval) {
    delayTime = 0.0f;
    AddIcon();
  }
}

void MoreGamePanel::AddIcon() {
  if (index >= static_cast<int>(appList.size()) || !content) return;
  const int i = index++;
  const int row = i / col;
  const int column = i - col * row;
  engine::GameObject* tile = AppIcon::BuildIcon(&content->transform());
  tile->SetName(std::to_string(i));
  auto* icon = tile->GetComponent<AppIcon>();
  icon->isDefault = false;
  icon->index = i;
  icon->isShowName = true;
  auto* rect = tile->GetComponent<engine::RectTransform>();
  rect->SetAnchoredPosition({kColumnStep * column - kColumnStep, -1.2f * iconHeight * row - 0.5f * iconHeight});
  tile->transform().SetLocalScale(glm::vec3(kIconScale));
  tile->SetActive(true);
}

void MoreGamePanel::OnHide(bool animation) {
  UIBase::OnHide(animation);
  // Also refreshes the red dot of the more-games button.
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::TaskRedRefresh, this);
}

void MoreGamePanel::CloseClick() {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(MusicName::btn);
  UIManager::Instance()->HidePanel(UIType::MOREGAME, true);
}
