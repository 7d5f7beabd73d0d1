/*
 * Gives each content test its own temporary folder with a data and a resource directory, an engine
 * working on them, and helpers that write plain or encrypted files there. Construction goes from
 * folder to engine to resource root, and destruction undoes it. SongRecord supplies the values of
 * a valid list entry, so a test sets only the fields it is about.
 */
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "content/AESUtils.h"
#include "content/GameConfig.h"
#include "engine/app/Engine.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Resources.h"

// A fresh engine whose data directory and built-in resource root are folders of this test only.
class ContentFixture : public ::testing::Test {
 protected:
  // The directories exist before the engine is given the path. The resource root is added last,
  // once the engine is running.
  ContentFixture() : root_(MakeRoot()) {
    engine::FileSystem::CreateDirectories(dataDir());
    engine::FileSystem::CreateDirectories(resourceDir());
    engine_ = std::make_unique<engine::Engine>(engine::EngineConfig{dataDir(), 1});
    engine::Resources::AddRoot(resourceDir());
  }
  // The engine goes first, while its files still exist. The extra roots are static state and would
  // otherwise point later tests at a deleted folder. The error code keeps remove_all from throwing
  // out of a destructor.
  ~ContentFixture() override {
    engine_.reset();
    engine::Resources::ClearExtraRoots();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::filesystem::path dataDir() const { return root_ / "data"; }
  std::filesystem::path resourceDir() const { return root_ / "resources"; }
  engine::Engine& engine() { return *engine_; }

  // Uses the key in force at the time of the call, so the loaders can read the result even under
  // an environment override.
  static std::string Encrypt(const std::string& plain) {
    return VorniskTools::AESUtils::AESEncrypt(plain, GameConfig::aesKey());
  }
  // A built-in text resource ("GameData/SongList_v2" becomes resources/GameData/SongList_v2.json).
  void WriteResource(const std::string& path, const std::string& text) {
    // A fatal assertion in a helper leaves only the helper: the test is marked as failed but its
    // body goes on.
    ASSERT_TRUE(engine::FileSystem::WriteAtomic(resourceDir() / (path + ".json"), text));
  }
  void WriteFile(const std::filesystem::path& path, const std::string& text) {
    ASSERT_TRUE(engine::FileSystem::WriteAtomic(path, text));
  }

 private:
  static std::filesystem::path MakeRoot() {
    // mkdtemp writes the unique name over the six X characters in place, so it needs a writable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "temposight-content-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
  }

  // Declared before the engine so that the folder's path is ready when the constructor body asks
  // for it.
  std::filesystem::path root_;
  std::unique_ptr<engine::Engine> engine_;
};

// One song list record of 17 positions; the defaults make a valid normal level.
struct SongRecord {
  std::string levelID = "1001";
  std::string songName = "Windfall";
  std::string difficulty = "normal";
  std::string unlockNum = "";
  std::string hot = "";
  std::string fresh = "";
  std::string speed = "";

  // The order is the record format: hot, fresh and speed are positions 14, 15 and 16. Numbers are
  // given as text too.
  std::vector<std::string> Values() const {
    return {levelID,
            songName,
            "Artist",
            difficulty,
            "star",
            unlockNum,
            "http://x/m.mp3",
            "3",
            "http://x/c.png",
            "Path1",
            "128.5",
            "1500",
            "90000",
            "a;b",
            hot,
            fresh,
            speed};
  }
};
