#include "gameplay/SceneConfig.h"

#include <string>

#include "engine/io/Resources.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"

namespace {
// Length of one rolling scenery segment.
constexpr float kSegmentLength = 40.0f;

engine::GameObject* Child(const std::string& name, engine::GameObject* parent, glm::vec3 at) {
  engine::GameObject* o = engine::GameObject::Create(name, &parent->transform());
  o->transform().SetLocalPosition(at);
  return o;
}

engine::GameObject* BuildLook(int index, engine::Transform* parent) {
  engine::GameObject* root = engine::GameObject::Create("Scene" + std::to_string(index) + "Config", parent);
  auto* config = root->AddComponent<SceneConfig>();
  // The template stays inactive below the config; the controller clones it.
  engine::GameObject* scenery = engine::GameObject::Create("Scenery" + std::to_string(index), &root->transform());
  scenery->SetActive(false);
  const glm::vec4 night = glm::vec4(0.45f + 0.05f * static_cast<float>(index), 0.4f, 0.7f, 1.0f);
  auto groundMat = engine::Material::Create("ground" + std::to_string(index));
  auto segmentMat = engine::Material::Create("segment" + std::to_string(index));
  Child("ground", scenery, {0.0f, 0.0f, 0.0f})->AddComponent<engine::MeshRenderer>(groundMat);
  Child("part1", scenery, {0.0f, 0.0f, 0.0f})->AddComponent<engine::MeshRenderer>(segmentMat);
  Child("part2", scenery, {0.0f, 0.0f, kSegmentLength})->AddComponent<engine::MeshRenderer>(segmentMat);
  engine::GameObject* particle = Child("particle", scenery, {0.0f, 0.0f, 0.0f});
  Child("line", particle, {0.0f, 0.0f, 10.0f})->AddComponent<engine::ParticleSystem>();
  config->SceneObj = scenery;
  config->MaterialDatas = {{groundMat, night}, {segmentMat, night * 0.8f}};
  return root;
}
}  // namespace

void SceneConfig::RegisterBuiltInLooks() {
  for (int index = 2; index <= 7; ++index) {
    engine::Resources::RegisterPrefab("SceneConfig/Scene" + std::to_string(index) + "Config",
                                      [index](engine::Transform* parent) { return BuildLook(index, parent); });
  }
}
