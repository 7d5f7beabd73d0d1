#pragma once
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "LoopbackPort.h"

// A PostgreSQL cluster of its own in a temporary folder, listening on 127.0.0.1 only, removed
// again at the end. PostgreSQL refuses to run as root, so as root it runs as the "postgres" user.
class ThrowAwayPostgres {
 public:
  static constexpr const char* kBinDir = "/usr/lib/postgresql/15/bin";

  ThrowAwayPostgres() = default;
  ThrowAwayPostgres(const ThrowAwayPostgres&) = delete;
  ThrowAwayPostgres& operator=(const ThrowAwayPostgres&) = delete;
  ~ThrowAwayPostgres() {
    if (started_) Run({Bin("pg_ctl"), "-D", dataDir_, "-m", "immediate", "-w", "stop"});
    if (!root_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(root_, ec);
    }
  }

  // False, with the reason in why(), when PostgreSQL is missing or does not start here.
  bool Start(int maxConnections = 200) {
    if (access(Bin("initdb").c_str(), X_OK) != 0) return Fail("PostgreSQL 15 is not installed");
    std::string pattern = (std::filesystem::temp_directory_path() / "temposight-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return Fail("no temporary folder");
    root_ = pattern;
    chmod(root_.c_str(), 0755);
    dataDir_ = root_ + "/data";
    mkdir(dataDir_.c_str(), 0700);
    if (geteuid() == 0) {
      const passwd* user = getpwnam("postgres");
      if (!user) return Fail("running as root and there is no postgres user");
      asUser_ = "postgres";
      if (chown(dataDir_.c_str(), user->pw_uid, user->pw_gid) != 0) return Fail("cannot hand the folder over");
    }
    if (Run({Bin("initdb"), "-D", dataDir_, "-A", "trust", "-U", "postgres", "--no-sync"}) != 0)
      return Fail("initdb failed");
    port_ = LoopbackPort::Free();
    options_ = "-p " + std::to_string(port_) + " -k " + dataDir_ +
                                " -c listen_addresses=127.0.0.1 -c max_connections=" + std::to_string(maxConnections) +
                                " -c fsync=on";
    if (Run({Bin("pg_ctl"), "-D", dataDir_, "-o", options_, "-l", dataDir_ + "/server.log", "-w", "start"}) != 0)
      return Fail("pg_ctl start failed");
    started_ = true;
    return true;
  }

  // Stops the cluster (its connections are cut, as in a crash of the database) and starts it again.
  bool Restart() {
    return started_ && Run({Bin("pg_ctl"), "-D", dataDir_, "-m", "immediate", "-w", "stop"}) == 0 &&
           Run({Bin("pg_ctl"), "-D", dataDir_, "-o", options_, "-l", dataDir_ + "/server.log", "-w", "start"}) == 0;
  }

  std::string Url() const { return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/postgres"; }
  int port() const { return port_; }
  const std::string& why() const { return why_; }

 private:
  static std::string Bin(const char* name) { return std::string(kBinDir) + "/" + name; }
  // Runs a command (as the postgres user when set), its output discarded; the exit code.
  int Run(std::vector<std::string> args) const {
    if (!asUser_.empty()) args.insert(args.begin(), {"runuser", "-u", asUser_, "--"});
    // Made before the fork: a child that allocates before exec can deadlock on another thread's lock.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
      if (chdir("/") != 0) _exit(126);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Fail(const std::string& why) {
    why_ = why;
    return false;
  }

  std::string root_;
  std::string dataDir_;
  std::string asUser_;
  std::string options_;
  std::string why_;
  int port_ = 0;
  bool started_ = false;
};
