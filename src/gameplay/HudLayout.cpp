#include "gameplay/HudLayout.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace {
// The HUD's elements, by path below its canvas.
const char* const kRowPaths[] = {"Canvas Dynamic/Progress", "Canvas Dynamic/ProgressBg", "ProgressStar",
                                 "Canvas Dynamic/Score",    "BattleBoard",               "FeverProgressBg",
                                 "FeverProgress",           "FeverUI",                   "HP",
                                 "Star1",                   "Star2",                     "Star3",
                                 "BtnPause",                "ExtraBonus",                "ReplayBanner"};
// Room kept between the rows and the screen's edges, in canvas units.
constexpr float kEdgeMargin = 24.0f;
// Each row's distance from the top edge before it grows (canvas units).
constexpr float kProgressDepth = 15.0f;
constexpr float kCornerDepth = 65.0f;
constexpr float kScoreDepth = 70.0f;
constexpr float kFeverDepth = 125.0f;
constexpr float kSideDepth = 150.0f;
}  // namespace

float HudLayout::RowScale(int width, int height) {
  if (width <= 0 || height <= 0) return 1.0f;
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  if (aspect < 4.0f / 3.0f) return 1.0f;
  // 1.5 at 4:3, twice from 5:3 on (a 16:9 window).
  return std::min(2.0f, 1.5f * aspect - 0.5f);
}

void HudLayout::Awake() {
  for (const char* path : kRowPaths) Remember(path);
  Arrange();
}

void HudLayout::Update() {
  if (arrangedFor_ != glm::ivec2(engine::Screen::width(), engine::Screen::height())) Arrange();
}

void HudLayout::Remember(const std::string& path) {
  engine::Transform* t = transform()->Find(path);
  if (!t) return;
  auto* rect = engine::RectTransform::Of(t->gameObject());
  if (!rect) return;
  elements_[path] = Element{t->gameObject(), rect->anchoredPosition(), t->localScale()};
}

glm::vec2 HudLayout::HomeOf(const std::string& path) const {
  auto it = elements_.find(path);
  return it == elements_.end() ? glm::vec2(0.0f) : it->second.home;
}

void HudLayout::Put(const std::string& path, glm::vec2 at, float scale) {
  auto it = elements_.find(path);
  if (it == elements_.end()) return;
  engine::GameObject* o = it->second.object.Get();
  if (!o) return;
  engine::RectTransform::Of(o)->SetAnchoredPosition(at);
  o->transform().SetLocalScale(it->second.homeScale * scale);
}

void HudLayout::PutHome(const std::string& path) { Put(path, HomeOf(path), 1.0f); }

void HudLayout::Arrange() {
  const int width = engine::Screen::width();
  const int height = engine::Screen::height();
  arrangedFor_ = {width, height};
  const float k = RowScale(width, height);
  if (k == 1.0f) {
    for (const auto& [path, element] : elements_) PutHome(path);
    return;
  }
  auto* canvas = gameObject()->GetComponent<engine::Canvas>();
  if (!canvas) return;
  const glm::vec2 half = canvas->canvasSize() * 0.5f;
  const float progressY = half.y - kProgressDepth * k;
  Put("Canvas Dynamic/Progress", {0.0f, progressY}, k);
  Put("Canvas Dynamic/ProgressBg", {0.0f, progressY}, k);
  // The star rides along the bar (the run moves it sideways); it keeps its size.
  if (auto it = elements_.find("ProgressStar"); it != elements_.end() && it->second.object.Get()) {
    auto* rect = engine::RectTransform::Of(it->second.object.Get());
    rect->SetAnchoredPosition({rect->anchoredPosition().x, progressY});
  }
  const float scoreY = half.y - kScoreDepth * k;
  Put("Canvas Dynamic/Score", {0.0f, scoreY}, k);
  Put("BattleBoard", {0.0f, scoreY}, k);
  const float feverY = half.y - kFeverDepth * k;
  for (const char* path : {"FeverProgressBg", "FeverProgress", "FeverUI"}) Put(path, {0.0f, feverY}, k);

  const float cornerY = half.y - kCornerDepth * k;
  const float heartsHalfWidth = 120.0f;
  Put("HP", {-half.x + kEdgeMargin + heartsHalfWidth * k, cornerY}, k);
  const float pauseHalfWidth = 36.0f;
  const float pauseX = half.x - kEdgeMargin - pauseHalfWidth * k;
  const float pauseHomeX = HomeOf("BtnPause").x;
  Put("BtnPause", {pauseX, cornerY}, k);
  // The stars keep their distance to the pause button, grown with it.
  for (const char* star : {"Star1", "Star2", "Star3"}) Put(star, {pauseX - (pauseHomeX - HomeOf(star).x) * k, cornerY}, k);
  // Under the corners: the coins of the run on the right, the replay's banner on the left.
  const float sideY = half.y - kSideDepth * k;
  Put("ExtraBonus", {half.x - kEdgeMargin - 80.0f * k, sideY}, k);
  Put("ReplayBanner", {-half.x + kEdgeMargin + 110.0f * k, sideY}, k);
}
