/*
 * Gives tests a private nginx whose lifetime is that of one object. The constructor makes a
 * temporary prefix, rewrites the server block for a free port and the given root, writes a main
 * configuration around it, then forks and waits until the port accepts a connection. Failures do
 * not throw, so callers must check up() before using the port. The access log is written in a
 * fixed format that tests match against.
 */
#pragma once
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

// Debian's nginx in the foreground with a prefix of its own, on a free loopback port, serving a
// folder with a server block from a file (its `listen` and `root` lines replaced). Stopped, and its
// prefix removed, with the object.
class NginxServer {
 public:
  static constexpr const char* kProgram = "/usr/sbin/nginx";

  NginxServer(const std::filesystem::path& serverBlock, const std::filesystem::path& root) {
    char pattern[] = "/tmp/temposight-nginx-XXXXXX";
    // On failure pid_ is still -1, so up() is false, and the empty prefix_ tells the destructor
    // there is nothing to remove.
    if (!mkdtemp(pattern)) return;
    prefix_ = pattern;
    // mkdtemp gives access to the owner alone. When the master runs as root its worker switches to
    // another user, who needs the execute bit to pass through this folder.
    std::filesystem::permissions(prefix_, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                              std::filesystem::perms::others_exec);
    std::stringstream block;
    block << std::ifstream(serverBlock).rdbuf();
    text_ = block.str();
    port_ = FreePort();
    // Both lines must match exactly, indent and semicolon included. If either is missing, nginx is
    // not started, since it would use the wrong port or folder.
    if (!Replace("    listen 127.0.0.1:8080;", "    listen 127.0.0.1:" + std::to_string(port_) + ";") ||
        !Replace("    root /usr/share/temposight/content-server;", "    root " + root.string() + ";")) {
      error_ = "the server block has no 'listen 127.0.0.1:8080;' or 'root ...content-server;' line";
      return;
    }
    std::ofstream(prefix_ / "pack.conf") << text_;
    const std::string p = prefix_.string();
    // "daemon off" keeps the forked pid as nginx's master, so kill and waitpid reach it. The pid,
    // log and temp paths all point into the prefix, so an ordinary user can run it and removing
    // one folder cleans up.
    std::ofstream(prefix_ / "nginx.conf")
        << "daemon off;\nworker_processes 1;\npid " << p << "/nginx.pid;\nerror_log " << p << "/error.log info;\n"
        << "events { worker_connections 64; }\n"
        << "http {\n  include /etc/nginx/mime.types;\n  default_type application/octet-stream;\n"
        << "  log_format ranges '$request_method $uri $status \"$http_range\" \"$http_if_range\" $body_bytes_sent';\n"
        << "  access_log " << p << "/access.log ranges;\n"
        << "  client_body_temp_path " << p << "/body;\n  proxy_temp_path " << p << "/proxy;\n"
        << "  fastcgi_temp_path " << p << "/fastcgi;\n  uwsgi_temp_path " << p << "/uwsgi;\n"
        << "  scgi_temp_path " << p << "/scgi;\n"
        << "  include " << p << "/pack.conf;\n}\n";
    // Built before the fork, so the child only has to redirect its output and exec.
    const std::string conf = p + "/nginx.conf", errors = p + "/error.log";
    pid_ = fork();
    if (pid_ == 0) {
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
      // -e sets the error log before the configuration is read, so complaints about the
      // configuration itself also reach the file quoted in error_.
      execl(kProgram, kProgram, "-p", p.c_str(), "-e", errors.c_str(), "-c", conf.c_str(),
            static_cast<char*>(nullptr));
      // Reached only if exec failed. _exit skips the exit handlers and buffered output inherited
      // from the test program.
      _exit(127);
    }
    // Up when the port takes connections; a limit on a hang only.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Answers()) return;
      // Returns 0 while nginx runs. If it has already exited, the wait ends now rather than after
      // 30 seconds, and pid_ is cleared because a reaped pid may be reused by another process.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After a timeout pid_ is still set: the message makes up() false, while the destructor still
    // stops the process.
    error_ = "nginx did not start: " + Read("error.log");
  }
  ~NginxServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);  // fast shutdown of the master and its worker
      // Waiting here means the master has gone before its folder is deleted.
      waitpid(pid_, nullptr, 0);
    }
    if (!prefix_.empty()) std::filesystem::remove_all(prefix_);
  }
  // A copy would stop the same child and remove the same folder twice.
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool up() const { return pid_ > 0 && error_.empty(); }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // One line per request: METHOD URI STATUS "RANGE" "IF-RANGE" BODY-BYTES.
  std::string AccessLog() const { return Read("access.log"); }

 private:
  // Changes the first occurrence only and returns false, leaving text_ untouched, when there is
  // none.
  bool Replace(const std::string& line, const std::string& with) {
    const auto at = text_.find(line);
    if (at == std::string::npos) return false;
    text_.replace(at, line.size(), with);
    return true;
  }
  // A file that does not exist reads as an empty string.
  std::string Read(const std::string& name) const {
    std::stringstream s;
    s << std::ifstream(prefix_ / name).rdbuf();
    return s.str();
  }
  // Binding to port 0 lets the kernel choose; getsockname then tells which port it was. The socket
  // is closed so that nginx can bind the same number.
  static int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
  }
  // Only connects and sends no request, so polling adds no line to the access log.
  bool Answers() const {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
  }

  std::filesystem::path prefix_;
  std::string text_;
  std::string error_;
  int port_ = 0;
  // Above 0 only while there is a child to stop and reap.
  pid_t pid_ = -1;
};
