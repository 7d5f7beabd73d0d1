#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/render/RenderBackend.h"

namespace engine {

// Draws with OpenGL 3.3 core into an offscreen framebuffer of the game's size, which the window
// then shows (letterboxed when the window's shape differs) and screenshots read back.
// Needs a current GL context when constructed and whenever it draws.
class GLRenderBackend : public RenderBackend {
 public:
  GLRenderBackend();
  ~GLRenderBackend() override;

  void BeginFrame(int width, int height) override;
  void BeginCamera(const CameraPass& pass) override;
  void DrawMesh(const MeshDraw& draw) override;
  void DrawTriangles(const TriangleBatch& batch) override;
  void EndFrame() override;
  bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) override;

  // Copies the frame to the window's framebuffer, centred and scaled to fit.
  void Present(int windowWidth, int windowHeight);

 private:
  struct GpuMesh {
    uint32_t vao = 0, vbo = 0, ebo = 0;
    uint64_t revision = 0;
    int indexCount = 0;
    int64_t lastUsed = 0;
  };
  struct GpuTexture {
    uint32_t name = 0;
    uint64_t revision = 0;
    int64_t lastUsed = 0;
  };
  void EnsureFramebuffer(int width, int height);
  GpuMesh& Upload(const Mesh& mesh);
  uint32_t Bind(const Texture* texture);
  void ApplyBlend(BlendMode blend, bool depthTest, bool depthWrite);
  void Evict();

  struct Uniforms {
    int model, view, projection, color, texture, useTexture, alphaTexture, textureST, fogOn, fogColor, fogRange, lit, lightDir, ambient;
  };
  uint32_t meshProgram_ = 0;
  Uniforms meshU_{};
  Uniforms batchU_{};
  uint32_t batchProgram_ = 0;
  uint32_t batchVao_ = 0, batchVbo_ = 0;
  uint32_t whiteTexture_ = 0;
  uint32_t fbo_ = 0, colorRb_ = 0, depthRb_ = 0;
  int width_ = 0, height_ = 0;
  int64_t frame_ = 0;
  CameraPass pass_;
  std::unordered_map<uint64_t, GpuMesh> meshes_;
  std::unordered_map<uint64_t, GpuTexture> textures_;
};

}  // namespace engine
