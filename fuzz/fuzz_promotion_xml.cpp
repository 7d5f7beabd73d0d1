// The cross-promotion list (XML) as its host could send it: a bounded list of entries whose names
// and paths cannot leave their folder or host.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FuzzEngine.h"
#include "engine/core/GameObject.h"
#include "engine/io/FileSystem.h"
#include "platform/PromoManager.h"

using VorniskTools::AppData;
using VorniskTools::PromoManager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEngine();
  static PromoManager* promo = engine::GameObject::Create("Promo")->AddComponent<PromoManager>();
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("temposight-fuzz-promo-" + std::to_string(::getpid()) + ".xml");
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  promo->appList.clear();
  promo->ParseXml(file.string());
  if (promo->appList.size() > PromoManager::kMaxApps) __builtin_trap();
  for (const AppData& app : promo->appList) {
    if (!engine::FileSystem::IsSafeFileName(PromoManager::IconFile(app))) __builtin_trap();
    if (!PromoManager::IsSafeRelativePath(app.iconPath_down)) __builtin_trap();
  }
  return 0;
}
