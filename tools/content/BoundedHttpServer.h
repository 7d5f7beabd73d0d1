#pragma once
#include <httplib.h>

#include <chrono>

namespace content_tool {

// The HTTP library's server with a connection loop of our own (ConnectionStream): each request
// must arrive whole within a time limit, a connection idles at most the keep-alive time between
// requests, pipelined requests are all answered, and every connection ends soon after stop().
class BoundedHttpServer : public httplib::Server {
 public:
  // Enough for a slow phone network; a client that needs longer to send a GET is holding a thread.
  std::chrono::milliseconds requestReadLimit{5000};

 private:
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace content_tool
