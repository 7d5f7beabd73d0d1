#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

// Triangle mesh on the CPU; a drawing backend uploads it on first use and again when the revision
// changes. Coordinates follow the engine's transforms: x right, y up, z forward (into the screen).
class Mesh {
 public:
  explicit Mesh(std::string name = {});
  // Unique for the process, so a backend's cache never mistakes a new mesh for a freed one.
  uint64_t id() const { return id_; }

  const std::string& name() const { return name_; }
  std::vector<glm::vec3> vertices;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uv;
  std::vector<glm::vec4> colors;  // per vertex; white when empty
  std::vector<uint32_t> indices;
  // A closed solid: its back faces are always hidden behind its front faces, so opaque draws may
  // skip them. Set through MakeClosedSolid.
  bool closed() const { return closed_; }
  // Turns every triangle to face outward (counter-clockwise seen from outside) and marks the mesh
  // closed. For solids that enclose their volume. Outward is where the vertex normals point, or
  // away from the centre of the bounds for a solid seen whole from its centre (a star prism).
  enum class Outward { AlongNormals, AwayFromCentre };
  void MakeClosedSolid(Outward outward = Outward::AlongNormals);

  // Call after editing the arrays.
  void MarkChanged() { ++revision_; }
  uint64_t revision() const { return revision_; }
  void RecalculateNormals();
  glm::vec3 boundsMin() const;
  glm::vec3 boundsMax() const;
  // A sphere around every vertex (the bounds' centre), kept until the revision changes.
  struct BoundingSphere {
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
  };
  const BoundingSphere& boundingSphere() const;

  // Procedural shapes, centred on the origin.
  static std::shared_ptr<Mesh> Quad(float width = 1.0f, float height = 1.0f);         // in the XY plane, facing -z
  static std::shared_ptr<Mesh> Plane(float width, float depth, int segments = 1);    // in the XZ plane, facing up
  static std::shared_ptr<Mesh> Cube(const glm::vec3& size = glm::vec3(1.0f));
  static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int slices = 16, int stacks = 12);
  static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 1.0f, int slices = 16);
  static std::shared_ptr<Mesh> Cone(float radius = 0.5f, float height = 1.0f, int slices = 16);
  static std::shared_ptr<Mesh> Octahedron(float radius = 0.5f);
  // A flat star of `points` tips extruded along z by `depth`.
  static std::shared_ptr<Mesh> StarPrism(float outer = 0.5f, float inner = 0.22f, float depth = 0.2f, int points = 5);
  static std::shared_ptr<Mesh> Torus(float radius = 0.4f, float tube = 0.1f, int segments = 24, int sides = 8);

 private:
  void AddFace(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d, const glm::vec3& n);
  std::string name_;
  uint64_t id_;
  uint64_t revision_ = 1;
  bool closed_ = false;
  mutable BoundingSphere sphere_;
  mutable uint64_t sphereRevision_ = 0;
};

}  // namespace engine
