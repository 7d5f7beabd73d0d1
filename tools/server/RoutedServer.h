#pragma once
#include <httplib.h>

namespace game_server {

// The HTTP library's routes and request parsing, run on a stream the caller gives: the library's
// own accept loop and its socket reads (which have no deadline for a whole request) are not used.
class RoutedServer : public httplib::Server {
 public:
  // Reads one request from `stream` and writes its answer there; `closed` tells whether the
  // request or the answer ends the connection.
  bool Exchange(httplib::Stream& stream, bool last, bool& closed) {
    return process_request(stream, last, closed, nullptr);
  }
};

}  // namespace game_server
