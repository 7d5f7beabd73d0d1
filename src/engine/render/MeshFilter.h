#pragma once
#include <memory>

#include "engine/core/Component.h"

namespace engine {

class Mesh;

// Holds the mesh that the object's MeshRenderer draws.
class MeshFilter : public Cloneable<MeshFilter> {
 public:
  MeshFilter() = default;
  explicit MeshFilter(std::shared_ptr<Mesh> mesh) : mesh_(std::move(mesh)) {}
  const std::shared_ptr<Mesh>& mesh() const { return mesh_; }
  void SetMesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }

 private:
  std::shared_ptr<Mesh> mesh_;
};

}  // namespace engine
