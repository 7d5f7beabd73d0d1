#include <CLI/CLI.hpp>

#include <iostream>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/io/DataDirectory.h"
#include "engine/io/Log.h"

namespace app {
const char* GameVersion();
}

int main(int argc, char** argv) {
  CLI::App cli{"Tempo Sight: a 3D rhythm shooting game"};
  std::string dataDir;
  bool headless = false;
  cli.add_option("--data-dir", dataDir, "Folder for the profile, downloads and logs");
  cli.add_flag("--headless", headless, "Run without a window");
  cli.set_version_flag("--version", app::GameVersion());
  CLI11_PARSE(cli, argc, argv);

  const auto dir = engine::DataDirectory::Resolve(dataDir);
  engine::Log::ToFile(dir);
  engine::Engine engine({dir, 1});
  engine::HeadlessRunner runner(engine, 60);
  engine.scenes().CreateEmptyScene("Start");
  runner.Step(1);
  engine::Log::Info("App", "started and stopped cleanly");
  return 0;
}
