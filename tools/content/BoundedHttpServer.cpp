/*
 * Serves the requests of one connection in turn on the calling thread, then shuts the socket down
 * and closes it on every path.
 */
#include "BoundedHttpServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include "ConnectionStream.h"

namespace content_tool {

bool BoundedHttpServer::process_and_close_socket(socket_t sock) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const auto writeTimeout = duration_cast<milliseconds>(std::chrono::seconds(write_timeout_sec_) +
                                                        std::chrono::microseconds(write_timeout_usec_));
  ConnectionStream stream(sock, [this] { return is_running(); }, writeTimeout);
  const auto idle = std::chrono::seconds(keep_alive_timeout_sec_);
  bool ok = true;
  // Stops at the request limit, at server stop, on an idle timeout, on a failed request or when
  // the request closed the connection. An idle timeout keeps the last result, so it still returns
  // true.
  for (size_t left = keep_alive_max_count_; left > 0 && is_running(); --left) {
    if (!stream.WaitForRequest(duration_cast<milliseconds>(idle))) break;
    stream.StartRequest(requestReadLimit);
    bool closed = false;
    ok = process_request(stream, left == 1 || !is_running(), closed, nullptr);
    if (!ok || closed) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace content_tool
