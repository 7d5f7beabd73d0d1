/*
 * Builds one leaderboard row and fills it from a rank entry. Build creates the nodes once and
 * stores references to them on the component. InitData can then run again on the same row for
 * another entry, so it sets medal, place number, name and score anew on each call.
 */
#include "ui/RankItem.h"

#include <memory>

#include "content/GameConfig.h"
#include "engine/core/GameObject.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "player/FBManager.h"
#include "base/UiFactory.h"

namespace {
const glm::vec4 kGold(1.0f, 0.82f, 0.3f, 1.0f);
}  // namespace

engine::GameObject* RankItem::Build(engine::Transform* parent) {
  engine::GameObject* parentObject = parent ? parent->gameObject() : nullptr;
  engine::GameObject* root = UiFactory::Node("RankItem", parentObject, {0.0f, 0.0f}, {620.0f, 84.0f});
  UiFactory::Picture("Bg", root, {0.0f, 0.0f}, {610.0f, 78.0f}, "ui_row");
  auto* item = root->AddComponent<RankItem>();
  // Medal and place number lie on the same spot, so InitData has to keep exactly one of them
  // active.
  item->medal = UiFactory::Picture("Medal", root, {-260.0f, 0.0f}, {52.0f, 52.0f}, medalSp[0]);
  item->placeText = UiFactory::Label("Place", root, {-260.0f, 0.0f}, {80.0f, 60.0f}, "", 30);
  item->avatar = UiFactory::Picture("Avatar", root, {-185.0f, 0.0f}, {58.0f, 58.0f}, "default_avatar_ui");
  item->nameText = UiFactory::Label("Name", root, {-20.0f, 0.0f}, {250.0f, 60.0f}, "", 28, glm::vec4(1.0f),
                                    engine::TextAnchor::MiddleLeft);
  item->scoreText = UiFactory::Label("Score", root, {185.0f, 0.0f}, {200.0f, 60.0f}, "", 28, kGold,
                                     engine::TextAnchor::MiddleRight);
  return root;
}

std::string RankItem::ScoreLabel(int score) { return engine::Text::FormatN0(score) + " pts"; }

void RankItem::InitData(const RankDataPtr& data, int index) {
  if (!data) return;
  this->index = index;
  // The index counts from 0: index 1 shows medal_2 and hides the number, while index 3 hides the
  // medal and shows "4".
  const bool medalled = index >= 0 && index < static_cast<int>(medalSp.size());
  if (engine::Image* m = medal.Get()) {
    m->gameObject()->SetActive(medalled);
    if (medalled) m->SetSprite(medalSp[static_cast<size_t>(index)]);
  }
  if (engine::Text* place = placeText.Get()) {
    place->gameObject()->SetActive(!medalled);
    place->SetText(std::to_string(index + 1));
  }
  if (engine::Text* name = nameText.Get()) name->SetText(data->Name());
  if (engine::Text* score = scoreText.Get()) score->SetText(ScoreLabel(data->score));
  VorniskTools::FBManager* login = VorniskTools::FBManager::GetInstance();
  // The account's picture belongs only to the entry whose user id is the local player's, and it is
  // used only once its texture exists.
  if (login && login->IsLoggedIn() && data->UserId() == GameConfig::myLocalId) {
    std::shared_ptr<engine::Sprite> picture = login->GetAvatarSp();
    if (engine::Image* a = avatar.Get(); a && picture && picture->texture) a->SetTexture(picture->texture);
  }
}
