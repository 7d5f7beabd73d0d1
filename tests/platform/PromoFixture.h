#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "StaticFileServer.h"
#include "builder/PromoBuilder.h"
#include "content/ContentFixture.h"
#include "content/DownloadMgr.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/device/UrlOpener.h"
#include "platform/PromoManager.h"

// The promotion folder built by the content tool, served by its static server on the loopback,
// and a fresh engine with its own data directory.
class PromoFixture : public ContentFixture {
 protected:
  PromoFixture() {
    engine().scenes().CreateEmptyScene("Game");
    runner = std::make_unique<engine::HeadlessRunner>(engine(), 60);
  }
  ~PromoFixture() override {
    StopServer();
    DownloadMgr::Instance().ClearAllDownloads();
    VorniskTools::PromoManager::SetPromotionBaseUrl("");
    engine::UrlOpener::SetOpener("");
  }

  std::filesystem::path promoRoot() const { return dataDir().parent_path() / "promo"; }
  void Serve() {
    contentbuild::PromoBuilder::Build(promoRoot());
    server = std::make_unique<content_tool::StaticFileServer>(promoRoot());
    port = server->Bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    serverThread = std::thread([this] { server->Run(); });
    VorniskTools::PromoManager::SetPromotionBaseUrl("http://127.0.0.1:" + std::to_string(port));
  }
  void StopServer() {
    if (!server) return;
    server->Stop();
    if (serverThread.joinable()) serverThread.join();
    server.reset();
  }
  // A manager on an object of its own, started on the next frame.
  VorniskTools::PromoManager* StartManager() {
    engine::GameObject* object = engine::GameObject::Create("Promo");
    auto* promo = object->AddComponent<VorniskTools::PromoManager>();
    VorniskTools::PromoManager::SetInstance(promo);
    promo->Init();
    runner->Step();
    return promo;
  }
  // Frames 1 ms of real time apart (downloads run in real time), at most about 5 s.
  bool StepUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 5000; ++i) {
      if (done()) return true;
      runner->Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  std::string CachePath(const std::string& file) const {
    return (dataDir() / "Promotion" / "savePath" / file).string();
  }

  std::unique_ptr<engine::HeadlessRunner> runner;
  std::unique_ptr<content_tool::StaticFileServer> server;
  std::thread serverThread;
  int port = 0;
};
