// Platform services: GIF decoding of a promotion icon, parsing a large promotion list, and the
// main-thread queue under load. Run from the build folder (the GIF comes from build/promo-server).
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/app/Engine.h"
#include "engine/io/FileSystem.h"
#include "engine/render/GifDecoder.h"
#include "platform/Loom.h"
#include "platform/PromoManager.h"

namespace {

// Times three unrelated jobs: decoding one GIF that is already in memory, parsing an XML list of
// 200 entries from disk, and draining 1,000 queued callbacks on the main thread. Each prepares its
// input first, so that building the input stays out of the measured time. The GIF is looked up
// relative to the working directory and its benchmark skips itself when the read fails, while the
// list is generated in a temporary folder that is removed afterwards.
void BM_DecodePromoGif(benchmark::State& state) {
  const std::filesystem::path file = "promo-server/V2/gif/orbitgarden.gif";
  // Read once before the loop, so disk access stays out of the decode time.
  const auto bytes = engine::FileSystem::ReadBytes(file);
  if (!bytes) {
    state.SkipWithError("build the promotion folder first (target promopack)");
    return;
  }
  for (auto _ : state) {
    std::string error;
    auto animation = engine::GifDecoder::Decode(*bytes, "bench", error);
    benchmark::DoNotOptimize(animation);
  }
  state.SetLabel("128x128, 12 frames");
}
BENCHMARK(BM_DecodePromoGif)->Unit(benchmark::kMillisecond);

void BM_ParsePromoList200(benchmark::State& state) {
  const auto dir = engine::FileSystem::CreateTemporaryDirectory("promo-bench");
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><gifts>";
  for (int i = 0; i < 200; ++i) {
    const std::string n = std::to_string(i);
    xml += "<gift><title>App " + n + "</title><info>A line about app " + n + ".</info><packagename>com.example.app" + n +
           "</packagename><icon_imagePath>V2/icon/" + n + ".png</icon_imagePath><icon_gifPath>V2/gif/" + n +
           ".gif</icon_gifPath><icon_bannerPath>V2/banner/" + n + ".png</icon_bannerPath></gift>";
  }
  xml += "</gifts>";
  engine::FileSystem::WriteAtomic(dir / "Game.xml", xml);
  for (auto _ : state) {
    // A fresh manager for each pass starts with its own list, so entries from earlier passes
    // cannot pile up; its construction and destruction are timed too, as is opening the file by
    // path.
    VorniskTools::PromoManager promo;
    promo.ParseXml((dir / "Game.xml").string());
    benchmark::DoNotOptimize(promo.appList.data());
  }
  engine::FileSystem::RemoveAll(dir);
  state.SetLabel(std::to_string(xml.size()) + " bytes");
}
BENCHMARK(BM_ParsePromoList200)->Unit(benchmark::kMicrosecond);

// 1,000 actions queued by another thread, then one frame's drain on this one.
void BM_LoomThousandActionsPerFrame(benchmark::State& state) {
  engine::Engine engine;
  engine.scenes().CreateEmptyScene("Bench");
  Loom::Initialize();
  std::atomic<int> ran{0};
  for (auto _ : state) {
    state.PauseTiming();
    std::thread producer([&] {
      for (int i = 0; i < 1000; ++i) Loom::QueueOnMainThread([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
    });
    // Joining before the clock resumes means all 1,000 actions are queued when the drain starts,
    // and neither thread creation nor contention with the producer is measured.
    producer.join();
    state.ResumeTiming();
    Loom::RunQueued();  // only the main thread's share is timed
  }
  // Counts actions rather than frames: 50 iterations report 50,000 items.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_LoomThousandActionsPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
