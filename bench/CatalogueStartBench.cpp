// The headless start to the main menu with catalogues of 40 to 100,000 songs (four levels each,
// as the built-in list has them), whole processes of one or more game binaries run in turns:
//
//   CatalogueStartBench [--runs N] [--songs 40,1000,...] NAME=BINARY [NAME=BINARY ...]
//
// For each size it writes the song list as a built-in resource (TEMPOSIGHT_ASSETS_DIR, which no
// download limit applies to) and two data folders per binary: a played profile (a score, stars and
// every third level marked favourite for each normal level, and the save file of a first start)
// and, for each counted run, a new one that holds only a returning player's two flags (the start
// that reads no profile: no level values, no save file). It prints the median
// wall and CPU time to the menu (from the start of the process to the end of the script, which
// ends as the menu shows) and the peak resident memory, then the cost per 1,000 songs and
// the memory per song above the smallest size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/AESUtils.h"
#include "content/GameConfig.h"
#include "content/SongData.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Log.h"

namespace fs = std::filesystem;

namespace {

struct Run {
  double wallMs = 0;
  double cpuMs = 0;
  double peakMiB = 0;
  int status = 0;
};

struct Binary {
  std::string name;
  std::string path;
};

constexpr const char* kDifficulties[] = {"normal", "hard", "online", "endless"};

// Level id of difficulty d (0 to 3) of song i: its song id (the id modulo 1000) runs through
// 1 to 999, and the ten-thousands tell apart songs that share one.
int LevelId(int song, int difficulty) { return (song / 999) * 10000 + (difficulty + 1) * 1000 + 1 + song % 999; }

std::string SongList(int songs) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < songs; ++i) {
    const std::string name = "Song" + std::to_string(100000 + i);
    for (int d = 0; d < 4; ++d) {
      list.push_back({LevelId(i, d), name, "Artist " + std::to_string(i % 97), kDifficulties[d], d == 1 ? "coin" : "star",
                      d == 1 ? "200" : "", "http://127.0.0.1:8080/music/mp3/" + name + ".mp3", 3,
                      "http://127.0.0.1:8080/music/img/" + std::to_string(1 + i % 6) + ".png", "Calm", "120.0", 0,
                      150000, "2", i % 5 == 0 ? "1" : "", i % 7 == 0 ? "1" : "", "1.0"});
    }
  }
  return list.dump();
}

void WriteProfile(const fs::path& dataDir, int songs) {
  fs::create_directories(dataDir);
  auto store = engine::KeyValueStore::Open(dataDir / "prefs.sqlite");
  // A returning player: the title leads to the menu, not into the first level.
  store->SetInt("firstEnterGame", 1);
  store->SetInt("PlayerIsFirstPlay", 0);
  for (int i = 0; i < songs; ++i) {
    const int id = LevelId(i, 0);
    store->SetInt(SongData::LevelScoreKey(id), 1000 + i % 9000);
    store->SetInt(SongData::LevelStarKey(id), 1 + i % 3);
    if (i % 3 == 0) store->SetInt(SongData::IsFavoriteKey(id), 1);
  }
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; }

Run Start(const Binary& binary, const fs::path& assets, const fs::path& dataDir, const fs::path& script) {
  std::fflush(stdout);
  const auto begin = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("TEMPOSIGHT_ASSETS_DIR", assets.c_str(), 1);
    const std::string data = dataDir.string();
    const std::string scriptPath = script.string();
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execl(binary.path.c_str(), binary.path.c_str(), "--headless", "--local-servers", "off", "--data-dir", data.c_str(),
          "--script", scriptPath.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  run.cpuMs = (Seconds(usage.ru_utime) + Seconds(usage.ru_stime)) * 1000.0;
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double LoadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

struct Figures {
  double wallMs, cpuMs, peakMiB;
};

}  // namespace

int main(int argc, char** argv) {
  engine::Log::SetSilent(true);
  int runs = 5;
  std::vector<int> sizes = {40, 1000, 10000, 100000};
  std::vector<Binary> binaries;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--songs" && i + 1 < argc) {
      sizes.clear();
      std::stringstream list(argv[++i]);
      for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::atoi(item.c_str()));
    } else if (const size_t eq = arg.find('='); eq != std::string::npos) {
      binaries.push_back({arg.substr(0, eq), fs::absolute(arg.substr(eq + 1)).string()});
    } else {
      std::fprintf(stderr, "usage: CatalogueStartBench [--runs N] [--songs 40,1000,...] NAME=BINARY...\n");
      return 2;
    }
  }
  if (binaries.empty()) {
    std::fprintf(stderr, "name at least one game binary: NAME=BINARY\n");
    return 2;
  }
  std::string pattern = (fs::temp_directory_path() / "temposight-catalogue-XXXXXX").string();
  const fs::path root = mkdtemp(pattern.data());
  const fs::path script = root / "menu.json";
  // A returning player's way to the menu: the title's start button after the start-up scene.
  std::ofstream(script) << R"([{"wait_ms":2500},{"press":"AcceptTouch","optional":true},{"press":"StartBtnClick"},)"
                           R"({"wait_for":"MAIN","timeout_ms":600000}])";

  std::printf("load average at the start: %.1f\n", LoadAverage());
  std::printf("%-10s %-8s %-10s %12s %12s %12s\n", "songs", "binary", "profile", "wall ms", "cpu ms", "peak MiB");
  // results[binary][profile][size]
  std::map<std::string, std::map<std::string, std::map<int, Figures>>> results;
  for (int songs : sizes) {
    const fs::path assets = root / ("assets-" + std::to_string(songs));
    fs::create_directories(assets / "GameData");
    std::ofstream(assets / "GameData" / "SongList_v2.txt")
        << VorniskTools::AESUtils::AESEncrypt(SongList(songs), GameConfig::aesKey());
    std::map<std::string, fs::path> played;
    for (const Binary& b : binaries) {
      played[b.name] = root / ("played-" + b.name + "-" + std::to_string(songs));
      WriteProfile(played[b.name], songs);
      Start(b, assets, played[b.name], script);  // the first start writes the save file
    }
    std::map<std::string, std::map<std::string, std::vector<Run>>> samples;
    for (int r = 0; r < runs; ++r) {
      for (const Binary& b : binaries) {
        samples[b.name]["played"].push_back(Start(b, assets, played[b.name], script));
        const fs::path fresh = root / ("fresh-" + b.name);
        fs::remove_all(fresh);
        WriteProfile(fresh, 0);
        samples[b.name]["none"].push_back(Start(b, assets, fresh, script));
      }
    }
    for (const Binary& b : binaries) {
      for (const char* profile : {"played", "none"}) {
        std::vector<double> wall, cpu, peak;
        int failed = 0;
        for (const Run& run : samples[b.name][profile]) {
          wall.push_back(run.wallMs);
          cpu.push_back(run.cpuMs);
          peak.push_back(run.peakMiB);
          failed += run.status != 0;
        }
        const Figures f{Median(wall), Median(cpu), Median(peak)};
        results[b.name][profile][songs] = f;
        std::printf("%-10d %-8s %-10s %12.1f %12.1f %12.1f%s\n", songs, b.name.c_str(), profile, f.wallMs, f.cpuMs,
                    f.peakMiB, failed ? "  (a run failed)" : "");
      }
    }
    std::fflush(stdout);
    fs::remove_all(assets);
  }
  if (sizes.size() > 1) {
    const int base = sizes.front();
    std::printf("\nabove %d songs, played profile:\n", base);
    std::printf("%-10s %-8s %16s %16s %16s\n", "songs", "binary", "wall ms/1000", "cpu ms/1000", "KB per song");
    for (const Binary& b : binaries) {
      const Figures& first = results[b.name]["played"][base];
      for (size_t i = 1; i < sizes.size(); ++i) {
        const Figures& f = results[b.name]["played"][sizes[i]];
        const double extra = sizes[i] - base;
        std::printf("%-10d %-8s %16.1f %16.1f %16.2f\n", sizes[i], b.name.c_str(), (f.wallMs - first.wallMs) / extra * 1000,
                    (f.cpuMs - first.cpuMs) / extra * 1000, (f.peakMiB - first.peakMiB) * 1024 / extra);
      }
    }
  }
  std::printf("load average at the end: %.1f\n", LoadAverage());
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
