#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "gameplay/FeverImg.h"
#include "gameplay/NoteType.h"

namespace engine {
class Mesh;
class Material;
}  // namespace engine

class NoteObject;
class SceneConfig;

// The shared store of the game scene's assets: note meshes and materials by kind, background,
// heart and star sprites, multi-hit textures, the fever gauge looks and the endless banner.
class GameSceneRes : public engine::Component {
 public:
  static GameSceneRes* Instance();

  void Awake() override;
  void OnDestroy() override;

  void SetSceneAsset(SceneConfig* asset) { SceneAsset = asset; }
  // Mesh and material of the note's kind.
  void ApplyNoteLook(NoteObject& note) const;
  int MoreHitTextureCount() const { return static_cast<int>(MoreHitTextures.size()); }
  // Gives the note its own material showing multi-hit texture `index`.
  void ApplyMoreHitTexture(NoteObject& note, int index) const;
  // A new endless banner under `parent` (with its text at "Endless/Text").
  engine::GameObject* InstantiateEndlessBanner(engine::Transform* parent) const;

  std::array<std::shared_ptr<engine::Mesh>, kNoteTypeCount> Meshes;
  std::array<std::shared_ptr<engine::Material>, kNoteTypeCount> Materials;
  SceneConfig* SceneAsset = nullptr;
  std::vector<std::string> DayBgSprites;
  std::vector<std::string> NightBgSprites;
  std::string BrightHeart = "heart_bright";
  std::string DarkHeart = "heart_dark";
  std::string BrightStar = "star_bright";
  std::string DarkStar = "star_dark";
  std::vector<std::string> MoreHitTextures;
  std::vector<std::vector<std::string>> noteSkins;
  std::string endlessAnimation = "Endless/Banner";  // prefab path
  std::array<FeverImg, 2> feverImgs;
  std::string playerAvaBg = "player_ava_bg";
  std::string botAvaBg = "bot_ava_bg";
  std::string defaultAvatar = "default_avatar";

  // Fills the defaults of the built-in look (plain meshes and colours) and registers the banner.
  void LoadBuiltIn();
};
