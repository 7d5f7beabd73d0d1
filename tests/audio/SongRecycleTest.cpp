#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gameplay/SoundManager.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioResources.h"
#include "engine/audio/AudioSource.h"
#include "gameplay/GameplayFixture.h"

namespace {

class SongRecycleTest : public GameplayFixture {};

// Leaving a run releases its music: a built-in song (no download address) leaves the resource
// cache, a downloaded clip dies with its last reference.
TEST_F(SongRecycleTest, BuiltInSongIsUnloadedAndDownloadedClipReleased) {
  SoundManager* sound = SoundManager::Instance();
  ASSERT_NE(sound, nullptr);

  sound->SetBackMusic(engine::AudioResources::Load("Sounds/mainBGM"), true);
  ASSERT_TRUE(engine::AudioResources::IsLoaded("Sounds/mainBGM"));
  sound->RecycleAudio();
  EXPECT_FALSE(engine::AudioResources::IsLoaded("Sounds/mainBGM"));
  EXPECT_EQ(sound->GetBackMusic(), nullptr);

  auto downloaded = engine::AudioClip::Create("song", 44100, 1, std::vector<float>(4410, 0.1f));
  std::weak_ptr<engine::AudioClip> watch = downloaded;
  sound->SetBackMusic(std::move(downloaded), false);
  engine::AudioResources::Load("Sounds/tap");
  sound->RecycleAudio();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(sound->backgourndMusic->clip(), nullptr);
  EXPECT_TRUE(engine::AudioResources::IsLoaded("Sounds/tap")) << "other built-in sounds stay";
}

}  // namespace
