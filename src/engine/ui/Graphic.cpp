/*
 * Appends a rectangle as two triangles, a-b-c and a-c-d, that share the diagonal from min to max;
 * the matrix moves the corners, while uvs and colour pass through unchanged.
 */
#include "engine/ui/Graphic.h"

namespace engine {

void Graphic::AddQuad(std::vector<DrawVertex>& out, const glm::mat4& m, glm::vec2 min, glm::vec2 max, glm::vec2 uvMin,
                      glm::vec2 uvMax, const glm::vec4& color) {
  auto v = [&](glm::vec2 p, glm::vec2 uv) { return DrawVertex{glm::vec3(m * glm::vec4(p, 0.0f, 1.0f)), uv, color}; };
  const DrawVertex a = v(min, uvMin);
  const DrawVertex b = v({max.x, min.y}, {uvMax.x, uvMin.y});
  const DrawVertex c = v(max, uvMax);
  const DrawVertex d = v({min.x, max.y}, {uvMin.x, uvMax.y});
  out.insert(out.end(), {a, b, c, a, c, d});
}

}  // namespace engine
