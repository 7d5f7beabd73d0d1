/*
 * Holds the shared looks of the notes, backgrounds and fever gauge, and hands them out to whoever
 * asks through Instance. Awake publishes the instance and fills the tables, so nothing can be
 * fetched before that.
 */
#include "gameplay/GameSceneRes.h"

#include "engine/io/Resources.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/render/TextureLibrary.h"
#include "gameplay/GameTextures.h"
#include "gameplay/GameVisuals.h"
#include "gameplay/NoteObject.h"

namespace {
// A weak handle: an engine torn down without lifecycle calls leaves no dangling instance.
engine::Ref<GameSceneRes> g_instance;
}

GameSceneRes* GameSceneRes::Instance() { return g_instance.Get(); }

void GameSceneRes::Awake() {
  g_instance = this;
  LoadBuiltIn();
}

void GameSceneRes::OnDestroy() {
  // Clears the handle only if it still points here, so a late destroy cannot drop a newer
  // instance.
  if (g_instance.Is(this)) g_instance = nullptr;
}

void GameSceneRes::LoadBuiltIn() {
  auto& pictures = engine::TextureLibrary::Get();
  // One known picture stands for the whole set, which avoids registering it twice.
  if (!pictures.Has(BrightHeart)) GameTextures::Register(pictures);
  for (int i = 0; i < kNoteTypeCount; ++i) {
    Meshes[static_cast<size_t>(i)] = GameVisuals::NoteMesh(static_cast<NoteType>(i));
    Materials[static_cast<size_t>(i)] = GameVisuals::NoteMaterial(static_cast<NoteType>(i));
  }
  // Emptied first so that a repeated load does not double the lists. Numbering starts at 2, so
  // bg_day_2 is at index 0 and bg_day_7 at index 5.
  DayBgSprites.clear();
  NightBgSprites.clear();
  for (int i = 2; i <= 7; ++i) {
    DayBgSprites.push_back("bg_day_" + std::to_string(i));
    NightBgSprites.push_back("bg_night_" + std::to_string(i));
  }
  MoreHitTextures = {"morehit_1", "morehit_2", "morehit_3"};
  feverImgs = {FeverImg{"fever_bar", "collect_blue", "fever_bg"}, FeverImg{"fever_bar_fever", "collect_fever", "fever_bg_fever"}};
  if (!engine::Resources::HasPrefab(endlessAnimation)) {
    engine::Resources::RegisterPrefab(endlessAnimation, [](engine::Transform* parent) { return GameVisuals::EndlessBanner(parent); });
  }
}

// Notes of one type share mesh and material. The type is used as an index unchecked and must be
// below kNoteTypeCount.
void GameSceneRes::ApplyNoteLook(NoteObject& note) const {
  const size_t k = static_cast<size_t>(note.Type);
  if (note.filter) note.filter->SetMesh(Meshes[k]);
  if (note.noteRenderer) note.noteRenderer->SetSharedMaterial(Materials[k]);
}

void GameSceneRes::ApplyMoreHitTexture(NoteObject& note, int index) const {
  if (!note.noteRenderer || index < 0 || index >= MoreHitTextureCount()) return;
  // Uses the note's own material, since changing the shared one would retexture every note of that
  // type.
  if (engine::Material* own = note.noteRenderer->material()) own->SetMainTextureName(MoreHitTextures[static_cast<size_t>(index)]);
}

engine::GameObject* GameSceneRes::InstantiateEndlessBanner(engine::Transform* parent) const {
  return engine::Resources::InstantiatePrefab(endlessAnimation, parent);
}
