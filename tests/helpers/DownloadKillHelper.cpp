// Downloads one URL with the download manager and exits 0 once it is complete (1 on a reported
// error, 2 when it takes too long). The kill test ends it with SIGKILL mid-download.
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "content/DownloadMgr.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: DownloadKillHelper URL SAVE_PATH\n");
    return 64;
  }
  DownloadMgr mgr;
  auto unit = std::make_shared<DownloadUnit>();
  unit->name = "kill-test";
  unit->downUrl = argv[1];
  unit->savePath = argv[2];
  int result = -1;
  mgr.DownloadAsync(unit);
  unit->completeFun += [&](DownloadUnit&) { result = 0; };
  unit->errorFun += [&](DownloadUnit&, const std::string& message) {
    std::fprintf(stderr, "error: %s\n", message.c_str());
    result = 1;
  };
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (result < 0 && std::chrono::steady_clock::now() < limit) {
    mgr.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return result < 0 ? 2 : result;
}
