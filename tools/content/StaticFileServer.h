#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace content_tool {

class BoundedHttpServer;

// Serves the files below one folder over HTTP, with byte ranges, for local play and tests.
// Nothing outside the folder is ever served: paths with "..", NUL or backslashes are refused,
// and so are symbolic links that lead out of it. Folders are not listed.
class StaticFileServer {
 public:
  explicit StaticFileServer(std::filesystem::path root);
  ~StaticFileServer();

  // Binds `host`:`port` (0: any free port); returns the bound port, or -1.
  int Bind(const std::string& host, int port);
  // Serves until Stop(); returns false when it could not serve at all.
  bool Run();
  // From any thread, also before or while Run() starts.
  void Stop();
  // How long a client may take to send one request (5 s unless set); before Run().
  void SetRequestReadLimit(std::chrono::milliseconds limit);

  // The file that the request path names, or nothing when it would leave the root.
  static std::optional<std::filesystem::path> Resolve(const std::filesystem::path& root,
                                                      std::string_view requestPath);

 private:
  void Route();

  std::filesystem::path root_;
  std::unique_ptr<BoundedHttpServer> server_;
  // httplib forgets a stop() that comes before its accept loop runs; these close that gap.
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> runStarted_{false};
  std::atomic<bool> runEnded_{false};
  int listenSocket_ = -1;
};

}  // namespace content_tool
