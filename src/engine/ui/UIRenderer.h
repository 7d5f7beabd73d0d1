#pragma once
#include "engine/render/RenderBackend.h"

namespace engine {

class Canvas;
class ParticleSystem;

// Draws a root canvas: graphics in tree order, batched while they share a texture, and the
// particle effects that live on the canvas, in canvas units.
class UIRenderer {
 public:
  // Returns the number of batches drawn. `farPlane`: behind everything drawn so far (a background
  // drawn after the opaque scene, see TriangleBatch::farPlane).
  static int DrawCanvas(Canvas& canvas, RenderBackend& backend, bool farPlane = false);
  // Appends camera-facing quads of a particle effect to a batch, in the space of `toSpace`.
  // Particles drawn large (at least half their picture's size on a screen `viewportHeight` pixels
  // high through `viewProjection`) are cut to the picture's visible outline.
  static void AppendParticles(ParticleSystem& ps, const glm::mat4& toSpace, const glm::vec3& right, const glm::vec3& up,
                              const glm::mat4& viewProjection, float viewportHeight, std::vector<DrawVertex>& out);
};

}  // namespace engine
