/*
 * Builds triangle meshes on the CPU and keeps their derived data in step. The shape functions fill
 * parallel vertex, normal and uv arrays plus an index list, and the solid ones end in
 * MakeClosedSolid, which settles the winding. For solids the index order is therefore free while
 * building, unless normals are computed from it, as in the cone. Edits to the public arrays must
 * be followed by MarkChanged, because the cached bounding sphere is renewed only when the revision
 * moves.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <cmath>

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979f;
// Atomic, so meshes created on different threads still get different ids.
std::atomic<uint64_t> g_nextMeshId{1};
}

Mesh::Mesh(std::string name) : name_(std::move(name)), id_(g_nextMeshId++) {}

// Needs every index in a complete triangle to be below vertices.size(). Vertices shared by several
// triangles end up with a blended, smooth normal.
void Mesh::RecalculateNormals() {
  normals.assign(vertices.size(), glm::vec3(0.0f));
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    const glm::vec3& a = vertices[indices[i]];
    const glm::vec3& b = vertices[indices[i + 1]];
    const glm::vec3& c = vertices[indices[i + 2]];
    // Left unnormalised: its length is twice the triangle's area, so larger faces weigh more in a
    // shared vertex's normal.
    const glm::vec3 n = glm::cross(b - a, c - a);
    for (int k = 0; k < 3; ++k) normals[indices[i + k]] += n;
  }
  for (auto& n : normals) {
    const float len = glm::length(n);
    // A vertex that no triangle uses, or whose contributions cancel out, gets straight up instead
    // of a division by zero.
    n = len > 0.0f ? n / len : glm::vec3(0, 1, 0);
  }
  MarkChanged();
}

// Only the index order changes; vertices and normals stay as they are. AlongNormals needs the
// normals filled in first: missing ones count as zero, and a zero sum leaves the triangle
// unturned.
void Mesh::MakeClosedSolid(Outward outward) {
  const glm::vec3 centre = (boundsMin() + boundsMax()) * 0.5f;
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    const uint32_t ia = indices[i], ib = indices[i + 1], ic = indices[i + 2];
    if (std::max({ia, ib, ic}) >= vertices.size()) continue;
    glm::vec3 normal(0.0f);
    if (outward == Outward::AwayFromCentre) {
      normal = (vertices[ia] + vertices[ib] + vertices[ic]) / 3.0f - centre;
    } else {
      for (uint32_t k : {ia, ib, ic}) normal += k < normals.size() ? normals[k] : glm::vec3(0.0f);
    }
    // Transforms are left-handed (z into the screen): a face seen counter-clockwise from outside
    // has its cross product pointing inward.
    const glm::vec3 facing = glm::cross(vertices[ib] - vertices[ia], vertices[ic] - vertices[ia]);
    // A positive dot product means the cross product points outward, so two corners are swapped to
    // reverse it. The unit cube's -z face starts with edges (1,0,0) and (1,1,0), whose cross
    // product is (0,0,1); against three normals of (0,0,-1) the dot product is -3 and the order
    // stays.
    if (glm::dot(facing, normal) > 0.0f) std::swap(indices[i + 1], indices[i + 2]);
  }
  closed_ = true;
  MarkChanged();
}

const Mesh::BoundingSphere& Mesh::boundingSphere() const {
  // The cached revision starts at 0 and the mesh's at 1, so the first call computes. After an edit
  // without MarkChanged the old sphere is returned.
  if (sphereRevision_ == revision_) return sphere_;
  sphereRevision_ = revision_;
  sphere_.centre = (boundsMin() + boundsMax()) * 0.5f;
  sphere_.radius = 0.0f;
  // The farthest vertex sets the radius, so the sphere holds all vertices but need not be the
  // smallest one. A unit cube gives about 0.866.
  for (const glm::vec3& v : vertices) sphere_.radius = std::max(sphere_.radius, glm::length(v - sphere_.centre));
  return sphere_;
}

glm::vec3 Mesh::boundsMin() const {
  glm::vec3 m(0.0f);
  // The first vertex replaces the zero start value, which would otherwise pull the bounds to the
  // origin. An empty mesh yields zero.
  for (size_t i = 0; i < vertices.size(); ++i) m = i == 0 ? vertices[i] : glm::min(m, vertices[i]);
  return m;
}

glm::vec3 Mesh::boundsMax() const {
  glm::vec3 m(0.0f);
  for (size_t i = 0; i < vertices.size(); ++i) m = i == 0 ? vertices[i] : glm::max(m, vertices[i]);
  return m;
}

// Corners go round the quad in order, and it is split along the a-c diagonal. Each face gets four
// vertices of its own, so adjoining faces can keep different normals and a hard edge. The base
// index must be taken before the insert.
void Mesh::AddFace(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
                   const glm::vec3& n) {
  const auto base = static_cast<uint32_t>(vertices.size());
  vertices.insert(vertices.end(), {a, b, c, d});
  normals.insert(normals.end(), {n, n, n, n});
  uv.insert(uv.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

std::shared_ptr<Mesh> Mesh::Quad(float width, float height) {
  auto m = std::make_shared<Mesh>("Quad");
  const float w = width / 2, h = height / 2;
  m->AddFace({-w, -h, 0}, {w, -h, 0}, {w, h, 0}, {-w, h, 0}, {0, 0, -1});
  // Not marked closed: a flat sheet encloses nothing, so its back may be in view.
  return m;
}

std::shared_ptr<Mesh> Mesh::Plane(float width, float depth, int segments) {
  auto m = std::make_shared<Mesh>("Plane");
  // At least one segment, or the divisions below would be by zero.
  segments = std::max(1, segments);
  for (int j = 0; j <= segments; ++j) {
    for (int i = 0; i <= segments; ++i) {
      const float u = static_cast<float>(i) / segments, v = static_cast<float>(j) / segments;
      m->vertices.emplace_back((u - 0.5f) * width, 0.0f, (v - 0.5f) * depth);
      m->normals.emplace_back(0, 1, 0);
      m->uv.emplace_back(u, v);
    }
  }
  // A grid of n segments has n + 1 vertices per row. With one segment, row is 2 and the only cell
  // uses 0, 2, 3 and 0, 3, 1.
  const auto row = static_cast<uint32_t>(segments + 1);
  for (uint32_t j = 0; j < static_cast<uint32_t>(segments); ++j) {
    for (uint32_t i = 0; i < static_cast<uint32_t>(segments); ++i) {
      const uint32_t a = j * row + i;
      m->indices.insert(m->indices.end(), {a, a + row, a + row + 1, a, a + row + 1, a + 1});
    }
  }
  return m;
}

std::shared_ptr<Mesh> Mesh::Cube(const glm::vec3& size) {
  auto m = std::make_shared<Mesh>("Cube");
  const glm::vec3 h = size * 0.5f;
  m->AddFace({-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z}, {0, 0, -1});
  m->AddFace({h.x, -h.y, h.z}, {-h.x, -h.y, h.z}, {-h.x, h.y, h.z}, {h.x, h.y, h.z}, {0, 0, 1});
  m->AddFace({-h.x, -h.y, h.z}, {-h.x, -h.y, -h.z}, {-h.x, h.y, -h.z}, {-h.x, h.y, h.z}, {-1, 0, 0});
  m->AddFace({h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, -h.z}, {1, 0, 0});
  m->AddFace({-h.x, h.y, -h.z}, {h.x, h.y, -h.z}, {h.x, h.y, h.z}, {-h.x, h.y, h.z}, {0, 1, 0});
  m->AddFace({-h.x, -h.y, h.z}, {h.x, -h.y, h.z}, {h.x, -h.y, -h.z}, {-h.x, -h.y, -h.z}, {0, -1, 0});
  // Uses the face normals given above to turn the triangles, so those normals must point outward.
  m->MakeClosedSolid();
  return m;
}

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int slices, int stacks) {
  auto m = std::make_shared<Mesh>("Sphere");
  for (int j = 0; j <= stacks; ++j) {
    const float v = static_cast<float>(j) / stacks;
    const float phi = v * kPi;
    // Runs one past the last slice: the first and last columns share positions but have u = 0 and
    // u = 1, so a texture wraps without a smeared seam. The defaults give 17 * 13 = 221 vertices.
    for (int i = 0; i <= slices; ++i) {
      const float u = static_cast<float>(i) / slices;
      const float theta = u * 2 * kPi;
      // A unit direction from the centre, used both as the normal and, scaled, as the position.
      // Stack 0 is the +y pole, where sin(phi) is 0 and the whole row falls on one point.
      const glm::vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
      m->vertices.push_back(n * radius);
      m->normals.push_back(n);
      m->uv.emplace_back(u, 1 - v);
    }
  }
  const auto row = static_cast<uint32_t>(slices + 1);
  for (uint32_t j = 0; j < static_cast<uint32_t>(stacks); ++j) {
    for (uint32_t i = 0; i < static_cast<uint32_t>(slices); ++i) {
      const uint32_t a = j * row + i;
      // Two triangles per cell; in the rows at the poles one of them collapses to no area, which
      // draws nothing.
      m->indices.insert(m->indices.end(), {a, a + 1, a + row + 1, a, a + row + 1, a + row});
    }
  }
  m->MakeClosedSolid();
  return m;
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int slices) {
  auto m = std::make_shared<Mesh>("Cylinder");
  const float h = height / 2;
  for (int i = 0; i <= slices; ++i) {
    const float t = static_cast<float>(i) / slices * 2 * kPi;
    const glm::vec3 n(std::cos(t), 0, std::sin(t));
    m->vertices.push_back(n * radius + glm::vec3(0, -h, 0));
    // Bottom and top vertices alternate, so column i sits at indices 2i and 2i + 1 and the side
    // strip below steps by two.
    m->vertices.push_back(n * radius + glm::vec3(0, h, 0));
    m->normals.insert(m->normals.end(), {n, n});
    m->uv.insert(m->uv.end(), {{static_cast<float>(i) / slices, 0}, {static_cast<float>(i) / slices, 1}});
  }
  for (uint32_t i = 0; i < static_cast<uint32_t>(slices); ++i) {
    const uint32_t a = i * 2;
    m->indices.insert(m->indices.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
  }
  // The caps repeat the rim positions with vertices of their own, because their normals run along
  // the axis while the side's point outward.
  for (int cap = 0; cap < 2; ++cap) {
    const float y = cap ? h : -h;
    const glm::vec3 n(0, cap ? 1.0f : -1.0f, 0);
    const auto centre = static_cast<uint32_t>(m->vertices.size());
    m->vertices.emplace_back(0, y, 0);
    m->normals.push_back(n);
    m->uv.emplace_back(0.5f, 0.5f);
    for (int i = 0; i <= slices; ++i) {
      const float t = static_cast<float>(i) / slices * 2 * kPi;
      m->vertices.emplace_back(std::cos(t) * radius, y, std::sin(t) * radius);
      m->normals.push_back(n);
      m->uv.emplace_back(0.5f + std::cos(t) / 2, 0.5f + std::sin(t) / 2);
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(slices); ++i) {
      // No wrap-around is needed: the rim has slices + 1 vertices, and the last repeats the first.
      m->indices.insert(m->indices.end(), {centre, centre + 1 + i, centre + 2 + i});
    }
  }
  m->MakeClosedSolid();
  return m;
}

std::shared_ptr<Mesh> Mesh::Cone(float radius, float height, int slices) {
  auto m = std::make_shared<Mesh>("Cone");
  const float h = height / 2;
  const auto tip = static_cast<uint32_t>(0);
  m->vertices.emplace_back(0, h, 0);
  m->uv.emplace_back(0.5f, 1.0f);
  for (int i = 0; i <= slices; ++i) {
    const float t = static_cast<float>(i) / slices * 2 * kPi;
    m->vertices.emplace_back(std::cos(t) * radius, -h, std::sin(t) * radius);
    m->uv.emplace_back(static_cast<float>(i) / slices, 0.0f);
  }
  // The tip is vertex 0 and the rim starts at 1. This order makes the cross products point
  // outward, which RecalculateNormals relies on.
  for (uint32_t i = 0; i < static_cast<uint32_t>(slices); ++i) m->indices.insert(m->indices.end(), {tip, 2 + i, 1 + i});
  const auto centre = static_cast<uint32_t>(m->vertices.size());
  m->vertices.emplace_back(0, -h, 0);
  m->uv.emplace_back(0.5f, 0.5f);
  // The base reuses the side's rim vertices, so the computed normals blend across the lower edge.
  for (uint32_t i = 0; i < static_cast<uint32_t>(slices); ++i) m->indices.insert(m->indices.end(), {centre, 1 + i, 2 + i});
  // Must come before MakeClosedSolid, which needs normals to judge the winding and then reverses
  // these triangles. Recalculating after that would turn the normals inward.
  m->RecalculateNormals();
  m->MakeClosedSolid();
  return m;
}

std::shared_ptr<Mesh> Mesh::Octahedron(float radius) {
  auto m = std::make_shared<Mesh>("Octahedron");
  const glm::vec3 p[6] = {{radius, 0, 0}, {-radius, 0, 0}, {0, radius, 0}, {0, -radius, 0}, {0, 0, radius}, {0, 0, -radius}};
  // Each face joins one x, one y and one z corner, covering the eight octants.
  const int faces[8][3] = {{0, 2, 4}, {4, 2, 1}, {1, 2, 5}, {5, 2, 0}, {4, 3, 0}, {1, 3, 4}, {5, 3, 1}, {0, 3, 5}};
  for (const auto& f : faces) {
    const auto base = static_cast<uint32_t>(m->vertices.size());
    // With the solid centred on the origin, the sum of a face's corners points straight out of it;
    // face {0, 2, 4} gives about (0.577, 0.577, 0.577). The radius must not be zero, or there is
    // nothing to normalise.
    const glm::vec3 n = glm::normalize(p[f[0]] + p[f[1]] + p[f[2]]);
    for (int k = 0; k < 3; ++k) {
      m->vertices.push_back(p[f[k]]);
      m->normals.push_back(n);
      // The integer division gives u = 0 for corner 0 and 1 for corner 2; the middle corner is the
      // top of the texture triangle.
      m->uv.emplace_back(k == 1 ? 0.5f : static_cast<float>(k / 2), k == 1 ? 1.0f : 0.0f);
    }
    m->indices.insert(m->indices.end(), {base, base + 1, base + 2});
  }
  m->MakeClosedSolid();
  return m;
}

std::shared_ptr<Mesh> Mesh::StarPrism(float outer, float inner, float depth, int points) {
  auto m = std::make_shared<Mesh>("Star");
  // Tips and notches alternate round the rim: 5 points give 10 rim vertices, 36 degrees apart,
  // starting with a tip straight up.
  const int rim = points * 2;
  const float d = depth / 2;
  auto rimPoint = [&](int i) {
    const float r = i % 2 == 0 ? outer : inner;
    const float t = kPi / 2 + static_cast<float>(i) / rim * 2 * kPi;
    return glm::vec2(std::cos(t) * r, std::sin(t) * r);
  };
  for (int side = 0; side < 2; ++side) {
    const float z = side ? d : -d;
    const glm::vec3 n(0, 0, side ? 1.0f : -1.0f);
    const auto centre = static_cast<uint32_t>(m->vertices.size());
    m->vertices.emplace_back(0, 0, z);
    m->normals.push_back(n);
    m->uv.emplace_back(0.5f, 0.5f);
    for (int i = 0; i < rim; ++i) {
      const glm::vec2 p = rimPoint(i);
      m->vertices.emplace_back(p.x, p.y, z);
      m->normals.push_back(n);
      // Fits the circle through the tips into the unit texture square, so outer must not be zero.
      m->uv.emplace_back(0.5f + p.x / (2 * outer), 0.5f + p.y / (2 * outer));
    }
    for (int i = 0; i < rim; ++i) {
      const uint32_t a = centre + 1 + static_cast<uint32_t>(i);
      // The rim has no repeated end vertex, so the last triangle wraps back to the first.
      const uint32_t b = centre + 1 + static_cast<uint32_t>((i + 1) % rim);
      m->indices.insert(m->indices.end(), {centre, a, b});
    }
  }
  for (int i = 0; i < rim; ++i) {
    const glm::vec2 a = rimPoint(i), b = rimPoint((i + 1) % rim);
    // The rim runs counter-clockwise, so this quarter turn of the edge points outward; AddFace
    // below receives its negative.
    const glm::vec3 n = glm::normalize(glm::vec3(b.y - a.y, a.x - b.x, 0.0f));
    m->AddFace({a.x, a.y, -d}, {b.x, b.y, -d}, {b.x, b.y, d}, {a.x, a.y, d}, -n);
  }
  // Its side normals point inward (the sides are shaded so); outward comes from the shape.
  m->MakeClosedSolid(Outward::AwayFromCentre);
  return m;
}

std::shared_ptr<Mesh> Mesh::Torus(float radius, float tube, int segments, int sides) {
  auto m = std::make_shared<Mesh>("Torus");
  for (int i = 0; i <= segments; ++i) {
    const float u = static_cast<float>(i) / segments * 2 * kPi;
    // The ring lies in the XY plane, so the hole is seen along z.
    const glm::vec3 centre(std::cos(u) * radius, std::sin(u) * radius, 0);
    for (int j = 0; j <= sides; ++j) {
      const float v = static_cast<float>(j) / sides * 2 * kPi;
      // Blends the ring's outward direction with z. At v = 0 it points away from the hole, so the
      // default torus reaches 0.4 + 0.1 = 0.5.
      const glm::vec3 n(std::cos(u) * std::cos(v), std::sin(u) * std::cos(v), std::sin(v));
      m->vertices.push_back(centre + n * tube);
      m->normals.push_back(n);
      m->uv.emplace_back(static_cast<float>(i) / segments, static_cast<float>(j) / sides);
    }
  }
  // Both directions repeat their first vertices at the end for the texture seam, hence sides + 1
  // per ring.
  const auto row = static_cast<uint32_t>(sides + 1);
  for (uint32_t i = 0; i < static_cast<uint32_t>(segments); ++i) {
    for (uint32_t j = 0; j < static_cast<uint32_t>(sides); ++j) {
      const uint32_t a = i * row + j;
      m->indices.insert(m->indices.end(), {a, a + row, a + row + 1, a, a + row + 1, a + 1});
    }
  }
  m->MakeClosedSolid();
  return m;
}

}  // namespace engine
