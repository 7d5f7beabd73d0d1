#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace game_server {

// The storage is unreachable, out of resources or shutting down; the request is answered 503.
// Anything else a store throws (a statement it refuses) is a fault of this server: 500.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where players, their save data and their sessions live. Every write is durable when the call
// returns, so an answered update survives a crash of the process. Implementations are safe to call
// from many threads at once. Failures throw StoreError.
class SaveStore {
 public:
  virtual ~SaveStore() = default;

  // The user signed in by `identity` of `kind` ("imei" or "openid"), created on first sight with an
  // empty save; the name is updated to `userName`.
  virtual int64_t LoginUser(std::string_view kind, std::string_view identity, std::string_view userName) = 0;
  // Keeps a session, drops the sessions expired at `now` and all but the newest `maxLive` sessions
  // of the user. Times are Unix seconds.
  virtual void AddSession(std::string_view tokenHash, int64_t userId, int64_t expiresAt, int64_t now,
                          int maxLive) = 0;
  // The user of a session that has not expired at `now`.
  virtual std::optional<int64_t> SessionUser(std::string_view tokenHash, int64_t now) = 0;
  // The stored save text (empty when none); nothing for an unknown user.
  virtual std::optional<std::string> ReadPerData(int64_t userId) = 0;
  // False for an unknown user.
  virtual bool WritePerData(int64_t userId, std::string_view perData) = 0;
};

}  // namespace game_server
