#pragma once
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/FrameStats.h"
#include "engine/render/Material.h"

namespace engine {

class Mesh;
class Texture;

struct FogParams {
  bool enabled = false;
  glm::vec4 color{0.0f};
  float start = 0.0f;
  float end = 300.0f;
};

// One camera's pass: where it draws, what it clears and how it projects.
struct CameraPass {
  glm::ivec4 viewport{0, 0, 1, 1};  // x, y (bottom left), width, height in pixels
  bool clearColor = false;
  bool clearDepth = false;
  glm::vec4 clear{0.0f};
  glm::mat4 view{1.0f};
  glm::mat4 projection{1.0f};
  FogParams fog;
  glm::vec4 ambient{0.6f};
  glm::vec3 lightDirection{0.3f, -1.0f, 0.5f};
};

struct MeshDraw {
  const Mesh* mesh = nullptr;
  const Texture* texture = nullptr;  // null: plain colour
  glm::mat4 model{1.0f};
  glm::vec4 color{1.0f};
  glm::vec4 textureTransform{1.0f, 1.0f, 0.0f, 0.0f};  // scale xy, offset zw
  BlendMode blend = BlendMode::Opaque;
  bool fog = true;
  bool lit = false;
  bool depthWrite = true;
  // Skip back faces (closed opaque solids); `mirrored` when the placement flips the winding.
  bool cullBackFaces = false;
  bool mirrored = false;
};

// Where one copy of a mesh goes in an instanced draw, and what it changes of the shared draw.
struct MeshInstance {
  glm::mat4 model{1.0f};
  glm::vec4 color{1.0f};
  glm::vec4 textureTransform{1.0f, 1.0f, 0.0f, 0.0f};
};

struct DrawVertex {
  glm::vec3 position;
  glm::vec2 uv;
  glm::vec4 color;
};

// Streamed triangles (UI, particles, texts), already in the space of `viewProjection`.
struct TriangleBatch {
  std::vector<DrawVertex> vertices;  // three per triangle
  const Texture* texture = nullptr;
  // Texture's alpha only (glyphs drawn white), multiplied by the vertex colour.
  bool alphaTexture = false;
  BlendMode blend = BlendMode::Transparent;
  glm::mat4 viewProjection{1.0f};
  bool depthTest = false;
  // Drawn on the far plane behind what is already there (depth tested against it, never written):
  // a background drawn after the opaque scene covers only the pixels the scene left free.
  bool farPlane = false;
  FogParams fog;
  // Draw only inside this rectangle (min x, min y, max x, max y in the space of viewProjection).
  bool clipped = false;
  glm::vec4 clipRect{0.0f};
};

// What a drawing backend does with a frame. The null backend draws nothing, so every test runs
// without a GPU; the OpenGL backend draws for real.
class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual bool IsNull() const { return false; }
  virtual void BeginFrame(int width, int height) = 0;
  virtual void BeginCamera(const CameraPass& pass) = 0;
  virtual void DrawMesh(const MeshDraw& draw) = 0;
  // Copies of one mesh sharing `shared`'s texture and states, drawn in the order given (one draw
  // call where the backend can instance).
  virtual void DrawMeshInstances(const MeshDraw& shared, const std::vector<MeshInstance>& instances) {
    MeshDraw draw = shared;
    for (const MeshInstance& instance : instances) {
      draw.model = instance.model;
      draw.color = instance.color;
      draw.textureTransform = instance.textureTransform;
      DrawMesh(draw);
    }
  }
  virtual void DrawTriangles(const TriangleBatch& batch) = 0;
  // Between these two the cameras draw into a scene target of the given size (smaller than the
  // frame); EndScene stretches it over the whole frame, and the cameras after it draw at the
  // frame's own size. A backend that cannot keep such a target draws the scene at the frame's size.
  virtual void BeginScene(int width, int height) {}
  virtual void EndScene() {}
  virtual void EndFrame() = 0;
  // The last frame as RGBA rows, top row first; false when nothing can be read.
  virtual bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) { return false; }
  // What the last finished frame cost; zeros for a backend that does not count.
  const FrameStats& frameStats() const { return lastStats_; }

 protected:
  FrameStats lastStats_;
};

}  // namespace engine
