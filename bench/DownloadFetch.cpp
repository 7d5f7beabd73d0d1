// Fetches URLs into a folder with the download manager, as a whole command, so that it can be
// timed against `curl --parallel` from outside:  DownloadFetch OUT_DIR URL...
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/DownloadMgr.h"
#include "engine/io/Log.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: DownloadFetch OUT_DIR URL...\n");
    return 64;
  }
  engine::Log::SetQuiet(true);
  const std::filesystem::path out = argv[1];
  DownloadMgr mgr;
  std::vector<std::shared_ptr<DownloadUnit>> units;
  int done = 0, failed = 0;
  for (int i = 2; i < argc; ++i) {
    auto unit = std::make_shared<DownloadUnit>();
    unit->downUrl = argv[i];
    unit->name = unit->downUrl.substr(unit->downUrl.rfind('/') + 1);
    unit->savePath = (out / unit->name).string();
    mgr.DownloadAsync(unit);
    unit->completeFun += [&](DownloadUnit&) { ++done; };
    unit->errorFun += [&](DownloadUnit& u, const std::string& message) {
      std::fprintf(stderr, "%s: %s\n", u.name.c_str(), message.c_str());
      ++failed;
      mgr.ClearAllDownloads();  // the first error ends the run, as the download panel does
    };
    units.push_back(unit);
  }
  const int wanted = argc - 2;
  while (done < wanted && failed == 0) {
    mgr.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return failed == 0 ? 0 : 1;
}
