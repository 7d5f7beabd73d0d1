/*
 * Turns a canvas's node tree into triangle batches for the render backend. DrawCanvas gathers the
 * vertices of successive graphics in one open batch and flushes it when the texture, alpha mode or
 * clip changes. A particle effect flushes that batch first and is then drawn on its own, which
 * keeps the walk's order. AppendParticles takes its space, axes and projection from the caller and
 * only fills in vertices, so tint and clipping are left to DrawCanvas.
 */
#include "engine/ui/UIRenderer.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasWalker.h"
#include "engine/ui/Graphic.h"

namespace engine {

void UIRenderer::AppendParticles(ParticleSystem& ps, const glm::mat4& toSpace, const glm::vec3& right, const glm::vec3& up,
                                 const glm::mat4& viewProjection, float viewportHeight, std::vector<DrawVertex>& out) {
  const bool local = ps.simulationSpace == ParticleSpace::Local;
  const glm::vec3 scale(glm::length(glm::vec3(toSpace[0])), glm::length(glm::vec3(toSpace[1])), glm::length(glm::vec3(toSpace[2])));
  // Local particles follow the mean of the x and y scale, so scales 2 and 4 give 3. Others already
  // have positions in the output space and keep their size.
  const float sizeScale = local ? (scale.x + scale.y) * 0.5f : 1.0f;
  // Quads are cut to the part of the picture that shows: the transparent corners of a glow or a
  // sparkle are never shaded.
  static const std::vector<glm::vec2> kWholeQuad = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Texture* texture = ps.material()->mainTexture().get();
  const std::vector<glm::vec2>& visible = texture ? texture->VisibleOutline() : kWholeQuad;
  // Fewer than three points enclose no area; the fan below also reads the first two points
  // unchecked.
  if (visible.size() < 3) return;
  // Screen pixels per unit at a point: the projection's vertical scale over the point's depth.
  const float yScale = glm::length(glm::vec3(viewProjection[0][1], viewProjection[1][1], viewProjection[2][1])) * viewportHeight * 0.5f;
  // Half the picture's longer side: a 256 x 128 texture is trimmed from 128 pixels on screen.
  // Smaller particles use the plain quad, which has few vertices.
  const float trimFrom = texture ? 0.5f * static_cast<float>(std::max(texture->width(), texture->height())) : 0.0f;
  for (const Particle& p : ps.particles()) {
    // Age as a share of the lifetime, capped at 1 so colour and size never run past their end
    // values.
    const float t = std::min(1.0f, p.age / p.lifetime);
    const glm::vec4 color = p.color * (ps.colorStart + (ps.colorEnd - ps.colorStart) * t);
    if (color.a <= 0.0f) continue;
    // The last 0.5 makes this half the width, as corners lie at plus and minus r and u from the
    // centre.
    const float size = p.size * (ps.sizeStart + (ps.sizeEnd - ps.sizeStart) * t) * sizeScale * 0.5f;
    const glm::vec3 centre = local ? glm::vec3(toSpace * glm::vec4(p.position, 1.0f)) : p.position;
    const float a = glm::radians(p.rotation);
    // r and u are the right and up axes turned by the particle's rotation: at 90 degrees r points
    // along up and u against right.
    const glm::vec3 r = (right * std::cos(a) + up * std::sin(a)) * size;
    const glm::vec3 u = (up * std::cos(a) - right * std::sin(a)) * size;
    const float w = (viewProjection * glm::vec4(centre, 1.0f)).w;
    // Under a perspective projection w grows with depth; under an orthographic one it is 1. The
    // lower bound avoids dividing by zero at the camera.
    const float pixels = 2.0f * size * yScale / std::max(std::abs(w), 1e-6f);
    const std::vector<glm::vec2>& outline = pixels >= trimFrom ? visible : kWholeQuad;
    // Texture u runs along r, v (rows, top first) against u.
    auto vertex = [&](const glm::vec2& uv) { return DrawVertex{centre + (2 * uv.x - 1) * r + (1 - 2 * uv.y) * u, uv, color}; };
    // The outline is drawn as a fan around its first point, so n points give n - 2 triangles: four
    // points make (0, 1, 2) and (0, 2, 3).
    const DrawVertex first = vertex(outline[0]);
    DrawVertex previous = vertex(outline[1]);
    for (size_t i = 2; i < outline.size(); ++i) {
      const DrawVertex next = vertex(outline[i]);
      out.insert(out.end(), {first, previous, next});
      previous = next;
    }
  }
}

int UIRenderer::DrawCanvas(Canvas& canvas, RenderBackend& backend, bool farPlane) {
  const glm::vec2 size = canvas.canvasSize();
  const float scale = canvas.scaleFactor();
  // The origin is the canvas centre: a canvas 720 wide spans x from -360 to 360.
  const glm::mat4 projection = glm::ortho(-size.x / 2, size.x / 2, -size.y / 2, size.y / 2, -10000.0f, 10000.0f);
  int batches = 0;
  TriangleBatch batch;
  batch.viewProjection = projection;
  batch.farPlane = farPlane;
  // Only the vertices are cleared; texture, clip and blend keep their old values until the next
  // graphic sets them. An empty batch is neither drawn nor counted.
  auto flush = [&]() {
    if (!batch.vertices.empty()) {
      backend.DrawTriangles(batch);
      ++batches;
      batch.vertices.clear();
    }
  };
  const auto sameClip = [&](const CanvasWalker::Node& node) {
    // The rectangle matters only when clipping is on, so unclipped nodes match whatever theirs
    // holds.
    return batch.clipped == node.clipped && (!node.clipped || batch.clipRect == node.clipRect);
  };
  const auto outsideClip = [](const CanvasWalker::Node& node) {
    if (!node.clipped) return false;
    const glm::vec4 b = CanvasWalker::Bounds(node);
    // Both rectangles are min x, min y, max x, max y. A node that just touches the clip edge is
    // still drawn.
    return b.z < node.clipRect.x || b.x > node.clipRect.z || b.w < node.clipRect.y || b.y > node.clipRect.w;
  };
  CanvasWalker::Walk(canvas, [&](const CanvasWalker::Node& node) {
    if (node.alpha <= 0.0f) return;
    // Rows scrolled out of a mask cost nothing to draw.
    if (outsideClip(node)) return;
    for (const auto& component : node.object->components()) {
      if (!component->enabled()) continue;
      if (auto* graphic = dynamic_cast<Graphic*>(component.get())) {
        const size_t before = batch.vertices.size();
        std::vector<DrawVertex> vertices;
        // Populate must come before texture(): a Text may rebuild its layout here, and its texture
        // is that of the layout.
        graphic->Populate(vertices, node.toCanvas, node.rect, node.alpha, scale);
        if (vertices.empty()) continue;
        const Texture* texture = graphic->texture(scale);
        // With no vertices waiting, the batch's settings can be replaced without a flush.
        if (before > 0 && (texture != batch.texture || graphic->alphaTexture() != batch.alphaTexture ||
                           batch.blend != BlendMode::Transparent || !sameClip(node))) {
          flush();
        }
        batch.clipped = node.clipped;
        batch.clipRect = node.clipRect;
        batch.texture = texture;
        batch.alphaTexture = graphic->alphaTexture();
        batch.blend = BlendMode::Transparent;
        batch.vertices.insert(batch.vertices.end(), vertices.begin(), vertices.end());
      } else if (auto* ps = dynamic_cast<ParticleSystem*>(component.get())) {
        ps->onCanvas = true;
        if (ps->particleCount() == 0) continue;
        // Graphics met earlier in the walk must reach the backend before this effect.
        flush();
        TriangleBatch particles;
        particles.viewProjection = projection;
        particles.farPlane = farPlane;
        particles.texture = ps->material()->mainTexture().get();
        particles.blend = ps->material()->blend();
        particles.clipped = node.clipped;
        particles.clipRect = node.clipRect;
        glm::vec4 tint = ps->material()->color();
        // The node's alpha fades the whole effect, on top of each particle's own colour.
        tint.a *= node.alpha;
        // The viewport height is the canvas height in pixels. With this projection the pixels per
        // unit come out as the scale factor: a particle 100 units wide at scale 2 counts as 200
        // pixels.
        AppendParticles(*ps, node.toCanvas, glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), projection, size.y * scale, particles.vertices);
        for (auto& v : particles.vertices) v.color *= tint;
        backend.DrawTriangles(particles);
        ++batches;
      }
    }
  });
  // The last batch is still open when the walk ends.
  flush();
  return batches;
}

}  // namespace engine
