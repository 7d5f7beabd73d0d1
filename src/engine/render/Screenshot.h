#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

namespace engine {

// Frames as pictures: reads the last drawn frame and writes PNG files.
class Screenshot {
 public:
  // RGBA rows, top row first.
  static bool WritePng(const std::filesystem::path& file, const std::vector<uint8_t>& rgba, int width, int height);
  // The frame the render system drew last; false with the null backend.
  static bool Capture(std::vector<uint8_t>& rgba, int& width, int& height);
  static bool CaptureToPng(const std::filesystem::path& file);
  // A PNG file as RGBA rows, top row first; false when it cannot be read.
  static bool ReadPng(const std::filesystem::path& file, std::vector<uint8_t>& rgba, int& width, int& height);
};

}  // namespace engine
