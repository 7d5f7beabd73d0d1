#pragma once
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/render/RenderBackend.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Texture;

// Something a canvas draws in its rectangle: a colour, and whether it takes pointer events.
class Graphic : public Component {
 public:
  const glm::vec4& color() const { return color_; }
  void SetColor(const glm::vec4& c) { color_ = c; }
  float alpha() const { return color_.a; }
  void SetAlpha(float a) { color_.a = a; }
  bool raycastTarget() const { return raycastTarget_; }
  void SetRaycastTarget(bool on) { raycastTarget_ = on; }

  // Triangles in root-canvas space for the rectangle `r` placed by `toCanvas`, with the colour
  // multiplied by the inherited group alpha. The texture is what the triangles sample.
  virtual void Populate(std::vector<DrawVertex>& out, const glm::mat4& toCanvas, const RectTransform::Rect& r,
                        float groupAlpha, float scaleFactor) = 0;
  virtual const Texture* texture(float scaleFactor) = 0;
  virtual bool alphaTexture() const { return false; }

 protected:
  static void AddQuad(std::vector<DrawVertex>& out, const glm::mat4& m, glm::vec2 min, glm::vec2 max, glm::vec2 uvMin,
                      glm::vec2 uvMax, const glm::vec4& color);

  glm::vec4 color_{1.0f};
  bool raycastTarget_ = true;
};

}  // namespace engine
