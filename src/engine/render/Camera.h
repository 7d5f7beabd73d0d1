#pragma once
#include <cstdint>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/render/LayerMask.h"

namespace engine {

enum class CameraClearFlags { SolidColor, Depth, Nothing };

// A view of the scene. Cameras are drawn in order of depth; each draws the objects whose layer is
// in its culling mask. It looks along its transform's forward (+z) with +y up.
class Camera : public Cloneable<Camera> {
 public:
  // The camera on the object of that name, or null.
  static Camera* Find(std::string_view objectName);

  float fieldOfView() const { return fieldOfView_; }  // vertical, degrees
  void SetFieldOfView(float degrees) { fieldOfView_ = degrees; }
  float nearClipPlane() const { return near_; }
  void SetNearClipPlane(float v) { near_ = v; }
  float farClipPlane() const { return far_; }
  void SetFarClipPlane(float v) { far_ = v; }
  bool orthographic() const { return orthographic_; }
  void SetOrthographic(bool on) { orthographic_ = on; }
  // Half the view height in world units, for orthographic cameras.
  float orthographicSize() const { return orthographicSize_; }
  void SetOrthographicSize(float v) { orthographicSize_ = v; }
  uint32_t cullingMask() const { return cullingMask_; }
  void SetCullingMask(uint32_t mask) { cullingMask_ = mask; }
  float depth() const { return depth_; }
  void SetDepth(float depth) { depth_ = depth; }
  CameraClearFlags clearFlags() const { return clearFlags_; }
  void SetClearFlags(CameraClearFlags flags) { clearFlags_ = flags; }
  const glm::vec4& backgroundColor() const { return background_; }
  void SetBackgroundColor(const glm::vec4& c) { background_ = c; }

  float aspect() const;
  glm::mat4 projectionMatrix() const;
  // World to the camera's view space in the drawing convention (looking down -z).
  glm::mat4 worldToCameraMatrix() const;
  // Screen pixels (origin bottom left) and depth in world units along the view.
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  float fieldOfView_ = 60.0f;
  float near_ = 0.3f;
  float far_ = 1000.0f;
  bool orthographic_ = false;
  float orthographicSize_ = 5.0f;
  uint32_t cullingMask_ = LayerMask::kEverything;
  float depth_ = 0.0f;
  CameraClearFlags clearFlags_ = CameraClearFlags::SolidColor;
  glm::vec4 background_{0.19f, 0.3f, 0.47f, 1.0f};
};

}  // namespace engine
