#pragma once
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

// A content server on the loopback; tests add their routes before Start().
struct LoopbackContent {
  LoopbackContent() {
    // One request per connection, so stopping the server never waits on an idle keep-alive.
    server.set_keep_alive_max_count(1);
    server.set_keep_alive_timeout(1);
  }
  void Start() {
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // A stop() before the accept loop runs would be lost, and the destructor would wait forever.
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackContent() {
    server.stop();
    if (thread.joinable()) thread.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  httplib::Server server;
  int port = 0;
  std::thread thread;
};
