// The main menu with 40 songs in the All tab while its list scrolls (a steady drag down and up,
// a wheel step now and then), drawn by the real OpenGL renderer on the offscreen driver at
// 720x1280. Our code's CPU time (engine frame minus the time spent inside backend calls: update,
// the list's row recycling, layout, draw lists, text rasterising) is reported apart from the
// backend + GL driver's wall time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/AESUtils.h"
#include "content/DataManager.h"
#include "content/DownloadMgr.h"
#include "content/GameConfig.h"
#include "engine/app/Engine.h"
#include "engine/app/Window.h"
#include "engine/app/WindowedRunner.h"
#include "engine/core/GameObject.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"
#include "engine/render/Camera.h"
#include "engine/render/GLRenderBackend.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScrollRect.h"
#include "player/PlayerLocalData.h"
#include "ui/MainView.h"
#include "ui/SongListView.h"
#include "ui/UIManager.h"

using namespace engine;

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Forwards to the GL backend and adds up this thread's CPU time spent inside it.
class TimingBackend : public RenderBackend {
 public:
  explicit TimingBackend(std::unique_ptr<GLRenderBackend> inner) : inner_(std::move(inner)) { inner_->SetFinishEachFrame(true); }
  void BeginFrame(int w, int h) override { Timed([&] { inner_->BeginFrame(w, h); }); }
  void BeginCamera(const CameraPass& p) override { Timed([&] { inner_->BeginCamera(p); }); }
  void DrawMesh(const MeshDraw& d) override { Timed([&] { inner_->DrawMesh(d); }); }
  void DrawMeshInstances(const MeshDraw& d, const std::vector<MeshInstance>& i) override {
    Timed([&] { inner_->DrawMeshInstances(d, i); });
  }
  void DrawTriangles(const TriangleBatch& b) override {
    ++batches;
    Timed([&] { inner_->DrawTriangles(b); });
  }
  void EndFrame() override {
    Timed([&] { inner_->EndFrame(); });
    lastStats_ = inner_->frameStats();
  }
  bool ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h) override { return inner_->ReadPixels(rgba, w, h); }
  void Reset() {
    threadCpu = 0.0;
    batches = 0;
  }
  double threadCpu = 0.0;
  int batches = 0;

 private:
  template <class F>
  void Timed(F&& f) {
    const double c0 = ThreadCpuSeconds();
    f();
    threadCpu += ThreadCpuSeconds() - c0;
  }
  std::unique_ptr<GLRenderBackend> inner_;
};

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Forty songs, each a normal and an endless level, written as the built-in song list of a
// resource root of its own; the first six carry the built-in songs' names, so they have covers.
void WriteCatalogue(const std::filesystem::path& root) {
  const char* builtIn[] = {"Windfall", "Emberline", "Glasswing", "Tidecaller", "Starlit", "Ironbloom"};
  nlohmann::json list = nlohmann::json::array();
  for (int id = 1; id <= 40; ++id) {
    const std::string name = id <= 6 ? builtIn[id - 1] : "Track" + std::to_string(id);
    for (const char* difficulty : {"normal", "endless"}) {
      const int level = (difficulty[0] == 'n' ? 1000 : 4000) + id;
      list.push_back({std::to_string(level), name, "Artist", difficulty, "star", "", "", "3", "", "Path1", "120", "1500",
                      "90000", "a;b", id % 5 == 0 ? "1" : "0", id % 7 == 0 ? "1" : "0", "1"});
    }
  }
  FileSystem::WriteAtomic(root / "GameData/SongList_v2.json",
                          VorniskTools::AESUtils::AESEncrypt(list.dump(), GameConfig::aesKey()));
}

void BM_MenuFrameScrolling40Songs(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  Log::SetQuiet(true);
  const std::filesystem::path root = FileSystem::CreateTemporaryDirectory("temposight-menu-bench");
  FileSystem::CreateDirectories(root / "data");
  FileSystem::CreateDirectories(root / "resources/GameData");
  WriteCatalogue(root / "resources");
  Resources::AddRoot(root / "resources");
  {
    Engine engine(EngineConfig{root / "data", 1});
    WindowOptions options;
    options.width = 720;
    options.height = 1280;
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
    GameObject* cam = GameObject::Create("Camera");
    cam->AddComponent<Camera>()->SetClearFlags(CameraClearFlags::SolidColor);
    PlayerLocalData::InitData();
    DataManager::Instance();
    auto* view = dynamic_cast<MainView*>(UIManager::Instance()->ShowPanel(UIType::MAIN, false));
    SongListView* list = view->songListView.Get();
    ScrollRect* scroll = list->scrollRect();
    for (int i = 0; i < 90; ++i) engine.Frame(1.0 / 60);  // entry animation, covers and texts
    // One pass down and up warms every row's texts and covers.
    for (float y = 0; y <= scroll->maxScrollOffset(); y += 40.0f) {
      scroll->SetScrollOffset(y);
      engine.Frame(1.0 / 60);
    }

    std::vector<double> ours;
    float speed = 14.0f;  // canvas units per frame: 840 per second, a brisk drag
    int64_t frame = 0;
    int batches = 0;
    for (auto _ : state) {
      ++frame;
      float next = scroll->scrollOffset() + speed;
      if (next >= scroll->maxScrollOffset() || next <= 0.0f) speed = -speed;
      if (frame % 30 == 0) {
        EventSystem::Get().InjectScroll({360.0f, 640.0f}, speed > 0 ? -1.0f : 1.0f);
      } else {
        scroll->SetScrollOffset(next);
      }
      backend->Reset();
      const double c0 = ThreadCpuSeconds();
      engine.Frame(1.0 / 60);
      const double total = ThreadCpuSeconds() - c0;
      ours.push_back(total - backend->threadCpu);
      batches = backend->batches;
      state.SetIterationTime(total - backend->threadCpu);
    }
    state.counters["ours_p50_ms"] = Percentile(ours, 0.5) * 1e3;
    state.counters["ours_p99_ms"] = Percentile(ours, 0.99) * 1e3;
    state.counters["ours_max_ms"] = Percentile(ours, 1.0) * 1e3;
    state.counters["ui_batches"] = batches;
    state.counters["rows"] = static_cast<double>(list->ListItmes.size());
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) state.counters["load_avg_1min"] = load[0];
    DownloadMgr::Instance().ClearAllDownloads();
    RenderSystem::Get().SetBackend(nullptr);
  }
  Resources::ClearExtraRoots();
  FileSystem::RemoveAll(root);
}
BENCHMARK(BM_MenuFrameScrolling40Songs)->UseManualTime()->Iterations(1200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
