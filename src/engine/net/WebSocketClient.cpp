/*
 * Runs one WebSocket connection on its own I/O thread and exchanges events and messages with the
 * game's thread through two queues under one mutex. Public calls either touch those queues or post
 * work to the I/O context, so the stream and timers are used by handlers on a single thread.
 * Connect leads through resolving, connecting and the upgrade to OnHandshake, which starts the
 * read and write chains. Once a connection has opened, its loss leads through Lost to a timed new
 * attempt. The ends of a connection meet in Finish, which queues the Closed event and lets the
 * thread run out.
 */
#include "engine/net/WebSocketClient.h"

#include <utility>  // before Boost.Asio: its C++20 parts use std::exchange

// The only source of the game with Boost.Beast in it: its templates are costly to compile.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/io/Log.h"

namespace engine {

namespace {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Stream = websocket::stream<beast::tcp_stream>;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* kTag = "WebSocket";
// How long a closing handshake may take when the client is destroyed.
constexpr std::chrono::milliseconds kCloseLimit{1000};

struct Address {
  std::string host;
  std::string port;
  std::string target;
};

// "ws://HOST[:PORT][/PATH]"; nothing for any other form.
std::optional<Address> ParseUrl(const std::string& url) {
  constexpr std::string_view kScheme = "ws://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  const std::string rest = url.substr(kScheme.size());
  const size_t slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  Address address;
  address.target = slash == std::string::npos ? "/" : rest.substr(slash);
  const size_t colon = authority.rfind(':');
  address.host = authority.substr(0, colon);
  address.port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
  if (address.host.empty() || address.port.empty() ||
      address.port.find_first_not_of("0123456789") != std::string::npos || address.port.size() > 5) {
    return std::nullopt;
  }
  return address;
}
}  // namespace

struct WebSocketClient::Impl {
  Options options;
  Address address;
  // Declared before the resolver, streams and timers that refer to it, so that it is destroyed
  // after them.
  net::io_context io{1};
  // Keeps run() from returning while no handler is pending; Finish releases it.
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  tcp::resolver resolver{io};
  std::unique_ptr<Stream> ws;
  // The stream of the connection before, kept until its aborted handlers have run.
  std::unique_ptr<Stream> retired;
  websocket::response_type upgradeAnswer;
  beast::flat_buffer buffer;
  net::steady_timer connectDeadline{io};
  net::steady_timer retryTimer{io};
  net::steady_timer closeDeadline{io};
  net::steady_timer sendTimer{io};
  // The text being sent. The write refers to these bytes until its handler runs, so they must not
  // change before then.
  std::string writing;
  std::thread thread;

  // Shared with the game's thread.
  mutable std::mutex mutex;
  std::condition_variable arrived;
  std::deque<Event> inbox;
  // Counts only the Message events in `inbox`; Opened and Dropped do not use up the `maxQueued`
  // limit.
  size_t inboxMessages = 0;
  std::deque<std::string> outbox;
  // Set together with queueing the Closed event, under the same lock.
  bool ended = false;

  // The I/O thread's own.
  uint64_t generation = 0;  // a handler of an earlier connection attempt does nothing
  bool open = false;
  bool busyWriting = false;
  bool everOpened = false;
  bool stopping = false;
  bool lost = false;
  SteadyClock::time_point lostAt;
  // The send rate's allowance.
  double sendTokens = 0.0;
  SteadyClock::time_point refilledAt = SteadyClock::now();
  bool waitingToSend = false;

  void Connect();
  void OnConnected(uint64_t gen);
  void OnHandshake(uint64_t gen, beast::error_code ec);
  void Read();
  void Write();
  bool TakeSendAllowance();
  void Failed(int code, const std::string& why);
  void Lost(const std::string& why);
  void BeginClose();
  void Finish(int code, const std::string& why);
  void CloseSocket();
  void Push(Event event);
};

void WebSocketClient::Impl::Push(Event event) {
  {
    std::lock_guard lock(mutex);
    if (event.kind == EventKind::Message) ++inboxMessages;
    inbox.push_back(std::move(event));
  }
  // Notifies all, since both WaitForEvent and the destructor wait on this condition.
  arrived.notify_all();
}

// Makes pending operations complete with an error while the stream object itself stays alive for
// their handlers. Errors are ignored, so calling it again on a closed socket does no harm.
void WebSocketClient::Impl::CloseSocket() {
  if (!ws) return;
  beast::error_code ignored;
  beast::get_lowest_layer(*ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(*ws).socket().close(ignored);
}

// Starts an attempt under a new generation number. One deadline covers resolving, connecting and
// the upgrade together, and each handler compares its captured number with the current one before
// touching anything.
void WebSocketClient::Impl::Connect() {
  const uint64_t gen = ++generation;
  retired = std::move(ws);
  ws = std::make_unique<Stream>(io);
  // Part of a message from the lost connection may still be here and would be joined to the first
  // new one.
  buffer.consume(buffer.size());
  upgradeAnswer = {};
  connectDeadline.expires_after(options.connectTimeout);
  connectDeadline.async_wait([this, gen](beast::error_code ec) {
    // The timer may have expired with its handler already queued when the handshake succeeded;
    // cancelling cannot recall it then, so `open` is checked too.
    if (ec || gen != generation || open) return;
    resolver.cancel();
    CloseSocket();
    Failed(0, "no connection within " + std::to_string(options.connectTimeout.count()) + " ms");
  });
  resolver.async_resolve(address.host, address.port, [this, gen](beast::error_code ec, tcp::resolver::results_type found) {
    if (gen != generation) return;
    if (ec) return Failed(0, "cannot resolve " + address.host + ": " + ec.message());
    beast::get_lowest_layer(*ws).async_connect(found, [this, gen](beast::error_code ec2, const tcp::endpoint&) {
      if (gen != generation) return;
      if (ec2) return Failed(0, "cannot connect: " + ec2.message());
      OnConnected(gen);
    });
  });
}

void WebSocketClient::Impl::OnConnected(uint64_t gen) {
  beast::error_code ignored;
  // Sends small messages at once instead of letting TCP hold them back to be combined.
  beast::get_lowest_layer(*ws).socket().set_option(tcp::no_delay(true), ignored);
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = options.connectTimeout;
  timeouts.idle_timeout = options.readTimeout;
  // Pings go out on a quiet connection, so a peer that is merely silent but answers them does not
  // hit the idle time-out.
  timeouts.keep_alive_pings = true;
  ws->set_option(timeouts);
  ws->read_message_max(options.maxMessageBytes);
  ws->set_option(websocket::stream_base::decorator([token = options.bearerToken](websocket::request_type& request) {
    request.set(http::field::user_agent, "temposight");
    if (!token.empty()) request.set(http::field::authorization, "Bearer " + token);
  }));
  const std::string host = address.host + ":" + address.port;
  ws->async_handshake(upgradeAnswer, host, address.target,
                      [this, gen](beast::error_code ec) { OnHandshake(gen, ec); });
}

void WebSocketClient::Impl::OnHandshake(uint64_t gen, beast::error_code ec) {
  if (gen != generation) return;
  if (ec) {
    const int status = static_cast<int>(upgradeAnswer.result_int());
    if (status != 0 && status != 101) {
      return Failed(status, "the server refused the connection (HTTP " + std::to_string(status) + ")");
    }
    return Failed(0, "no WebSocket upgrade: " + ec.message());
  }
  connectDeadline.cancel();
  ws->text(true);
  open = true;
  everOpened = true;
  lost = false;
  // Queued before the first read starts, so Opened comes ahead of any message of this connection.
  Push({EventKind::Opened, {}, 0});
  Read();
  // Sends what was queued while there was no connection.
  Write();
}

// Each completed read starts the next, so one read is outstanding at a time and messages keep
// their order. A close by the server, an oversized message or a full inbox ends the client for
// good; other errors go to Lost, which may reconnect.
void WebSocketClient::Impl::Read() {
  const uint64_t gen = generation;
  ws->async_read(buffer, [this, gen](beast::error_code ec, size_t) {
    if (gen != generation) return;
    if (ec == websocket::error::closed) {
      const websocket::close_reason& reason = ws->reason();
      return Finish(static_cast<int>(reason.code), std::string(reason.reason.data(), reason.reason.size()));
    }
    if (ec == websocket::error::message_too_big) {
      CloseSocket();
      return Finish(static_cast<int>(websocket::close_code::too_big), "a received message was too long");
    }
    if (ec) return Lost(ec.message());
    std::string text = beast::buffers_to_string(buffer.data());
    buffer.consume(buffer.size());
    bool full = false;
    {
      std::lock_guard lock(mutex);
      // With `maxQueued` at 3 and three messages untaken, the fourth to arrive is dropped and ends
      // the connection.
      full = inboxMessages >= options.maxQueued;
    }
    if (full) {
      // Nobody takes the messages: the connection ends rather than memory growing.
      CloseSocket();
      return Finish(static_cast<int>(websocket::close_code::policy_error), "received messages not taken");
    }
    Push({EventKind::Message, std::move(text), 0});
    Read();
  });
}

// A token bucket: tokens grow with elapsed time up to `sendBurst`, and a message costs one. At 2
// sends per second with 0.5 tokens left, the missing 0.5 takes 0.25 s, so the timer is set for
// that and calls Write again. A rate of zero or less switches the limit off.
bool WebSocketClient::Impl::TakeSendAllowance() {
  if (options.maxSendsPerSecond <= 0.0) return true;
  const auto now = SteadyClock::now();
  const double elapsed = std::chrono::duration<double>(now - refilledAt).count();
  sendTokens = std::min(options.sendBurst, sendTokens + elapsed * options.maxSendsPerSecond);
  refilledAt = now;
  if (sendTokens >= 1.0) {
    sendTokens -= 1.0;
    return true;
  }
  const double waitSeconds = (1.0 - sendTokens) / options.maxSendsPerSecond;
  waitingToSend = true;
  sendTimer.expires_after(std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(waitSeconds)));
  sendTimer.async_wait([this](beast::error_code ec) {
    // Cleared even when the timer was cancelled, otherwise Write would stay blocked.
    waitingToSend = false;
    if (!ec) Write();
  });
  return false;
}

void WebSocketClient::Impl::Write() {
  // The stream allows one write at a time. A call turned away here loses nothing: the handshake,
  // the end of the running write or the send timer calls Write again, except when stopping.
  if (!open || busyWriting || stopping || waitingToSend) return;
  {
    std::lock_guard lock(mutex);
    // Checked before the allowance, so an empty queue uses up no token.
    if (outbox.empty()) return;
  }
  if (!TakeSendAllowance()) return;
  {
    std::lock_guard lock(mutex);
    // Copied rather than moved, because the original must stay in the queue for a resend. Only the
    // I/O thread removes entries, so the front is still there after the lock was released in
    // between.
    writing = outbox.front();
  }
  busyWriting = true;
  const uint64_t gen = generation;
  ws->async_write(net::buffer(writing), [this, gen](beast::error_code ec, size_t) {
    // If the connection was lost meanwhile, the message stays at the front and is sent again after
    // reconnecting, even if the peer had already received it.
    if (gen != generation) return;
    busyWriting = false;
    if (ec) return Lost(ec.message());
    {
      // Taken off only once written: a message whose connection broke goes out on the next one.
      std::lock_guard lock(mutex);
      if (!outbox.empty()) outbox.pop_front();
    }
    Write();
  });
}

// Ends an attempt that did not reach the open state. Raising the generation first silences the
// handlers that the closed socket is about to abort. `code` reaches the caller only through
// Finish; on the way to a retry just the text is kept.
void WebSocketClient::Impl::Failed(int code, const std::string& why) {
  ++generation;
  connectDeadline.cancel();
  CloseSocket();
  // Only a connection that was open is tried again; one never made is the server unreachable.
  if (!everOpened || stopping) return Finish(code, why);
  Lost(why);
}

void WebSocketClient::Impl::Lost(const std::string& why) {
  ++generation;
  open = false;
  busyWriting = false;
  CloseSocket();
  if (stopping) return Finish(0, why);
  const auto now = SteadyClock::now();
  // Failed retries come through here as well. Only the first loss sets `lostAt` and reports
  // Dropped; a successful handshake clears `lost`, so the next loss gets a full window again.
  if (!lost) {
    lost = true;
    lostAt = now;
    Log::Warnf(kTag, "connection to {}:{} lost: {}", address.host, address.port, why);
    Push({EventKind::Dropped, why, 0});
  }
  // Measured from the first loss, not the latest attempt: with a 30 s window, a retry failing
  // after 29 s is followed by another, one failing after 30 s ends the client.
  if (now - lostAt >= options.reconnectWindow) return Finish(0, "connection lost: " + why);
  retryTimer.expires_after(options.reconnectPause);
  const uint64_t gen = generation;
  retryTimer.async_wait([this, gen](beast::error_code ec) {
    if (ec || gen != generation || stopping) return;
    Connect();
  });
}

void WebSocketClient::Impl::BeginClose() {
  if (ended || stopping) return;
  stopping = true;
  retryTimer.cancel();
  // Without an open connection there is no peer to exchange close frames with, so the attempt or
  // the wait for a retry is simply dropped.
  if (!open) {
    ++generation;
    resolver.cancel();
    CloseSocket();
    return Finish(static_cast<int>(websocket::close_code::normal), "closed");
  }
  // Bounds the wait for a peer that does not answer the close. Whichever comes first, this timer
  // or the handshake, calls Finish; a second call has no effect.
  closeDeadline.expires_after(kCloseLimit);
  closeDeadline.async_wait([this](beast::error_code ec) {
    if (ec) return;
    CloseSocket();
    Finish(static_cast<int>(websocket::close_code::normal), "closed");
  });
  // Raised so that the running read and write no longer report; their errors during the close
  // would otherwise lead to Lost.
  const uint64_t gen = ++generation;
  ws->async_close(websocket::close_code::normal, [this, gen](beast::error_code) {
    if (gen != generation) return;
    Finish(static_cast<int>(websocket::close_code::normal), "closed");
  });
}

void WebSocketClient::Impl::Finish(int code, const std::string& why) {
  {
    std::lock_guard lock(mutex);
    // Makes the first reason for ending the one reported, with a single Closed event.
    if (ended) return;
    ended = true;
    inbox.push_back({EventKind::Closed, why, code});
  }
  arrived.notify_all();
  ++generation;
  open = false;
  connectDeadline.cancel();
  retryTimer.cancel();
  closeDeadline.cancel();
  sendTimer.cancel();
  resolver.cancel();
  CloseSocket();
  // With the timers cancelled and the socket closed, run() returns once the remaining handlers
  // have run.
  work.reset();
}

WebSocketClient::WebSocketClient(Options options) : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.options = std::move(options);
  const std::optional<Address> address = ParseUrl(impl.options.url);
  if (!address) {
    impl.ended = true;
    impl.inbox.push_back({EventKind::Closed, "not a ws:// address: " + impl.options.url, 0});
    // No thread is started here. Close and the destructor recognise this case by the thread not
    // being joinable, while Poll still delivers the Closed event.
    return;
  }
  impl.address = *address;
  // Starts with a full allowance, so a first burst goes out without waiting.
  impl.sendTokens = impl.options.sendBurst;
  impl.work.emplace(impl.io.get_executor());
  net::post(impl.io, [&impl] { impl.Connect(); });
  impl.thread = std::thread([&impl] {
    // An exception leaving a thread's function would terminate the process; here it becomes a
    // Closed event instead.
    try {
      impl.io.run();
    } catch (const std::exception& e) {
      Log::Errorf(kTag, "I/O thread stopped: {}", e.what());
      std::lock_guard lock(impl.mutex);
      if (!impl.ended) {
        impl.ended = true;
        impl.inbox.push_back({EventKind::Closed, e.what(), 0});
      }
    }
  });
}

WebSocketClient::~WebSocketClient() {
  if (!impl_->thread.joinable()) return;
  Close();
  {
    std::unique_lock lock(impl_->mutex);
    // Twice the closing limit, so that the close timer normally ends the handshake before this
    // wait gives up. The stop and join below follow either way, and `impl_` must outlive the
    // thread because its handlers refer to it.
    impl_->arrived.wait_for(lock, kCloseLimit * 2, [this] { return impl_->ended; });
  }
  impl_->io.stop();
  impl_->thread.join();
}

// True means queued, not sent; messages are also accepted while connecting or between attempts. A
// message being written still counts towards `maxQueued`, as it leaves the queue only afterwards.
bool WebSocketClient::Send(std::string text) {
  Impl& impl = *impl_;
  {
    std::lock_guard lock(impl.mutex);
    if (impl.ended || text.size() > impl.options.maxMessageBytes || impl.outbox.size() >= impl.options.maxQueued) {
      return false;
    }
    impl.outbox.push_back(std::move(text));
  }
  // Posted because Write uses state that belongs to the I/O thread.
  net::post(impl.io, [&impl] { impl.Write(); });
  return true;
}

// Takes the whole inbox in order and resets the message count in the same lock, which makes room
// for `maxQueued` further messages.
std::vector<WebSocketClient::Event> WebSocketClient::Poll() {
  std::lock_guard lock(impl_->mutex);
  std::vector<Event> events(std::make_move_iterator(impl_->inbox.begin()), std::make_move_iterator(impl_->inbox.end()));
  impl_->inbox.clear();
  impl_->inboxMessages = 0;
  return events;
}

// Returns true at once when events are already waiting and false when `limit` passes; the events
// stay in the inbox for Poll.
bool WebSocketClient::WaitForEvent(std::chrono::milliseconds limit) {
  std::unique_lock lock(impl_->mutex);
  return impl_->arrived.wait_for(lock, limit, [this] { return !impl_->inbox.empty(); });
}

// Returns without waiting; the end shows as a Closed event. Messages not yet being written are not
// sent any more, since Write refuses once `stopping` is set.
void WebSocketClient::Close() {
  if (!impl_->thread.joinable()) return;
  Impl& impl = *impl_;
  net::post(impl.io, [&impl] { impl.BeginClose(); });
}

// Can be true while the Closed event and earlier messages are still waiting to be polled.
bool WebSocketClient::closed() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ended;
}

}  // namespace engine
