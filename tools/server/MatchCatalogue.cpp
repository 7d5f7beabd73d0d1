/*
 * Builds the match service's list of songs and names by starting an engine on the content folder,
 * copying out what is needed and shutting it down again.
 */
#include "MatchCatalogue.h"

#include <stdlib.h>

#include <stdexcept>

#include "content/DataManager.h"
#include "content/SongDifficulty.h"
#include "engine/app/Engine.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Resources.h"
#include "meta/RankManager.h"

namespace game_server {

MatchCatalogue MatchCatalogue::Load(const std::filesystem::path& gameData) {
  MatchCatalogue catalogue;
  std::filesystem::path folder = gameData;
  std::filesystem::path temporary;
  if (folder.empty()) {
    temporary = engine::FileSystem::CreateTemporaryDirectory("temposight-match-");
    folder = temporary;
  }
  {
    // The block bounds the engine's life: it ends before the temporary folder is deleted below.
    engine::Engine lookup({folder, 1});
    DataManager* data = DataManager::Instance();
    for (const SongDataPtr& song : data->GetAllSongList()) {
      std::optional<Level> online;
      for (const SongDataPtr& level : data->GetLevelListBySongID(song->SongID)) {
        if (level->Difficulty != SongDifficulty::Expert) continue;
        online = Level{level->LevelID, level->SongName, RankManager::LevelTotalScore(*level)};
        break;
      }
      // Pushed even when empty, so that an index into songs stays the song's position in the list.
      catalogue.songs.push_back(online);
    }
    if (std::optional<std::string> text = engine::Resources::LoadText(RankManager::kNamesResource))
      catalogue.names = RankManager::ParseNames(*text);
  }
  if (!temporary.empty()) engine::FileSystem::RemoveAll(temporary);
  bool anyLevel = false;
  // A level with a total of 0 stays in the list but does not count as playable; with no better
  // one, loading fails.
  for (const std::optional<Level>& song : catalogue.songs) anyLevel = anyLevel || (song && song->totalScore > 0);
  if (!anyLevel) throw std::runtime_error("the song list has no playable battle level");
  if (catalogue.names.empty()) throw std::runtime_error("no usable names in " + std::string(RankManager::kNamesResource));
  return catalogue;
}

}  // namespace game_server
