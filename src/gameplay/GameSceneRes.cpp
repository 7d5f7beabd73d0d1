#include "gameplay/GameSceneRes.h"

#include "engine/io/Resources.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "gameplay/NoteObject.h"

namespace {
GameSceneRes* g_instance = nullptr;
}

GameSceneRes* GameSceneRes::Instance() { return g_instance; }

void GameSceneRes::Awake() {
  g_instance = this;
  LoadBuiltIn();
}

void GameSceneRes::OnDestroy() {
  if (g_instance == this) g_instance = nullptr;
}

void GameSceneRes::LoadBuiltIn() {
  Meshes = {engine::Mesh::Sphere(0.5f), engine::Mesh::StarPrism(), engine::Mesh::Octahedron(0.5f),
            engine::Mesh::Cube(),       engine::Mesh::Sphere(0.5f), engine::Mesh::Cylinder(0.5f, 0.2f)};
  const glm::vec4 colours[kNoteTypeCount] = {{0.3f, 0.8f, 1.0f, 1.0f}, {1.0f, 0.85f, 0.2f, 1.0f}, {0.6f, 1.0f, 0.6f, 1.0f},
                                             {1.0f, 0.5f, 0.9f, 1.0f}, {0.2f, 0.2f, 0.2f, 1.0f},  {1.0f, 0.75f, 0.1f, 1.0f}};
  const char* names[kNoteTypeCount] = {"note_normal", "note_star", "note_slider", "note_morehit", "note_boom", "note_coin"};
  for (int i = 0; i < kNoteTypeCount; ++i) Materials[static_cast<size_t>(i)] = engine::Material::Create(names[i], colours[i]);
  for (int i = 2; i <= 7; ++i) {
    DayBgSprites.push_back("bg_day_" + std::to_string(i));
    NightBgSprites.push_back("bg_night_" + std::to_string(i));
  }
  MoreHitTextures = {"morehit_1", "morehit_2", "morehit_3"};
  feverImgs = {FeverImg{"fever_bar", "collect_blue", "fever_bg"}, FeverImg{"fever_bar_fever", "collect_fever", "fever_bg_fever"}};
  if (!engine::Resources::HasPrefab(endlessAnimation)) {
    engine::Resources::RegisterPrefab(endlessAnimation, [](engine::Transform* parent) {
      engine::GameObject* banner = engine::GameObject::Create("EndlessBanner", parent);
      banner->AddComponent<engine::RectTransform>();
      engine::GameObject* endless = engine::GameObject::Create("Endless", &banner->transform());
      endless->AddComponent<engine::RectTransform>();
      engine::GameObject* text = engine::GameObject::Create("Text", &endless->transform());
      text->AddComponent<engine::RectTransform>();
      text->AddComponent<engine::Text>("1", 64);
      return banner;
    });
  }
}

void GameSceneRes::ApplyNoteLook(NoteObject& note) const {
  const size_t k = static_cast<size_t>(note.Type);
  if (note.filter) note.filter->SetMesh(Meshes[k]);
  if (note.noteRenderer) note.noteRenderer->SetSharedMaterial(Materials[k]);
}

void GameSceneRes::ApplyMoreHitTexture(NoteObject& note, int index) const {
  if (!note.noteRenderer || index < 0 || index >= MoreHitTextureCount()) return;
  if (engine::Material* own = note.noteRenderer->material()) own->SetMainTextureName(MoreHitTextures[static_cast<size_t>(index)]);
}

engine::GameObject* GameSceneRes::InstantiateEndlessBanner(engine::Transform* parent) const {
  return engine::Resources::InstantiatePrefab(endlessAnimation, parent);
}
