#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <array>
#include <tuple>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/NullRenderBackend.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderScale.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIRenderer.h"

namespace engine {

namespace {
template <class T>
void AddUnique(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}
template <class T>
void RemoveItem(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}  // namespace

RenderSystem::RenderSystem() : backend_(std::make_unique<NullRenderBackend>()) {}
RenderSystem::~RenderSystem() = default;

RenderSystem& RenderSystem::Get() { return Engine::Get().System<RenderSystem>(); }

void RenderSystem::SetBackend(std::unique_ptr<RenderBackend> backend) {
  backend_ = backend ? std::move(backend) : std::make_unique<NullRenderBackend>();
}

void RenderSystem::Add(Camera* camera) { AddUnique(cameras_, camera); }
void RenderSystem::Remove(Camera* camera) { RemoveItem(cameras_, camera); }
void RenderSystem::Add(MeshRenderer* renderer) { AddUnique(renderers_, renderer); }
void RenderSystem::Remove(MeshRenderer* renderer) { RemoveItem(renderers_, renderer); }
void RenderSystem::Add(ParticleSystem* particles) { AddUnique(particles_, particles); }
void RenderSystem::Remove(ParticleSystem* particles) { RemoveItem(particles_, particles); }
void RenderSystem::Add(Canvas* canvas) { AddUnique(canvases_, canvas); }
void RenderSystem::Remove(Canvas* canvas) { RemoveItem(canvases_, canvas); }

std::vector<Camera*> RenderSystem::SortedCameras() const {
  std::vector<Camera*> sorted = cameras_;
  std::stable_sort(sorted.begin(), sorted.end(), [](Camera* a, Camera* b) { return a->depth() < b->depth(); });
  return sorted;
}

void RenderSystem::OnTimers(double deltaTime, double unscaledDeltaTime) {
  const auto systems = particles_;  // stepping never enables or disables, but stay safe
  for (ParticleSystem* ps : systems) ps->Step(static_cast<float>(deltaTime), static_cast<float>(unscaledDeltaTime));
}

void RenderSystem::OnRender() {
  if (backend_->IsNull()) return;
  Render();
}

CameraPass RenderSystem::MakePass(const Camera& camera, glm::ivec2 viewportSize) const {
  CameraPass pass;
  pass.viewport = glm::ivec4(0, 0, viewportSize.x, viewportSize.y);
  pass.clearColor = camera.clearFlags() == CameraClearFlags::SolidColor;
  pass.clearDepth = camera.clearFlags() != CameraClearFlags::Nothing;
  pass.clear = camera.backgroundColor();
  pass.view = camera.worldToCameraMatrix();
  pass.projection = camera.projectionMatrix();
  const RenderSettings& settings = RenderSettings::Get();
  pass.fog.enabled = settings.fog;
  pass.fog.color = settings.fogColor;
  pass.fog.start = settings.fogStartDistance;
  pass.fog.end = settings.fogEndDistance;
  pass.ambient = settings.ambientLight;
  pass.lightDirection = settings.lightDirection;
  return pass;
}

int RenderSystem::LastSceneCamera(const std::vector<Camera*>& cameras) const {
  for (int i = static_cast<int>(cameras.size()) - 1; i >= 0; --i) {
    const uint32_t mask = cameras[static_cast<size_t>(i)]->cullingMask() & ~(1u << LayerMask::kUI);
    if (mask == 0) continue;
    for (MeshRenderer* r : renderers_) {
      const GameObject* object = r->gameObject();
      if (r->enabled() && LayerMask::Contains(mask, object->layer()) && object->activeInHierarchy()) return i;
    }
    for (ParticleSystem* ps : particles_) {
      if (!ps->onCanvas && ps->particleCount() > 0 && LayerMask::Contains(mask, ps->gameObject()->layer())) return i;
    }
  }
  return -1;
}

void RenderSystem::Render() {
  stats_ = Stats{};
  const glm::ivec2 frameSize(Screen::width(), Screen::height());
  backend_->BeginFrame(frameSize.x, frameSize.y);
  std::vector<Camera*> cameras;
  for (Camera* camera : SortedCameras()) {
    if (camera->isActiveAndEnabled()) cameras.push_back(camera);
  }
  // The 3D scene (every camera up to the last that draws meshes or effects beyond the UI layer)
  // may be drawn at a lower resolution and stretched over the frame; the HUD after it stays sharp.
  const int lastScene = LastSceneCamera(cameras);
  const float scale = lastScene >= 0 ? RenderScale::Get().scale() : 1.0f;
  const glm::ivec2 sceneSize = glm::max(glm::ivec2(1), glm::ivec2(glm::round(glm::vec2(frameSize) * scale)));
  const bool scaled = sceneSize != frameSize;
  stats_.sceneCameras = lastScene + 1;
  stats_.sceneScale = scaled ? scale : 1.0f;
  if (scaled) backend_->BeginScene(sceneSize.x, sceneSize.y);
  viewportSize_ = scaled ? sceneSize : frameSize;
  // A camera that clears the colour and draws only canvases (a sky picture), followed by one that
  // keeps the colour: its canvases are drawn inside the next camera, after that camera's opaque
  // meshes and behind them, so the sky is shaded only where the scene leaves it visible. The
  // picture is the same: opaque meshes overwrite what lies under them.
  std::vector<Canvas*> background;
  for (size_t i = 0; i < cameras.size(); ++i) {
    Camera& camera = *cameras[i];
    const bool deferrable = background.empty() && i + 1 < cameras.size() && DrawsOnlyCanvases(camera) &&
                            cameras[i + 1]->clearFlags() == CameraClearFlags::Depth;
    if (deferrable) {
      backend_->BeginCamera(MakePass(camera, viewportSize_));
      background = CanvasesOf(camera);
    } else {
      DrawCamera(camera, background);
      background.clear();
    }
    ++stats_.cameras;
    if (scaled && static_cast<int>(i) == lastScene) {
      backend_->EndScene();
      viewportSize_ = frameSize;
    }
  }
  // Overlay canvases go over every camera, lowest sorting order first.
  std::vector<Canvas*> overlays;
  for (Canvas* c : canvases_) {
    if (c->renderMode() == CanvasRenderMode::ScreenSpaceOverlay && c->isRootCanvas()) overlays.push_back(c);
  }
  std::stable_sort(overlays.begin(), overlays.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder() < b->sortingOrder(); });
  if (!overlays.empty()) {
    CameraPass pass;
    pass.viewport = glm::ivec4(0, 0, Screen::width(), Screen::height());
    pass.clearDepth = true;
    backend_->BeginCamera(pass);
    for (Canvas* c : overlays) stats_.batches += UIRenderer::DrawCanvas(*c, *backend_);
  }
  backend_->EndFrame();
}

struct RenderSystem::DrawItem {
  MeshDraw draw;
  int queue = 0;
  float distance = 0.0f;
};

namespace {

// Draws that can share one instanced call: same mesh, texture and states.
bool SameGroup(const MeshDraw& a, const MeshDraw& b) {
  return a.mesh == b.mesh && a.texture == b.texture && a.blend == b.blend && a.fog == b.fog && a.lit == b.lit &&
         a.depthWrite == b.depthWrite && a.cullBackFaces == b.cullBackFaces && a.mirrored == b.mirrored;
}

// An order of groups by mesh and state that is the same in every run (ids, not addresses).
auto GroupKey(const MeshDraw& d) {
  return std::make_tuple(d.mesh->id(), d.texture ? d.texture->id() : 0, static_cast<int>(d.blend), d.fog, d.lit, d.depthWrite,
                         d.cullBackFaces, d.mirrored);
}

// The six planes of a view volume (x, y, z of the normal and the offset), pointing inward.
std::array<glm::vec4, 6> FrustumPlanes(const glm::mat4& viewProjection) {
  auto row = [&](int i) { return glm::vec4(viewProjection[0][i], viewProjection[1][i], viewProjection[2][i], viewProjection[3][i]); };
  return {row(3) + row(0), row(3) - row(0), row(3) + row(1), row(3) - row(1), row(3) + row(2), row(3) - row(2)};
}

// Whether a mesh placed by `model` lies wholly outside the view volume (it would draw nothing).
bool OutsideView(const std::array<glm::vec4, 6>& planes, const Mesh& mesh, const glm::mat4& model) {
  const Mesh::BoundingSphere& sphere = mesh.boundingSphere();
  const glm::vec3 centre(model * glm::vec4(sphere.centre, 1.0f));
  const float scale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])), glm::length(glm::vec3(model[2]))});
  const float radius = sphere.radius * scale;
  for (const glm::vec4& p : planes) {
    const float length = glm::length(glm::vec3(p));
    if (glm::dot(glm::vec3(p), centre) + p.w < -radius * length) return true;
  }
  return false;
}

}  // namespace

void RenderSystem::CollectMeshes(const Camera& camera, const glm::vec3& cameraPos, std::vector<DrawItem>& opaque,
                                 std::vector<DrawItem>& transparent) {
  const uint32_t mask = camera.cullingMask();
  const auto planes = FrustumPlanes(camera.projectionMatrix() * camera.worldToCameraMatrix());
  for (MeshRenderer* r : renderers_) {
    GameObject* object = r->gameObject();
    if (!LayerMask::Contains(mask, object->layer()) || !r->enabled() || !object->activeInHierarchy()) continue;
    MeshFilter* filter = object->GetComponent<MeshFilter>();
    const Material* material = r->sharedMaterial().get();
    if (!filter || !filter->mesh() || !material || filter->mesh()->indices.empty()) continue;
    DrawItem item;
    item.draw.mesh = filter->mesh().get();
    item.draw.model = glm::translate(glm::mat4(1.0f), r->drawOffset()) * object->transform().localToWorldMatrix();
    if (OutsideView(planes, *item.draw.mesh, item.draw.model)) {
      ++stats_.culled;
      continue;
    }
    item.draw.color = material->color();
    item.draw.texture = material->mainTexture().get();
    item.draw.textureTransform = glm::vec4(material->mainTextureScale, material->mainTextureOffset);
    item.draw.blend = material->blend();
    item.draw.fog = material->fog();
    item.draw.lit = material->lit();
    item.draw.depthWrite = material->depthWrite() && material->blend() == BlendMode::Opaque;
    // Hidden back faces cost rasterising for nothing; a blended solid shows its back through its front.
    item.draw.cullBackFaces = item.draw.mesh->closed() && item.draw.depthWrite;
    item.draw.mirrored = glm::determinant(glm::mat3(item.draw.model)) < 0.0f;
    item.queue = material->renderQueue();
    item.distance = glm::length(glm::vec3(item.draw.model[3]) - cameraPos);
    (material->blend() == BlendMode::Opaque ? opaque : transparent).push_back(item);
  }
}

void RenderSystem::DrawGroup(const std::vector<const DrawItem*>& group) {
  instances_.clear();
  for (const DrawItem* item : group) instances_.push_back({item->draw.model, item->draw.color, item->draw.textureTransform});
  backend_->DrawMeshInstances(group.front()->draw, instances_);
  ++stats_.meshGroups;
  stats_.meshDraws += static_cast<int>(group.size());
  stats_.triangles += static_cast<int>(group.front()->draw.mesh->indices.size() / 3 * group.size());
}

void RenderSystem::DrawInOrder(const std::vector<DrawItem>& items) {
  std::vector<const DrawItem*> group;
  for (const DrawItem& item : items) {
    if (!group.empty() && !SameGroup(group.front()->draw, item.draw)) {
      DrawGroup(group);
      group.clear();
    }
    group.push_back(&item);
  }
  if (!group.empty()) DrawGroup(group);
}

void RenderSystem::DrawOpaque(std::vector<DrawItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) { return a.queue < b.queue; });
  // Within a queue, depth-writing meshes may go in any order: they are grouped by mesh and state
  // (one instanced draw each), the groups drawn nearest first and each group's copies front to
  // back, so that hidden fragments fail the depth test early. A mesh that does not write depth
  // keeps its place.
  size_t begin = 0;
  while (begin < items.size()) {
    size_t end = begin;
    while (end < items.size() && items[end].queue == items[begin].queue && items[end].draw.depthWrite) ++end;
    if (end == begin) {
      DrawInOrder({items[begin]});
      ++begin;
      continue;
    }
    std::sort(items.begin() + static_cast<std::ptrdiff_t>(begin), items.begin() + static_cast<std::ptrdiff_t>(end),
              [](const DrawItem& a, const DrawItem& b) {
                const auto ka = GroupKey(a.draw), kb = GroupKey(b.draw);
                if (ka != kb) return ka < kb;
                return a.distance < b.distance;
              });
    std::vector<std::vector<const DrawItem*>> groups;
    for (size_t i = begin; i < end; ++i) {
      if (groups.empty() || !SameGroup(groups.back().front()->draw, items[i].draw)) groups.emplace_back();
      groups.back().push_back(&items[i]);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.front()->distance < b.front()->distance; });
    for (const auto& group : groups) DrawGroup(group);
    begin = end;
  }
}

bool RenderSystem::DrawsOnlyCanvases(const Camera& camera) {
  return camera.clearFlags() == CameraClearFlags::SolidColor && camera.cullingMask() == 0;
}

std::vector<Canvas*> RenderSystem::CanvasesOf(const Camera& camera) const {
  std::vector<Canvas*> canvases;
  for (Canvas* c : canvases_) {
    if (c->renderMode() == CanvasRenderMode::ScreenSpaceCamera && c->worldCamera() == &camera && c->isRootCanvas()) {
      canvases.push_back(c);
    }
  }
  std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder() < b->sortingOrder(); });
  return canvases;
}

void RenderSystem::DrawCamera(Camera& camera, const std::vector<Canvas*>& background) {
  const CameraPass pass = MakePass(camera, viewportSize_);
  backend_->BeginCamera(pass);
  const glm::mat4 cameraWorld = camera.transform()->localToWorldMatrix();
  const glm::vec3 cameraPos(cameraWorld[3]);

  std::vector<DrawItem> opaque;
  std::vector<DrawItem> transparent;
  CollectMeshes(camera, cameraPos, opaque, transparent);
  DrawOpaque(opaque);
  for (Canvas* c : background) stats_.batches += UIRenderer::DrawCanvas(*c, *backend_, true);
  // Blended meshes back to front; neighbours in that order that share mesh and state are drawn
  // as one instanced call, which keeps the order.
  std::stable_sort(transparent.begin(), transparent.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.queue != b.queue) return a.queue < b.queue;
    return a.distance > b.distance;
  });
  DrawInOrder(transparent);
  DrawCameraParticles(camera, pass, cameraWorld);
  for (Canvas* c : CanvasesOf(camera)) stats_.batches += UIRenderer::DrawCanvas(*c, *backend_);
}

void RenderSystem::DrawCameraParticles(const Camera& camera, const CameraPass& pass, const glm::mat4& cameraWorld) {
  const uint32_t mask = camera.cullingMask();
  const glm::vec3 right = glm::normalize(glm::vec3(cameraWorld[0]));
  const glm::vec3 up = glm::normalize(glm::vec3(cameraWorld[1]));
  // Effects one after another with the same picture and blending go into one batch, in the same
  // order as drawing them apart.
  TriangleBatch batch;
  batch.viewProjection = pass.projection * pass.view;
  batch.depthTest = true;
  auto flush = [&]() {
    if (batch.vertices.empty()) return;
    backend_->DrawTriangles(batch);
    ++stats_.batches;
    batch.vertices.clear();
  };
  for (ParticleSystem* ps : particles_) {
    GameObject* object = ps->gameObject();
    if (ps->onCanvas || ps->particleCount() == 0 || !LayerMask::Contains(mask, object->layer())) continue;
    const Material* material = ps->material();
    const Texture* texture = material->mainTexture().get();
    const bool fog = pass.fog.enabled && material->fog();
    if (texture != batch.texture || material->blend() != batch.blend || fog != batch.fog.enabled) flush();
    batch.texture = texture;
    batch.blend = material->blend();
    batch.fog = pass.fog;
    batch.fog.enabled = fog;
    const size_t first = batch.vertices.size();
    // The frame's height, not the pass's: an effect keeps its outline at every render scale.
    UIRenderer::AppendParticles(*ps, ps->transform()->localToWorldMatrix(), right, up, batch.viewProjection,
                                static_cast<float>(Screen::height()), batch.vertices);
    const glm::vec4 tint = material->color();
    for (size_t i = first; i < batch.vertices.size(); ++i) batch.vertices[i].color *= tint;
  }
  flush();
}

}  // namespace engine
