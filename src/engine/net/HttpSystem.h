#pragma once
#include "engine/app/EngineSystem.h"
#include "engine/net/HttpClient.h"

namespace engine {

// The engine's HTTP client; its callbacks run at the input step of every frame, on the main thread.
class HttpSystem : public EngineSystem {
 public:
  HttpClient& client() { return client_; }
  void OnInput() override { client_.Poll(); }

 private:
  HttpClient client_;
};

}  // namespace engine
