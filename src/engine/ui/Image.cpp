/*
 * Turns a picture and a tint into triangles for the canvas. A sprite name is only stored when set;
 * the first texture() call looks it up and fills in the texture, border, atlas rectangle and
 * picture size that Populate relies on. Populate can first fit the rectangle to the picture's
 * shape, then emits a plain, sliced, partly filled or radial shape with uvs that run from 0 to 1
 * over the picture. A last pass moves those uvs into the part of the texture the picture occupies.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureLibrary.h"

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979f;
}

Image::Image(std::string sprite, glm::vec4 color) : sprite_(std::move(sprite)) { color_ = color; }

void Image::SetSprite(const std::string& pictureName) {
  // The name alone does not decide: after SetTexture it is empty, so setting an empty name must
  // still get past here to drop that texture.
  if (pictureName == sprite_ && !texture_) return;
  sprite_ = pictureName;
  texture_.reset();
  resolved_ = false;
}

void Image::SetTexture(std::shared_ptr<Texture> texture) {
  texture_ = std::move(texture);
  // The texture is one whole picture, so the atlas rectangle and border of an earlier sprite must
  // go, or only a cutout of it would show.
  uvRect_ = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
  pictureSize_ = texture_ ? glm::vec2(texture_->width(), texture_->height()) : glm::vec2(0.0f);
  sprite_.clear();
  border_ = glm::vec4(0.0f);
  resolved_ = true;
}

// The limit keeps the uvs of a partial fill on the picture and a radial sweep within one turn.
void Image::SetFillAmount(float amount) { fillAmount_ = std::clamp(amount, 0.0f, 1.0f); }

void Image::SetNativeSize() {
  glm::vec2 size(0.0f);
  if (!sprite_.empty()) {
    size = TextureLibrary::Get().SpriteSize(sprite_);
  } else if (texture_) {
    size = glm::vec2(texture_->width(), texture_->height());
  }
  if (size.x <= 0.0f || size.y <= 0.0f) return;
  if (RectTransform* rt = RectTransform::Of(gameObject())) {
    // Native size applies to the anchored area too, as with point anchors.
    const glm::vec2 parent = rt->parentSize();
    // Cancels what the anchors contribute: in a parent 720 wide with anchors 0 to 1, a picture 200
    // wide gets a delta of -520, and 720 - 520 gives 200.
    rt->SetSizeDelta(size - parent * (rt->anchorMax() - rt->anchorMin()));
  }
}

const Texture* Image::texture(float) {
  if (!resolved_) {
    // Set before the lookup and whatever it returns, so a name without a picture is not looked up
    // again on each call.
    resolved_ = true;
    if (!sprite_.empty()) {
      Sprite s = TextureLibrary::Get().GetSprite(sprite_);
      texture_ = s.texture;
      border_ = s.border;
      uvRect_ = s.uvRect;
      pictureSize_ = glm::vec2(s.pixelSize);
    }
  }
  return texture_.get();
}

void Image::Populate(std::vector<DrawVertex>& out, const glm::mat4& m, const RectTransform::Rect& r, float groupAlpha,
                     float scaleFactor) {
  glm::vec4 c = color_;
  c.a *= groupAlpha;
  if (c.a <= 0.0f) return;
  // Called for its side effect: the size, border and atlas rectangle used below are not filled in
  // until the sprite is resolved.
  texture(scaleFactor);
  RectTransform::Rect rect = r;
  // The list may already hold vertices of other graphics; the uv pass at the end must touch only
  // those added from here on.
  const size_t first = out.size();
  if (preserveAspect_ && texture_ && pictureSize_.y > 0.0f) {
    const float aspect = pictureSize_.x / pictureSize_.y;
    // A 200 by 100 picture in a 300 by 100 rectangle has aspect 2 against 3, so the width shrinks
    // to 200 and x moves by 50 to centre it.
    if (rect.width / rect.height > aspect) {
      const float w = rect.height * aspect;
      rect.x += (rect.width - w) / 2;
      rect.width = w;
    } else {
      const float h = rect.width / aspect;
      rect.y += (rect.height - h) / 2;
      rect.height = h;
    }
  }
  switch (type_) {
    case Type::Simple:
      AddQuad(out, m, rect.min(), rect.max(), {0, 1}, {1, 0}, c);
      break;
    case Type::Sliced:
      PopulateSliced(out, m, rect, c);
      break;
    case Type::Filled:
      if (fillAmount_ <= 0.0f) return;
      if (fillMethod_ == FillMethod::Radial360) {
        PopulateRadial(out, m, rect, c);
      } else if (fillMethod_ == FillMethod::Horizontal) {
        const float w = rect.width * fillAmount_;
        // The uvs are cut along with the quad, so the picture is revealed and not squeezed: 0.25
        // of a width of 200 draws 50 units with u from 0 to 0.25.
        if (fillOrigin_ == 0) {
          AddQuad(out, m, rect.min(), {rect.x + w, rect.y + rect.height}, {0, 1}, {fillAmount_, 0}, c);
        } else {
          AddQuad(out, m, {rect.x + rect.width - w, rect.y}, rect.max(), {1 - fillAmount_, 1}, {1, 0}, c);
        }
      } else {
        const float h = rect.height * fillAmount_;
        if (fillOrigin_ == 0) {
          AddQuad(out, m, rect.min(), {rect.x + rect.width, rect.y + h}, {0, 1}, {1, 1 - fillAmount_}, c);
        } else {
          AddQuad(out, m, {rect.x, rect.y + rect.height - h}, rect.max(), {0, fillAmount_}, {1, 0}, c);
        }
      }
      break;
  }
  // Coordinates on the picture become coordinates on the atlas it sits in.
  if (uvRect_ != glm::vec4(0.0f, 0.0f, 1.0f, 1.0f)) {
    // For a picture at u 0.2 to 0.6 of the atlas, u 0.5 becomes 0.2 + 0.5 * 0.4 = 0.4.
    const glm::vec2 origin(uvRect_.x, uvRect_.y), extent(uvRect_.z - uvRect_.x, uvRect_.w - uvRect_.y);
    for (size_t i = first; i < out.size(); ++i) out[i].uv = origin + out[i].uv * extent;
  }
}

void Image::PopulateSliced(std::vector<DrawVertex>& out, const glm::mat4& m, const RectTransform::Rect& r,
                           const glm::vec4& c) {
  if (!texture_ || border_ == glm::vec4(0.0f)) {
    AddQuad(out, m, r.min(), r.max(), {0, 1}, {1, 0}, c);
    return;
  }
  const float tw = std::max(pictureSize_.x, 1.0f), th = std::max(pictureSize_.y, 1.0f);
  // Borders in canvas units, shrunk when the rectangle is smaller than both borders together.
  float l = border_.x, b = border_.y, rr = border_.z, t = border_.w;
  // Borders of 20 and 20 in a width of 30 give 0.75, so each takes 15 and the middle column has no
  // width. The small floor avoids dividing by zero when both are zero.
  const float sx = std::min(1.0f, r.width / std::max(l + rr, 1e-3f));
  const float sy = std::min(1.0f, r.height / std::max(b + t, 1e-3f));
  const float xs[4] = {r.x, r.x + l * sx, r.x + r.width - rr * sx, r.x + r.width};
  const float ys[4] = {r.y, r.y + b * sy, r.y + r.height - t * sy, r.y + r.height};
  const float us[4] = {0, l / tw, 1 - rr / tw, 1};
  // Texture rows are top first: v = 1 is the bottom of the picture.
  const float vs[4] = {1, 1 - b / th, t / th, 0};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      AddQuad(out, m, {xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j]}, {us[i + 1], vs[j + 1]}, c);
    }
  }
}

void Image::PopulateRadial(std::vector<DrawVertex>& out, const glm::mat4& m, const RectTransform::Rect& r,
                           const glm::vec4& c) {
  const glm::vec2 centre = r.center();
  const glm::vec2 half(r.width / 2, r.height / 2);
  // Origins: 0 bottom, 1 right, 2 top, 3 left.
  const float startAngles[4] = {-kPi / 2, 0.0f, kPi / 2, kPi};
  const float start = startAngles[std::clamp(fillOrigin_, 0, 3)];
  // The canvas has y up, so clockwise is a negative angle: a quarter fill from the bottom goes
  // from -90 to -180 degrees and ends at the left.
  const float sweep = 2 * kPi * fillAmount_ * (fillClockwise_ ? -1.0f : 1.0f);
  const int segments = std::max(2, static_cast<int>(std::ceil(64 * fillAmount_)));
  auto boundary = [&](float a) {
    const glm::vec2 d(std::cos(a), std::sin(a));
    // Distance along the ray to the left or right edge; the nearer of this and the top or bottom
    // edge is where the ray leaves the rectangle. A ray parallel to an edge gets a huge distance,
    // so the other one wins.
    const float tx = std::abs(d.x) > 1e-6f ? half.x / std::abs(d.x) : 1e9f;
    const float ty = std::abs(d.y) > 1e-6f ? half.y / std::abs(d.y) : 1e9f;
    return centre + d * std::min(tx, ty);
  };
  auto uvOf = [&](glm::vec2 p) { return glm::vec2((p.x - r.x) / r.width, 1 - (p.y - r.y) / r.height); };
  auto vertex = [&](glm::vec2 p) { return DrawVertex{glm::vec3(m * glm::vec4(p, 0.0f, 1.0f)), uvOf(p), c}; };
  for (int i = 0; i < segments; ++i) {
    const glm::vec2 a = boundary(start + sweep * i / segments);
    const glm::vec2 b = boundary(start + sweep * (i + 1) / segments);
    out.insert(out.end(), {vertex(centre), vertex(a), vertex(b)});
  }
}

}  // namespace engine
