// 20 parallel 5 MB downloads over loopback: the download manager against the curl command line
// fetching the same files from the same server (`temposight-content serve`, a child process)
// in the same run. Run from the build directory.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "content/DownloadMgr.h"
#include "engine/io/Log.h"

// Runs a local file server as a child process and times two clients fetching the same 20 files
// from it. main writes the files, starts the server and reads its port from the first line it
// prints; only then can FileUrl give usable addresses, so the benchmarks run after that. g_baseUrl
// and g_work are set once in main and read by the benchmarks. The server is stopped before its
// files are removed.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 20;
// With 20 files, one pass moves 104,857,600 bytes, the figure behind the reported throughput.
constexpr size_t kFileSize = 5 * 1024 * 1024;

std::string g_baseUrl;
fs::path g_work;

pid_t Spawn(const std::vector<std::string>& args, int stdoutFd = -1) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  // argv points into the strings of copy, because the call wants writable char pointers; copy must
  // stay unchanged until the spawn returns.
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  pid_t pid = -1;
  // A bare name such as curl is looked up in PATH, while a name with a slash is used as a path. A
  // failed spawn gives -1.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Where downloads land: the disk (an fsync before each rename costs real time) or tmpfs.
fs::path TargetDir(int64_t onTmpfs) {
  // The tmpfs folder lies outside g_work, so main's final clean-up does not reach it and the
  // benchmarks remove it themselves.
  return onTmpfs ? fs::path("/dev/shm") / ("temposight-bench-" + std::to_string(getpid()))
                 : g_work / "out";
}

std::string FileUrl(int i) { return g_baseUrl + "/f" + std::to_string(i) + ".bin"; }

void BM_DownloadMgr20x5MB(benchmark::State& state) {
  const fs::path dir = TargetDir(state.range(0));
  DownloadMgr mgr;
  for (auto _ : state) {
    state.PauseTiming();
    // Old files are deleted with the clock stopped, so every pass starts with no target folder.
    fs::remove_all(dir);
    std::vector<std::shared_ptr<DownloadUnit>> units;
    state.ResumeTiming();
    int done = 0;
    for (int i = 0; i < kFiles; ++i) {
      auto unit = std::make_shared<DownloadUnit>();
      unit->name = "f" + std::to_string(i);
      unit->downUrl = FileUrl(i);
      unit->savePath = (dir / (unit->name + ".bin")).string();
      mgr.DownloadAsync(unit);
      // done is a plain int without a lock, so the count depends on the callbacks running on this
      // thread.
      unit->completeFun += [&done](DownloadUnit&) { ++done; };
      units.push_back(unit);
    }
    // A frame loop at about 1000 frames per second calling Update, as the waiting screen does.
    while (done < kFiles) {
      mgr.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * kFileSize);
  fs::remove_all(dir);
}
// Wall time is used because the loop mostly sleeps, and CPU time would leave the waiting out.
BENCHMARK(BM_DownloadMgr20x5MB)->Arg(0)->Arg(1)->ArgName("tmpfs")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Flushes each downloaded file to the disk, as the manager does before its rename.
void FsyncAll(const fs::path& dir) {
  for (int i = 0; i < kFiles; ++i) {
    const int fd = open((dir / ("f" + std::to_string(i) + ".bin")).c_str(), O_RDONLY);
    if (fd >= 0) fsync(fd), close(fd);
  }
}

// range(0): tmpfs; range(1): fsync every file afterwards (the manager's durability).
void BM_CurlParallel20x5MB(benchmark::State& state) {
  const fs::path dir = TargetDir(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir);
    // curl does not create missing folders for -o by itself, so the target folder is made first.
    fs::create_directories(dir);
    std::vector<std::string> args{"curl", "--silent", "--no-progress-meter", "--fail", "--parallel", "--parallel-max", "20"};
    for (int i = 0; i < kFiles; ++i) {
      args.push_back("-o");
      args.push_back((dir / ("f" + std::to_string(i) + ".bin")).string());
      args.push_back(FileUrl(i));
    }
    state.ResumeTiming();
    const pid_t pid = Spawn(args);
    int status = 0;
    waitpid(pid, &status, 0);
    // With --fail, an HTTP error gives a nonzero exit code. Death by a signal counts as a failure
    // too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
    // The flush falls inside the timed part, so its cost is added to curl's own time.
    if (state.range(1)) FsyncAll(dir);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * kFileSize);
  fs::remove_all(dir);
}
// The pairs are tmpfs and fsync. Flushing on tmpfs is left out, since there is no disk behind it.
BENCHMARK(BM_CurlParallel20x5MB)->Args({0, 0})->Args({0, 1})->Args({1, 0})->ArgNames({"tmpfs", "fsync"})->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  engine::Log::SetQuiet(true);
  g_work = fs::temp_directory_path() / ("temposight-bench-" + std::to_string(getpid()));
  const fs::path root = g_work / "root";
  fs::create_directories(root);
  std::mt19937_64 gen(7);
  std::string body(kFileSize, '\0');
  for (int i = 0; i < kFiles; ++i) {
    // 5,242,880 bytes take 655,360 draws of 8 bytes. The generator runs on from file to file, so
    // the contents differ.
    for (size_t k = 0; k + 8 <= body.size(); k += 8) {
      const uint64_t v = gen();
      std::memcpy(body.data() + k, &v, 8);
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the server starts.
    std::ofstream(root / ("f" + std::to_string(i) + ".bin"), std::ios::binary) << body;
  }

  const fs::path self = fs::absolute(argv[0]).parent_path();
  const std::string serve = (self / "tools/content/temposight-content").string();
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 1;
  const pid_t server = Spawn({serve, "serve", "--root", root.string(), "--port", "0"}, pipeFds[1]);
  // With the parent's copy of the write end closed, fgets sees end of file if the server exits
  // without printing, instead of waiting forever.
  close(pipeFds[1]);
  FILE* out = fdopen(pipeFds[0], "r");
  char line[512] = {};
  if (server < 0 || !std::fgets(line, sizeof line, out)) {
    std::fprintf(stderr, "could not start %s\n", serve.c_str());
    return 1;
  }
  const std::string text(line);
  // Takes the number after the last colon; a line ending in ":45123" gives port 45123, and atoi
  // stops at the newline.
  g_baseUrl = "http://127.0.0.1:" + std::to_string(std::atoi(text.c_str() + text.rfind(':') + 1));

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  kill(server, SIGTERM);
  // The read end of the pipe stays open until the server has been reaped, so late output from it
  // does not meet a closed pipe.
  waitpid(server, nullptr, 0);
  fclose(out);
  fs::remove_all(g_work);
  return 0;
}
