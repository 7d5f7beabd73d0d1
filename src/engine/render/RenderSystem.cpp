#include "engine/render/RenderSystem.h"

#include <algorithm>

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/NullRenderBackend.h"
#include "engine/render/ParticleSystem.h"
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

CameraPass RenderSystem::MakePass(const Camera& camera) const {
  CameraPass pass;
  pass.viewport = glm::ivec4(0, 0, Screen::width(), Screen::height());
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

void RenderSystem::Render() {
  stats_ = Stats{};
  backend_->BeginFrame(Screen::width(), Screen::height());
  for (Camera* camera : SortedCameras()) {
    if (!camera->isActiveAndEnabled()) continue;
    DrawCamera(*camera);
    ++stats_.cameras;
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

void RenderSystem::DrawCamera(Camera& camera) {
  const CameraPass pass = MakePass(camera);
  backend_->BeginCamera(pass);
  const uint32_t mask = camera.cullingMask();
  const glm::mat4 cameraWorld = camera.transform()->localToWorldMatrix();
  const glm::vec3 cameraPos(cameraWorld[3]);

  struct Item {
    MeshDraw draw;
    int queue;
    float distance;
  };
  std::vector<Item> opaque;
  std::vector<Item> transparent;
  for (MeshRenderer* r : renderers_) {
    GameObject* object = r->gameObject();
    if (!LayerMask::Contains(mask, object->layer()) || !r->enabled() || !object->activeInHierarchy()) continue;
    MeshFilter* filter = object->GetComponent<MeshFilter>();
    const Material* material = r->sharedMaterial().get();
    if (!filter || !filter->mesh() || !material) continue;
    Item item;
    item.draw.mesh = filter->mesh().get();
    item.draw.model = object->transform().localToWorldMatrix();
    item.draw.color = material->color();
    item.draw.texture = material->mainTexture().get();
    item.draw.textureTransform = glm::vec4(material->mainTextureScale, material->mainTextureOffset);
    item.draw.blend = material->blend();
    item.draw.fog = material->fog();
    item.draw.lit = material->lit();
    item.draw.depthWrite = material->depthWrite() && material->blend() == BlendMode::Opaque;
    item.queue = material->renderQueue();
    item.distance = glm::length(glm::vec3(item.draw.model[3]) - cameraPos);
    (material->blend() == BlendMode::Opaque ? opaque : transparent).push_back(item);
  }
  std::stable_sort(opaque.begin(), opaque.end(), [](const Item& a, const Item& b) { return a.queue < b.queue; });
  std::stable_sort(transparent.begin(), transparent.end(), [](const Item& a, const Item& b) {
    if (a.queue != b.queue) return a.queue < b.queue;
    return a.distance > b.distance;
  });
  for (const Item& item : opaque) {
    backend_->DrawMesh(item.draw);
    ++stats_.meshDraws;
    stats_.triangles += static_cast<int>(item.draw.mesh->indices.size() / 3);
  }
  for (const Item& item : transparent) {
    backend_->DrawMesh(item.draw);
    ++stats_.meshDraws;
    stats_.triangles += static_cast<int>(item.draw.mesh->indices.size() / 3);
  }
  for (ParticleSystem* ps : particles_) {
    GameObject* object = ps->gameObject();
    if (ps->onCanvas || ps->particleCount() == 0 || !LayerMask::Contains(mask, object->layer())) continue;
    DrawParticles(*ps, pass, cameraWorld);
  }
  std::vector<Canvas*> canvases;
  for (Canvas* c : canvases_) {
    if (c->renderMode() == CanvasRenderMode::ScreenSpaceCamera && c->worldCamera() == &camera && c->isRootCanvas()) {
      canvases.push_back(c);
    }
  }
  std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder() < b->sortingOrder(); });
  for (Canvas* c : canvases) stats_.batches += UIRenderer::DrawCanvas(*c, *backend_);
}

void RenderSystem::DrawParticles(ParticleSystem& ps, const CameraPass& pass, const glm::mat4& cameraWorld) {
  TriangleBatch batch;
  batch.viewProjection = pass.projection * pass.view;
  batch.texture = ps.material()->mainTexture().get();
  batch.blend = ps.material()->blend();
  batch.depthTest = true;
  batch.fog = pass.fog;
  batch.fog.enabled = pass.fog.enabled && ps.material()->fog();
  const glm::vec3 right = glm::normalize(glm::vec3(cameraWorld[0]));
  const glm::vec3 up = glm::normalize(glm::vec3(cameraWorld[1]));
  UIRenderer::AppendParticles(ps, ps.transform()->localToWorldMatrix(), right, up, batch.vertices);
  const glm::vec4 tint = ps.material()->color();
  for (auto& v : batch.vertices) v.color *= tint;
  backend_->DrawTriangles(batch);
  ++stats_.batches;
}

}  // namespace engine
