#include <pthread.h>
#include <signal.h>


#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>

#include "Commands.h"
#include "StaticFileServer.h"
#include "engine/io/FileSystem.h"

namespace content_tool {

namespace {

// Waits for SIGINT or SIGTERM on its own thread (they are blocked everywhere else), so stopping
// the server happens outside a signal handler.
class StopOnSignal {
 public:
  explicit StopOnSignal(StaticFileServer& server) : server_(server) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    // Started last, once the signal set and the flag that the thread reads are ready.
    thread_ = std::thread([this] { Wait(); });
  }
  // Without a signal, as when binding fails, the thread sees the flag after at most one tick of
  // about 100 ms, so the join does not hang.
  ~StopOnSignal() {
    done_ = true;
    thread_.join();
  }

 private:
  void Wait() {
    const timespec tick{0, 100'000'000};
    while (!done_) {
      if (sigtimedwait(&signals_, nullptr, &tick) > 0) {
        server_.Stop();
        return;
      }
    }
  }

  StaticFileServer& server_;
  sigset_t signals_{};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace

int Serve(const ServeOptions& options) {
  const std::string& root = options.root;
  const std::string& host = options.host;
  const int port = options.port;
  if (!engine::FileSystem::IsDirectory(root)) {
    std::fprintf(stderr, "temposight-content serve: not a folder: %s\n", root.c_str());
    return 2;
  }
  StaticFileServer server(root);
  StopOnSignal stopper(server);  // before the server's threads exist, so they inherit the mask
  const int bound = server.Bind(host, port);
  if (bound < 0) {
    std::fprintf(stderr, "temposight-content serve: cannot listen on %s:%d\n", host.c_str(), port);
    return 1;
  }
  std::printf("Serving %s on http://%s:%d/\n", root.c_str(), host.c_str(), bound);
  std::fflush(stdout);
  const bool served = server.Run();
  std::printf("Stopped\n");
  return served ? 0 : 1;
}

}  // namespace content_tool
