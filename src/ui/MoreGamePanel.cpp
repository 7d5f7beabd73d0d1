/*
 * Shows the promoted apps as a grid of tiles that fills up gradually. Build assembles the panel
 * from its JSON layout and leaves it inactive. Start takes the app list once, sizes the content to
 * it and places the first tile, then Update places the rest on a timer. Both go through AddIcon,
 * with index as the shared cursor: it counts the tiles placed so far and is the next position in
 * appList.
 */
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
#include "ui/PanelLayout.h"

namespace {
// Icons appear one after another rather than all at once.
constexpr float kIconInterval = 0.2f;
constexpr float kColumnStep = 233.0f;
constexpr float kIconScale = 1.2f;
}  // namespace

engine::GameObject* MoreGamePanel::Build(engine::Transform* parent) {
  auto parts = PanelLayout::Load("layouts/MoreGamePanel").Build<MoreGamePanel>(parent, [](MoreGamePanel* panel) {
    return PanelLayout::Handlers{{"CloseClick", [panel] { panel->CloseClick(); }}};
  });
  MoreGamePanel* panel = parts.panel;
  // The grid hangs from the top of the frame, below the title.
  panel->content = PanelLayout::ObjectAt(parts.frame, "Content");
  if (engine::Text* empty = PanelLayout::TextAt(parts.frame, "EmptyText")) {
    empty->gameObject()->SetActive(false);
    panel->emptyText = empty->gameObject();
  }
  parts.root->SetActive(false);
  return parts.root;
}

void MoreGamePanel::Start() {
  if (VorniskTools::PromoManager* promo = VorniskTools::PromoManager::GetInstance()) appList = promo->appList;
  if (auto* rect = content ? content->GetComponent<engine::RectTransform>() : nullptr) {
    // The division is done in float, so a part-filled row adds a part of a row: 7 apps give 200 *
    // (7 / 3 + 2), about 867.
    rect->SetSizeDelta({rect->sizeDelta().x, iconHeight * (static_cast<float>(appList.size()) / col + 2)});
  }
  if (engine::GameObject* empty = emptyText.Get()) empty->SetActive(appList.empty());
  AddIcon();
}

void MoreGamePanel::Update() {
  if (index >= static_cast<int>(appList.size())) return;
  delayTime += static_cast<float>(engine::Time::Get().deltaTime());
  if (delayTime > kIconInterval) {
    // Restarting from zero drops the excess time, so a long frame still adds a single tile.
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
  // Columns sit at x -233, 0 and 233. Tile 4 is row 1, column 1, so it lands at x 0, y -240 - 100
  // = -340.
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
