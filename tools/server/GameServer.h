#pragma once
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ConnectionFront.h"
#include "LoginRateLimiter.h"
#include "RoutedServer.h"
#include "SaveStore.h"

namespace game_server {

class Leaderboard;

struct ServerLimits {
  // A save snapshot is a few kilobytes; this leaves wide room for a large catalogue.
  size_t maxPerDataBytes = 256 * 1024;
  // Whole request bodies, form encoding included (it can triple a text's size).
  size_t maxBodyBytes = 1024 * 1024;
  size_t maxNameBytes = 256;
  size_t maxIdentityBytes = 256;
  std::chrono::seconds tokenLifetime = std::chrono::hours(24 * 30);
  // A player's phone, tablet and a reinstall or two; each start of the game signs in anew, so the
  // oldest of a user's sessions is dropped when a newer one would make more.
  int maxSessionsPerUser = 5;
  // Logins per address: a burst for a household or a classroom behind one address starting the
  // game together, then one every two seconds. A game signs in once per start.
  int loginBurst = 30;
  int loginsPerMinute = 30;
  // Request threads. They only ever run whole requests (ConnectionFront reads them), so they are
  // busy for the store's time alone: a few per database connection is plenty.
  int threads = 32;
  // A save of the largest size on a slow mobile uplink arrives in a few seconds; a client that
  // needs longer to send one request is holding a connection, not using it.
  std::chrono::seconds requestTimeout{10};
  std::chrono::seconds idleTimeout{5};
  // Connections in all (further bounded by the descriptors the process may open) and per address
  // (IPv4, or IPv6 /64): players behind one NAT each hold a connection for seconds at a time.
  size_t maxConnections = 10000;
  size_t maxConnectionsPerAddress = 32;
  // A replay of a long endless run at a high frame rate; its form encoding can triple it.
  size_t maxReplayBytes = 4 * 1024 * 1024;
};

// The game server's HTTP API: logins by device id ("/") and by social id ("/third"), each
// issuing a session token, then "/user/msg" and "/userupdate" of the signed-in user only. Every
// answer is the envelope {"head":{"code":N,...},"data":...}; a refusal carries its HTTP status as
// the code and a "msg". With ServeLeaderboard it also keeps the boards of verified scores.
class GameServer {
 public:
  using Clock = std::function<int64_t()>;  // Unix seconds

  GameServer(SaveStore& store, ServerLimits limits, Clock clock = {});

  // The bound port, or -1.
  int Bind(const std::string& host, int port);
  bool Run();
  void Stop();

  // Serves the boards of verified scores ("/board/submit", "/board"); before Run.
  void ServeLeaderboard(Leaderboard& board);

  // A whole refusal answer in the envelope, ending the connection.
  static std::string RefusalBytes(int status, const std::string& message);

 private:
  // Query fields of a GET, or the form fields of a POST body.
  using Form = std::multimap<std::string, std::string>;
  using FormHandler = std::function<void(const httplib::Request&, const Form&, httplib::Response&)>;

  void Routes();
  ConnectionFront::Answer Exchange(const std::string& request, const std::string& ip, int port, bool last);
  // Reads a POST body itself: httplib refuses URL-encoded bodies over 8 KB on its own, below the
  // size a save needs, so the body is read raw (up to maxBodyBytes) and parsed here.
  void PostForm(const std::string& path, FormHandler handler, size_t maxBodyBytes = 0);
  void HandleLogin(const httplib::Request& req, const Form& form, httplib::Response& res, const char* kind,
                   const char* field);
  void HandleGetUser(const httplib::Request& req, const Form& form, httplib::Response& res);
  void HandleUpdateUser(const httplib::Request& req, const Form& form, httplib::Response& res);
  void HandleSubmitScore(Leaderboard& board, const httplib::Request& req, const Form& form, httplib::Response& res);
  void HandleBoard(Leaderboard& board, const Form& form, httplib::Response& res);
  // Runs `body`, turning a refusal or a storage failure into its answer.
  void Answer(httplib::Response& res, const std::function<void()>& body);

  static Form ParseForm(std::string_view body);
  static std::string PercentDecode(std::string_view text, bool* ok);
  static std::string Field(const Form& form, const char* name, size_t maxBytes, bool required);
  static int64_t UserIdField(const Form& form, const char* name);
  // A decimal number from `low` to `high`.
  static int64_t NumberField(const Form& form, const char* name, int64_t low, int64_t high);
  static std::optional<std::string> PresentedToken(const httplib::Request& req, const Form& form);
  // Refuses unless the request carries a live token of `userId`.
  void RequireSessionOf(const httplib::Request& req, const Form& form, int64_t userId);

  SaveStore& store_;
  ServerLimits limits_;
  Clock clock_;
  LoginRateLimiter loginLimiter_;
  RoutedServer server_;
  ConnectionFront front_;
};

}  // namespace game_server
