#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace game_server {

// Where the first HTTP request in received bytes ends. Decided once, here, before the HTTP
// library sees a byte: the library is handed exactly one request, so nothing it reads differently
// can spill into the next one. Only Content-Length frames a body.
class RequestFraming {
 public:
  enum class Kind { kIncomplete, kComplete, kRefused };
  struct Frame {
    Kind kind = Kind::kIncomplete;
    size_t length = 0;        // kComplete: bytes of the whole request
    bool headComplete = false;
    bool expectsContinue = false;  // the head asks for "100 Continue" before its body
    int status = 0;           // kRefused: the answer's status and reason
    std::string message;
  };

  static Frame Find(std::string_view received, size_t maxHeadBytes, size_t maxBodyBytes);
};

}  // namespace game_server
