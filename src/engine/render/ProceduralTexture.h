#pragma once
#include <functional>

#include <glm/glm.hpp>

namespace engine {

class Texture;

// Pictures drawn in code from signed distances (negative inside), with smooth edges. Coordinates
// are normalised: -1..1 on both axes, y up.
class ProceduralTexture {
 public:
  using Distance = std::function<float(glm::vec2)>;
  using Shade = std::function<glm::vec4(glm::vec2 p, float distance)>;

  // White where the shape is, transparent elsewhere.
  static void Paint(Texture& texture, const Distance& shape);
  // Coloured by `shade` inside the shape (its alpha times the edge coverage).
  static void Paint(Texture& texture, const Distance& shape, const Shade& shade);
  // A vertical gradient from `top` to `bottom`, with optional dots (stars) of `dotColor`.
  static void Gradient(Texture& texture, const glm::vec4& top, const glm::vec4& bottom, int dots = 0,
                       const glm::vec4& dotColor = glm::vec4(1.0f), uint64_t seed = 1);

  static float Circle(glm::vec2 p, float radius);
  static float RoundRect(glm::vec2 p, glm::vec2 half, float radius);
  static float Star(glm::vec2 p, float outer, float inner, int points = 5);
  static float Heart(glm::vec2 p);
};

}  // namespace engine
