/*
 * Moves RGBA8 pictures between the drawing backend, memory and PNG files. CaptureToPng chains
 * Capture and WritePng and stops at the first that fails.
 */
#include "engine/render/Screenshot.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include "engine/io/Log.h"
#include "engine/render/RenderSystem.h"

namespace engine {

bool Screenshot::WritePng(const std::filesystem::path& file, const std::vector<uint8_t>& rgba, int width, int height) {
  // A longer buffer passes and its tail is ignored; the cast comes first so that the product is
  // not computed in int.
  if (rgba.size() < static_cast<size_t>(width) * height * 4) return false;
  if (file.has_parent_path()) {
    // With an error code the call reports failure without throwing; a folder that could not be
    // made shows up as a failed write below.
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
  }
  const bool ok = stbi_write_png(file.string().c_str(), width, height, 4, rgba.data(), width * 4) != 0;
  if (!ok) Log::Errorf("Render", "cannot write {}", file.string());
  return ok;
}

bool Screenshot::Capture(std::vector<uint8_t>& rgba, int& width, int& height) {
  return RenderSystem::Get().backend().ReadPixels(rgba, width, height);
}

bool Screenshot::CaptureToPng(const std::filesystem::path& file) {
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  return Capture(rgba, w, h) && WritePng(file, rgba, w, h);
}

bool Screenshot::ReadPng(const std::filesystem::path& file, std::vector<uint8_t>& rgba, int& width, int& height) {
  int channels = 0;
  stbi_uc* data = stbi_load(file.string().c_str(), &width, &height, &channels, 4);
  if (!data) return false;
  rgba.assign(data, data + static_cast<size_t>(width) * height * 4);
  stbi_image_free(data);
  return true;
}

}  // namespace engine
