// The start-up scene's per-frame network questions: the cached reachability answer that every
// frame may ask for, and the real probe behind it (a connection to a loopback listener).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "content/DownloadMgr.h"
#include "content/NetworkTool.h"
#include "engine/io/Log.h"
#include "engine/net/NetworkProbe.h"

namespace {

// A listening loopback socket; the kernel completes handshakes without an accept.
struct Listener {
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 4096);
    socklen_t length = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  }
  ~Listener() { ::close(fd); }
  int fd = -1;
  std::string url;
};

void BM_IsNetworkReachabilityCached(benchmark::State& state) {
  NetworkTool::SetProbe([] { return true; });
  NetworkTool::IsNetworkReachability();
  for (auto _ : state) benchmark::DoNotOptimize(NetworkTool::IsNetworkReachability());
  NetworkTool::Reset();
}
BENCHMARK(BM_IsNetworkReachabilityCached);

void BM_DownloadMgrUpdateIdle(benchmark::State& state) {
  DownloadMgr::Options options;
  options.isNetworkReachable = [] { return true; };
  DownloadMgr mgr(options);
  for (auto _ : state) mgr.Update();
}
BENCHMARK(BM_DownloadMgrUpdateIdle);

void BM_NetworkProbeLoopback(benchmark::State& state) {
  Listener listener;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine::NetworkProbe::CanConnect(listener.url, std::chrono::milliseconds(1000)));
    // Take the connection off the backlog so it never fills.
    state.PauseTiming();
    const int accepted = ::accept(listener.fd, nullptr, nullptr);
    if (accepted >= 0) ::close(accepted);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NetworkProbeLoopback)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  engine::Log::SetQuiet(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
