#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// One WebSocket connection of text messages ("ws://HOST:PORT/PATH"), its I/O on a thread of its
// own. The game sends from its main loop and takes what arrived by Poll once a frame; both queues
// are bounded. A connection that was open and is lost without a closing handshake is made again
// for as long as the reconnect window allows (the messages sent meanwhile wait for it); one the
// peer closes, or that cannot be made at first, ends with Closed.
class WebSocketClient {
 public:
  struct Options {
    std::string url;
    // Sent as "Authorization: Bearer TOKEN" with the upgrade request when not empty.
    std::string bearerToken;
    // A connection (name lookup, TCP, upgrade) not made within this is given up.
    std::chrono::milliseconds connectTimeout{5000};
    // An open connection on which nothing arrives this long (pings unanswered) is lost.
    std::chrono::milliseconds readTimeout{30000};
    // A received message longer than this closes the connection (1009); longer sends are refused.
    size_t maxMessageBytes = 64 * 1024;
    // Messages waiting each way. A game that does not poll loses the connection, not memory.
    size_t maxQueued = 512;
    // Sends go out at most this many a second on average (0: as fast as they come), up to
    // `sendBurst` at once: a peer that limits its clients' rate is never flooded.
    double maxSendsPerSecond = 0.0;
    double sendBurst = 1.0;
    // After a lost connection: tries again every `reconnectPause` until this has passed.
    std::chrono::milliseconds reconnectWindow{0};
    std::chrono::milliseconds reconnectPause{250};
  };

  enum class EventKind {
    Opened,   // a connection is made (again, after Dropped)
    Message,  // `text` arrived
    Dropped,  // the connection was lost; trying again within the window
    Closed,   // the end: `code` (a WebSocket close code, an HTTP status of a refused upgrade, or 0) and `text`
  };
  struct Event {
    EventKind kind = EventKind::Message;
    std::string text;
    int code = 0;
  };

  // Starts connecting at once.
  explicit WebSocketClient(Options options);
  // Closes the connection (a closing handshake, briefly) and ends the thread.
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // Queues a text message; false when it is too long, the queue is full or the client has closed.
  bool Send(std::string text);
  // What arrived since the last call, in order.
  std::vector<Event> Poll();
  // Waits until an event is there to poll, at most `limit`; for tools and tests.
  bool WaitForEvent(std::chrono::milliseconds limit);
  // Ends the connection with a closing handshake; Closed follows.
  void Close();
  // Closed has been queued (polled or not).
  bool closed() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
