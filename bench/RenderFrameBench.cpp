// A frame with the real OpenGL renderer (llvmpipe when there is no GPU): the sky picture, a
// scenery, 200 notes in flight and the HUD, at 540x960, 720x1280 and 1080x1920, with the 3D scene
// at 100 %, 75 % or 50 % of the frame's resolution or at the automatic scale (judged against a
// 120 Hz frame period: 8.33 ms). `--rasteriser-threads=N` sets llvmpipe's thread count (LP_NUM_THREADS)
// before the driver starts: `--rasteriser-threads=1` is the weak laptop. Our code's CPU time (engine frame minus the time
// spent inside backend calls) is reported apart from the backend + GL driver's wall time (inside
// the backend calls, each frame ending with glFinish so the driver's rasterising is counted where
// it happens). Every scene frame is followed by a frame that only clears the screen, measured the
// same way in the same window, so the ratio between the two holds under a changing machine load.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/Window.h"
#include "engine/app/WindowedRunner.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/GLRenderBackend.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderScale.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/render/TextureLibrary.h"
#include "gameplay/GameTextures.h"
#include "gameplay/SceneryBuilder.h"

using namespace engine;

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// All threads of the process: the driver's rasteriser threads included.
double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Forwards to the GL backend and adds up the time spent inside it.
class TimingBackend : public RenderBackend {
 public:
  explicit TimingBackend(std::unique_ptr<GLRenderBackend> inner) : inner_(std::move(inner)) { inner_->SetFinishEachFrame(true); }
  void BeginFrame(int w, int h) override { Timed([&] { inner_->BeginFrame(w, h); }); }
  void BeginCamera(const CameraPass& p) override { Timed([&] { inner_->BeginCamera(p); }); }
  void DrawMesh(const MeshDraw& d) override { Timed([&] { inner_->DrawMesh(d); }); }
  void DrawMeshInstances(const MeshDraw& d, const std::vector<MeshInstance>& i) override {
    Timed([&] { inner_->DrawMeshInstances(d, i); });
  }
  void DrawTriangles(const TriangleBatch& b) override { Timed([&] { inner_->DrawTriangles(b); }); }
  void EndFrame() override {
    Timed([&] { inner_->EndFrame(); });
    lastStats_ = inner_->frameStats();
  }
  bool ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h) override { return inner_->ReadPixels(rgba, w, h); }
  void Reset() { threadCpu = processCpu = wall = 0.0; }
  double threadCpu = 0.0;
  double processCpu = 0.0;
  double wall = 0.0;

 private:
  template <class F>
  void Timed(F&& f) {
    const double c0 = ThreadCpuSeconds(), p0 = ProcessCpuSeconds(), w0 = WallSeconds();
    f();
    threadCpu += ThreadCpuSeconds() - c0;
    processCpu += ProcessCpuSeconds() - p0;
    wall += WallSeconds() - w0;
  }
  std::unique_ptr<GLRenderBackend> inner_;
};

// Notes flying toward the camera along four lanes, recycled at the hit line.
class FlyingNote : public Component {
 public:
  explicit FlyingNote(float speed) : speed_(speed) {}
  void Update() override {
    glm::vec3 p = transform()->localPosition();
    p.z -= speed_ * static_cast<float>(Time::Get().deltaTime());
    if (p.z < 1.0f) p.z += 30.0f;
    transform()->SetLocalPosition(p);
    transform()->SetLocalEulerAngles({0, 0, p.z * 20.0f});
  }

 private:
  float speed_;
};

void BuildScene() {
  auto camera = [](const char* name, const char* layer, float depth, CameraClearFlags clear) {
    GameObject* o = GameObject::Create(name);
    o->transform().SetLocalPosition({0, 1, 0});
    o->transform().SetLocalEulerAngles({11, 0, 0});
    auto* c = o->AddComponent<Camera>();
    c->SetCullingMask(LayerMask::GetMask({layer}));
    c->SetDepth(depth);
    c->SetClearFlags(clear);
    c->SetFieldOfView(45);
    return c;
  };
  // As in the game: a sky camera draws the day picture over the whole view, the scenery goes on top.
  GameTextures::Register(TextureLibrary::Get());
  Camera* sky = GameObject::Create("SkyCamera")->AddComponent<Camera>();
  sky->SetCullingMask(0);
  sky->SetDepth(-1);
  sky->SetBackgroundColor({0, 0, 0, 1});
  GameObject* skyCanvas = GameObject::Create("BgCanvas");
  skyCanvas->SetLayer(LayerMask::kUI);
  skyCanvas->AddComponent<RectTransform>();
  skyCanvas->AddComponent<Canvas>()->SetWorldCamera(sky);
  GameObject* skyPicture = GameObject::Create("bg1", &skyCanvas->transform());
  skyPicture->AddComponent<RectTransform>()->StretchToParent();
  skyPicture->AddComponent<Image>("bg_day_3");
  camera("BGCamera", "BG", 0, CameraClearFlags::Depth);
  camera("NoteCamera", "Note", 1, CameraClearFlags::Depth);
  Camera* ui = camera("UICamera", "UI", 2, CameraClearFlags::Depth);
  SceneryBuilder::Build(3, nullptr);
  auto& fog = RenderSettings::Get();
  fog.fog = true;
  fog.fogStartDistance = SceneryBuilder::kFogStart;
  fog.fogEndDistance = SceneryBuilder::kFogEnd;

  // 200 notes of five kinds, each with its own material as multi-hit notes get.
  const std::shared_ptr<Mesh> meshes[] = {Mesh::Cube({0.3f, 0.3f, 0.1f}), Mesh::StarPrism(0.2f, 0.09f, 0.08f),
                                          Mesh::Octahedron(0.18f), Mesh::Sphere(0.15f, 12, 8), Mesh::Cylinder(0.15f, 0.05f, 16)};
  GameObject* space = GameObject::Create("NoteVector");
  for (int i = 0; i < 200; ++i) {
    GameObject* n = GameObject::Create("note" + std::to_string(i), &space->transform());
    n->SetLayer(LayerMask::kNote);
    n->transform().SetLocalPosition({-0.6f + 0.4f * static_cast<float>(i % 4), -0.5f, 1.0f + 30.0f * static_cast<float>(i) / 200.0f});
    n->AddComponent<MeshFilter>(meshes[i % 5]);
    auto* r = n->AddComponent<MeshRenderer>(Material::Create("note", {1.0f, 0.5f + 0.1f * (i % 5), 0.3f, 1.0f}));
    r->material()->SetLit(true);
    n->AddComponent<FlyingNote>(8.0f);
  }
  for (int i = 0; i < 4; ++i) {
    GameObject* fx = GameObject::Create("hit" + std::to_string(i));
    fx->SetLayer(LayerMask::kNote);
    fx->transform().SetLocalPosition({-0.6f + 0.4f * i, -0.4f, 2.0f});
    auto* ps = fx->AddComponent<ParticleSystem>();
    ps->loop = true;
    ps->rateOverTime = 60;
    ps->startSize = {0.05f, 0.1f};
  }

  GameObject* canvasObj = GameObject::Create("Canvas");
  canvasObj->SetLayer(LayerMask::kUI);
  canvasObj->AddComponent<RectTransform>();
  canvasObj->AddComponent<Canvas>()->SetWorldCamera(ui);
  auto element = [&](const std::string& name, glm::vec2 at, glm::vec2 size) {
    GameObject* o = GameObject::Create(name, &canvasObj->transform());
    auto* rt = o->AddComponent<RectTransform>();
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(at);
    return o;
  };
  for (int i = 0; i < 5; ++i) element("HP" + std::to_string(i), {-300.0f + 50 * i, 560}, {44, 40})->AddComponent<Image>("heart");
  for (int i = 0; i < 3; ++i) element("Star" + std::to_string(i), {200.0f + 50 * i, 560}, {44, 44})->AddComponent<Image>("star");
  auto* bar = element("Progress", {0, 600}, {500, 12})->AddComponent<Image>("white");
  bar->SetType(Image::Type::Filled);
  bar->SetFillAmount(0.4f);
  element("Sight", {0, -420}, {120, 120})->AddComponent<Image>("ring");
  element("Score", {0, 500}, {400, 80})->AddComponent<Text>("0", 56)->SetAlignment(TextAnchor::MiddleCenter);
  element("Combo", {0, 200}, {400, 80})->AddComponent<Text>("x0", 64)->SetAlignment(TextAnchor::MiddleCenter);
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Switches between the scene's cameras and one camera that only clears the screen.
void ShowClearOnly(bool on, const std::vector<GameObject*>& sceneCameras, GameObject* clearCamera) {
  for (GameObject* c : sceneCameras) c->SetActive(!on);
  clearCamera->SetActive(on);
}

void BM_RenderFrame200Notes(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const int percent = static_cast<int>(state.range(2));
  // The automatic scale aims at a 120 Hz display's period.
  constexpr double kAutoPeriod = 1.0 / 120;
  Engine engine;
  WindowOptions options;
  options.width = width;
  options.height = height;
  options.hidden = true;
  auto window = Window::Open(options);
  if (!window) {
    state.SkipWithError("no OpenGL window");
    return;
  }
  WindowedRunner runner(engine, *window);
  auto timing = std::make_unique<TimingBackend>(std::make_unique<GLRenderBackend>());
  TimingBackend* backend = timing.get();
  RenderSystem::Get().SetBackend(std::move(timing));
  BuildScene();
  Text* score = GameObject::Find("Canvas/Score")->GetComponent<Text>();
  const std::vector<GameObject*> sceneCameras = {GameObject::Find("SkyCamera"), GameObject::Find("BGCamera"),
                                                 GameObject::Find("NoteCamera"), GameObject::Find("UICamera")};
  GameObject* clearCamera = GameObject::Create("ClearCamera");
  clearCamera->AddComponent<Camera>()->SetCullingMask(0);
  clearCamera->SetActive(false);
  RenderScale::Get().SetChoice(percent);
  // Warm caches and uploads; the automatic scale settles on its step meanwhile.
  const int warmFrames = percent == RenderScale::kAuto ? 600 : 30;
  for (int i = 0; i < warmFrames; ++i) {
    const double w0 = WallSeconds();
    engine.Frame(1.0 / 60);
    RenderScale::Get().OnSceneFrame(WallSeconds() - w0, kAutoPeriod);
  }

  std::vector<double> ours, driver, driverCpu, clearOnly, frameWall, frameCpu, scales;
  FrameStats sceneStats;
  RenderSystem::Stats sceneDraws;
  int64_t frame = 0;
  for (auto _ : state) {
    // The score changes every few frames, as it does while hitting notes.
    if (++frame % 4 == 0) score->SetText(Text::FormatN0(frame * 150));
    backend->Reset();
    const double c0 = ThreadCpuSeconds(), p0 = ProcessCpuSeconds(), w0 = WallSeconds();
    engine.Frame(1.0 / 60);
    const double total = ThreadCpuSeconds() - c0;
    frameWall.push_back(WallSeconds() - w0);
    frameCpu.push_back(ProcessCpuSeconds() - p0);
    scales.push_back(RenderSystem::Get().lastFrameStats().sceneScale);
    RenderScale::Get().OnSceneFrame(frameWall.back(), kAutoPeriod);
    ours.push_back(total - backend->threadCpu);
    driver.push_back(RenderSystem::Get().frameStats().glWallMs * 1e-3);
    driverCpu.push_back(backend->processCpu);
    sceneStats = RenderSystem::Get().frameStats();
    sceneDraws = RenderSystem::Get().lastFrameStats();
    state.SetIterationTime(total - backend->threadCpu);

    state.PauseTiming();
    ShowClearOnly(true, sceneCameras, clearCamera);
    engine.Frame(0.0);
    clearOnly.push_back(RenderSystem::Get().frameStats().glWallMs * 1e-3);
    ShowClearOnly(false, sceneCameras, clearCamera);
    state.ResumeTiming();
  }
  const double glP50 = Percentile(driver, 0.5), glP99 = Percentile(driver, 0.99);
  const double clearP50 = Percentile(clearOnly, 0.5), clearP99 = Percentile(clearOnly, 0.99);
  state.counters["ours_p50_ms"] = Percentile(ours, 0.5) * 1e3;
  state.counters["ours_p99_ms"] = Percentile(ours, 0.99) * 1e3;
  state.counters["gl_p50_ms"] = glP50 * 1e3;
  state.counters["gl_p99_ms"] = glP99 * 1e3;
  // CPU time of every thread while in the backend: the driver's work, whatever the machine's load.
  state.counters["gl_cpu_p50_ms"] = Percentile(driverCpu, 0.5) * 1e3;
  state.counters["clear_p50_ms"] = clearP50 * 1e3;
  state.counters["clear_p99_ms"] = clearP99 * 1e3;
  state.counters["ratio_p50"] = clearP50 > 0 ? glP50 / clearP50 : 0.0;
  state.counters["ratio_p99"] = clearP99 > 0 ? glP99 / clearP99 : 0.0;
  // The whole frame as a player waits for it (our code and the driver's, glFinish included), and
  // the CPU time of every thread of the process during it.
  state.counters["frame_p50_ms"] = Percentile(frameWall, 0.5) * 1e3;
  state.counters["frame_p99_ms"] = Percentile(frameWall, 0.99) * 1e3;
  state.counters["frame_cpu_p50_ms"] = Percentile(frameCpu, 0.5) * 1e3;
  state.counters["scale_p50"] = Percentile(scales, 0.5);
  state.counters["scale_min"] = Percentile(scales, 0.0);
  const char* threads = std::getenv("LP_NUM_THREADS");
  state.counters["rasteriser_threads"] = threads ? std::atoi(threads) : 0;
  state.counters["draw_calls"] = sceneStats.drawCalls;
  state.counters["triangles"] = sceneStats.triangles;
  state.counters["texture_binds"] = sceneStats.textureBinds;
  state.counters["mesh_draws"] = sceneDraws.meshDraws;
  state.counters["culled"] = sceneDraws.culled;
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) > 0) state.counters["load_avg_1min"] = load[0];
  RenderSystem::Get().SetBackend(nullptr);
}
BENCHMARK(BM_RenderFrame200Notes)
    ->ArgsProduct({{540}, {960}, {100, 75, 50, RenderScale::kAuto}})
    ->ArgsProduct({{720}, {1280}, {100, 75, 50, RenderScale::kAuto}})
    ->ArgsProduct({{1080}, {1920}, {100, 75, 50, RenderScale::kAuto}})
    ->ArgNames({"w", "h", "scale"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600);

}  // namespace

// `--rasteriser-threads=N` must reach the driver before it starts, so it is taken here.
int main(int argc, char** argv) {
  constexpr const char* kThreads = "--rasteriser-threads=";
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], kThreads, std::strlen(kThreads)) == 0) {
      setenv("LP_NUM_THREADS", argv[i] + std::strlen(kThreads), 1);
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
