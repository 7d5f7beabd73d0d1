#pragma once
#include <memory>
#include <string>

#include "engine/ui/Graphic.h"

namespace engine {

// A sprite (by picture name, see TextureLibrary) tinted by a colour. Filled images show only the
// fillAmount part of the sprite (a progress bar or a radial gauge); sliced images keep the
// sprite's border unscaled.
class Image : public Cloneable<Image, Graphic> {
 public:
  enum class Type { Simple, Sliced, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial360 };

  Image() = default;
  explicit Image(std::string sprite, glm::vec4 color = glm::vec4(1.0f));

  const std::string& sprite() const { return sprite_; }
  void SetSprite(const std::string& pictureName);
  // A texture of its own instead of a named sprite (downloaded avatars, generated pictures).
  void SetTexture(std::shared_ptr<Texture> texture);
  Type type() const { return type_; }
  void SetType(Type type) { type_ = type; }
  FillMethod fillMethod() const { return fillMethod_; }
  void SetFillMethod(FillMethod method) { fillMethod_ = method; }
  // 0 fills from the left / bottom / top (radial), 1 from the right / top.
  int fillOrigin() const { return fillOrigin_; }
  void SetFillOrigin(int origin) { fillOrigin_ = origin; }
  bool fillClockwise() const { return fillClockwise_; }
  void SetFillClockwise(bool on) { fillClockwise_ = on; }
  float fillAmount() const { return fillAmount_; }
  void SetFillAmount(float amount);
  bool preserveAspect() const { return preserveAspect_; }
  void SetPreserveAspect(bool on) { preserveAspect_ = on; }
  // Resizes the rectangle to the sprite's native size.
  void SetNativeSize();

  void Populate(std::vector<DrawVertex>& out, const glm::mat4& toCanvas, const RectTransform::Rect& r, float groupAlpha,
                float scaleFactor) override;
  const Texture* texture(float scaleFactor) override;

 private:
  void PopulateSliced(std::vector<DrawVertex>& out, const glm::mat4& m, const RectTransform::Rect& r, const glm::vec4& c);
  void PopulateRadial(std::vector<DrawVertex>& out, const glm::mat4& m, const RectTransform::Rect& r, const glm::vec4& c);

  std::string sprite_;
  std::shared_ptr<Texture> texture_;
  bool resolved_ = false;
  // Where the picture lies in texture_ (the sprite atlas for built-in sprites), and its own size.
  glm::vec4 uvRect_{0.0f, 0.0f, 1.0f, 1.0f};
  glm::vec2 pictureSize_{0.0f};
  glm::vec4 border_{0.0f};
  Type type_ = Type::Simple;
  FillMethod fillMethod_ = FillMethod::Horizontal;
  int fillOrigin_ = 0;
  bool fillClockwise_ = true;
  float fillAmount_ = 1.0f;
  bool preserveAspect_ = false;
};

}  // namespace engine
