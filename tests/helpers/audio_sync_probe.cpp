// Child process of the sync test: plays a song through OpenAL's wave output with pauses and a
// speed-up and prints the measured differences as JSON. OpenAL picks its driver once per process,
// so this cannot run inside the test binary. Usage: audio_sync_probe <workdir> <playSeconds>
// <pauses> <fastFrom> [nosteer]
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

#include "AudioSyncScenario.h"
#include "engine/audio/ClockSteering.h"
#include "engine/time/Stopwatch.h"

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
  auto* music = engine::GameObject::Create("Music")->AddComponent<engine::AudioSource>();
  engine::Stopwatch watch;
  engine::ClockSteering steering;
  float speed = 1.0f;
  double base = 0.0, folded = 0.0;
  auto clockMs = [&] { return folded + (watch.ElapsedSeconds() * 1000.0 - base) * speed; };
  int64_t cachedFrame = -1;
  int cached = 0;
  syncscenario::Player player;
  player.setMusic = [&](std::shared_ptr<engine::AudioClip> clip) { music->SetClip(std::move(clip)); };
  player.music = [&] { return music; };
  player.setSpeed = [&](float s) {
    folded = clockMs();
    base = watch.ElapsedSeconds() * 1000.0;
    speed = s;
    music->SetPitch(s);
  };
  player.trackTime = [&] {
    if (cachedFrame != eng.time().frameCount()) {
      cachedFrame = eng.time().frameCount();
      std::optional<double> heard;
      if (steer && music->isPlaying()) heard = music->heardTime() * 1000.0;
      cached = static_cast<int>(steer ? steering.Steer(clockMs(), heard) : clockMs());
    }
    return cached;
  };
  player.start = [&] {
    watch.Start();
    const int t = player.trackTime();
    music->SetTimeSamples(static_cast<int64_t>(t * 0.001 * 44100));
    music->Play();
    steering.BeginFollowing(t);
  };
  player.pause = [&] {
    watch.Stop();
    music->Pause();
    if (steer) steering.SettleAt(music->timeSamples() * 1000.0 / 44100, clockMs());
    cachedFrame = -1;
  };
  const auto r = syncscenario::Run(o, eng, player);
  const nlohmann::json out = syncscenario::ToJson(r);
  std::cout << out.dump() << std::endl;
  return 0;
}
