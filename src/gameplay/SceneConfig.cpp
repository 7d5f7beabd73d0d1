/*
 * Makes the looks available as prefabs. Each registered factory creates a config object, has
 * SceneryBuilder build the scenery below it and copies the driven materials and fog renderer into
 * the config. Nothing is built at registration, only when a prefab is instantiated.
 */
#include "gameplay/SceneConfig.h"

#include <string>

#include "engine/io/Resources.h"
#include "engine/render/MeshRenderer.h"
#include "gameplay/SceneryBuilder.h"

namespace {
engine::GameObject* BuildLook(int index, engine::Transform* parent) {
  engine::GameObject* root = engine::GameObject::Create("Scene" + std::to_string(index) + "Config", parent);
  auto* config = root->AddComponent<SceneConfig>();
  // The template stays inactive below the config; the controller clones it.
  SceneryBuilder::Look look = SceneryBuilder::Build(index, &root->transform());
  look.root->SetActive(false);
  config->SceneObj = look.root;
  for (auto& [material, night] : look.materials) config->MaterialDatas.push_back(MaterialStruct{material, night});
  // The path must match the names given in SceneryBuilder::Build; if it finds nothing, Fog stays
  // null.
  if (engine::Transform* fog = look.root->transform().Find("ground/fog")) {
    config->Fog = fog->gameObject()->GetComponent<engine::MeshRenderer>();
  }
  return root;
}
}  // namespace

void SceneConfig::RegisterBuiltInLooks() {
  for (int index = 2; index <= 7; ++index) {
    // The index is captured by value because the factory runs after the loop has ended.
    engine::Resources::RegisterPrefab("SceneConfig/Scene" + std::to_string(index) + "Config",
                                      [index](engine::Transform* parent) { return BuildLook(index, parent); });
  }
}
