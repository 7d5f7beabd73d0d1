// Starts the game's save manager on the data folder argv[1] and rewrites the save file again and
// again with a large snapshot, printing each version once its write has returned. The test kills
// this process mid-loop.
#include <cstdio>

#include "engine/app/Engine.h"
#include "player/SaveManager.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: save_writer <data folder>\n");
    return 2;
  }
  engine::Engine engine({argv[1], 1});
  engine.scenes().CreateEmptyScene("Start");
  SaveManager* save = SaveManager::Instance();  // writes this start's snapshot
  SaveData data = SaveData::FromJsonText(save->LoadGameDataFromJson());
  // Enough levels that one write takes a while, so kills land inside writes.
  for (int id = 100000; data.songList.size() < 30000; ++id) data.songList.push_back({id, 2, id * 7 % 100000, true, id % 2 == 0});
  for (int version = 1;; ++version) {
    data.version = version;
    if (!save->SaveGameDataToJson(data)) return 1;
    std::printf("%d\n", version);
    std::fflush(stdout);
  }
}
