#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/app/Engine.h"
#include "engine/io/Log.h"

// One quiet engine with an in-memory profile for the whole fuzzing process: readers of song
// records look up the player's stored values.
inline engine::Engine& FuzzEngine() {
  static engine::Engine* instance = [] {
    engine::Log::SetSilent(true);
    return new engine::Engine(engine::EngineConfig{});
  }();
  return *instance;
}

inline std::string FuzzText(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}
