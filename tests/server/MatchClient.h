#pragma once
#include <sys/socket.h>
#include <sys/time.h>

#include <utility>  // before Boost.Asio: its C++20 parts use std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// A WebSocket client of the match service on the loopback, blocking, every read bounded by a
// hang guard far above what any machine needs.
class MatchClient {
 public:
  static constexpr int kHangGuardSeconds = 30;

  // The HTTP status the server answers a WebSocket upgrade request with (0: no answer).
  // `from` is the loopback address to connect from (any when empty).
  static int UpgradeStatus(int port, const std::string& token, const std::string& path = "/match",
                           const std::string& from = "") {
    namespace http = boost::beast::http;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    boost::system::error_code ec;
    if (!BindFrom(socket, from)) return 0;
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
    if (ec) return 0;
    timeval guard{kHangGuardSeconds, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    http::request<http::empty_body> request(http::verb::get, path, 11);
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::connection, "Upgrade");
    request.set(http::field::upgrade, "websocket");
    request.set(http::field::sec_websocket_version, "13");
    request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    if (!token.empty()) request.set(http::field::authorization, "Bearer " + token);
    http::write(socket, request, ec);
    if (ec) return 0;
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response, ec);
    return ec ? 0 : static_cast<int>(response.result_int());
  }

  // Connects with `token` (none when empty); 101 when the connection is taken, else 0.
  int Connect(int port, const std::string& token, const std::string& path = "/match", const std::string& from = "") {
    namespace beast = boost::beast;
    boost::system::error_code ec;
    ws_.emplace(io_);
    if (!BindFrom(ws_->next_layer(), from)) return 0;
    ws_->next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
    if (ec) return 0;
    ws_->next_layer().set_option(boost::asio::ip::tcp::no_delay(true), ec);
    timeval guard{kHangGuardSeconds, 0};
    setsockopt(ws_->next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    ws_->set_option(beast::websocket::stream_base::decorator([token](beast::websocket::request_type& request) {
      if (!token.empty()) request.set(beast::http::field::authorization, "Bearer " + token);
    }));
    beast::websocket::response_type response;
    ws_->handshake(response, "127.0.0.1", path, ec);
    return ec ? 0 : 101;
  }

  void Send(const nlohmann::json& message) { SendText(message.dump()); }
  void SendText(const std::string& text) {
    boost::system::error_code ec;
    ws_->text(true);
    ws_->write(boost::asio::buffer(text), ec);
  }
  void SendBinary(const std::string& bytes) {
    boost::system::error_code ec;
    ws_->binary(true);
    ws_->write(boost::asio::buffer(bytes), ec);
  }

  // The next message; {"type":"closed by server","code":N} when the connection ended instead.
  nlohmann::json Next() {
    boost::beast::flat_buffer buffer;
    boost::system::error_code ec;
    ws_->read(buffer, ec);
    if (ec) {
      return {{"type", "ended"}, {"code", static_cast<int>(ws_->reason().code)}, {"why", ec.message()}};
    }
    return nlohmann::json::parse(boost::beast::buffers_to_string(buffer.data()), nullptr, false);
  }
  // The next message of `type`, skipping others; the ending when the connection ends first.
  nlohmann::json NextOf(const std::string& type) {
    for (;;) {
      nlohmann::json message = Next();
      if (message.value("type", "") == type || message.value("type", "") == "ended") return message;
    }
  }
  // Moves the stepped clock and waits for its answer: what fell due came before it on this
  // connection.
  void Advance(int64_t ms) {
    Send({{"type", "clock"}, {"advance_ms", ms}});
  }

  // Drops the connection without a closing handshake, as a lost network does.
  void Drop() {
    boost::system::error_code ec;
    ws_->next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    ws_->next_layer().close(ec);
    ws_.reset();
  }

 private:
  static bool BindFrom(boost::asio::ip::tcp::socket& socket, const std::string& from) {
    if (from.empty()) return true;
    boost::system::error_code ec;
    socket.open(boost::asio::ip::tcp::v4(), ec);
    if (!ec) socket.bind({boost::asio::ip::make_address(from), 0}, ec);
    return !ec;
  }

  boost::asio::io_context io_;
  std::optional<boost::beast::websocket::stream<boost::asio::ip::tcp::socket>> ws_;
};
