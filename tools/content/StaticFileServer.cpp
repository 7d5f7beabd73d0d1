#include "StaticFileServer.h"

#include "BoundedHttpServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"

#include <fmt/format.h>

namespace content_tool {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTag = "Serve";
constexpr size_t kReadBlock = 64 * 1024;

const char* ContentTypeOf(const fs::path& path) {
  const std::string ext = path.extension().string();
  if (ext == ".json") return "application/json";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".mp3") return "audio/mpeg";
  if (ext == ".ogg") return "audio/ogg";
  if (ext == ".wav") return "audio/wav";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".gif") return "image/gif";
  if (ext == ".xml") return "application/xml";
  return "application/octet-stream";
}

// The request's ranges made plain for the library: several ranges are answered with the whole
// file (allowed, and what a downloader needs), and one range gets explicit bounds within the file,
// "bytes=-N" (the last N bytes) and an end past the file included. The first byte asked for, or -1
// when the whole file is sent.
int64_t NormaliseRanges(httplib::Request& req, int64_t size) {
  if (req.ranges.size() != 1) {
    req.ranges.clear();
    return -1;
  }
  auto& [first, last] = req.ranges.front();
  if (first < 0) {
    if (last < 0) {
      req.ranges.clear();
      return -1;
    }
    first = std::max<int64_t>(0, size - last);
    last = size - 1;
  } else if (last < 0 || last >= size) {
    last = size - 1;
  }
  return first;
}

// Changes whenever the file's size or modification time does.
std::string EntityTag(const fs::path& file, int64_t size) {
  std::error_code ec;
  const auto modified = fs::last_write_time(file, ec);
  if (ec) return {};
  return fmt::format("\"{:x}-{:x}\"", size, modified.time_since_epoch().count());
}

}  // namespace

StaticFileServer::StaticFileServer(fs::path root)
    : root_(std::move(root)), server_(std::make_unique<BoundedHttpServer>()) {
  // Kept-alive connections hold a pool thread each; a game downloads with up to 20 at once.
  // Slow clients hold a thread each for at most the request read limit; twice what a game uses
  // at once keeps the others served meanwhile.
  server_->new_task_queue = [] { return new httplib::ThreadPool(128); };
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_timeout(2);
  // The library listens with a backlog of 5: twenty clients connecting at once lose SYNs and
  // wait a second for the retransmit. Note the socket so Bind can widen the backlog.
  server_->set_socket_options([this](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listenSocket_ = sock;
  });
  Route();
}

StaticFileServer::~StaticFileServer() = default;

std::optional<fs::path> StaticFileServer::Resolve(const fs::path& root, std::string_view requestPath) {
  if (requestPath.empty() || requestPath.front() != '/') return std::nullopt;
  if (requestPath.find('\0') != std::string_view::npos || requestPath.find('\\') != std::string_view::npos)
    return std::nullopt;
  fs::path relative;
  size_t start = 1;
  while (start <= requestPath.size()) {
    const size_t end = std::min(requestPath.find('/', start), requestPath.size());
    const std::string_view segment = requestPath.substr(start, end - start);
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".") relative /= std::string(segment);
    start = end + 1;
  }
  if (relative.empty()) return std::nullopt;
  const fs::path full = root / relative;
  if (!engine::FileSystem::IsInside(root, full)) return std::nullopt;
  // A symbolic link inside the root may point anywhere; judge where it really leads.
  std::error_code ec;
  const fs::path realRoot = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  const fs::path realFile = fs::canonical(full, ec);
  if (ec || !engine::FileSystem::IsInside(realRoot, realFile)) return std::nullopt;
  if (!fs::is_regular_file(realFile, ec)) return std::nullopt;
  return realFile;
}

void StaticFileServer::Route() {
  server_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    const auto file = Resolve(root_, req.path);
    if (!file) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    auto stream = std::make_shared<std::ifstream>(*file, std::ios::binary);
    const int64_t size = engine::FileSystem::FileSize(*file);
    if (!*stream || size < 0) {
      res.status = 500;
      return;
    }
    res.set_header("Accept-Ranges", "bytes");
    const std::string etag = EntityTag(*file, size);
    if (!etag.empty()) res.set_header("ETag", etag);
    // A client resuming another version of the file gets the whole current one (RFC 9110 If-Range;
    // the library itself ignores the header).
    auto& request = const_cast<httplib::Request&>(req);
    if (req.has_header("If-Range") && req.get_header_value("If-Range") != etag) request.ranges.clear();
    const int64_t rangeStart = NormaliseRanges(request, size);
    if (!req.ranges.empty() && (rangeStart >= size || req.ranges.front().second < rangeStart)) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      return;
    }
    if (size == 0) {
      res.set_content("", ContentTypeOf(*file));
      return;
    }
    res.set_content_provider(static_cast<size_t>(size), ContentTypeOf(*file),
                             [stream](size_t offset, size_t length, httplib::DataSink& sink) {
                               std::vector<char> block(std::min(length, kReadBlock));
                               stream->clear();
                               stream->seekg(static_cast<std::streamoff>(offset));
                               stream->read(block.data(), static_cast<std::streamsize>(block.size()));
                               const auto got = stream->gcount();
                               return got > 0 && sink.write(block.data(), static_cast<size_t>(got));
                             });
  });
  // The library refuses a Range it cannot parse (numbers past 64 bits) before any handler runs;
  // the answer still says how long the file is.
  server_->set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (res.status != 416 || res.has_header("Content-Range")) return;
    if (const auto file = Resolve(root_, req.path)) {
      res.set_header("Content-Range", "bytes */" + std::to_string(engine::FileSystem::FileSize(*file)));
    }
  });
  server_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
    if (res.status >= 400) engine::Log::Infof(kTag, "{} {} -> {}", req.method, req.path, res.status);
  });
}

int StaticFileServer::Bind(const std::string& host, int port) {
  const int bound = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (bound > 0 && listenSocket_ >= 0) ::listen(listenSocket_, SOMAXCONN);
  return bound;
}

bool StaticFileServer::Run() {
  runStarted_ = true;
  if (stopRequested_) return true;
  const bool served = server_->listen_after_bind();
  runEnded_ = true;
  return served;
}

void StaticFileServer::SetRequestReadLimit(std::chrono::milliseconds limit) { server_->requestReadLimit = limit; }

void StaticFileServer::Stop() {
  stopRequested_ = true;
  while (runStarted_ && !runEnded_ && !server_->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_->stop();
}

}  // namespace content_tool
