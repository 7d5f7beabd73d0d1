/*
 * Accepts sockets, answers or refuses their upgrade requests, and then carries text messages
 * between each WebSocket and the attached endpoint. A session goes from Start through OnRequest to
 * a token lookup on a small thread pool, back to OnAuthenticated and OnAccept, and then loops
 * between Read and OnRead. Apart from the lookup, this work runs on the thread that calls Run,
 * which is why the session state and the maps carry no lock. Pending handlers hold a shared
 * pointer to their session, and the sessions map holds another once the handshake is done. Attach
 * and a successful Bind must come before Run.
 */
#include "MatchFront.h"

#include <utility>  // before Boost.Asio: its C++20 parts use std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdio>
#include <deque>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "PeerAddress.h"
#include "SaveStore.h"

namespace game_server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {
class Session;
// Slow work of the service (the simulated players' end steps, reconnect windows) falls due on this beat.
constexpr std::chrono::milliseconds kTick{50};
// A WebSocket close frame has room for 123 bytes of reason beside its two-byte code; CloseWith
// cuts longer texts to stay under that.
constexpr size_t kMaxCloseReason = 120;
}  // namespace

struct MatchFront::Impl {
  Limits limits;
  Authenticate authenticate;
  MatchEndpoint* service = nullptr;
  size_t open = 0;  // connections, the ones still in their handshake included
  // Starts at 1 because MatchRouter reads a connection number of 0 in a message as a missing one.
  MatchService::ConnectionId nextId = 1;
  net::io_context io{1};
  tcp::acceptor acceptor{io};
  net::steady_timer ticker{io};
  // Two threads, so at most two token lookups run at once and further ones wait their turn here,
  // not on the transport's thread.
  net::thread_pool lookups{2};
  // Holds accepted sessions alone: OnAccept adds them and Finish removes them. One still in its
  // handshake lives by its pending handler.
  std::unordered_map<MatchService::ConnectionId, std::shared_ptr<Session>> sessions;
  // Open connections per address key, the ones still in their handshake included.
  std::unordered_map<std::string, size_t> openOfAddress;

  // Lookups in progress use io and their sessions, so they must end before the members are
  // destroyed.
  ~Impl() { lookups.join(); }
  void Accept();
  void Tick();
};

namespace {

// Gives, for example, {"head":{"code":401,"msg":"session token required"}}.
std::string Envelope(int code, const std::string& message) {
  return nlohmann::json{{"head", {{"code", code}, {"msg", message}}}}.dump();
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  // Counts the connection in at once, and the destructor counts it off, so each way a session can
  // end is covered. With a cap of 32 the 33rd connection of an address is marked here; OnRequest
  // turns it away later, when there is a request to answer. If the remote end is already unknown,
  // the key is made from an empty string.
  Session(MatchFront::Impl& front, tcp::socket socket, MatchService::ConnectionId id)
      : front_(front), ws_(std::move(socket)), id_(id) {
    ++front_.open;
    beast::error_code ec;
    const auto remote = beast::get_lowest_layer(ws_).socket().remote_endpoint(ec);
    address_ = PeerAddress::Key(ec ? std::string() : remote.address().to_string());
    overAddressCap_ = ++front_.openOfAddress[address_] > front_.limits.maxConnectionsPerAddress;
  }
  ~Session() {
    --front_.open;
    if (const auto it = front_.openOfAddress.find(address_); it != front_.openOfAddress.end() && --it->second == 0)
      front_.openOfAddress.erase(it);
  }

  void Start() {
    // Reports and boards are small and wanted at once, not gathered into fewer packets.
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
    // One deadline spans the wait for the request and the token lookup, until OnAuthenticated
    // lifts it or the refusal is written.
    beast::get_lowest_layer(ws_).expires_after(front_.limits.handshakeTimeout);
    parser_.emplace();
    parser_->header_limit(8 * 1024);
    parser_->body_limit(0);
    http::async_read(ws_.next_layer(), buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRequest(ec); });
  }

  // Beast allows one write at a time, so texts queue up and a write starts here only when the
  // queue was empty; OnWrite starts the following ones. A text that would push the unsent total
  // over the limit is not queued, and the connection is closed instead.
  void Send(const std::string& text) {
    if (closing_ || !accepted_) return;
    if (queuedBytes_ + text.size() > front_.limits.maxQueuedBytes) {
      std::fprintf(stderr, "temposight-server: a match connection that does not read was closed\n");
      CloseWith(websocket::close_code::policy_error, "messages not taken");
      return;
    }
    outgoing_.push_back(text);
    queuedBytes_ += text.size();
    if (outgoing_.size() == 1) Write();
  }

  void CloseWith(websocket::close_code code, std::string reason) {
    if (closing_ || finished_) return;
    // Set before the close starts: from here Send drops new texts, OnRead stops reading, and a
    // second CloseWith does nothing.
    closing_ = true;
    if (reason.size() > kMaxCloseReason) reason.resize(kMaxCloseReason);
    ws_.async_close(websocket::close_reason(code, reason),
                    [self = shared_from_this()](beast::error_code) { self->Finish(); });
  }

 private:
  void OnRequest(beast::error_code ec) {
    if (ec) return;  // not even a request: dropped
    const auto& request = parser_->get();
    const std::string_view target(request.target().data(), request.target().size());
    // The query is left out of the comparison: "/match?v=1" is cut to "/match", and without a
    // question mark find gives npos, which keeps the whole target.
    if (target.substr(0, target.find('?')) != "/match") return Refuse(http::status::not_found, "no such endpoint");
    if (!websocket::is_upgrade(request)) return Refuse(http::status::bad_request, "a WebSocket upgrade is expected");
    if (overAddressCap_) {
      std::fprintf(stderr, "temposight-server: a match connection over the cap of its address was refused\n");
      return Refuse(http::status::too_many_requests, "too many connections from this address");
    }
    const auto header = request.find(http::field::authorization);
    constexpr std::string_view kBearer = "Bearer ";
    const std::string_view value = header == request.end() ? std::string_view()
                                                           : std::string_view(header->value().data(), header->value().size());
    if (!value.starts_with(kBearer)) return Refuse(http::status::unauthorized, "session token required");
    // The store may be slow: the token is looked up off the transport's thread.
    net::post(front_.lookups, [self = shared_from_this(), token = std::string(value.substr(kBearer.size()))]() mutable {
      int status = 200;
      std::optional<int64_t> user;
      try {
        user = self->front_.authenticate(token);
        if (!user) status = 401;
      } catch (const StoreError& e) {
        std::fprintf(stderr, "temposight-server: storage failure: %s\n", e.what());
        status = 503;
      }
      // The session is handed back whole, so that it ends (and is counted off) on the transport's thread.
      auto& io = self->front_.io;
      // The reference to io was taken beforehand because self is empty once it has moved into the
      // handler. The user falls back to 0 only beside a status that OnAuthenticated refuses.
      net::post(io, [self = std::move(self), status, user] { self->OnAuthenticated(status, user.value_or(0)); });
    });
  }

  void OnAuthenticated(int status, int64_t userId) {
    if (status == 401) return Refuse(http::status::unauthorized, "invalid or expired session token");
    if (status != 200) return Refuse(http::status::service_unavailable, "storage unavailable");
    userId_ = userId;
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = front_.limits.handshakeTimeout;
    timeouts.idle_timeout = front_.limits.idleTimeout;
    timeouts.keep_alive_pings = true;
    // The TCP stream's own deadline has to go, since the WebSocket layer now keeps the timeouts
    // and the old one would cut a live connection.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(timeouts);
    ws_.read_message_max(front_.limits.maxMessageBytes);
    // The HTTP parser has already taken the request off the socket, so the handshake is answered
    // from that copy.
    ws_.async_accept(parser_->get(), [self = shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
  }

  void Refuse(http::status status, const std::string& message) {
    // The response is a member because the asynchronous write still reads it after this method
    // returns. Shutting down the sending side afterwards marks the end of the answer; the session
    // then goes with its last handler.
    refusal_ = http::response<http::string_body>(status, 11);
    refusal_.set(http::field::content_type, "application/json");
    refusal_.keep_alive(false);
    refusal_.body() = Envelope(static_cast<int>(status), message);
    refusal_.prepare_payload();
    http::async_write(ws_.next_layer(), refusal_, [self = shared_from_this()](beast::error_code, size_t) {
      beast::error_code ignored;
      self->ws_.next_layer().socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
  }

  void OnAccept(beast::error_code ec) {
    if (ec) return;
    // The flag and the map entry come before Connected, because the endpoint may answer from
    // inside that call and Send needs both.
    accepted_ = true;
    ws_.text(true);
    front_.sessions[id_] = shared_from_this();
    front_.service->Connected(id_, userId_);
    Read();
  }

  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec) return Finish();
    if (!ws_.got_text()) {
      buffer_.consume(buffer_.size());
      return CloseWith(websocket::close_code::unknown_data, "text messages only");
    }
    const std::string text = beast::buffers_to_string(buffer_.data());
    // The text is copied out and the buffer emptied first, so the next read starts with a fresh
    // message.
    buffer_.consume(buffer_.size());
    front_.service->Received(id_, text);
    if (!closing_) Read();
  }

  void Write() {
    // The buffer only points at the queue's front, so that string must stay in place until OnWrite
    // pops it. Adding to the back of a deque does not move it.
    ws_.async_write(net::buffer(outgoing_.front()),
                    [self = shared_from_this()](beast::error_code ec, size_t) { self->OnWrite(ec); });
  }

  void OnWrite(beast::error_code ec) {
    queuedBytes_ -= outgoing_.front().size();
    outgoing_.pop_front();
    if (ec) return Finish();
    if (!outgoing_.empty()) Write();
  }

  // Reached from a failed read, a failed write or the end of a close, perhaps more than once for a
  // connection; finished_ makes sure the endpoint hears of it once.
  void Finish() {
    if (finished_) return;
    finished_ = true;
    if (!accepted_) return;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    // Erasing the map entry may drop the last other reference, and this one keeps the session
    // alive through Disconnected.
    const auto self = shared_from_this();
    front_.sessions.erase(id_);
    front_.service->Disconnected(id_);
  }

  MatchFront::Impl& front_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  http::response<http::string_body> refusal_;
  std::deque<std::string> outgoing_;
  // The sum of the sizes in outgoing_, including the text being written.
  size_t queuedBytes_ = 0;
  MatchService::ConnectionId id_;
  std::string address_;
  bool overAddressCap_ = false;
  int64_t userId_ = 0;
  bool accepted_ = false;
  bool closing_ = false;
  bool finished_ = false;
};

}  // namespace

void MatchFront::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    // An aborted accept ends the loop; after other errors the next accept is started all the same.
    if (ec == net::error::operation_aborted) return;
    if (!ec) {
      // At the limit the socket is closed without an HTTP answer.
      if (open >= limits.maxConnections) {
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<Session>(*this, std::move(socket), nextId++)->Start();
      }
    }
    Accept();
  });
}

void MatchFront::Impl::Tick() {
  ticker.expires_after(kTick);
  ticker.async_wait([this](beast::error_code ec) {
    if (ec) return;
    service->Tick();
    // The timer is set again after the endpoint's work, so a slow beat delays the next one and
    // beats never pile up.
    Tick();
  });
}

MatchFront::MatchFront(Limits limits, Authenticate authenticate) : impl_(std::make_unique<Impl>()) {
  impl_->limits = limits;
  impl_->authenticate = std::move(authenticate);
}

MatchFront::~MatchFront() = default;

void MatchFront::Attach(MatchEndpoint& endpoint) { impl_->service = &endpoint; }

void MatchFront::Post(std::function<void()> work) { net::post(impl_->io, std::move(work)); }

int MatchFront::Bind(const std::string& host, int port) {
  beast::error_code ec;
  // Only numeric addresses are parsed, so a host name gives -1. With port 0 the system picks one,
  // and the return value tells which.
  const tcp::endpoint endpoint(net::ip::make_address(host, ec), static_cast<unsigned short>(port));
  if (ec) return -1;
  impl_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl_->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return -1;
  return impl_->acceptor.local_endpoint().port();
}

void MatchFront::Run() {
  // Both must be started first: io.run returns at once when it has nothing to wait for.
  impl_->Accept();
  impl_->Tick();
  impl_->io.run();
}

void MatchFront::Stop() { impl_->io.stop(); }

void MatchFront::Send(MatchService::ConnectionId connection, const std::string& text) {
  // An id that is gone is ignored, as the client may have left in the meantime. The map has no
  // lock, so other threads must come through Post.
  if (const auto it = impl_->sessions.find(connection); it != impl_->sessions.end()) it->second->Send(text);
}

void MatchFront::Close(MatchService::ConnectionId connection, const std::string& reason) {
  if (const auto it = impl_->sessions.find(connection); it != impl_->sessions.end())
    it->second->CloseWith(websocket::close_code::policy_error, reason);
}

}  // namespace game_server
