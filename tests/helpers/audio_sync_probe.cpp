// Child process of the sync test: plays a song through OpenAL's wave output with pauses and a
// speed-up, with the game's SoundManager and GlobalColck, and prints the measured differences as
// JSON. OpenAL picks its driver once per process, so this cannot run inside the test binary.
// Usage: audio_sync_probe <workdir> <playSeconds> <pauses> <fastFrom> [nosteer]
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <string>

#include "GameSyncPlayer.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: audio_sync_probe <workdir> <playSeconds> <pauses> <fastFrom> [nosteer]\n");
    return 2;
  }
  syncscenario::Options o;
  o.workDir = argv[1];
  o.playSeconds = std::atof(argv[2]);
  o.pauses = std::atoi(argv[3]);
  o.fastFrom = std::atof(argv[4]);
  o.pauseLengths = {0.3, 0.5};
  const bool steer = !(argc > 5 && std::string(argv[5]) == "nosteer");
  syncscenario::WriteConfig(o);

  engine::Engine eng;
  eng.scenes().CreateEmptyScene("Sync");
  const auto r = syncscenario::Run(o, eng, syncscenario::MakeGamePlayer(steer));
  std::cout << syncscenario::ToJson(r).dump() << std::endl;
  return 0;
}
