#pragma once
#include <memory>
#include <string>

#include <glm/glm.hpp>

namespace engine {

class Texture;

enum class BlendMode { Opaque, Transparent, Additive };

// Surface of a mesh: colour, main texture, blending and whether linear fog applies. Materials are
// shared between renderers; MeshRenderer::material() gives a renderer its own copy.
class Material {
 public:
  explicit Material(std::string name = "Material", glm::vec4 color = glm::vec4(1.0f)) : name_(std::move(name)), color_(color) {}
  static std::shared_ptr<Material> Create(std::string name, glm::vec4 color = glm::vec4(1.0f));

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const glm::vec4& color() const { return color_; }
  void SetColor(const glm::vec4& color) { color_ = color; }

  // By picture name (resolved through the texture library when drawn) or by texture.
  const std::string& mainTextureName() const { return mainTextureName_; }
  void SetMainTextureName(const std::string& name);
  void SetMainTexture(std::shared_ptr<Texture> texture);
  // The texture to draw with; resolves a name on first use. Null draws plain colour.
  std::shared_ptr<Texture> mainTexture() const;
  glm::vec2 mainTextureScale{1.0f};
  glm::vec2 mainTextureOffset{0.0f};

  bool fog() const { return fog_; }
  void SetFog(bool on) { fog_ = on; }
  // Lit materials get a simple directional shade so solid shapes read as 3D.
  bool lit() const { return lit_; }
  void SetLit(bool on) { lit_ = on; }
  BlendMode blend() const { return blend_; }
  void SetBlend(BlendMode blend) { blend_ = blend; }
  // Draw order inside a camera: lower first; transparent materials are also sorted back to front.
  int renderQueue() const { return renderQueue_; }
  void SetRenderQueue(int queue) { renderQueue_ = queue; }
  bool depthWrite() const { return depthWrite_; }
  void SetDepthWrite(bool on) { depthWrite_ = on; }

 private:
  std::string name_;
  glm::vec4 color_;
  std::string mainTextureName_;
  mutable std::shared_ptr<Texture> mainTexture_;
  mutable bool textureResolved_ = true;
  bool fog_ = true;
  bool lit_ = false;
  BlendMode blend_ = BlendMode::Opaque;
  int renderQueue_ = 2000;
  bool depthWrite_ = true;
};

}  // namespace engine
