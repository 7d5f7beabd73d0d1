/*
 * Builds a clickable row from an app icon and two labels, then fills the labels from the app the
 * icon currently holds. The icon picks the app and opens its store link; the row only passes calls
 * on to it.
 */
#include "platform/AdItem.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "platform/AppIcon.h"
#include "base/UiFactory.h"

engine::GameObject* AdItem::Build(engine::Transform* parent) {
  engine::GameObject* row = engine::GameObject::Create("AdItem", parent);
  row->AddComponent<engine::RectTransform>()->SetSizeDelta({680.0f, 150.0f});
  auto* item = row->AddComponent<AdItem>();
  item->iconImage = row->AddComponent<engine::Image>("ui_row");
  item->iconImage->SetType(engine::Image::Type::Sliced);
  // The listener holds a plain pointer to the item, which sits on the same row object as the
  // button.
  row->AddComponent<engine::Button>()->onClick.AddListener([item] { item->LinkToAppStore(); });
  engine::GameObject* tile = AppIcon::BuildIcon(&row->transform());
  tile->GetComponent<engine::RectTransform>()->SetAnchoredPosition({-255.0f, 12.0f});
  tile->transform().SetLocalScale(glm::vec3(0.62f));
  auto* icon = tile->GetComponent<AppIcon>();
  icon->isInitData = false;
  icon->isShowName = false;
  icon->isShowNewIcon = false;
  item->appIcon = icon;
  // Both labels start empty and get their text in RereshData.
  item->nameText = UiFactory::Label("Name", row, {60.0f, 28.0f}, {460.0f, 40.0f}, "", 30, glm::vec4(1.0f),
                                    engine::TextAnchor::MiddleLeft);
  item->descripText = UiFactory::Label("Description", row, {60.0f, -24.0f}, {460.0f, 34.0f}, "", 20,
                                       glm::vec4(0.75f, 0.78f, 0.9f, 1.0f), engine::TextAnchor::MiddleLeft);
  return row;
}

// The icon refreshes first, so the labels describe the app it now holds. Without an app they are
// blanked; without an icon they keep their old text.
void AdItem::RereshData() {
  AppIcon* icon = appIcon.Get();
  if (!icon) return;
  icon->RereshData();
  const auto* app = icon->GetCurApp();
  if (nameText) nameText->SetText(app ? app->name : "");
  if (descripText) descripText->SetText(app ? app->description : "");
}

void AdItem::LinkToAppStore() {
  if (AppIcon* icon = appIcon.Get()) icon->LinkToAppStore();
}
