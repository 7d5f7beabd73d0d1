/*
 * Drives the audio manager against a device that only logs, so sound behaviour is checked without
 * hardware. Each test gets its own engine, empty scene and player data, asks the manager to play,
 * stops or pauses sources, and advances time by hand through a 60 frames per second runner.
 * Results are read from two places: the sources the manager holds (volume, position, playing
 * state) and the device's play log, which shows how often a clip was started. A separate last test
 * loads the generated sounds directly, without the manager.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioResources.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioDevice.h"
#include "engine/core/GameObject.h"
#include "player/PlayerLocalData.h"

using namespace engine;

namespace {

// GoogleTest builds a new fixture for each test, so the play log and the manager's sources start
// empty every time.
class AudioManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.scenes().CreateEmptyScene("Test");
    PlayerLocalData::InitData();
  }
  // The cast is unchecked: it relies on a default-built Engine running on the null device.
  NullAudioDevice& device() { return static_cast<NullAudioDevice&>(AudioSystem::Get().device()); }
  // Counts starts over the whole test so far, not sources playing now, so a restart of the same
  // source adds one.
  int PlaysOf(const std::string& clip) {
    int n = 0;
    for (const auto& p : device().playLog()) n += p.clip == clip ? 1 : 0;
    return n;
  }
  // Declared before the runner, which is built with a reference to it; members are constructed in
  // this order and destroyed in reverse.
  Engine engine;
  HeadlessRunner runner{engine, 60};
};

TEST_F(AudioManagerTest, IsMadeOnFirstUseAndSurvivesSceneLoads) {
  AudioManager* manager = AudioManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->gameObject()->name(), "AudioManager");
  EXPECT_EQ(AudioManager::Instance(), manager);
  EXPECT_EQ(manager->gameObject()->scene(), engine.world().persistentScene());
  EXPECT_TRUE(manager->turnBGM);
  EXPECT_TRUE(manager->turnSound);
}

// One source per name: a second "tap" restarts the first instead of layering a second voice.
TEST_F(AudioManagerTest, PlayingTapTwiceRestartsItAndNeverDoubles) {
  AudioManager* manager = AudioManager::Instance();
  manager->PlaySound(MusicName::btn, true, false);
  runner.Step(1);
  AudioSource* tap = manager->audioDict.at(MusicName::btn);
  // One frame at 60 per second moves a 44100 Hz clip by 44100 / 60 = 735 samples.
  EXPECT_EQ(tap->timeSamples(), 735);
  manager->PlaySound(MusicName::btn, true, false);
  EXPECT_EQ(tap->timeSamples(), 0);
  EXPECT_TRUE(tap->isPlaying());
  EXPECT_EQ(manager->audioDict.size(), 1u);
  EXPECT_EQ(manager->gameObject()->GetComponents<AudioSource>().size(), 1u);
  EXPECT_EQ(PlaysOf(MusicName::btn), 2);
  // Without replay a playing sound is left alone.
  runner.Step(1);
  // The position was reset to 0 by the restart, so one more frame gives 735 again; a further
  // restart would show as 0 and as a third logged play.
  manager->PlaySound(MusicName::btn, false, false);
  EXPECT_EQ(tap->timeSamples(), 735);
  EXPECT_EQ(PlaysOf(MusicName::btn), 2);
}

TEST_F(AudioManagerTest, NewEffectSourceTakesTheVolumeCurrentAtItsCreation) {
  AudioManager* manager = AudioManager::Instance();
  PlayerLocalData::SetSoundsVolume(0.3f);
  manager->PlaySound(MusicName::btn, true, false);
  PlayerLocalData::SetSoundsVolume(0.8f);
  // Replaying reuses the existing source, which keeps 0.3; only the new source for the next name
  // picks up 0.8. Changing the stored volume therefore doesn't reach existing sources, while
  // SetSoundVolume does.
  manager->PlaySound(MusicName::btn, true, false);
  manager->PlaySound(MusicName::popIn, true, false);
  EXPECT_FLOAT_EQ(manager->audioDict.at(MusicName::btn)->volume(), 0.3f);
  EXPECT_FLOAT_EQ(manager->audioDict.at(MusicName::popIn)->volume(), 0.8f);
  manager->SetSoundVolume(0.1f);
  EXPECT_FLOAT_EQ(manager->audioDict.at(MusicName::btn)->volume(), 0.1f);
  EXPECT_FLOAT_EQ(manager->audioDict.at(MusicName::popIn)->volume(), 0.1f);
}

TEST_F(AudioManagerTest, MissingSoundNameIsSilentAndDoesNotFail) {
  AudioManager* manager = AudioManager::Instance();
  manager->PlaySound("noSuchSound", true, false);
  manager->PlaySound("noSuchSound", true, false);
  // A name without a clip still gets its one dictionary entry, so repeated requests don't add
  // sources.
  ASSERT_EQ(manager->audioDict.count("noSuchSound"), 1u);
  AudioSource* source = manager->audioDict.at("noSuchSound");
  EXPECT_EQ(source->clip(), nullptr);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(device().playLog().empty());
  manager->StopSound("noSuchSound");
  // Stopping a name that has no entry must be harmless too.
  manager->StopSound("neverPlayed");
  runner.Step(5);
}

TEST_F(AudioManagerTest, SoundsAreOffWhenTurnedOff) {
  AudioManager* manager = AudioManager::Instance();
  manager->turnSound = false;
  manager->PlaySound(MusicName::btn, true, false);
  // The switch is checked before a source is made, so nothing is left behind to start later.
  EXPECT_TRUE(manager->audioDict.empty());
  manager->turnBGM = false;
  manager->PlayBGM();
  EXPECT_EQ(manager->BGM, nullptr);
  EXPECT_TRUE(device().playLog().empty());
}

TEST_F(AudioManagerTest, StopSoundStopsOnlyThatEffect) {
  AudioManager* manager = AudioManager::Instance();
  manager->PlaySound(MusicName::bomb, true, false);
  manager->PlaySound(MusicName::fever, true, false);
  manager->StopSound(MusicName::bomb);
  EXPECT_FALSE(manager->audioDict.at(MusicName::bomb)->isPlaying());
  EXPECT_TRUE(manager->audioDict.at(MusicName::fever)->isPlaying());
}

TEST_F(AudioManagerTest, MenuMusicLoopsAtTheMusicVolumeAndIsNotRestartedWhilePlaying) {
  PlayerLocalData::SetBgmVolume(0.7f);
  AudioManager* manager = AudioManager::Instance();
  manager->SetBgmVolume(0.2f);  // no source yet: nothing to change
  manager->PlayBGM();
  ASSERT_NE(manager->BGM, nullptr);
  EXPECT_FLOAT_EQ(manager->BGM->volume(), 0.7f);
  EXPECT_TRUE(manager->BGM->loop());
  ASSERT_NE(manager->BGM->clip(), nullptr);
  const double length = manager->BGM->clip()->length();
  // Running one second past the clip's end proves the loop: a source that didn't loop would have
  // stopped by then.
  runner.RunFor(length + 1.0);
  EXPECT_TRUE(manager->BGM->isPlaying());
  const int64_t position = manager->BGM->timeSamples();
  manager->PlayBGM();
  EXPECT_EQ(manager->BGM->timeSamples(), position);
  manager->PauseBGM();
  runner.Step(30);
  EXPECT_EQ(manager->BGM->timeSamples(), position);
  manager->PlayBGM();  // a paused menu music goes on from where it was
  EXPECT_EQ(manager->BGM->timeSamples(), position);
  manager->SetBgmVolume(0.4f);
  EXPECT_FLOAT_EQ(manager->BGM->volume(), 0.4f);
  manager->StopBGM();
  EXPECT_FALSE(manager->BGM->isPlaying());
  // Two starts from three PlayBGM calls: the first play and the resume after the pause are logged,
  // the call made while playing is not.
  EXPECT_EQ(PlaysOf(MusicName::bgm), 2);
}

TEST_F(AudioManagerTest, PlayAudioRespectsTheEffectsSwitch) {
  AudioManager* manager = AudioManager::Instance();
  // This source belongs to its own object rather than to the manager's dictionary, yet the same
  // switch governs it.
  auto* source = GameObject::Create("Preview")->AddComponent<AudioSource>();
  source->SetClip(AudioClip::Create("preview", 44100, 1, std::vector<float>(44100, 0.1f)));
  manager->turnSound = false;
  manager->PlayAudio(source);
  EXPECT_FALSE(source->isPlaying());
  manager->turnSound = true;
  manager->PlayAudio(source);
  EXPECT_TRUE(source->isPlaying());
}

// The build generates every named sound; each must load and sound different from the others.
TEST(BuiltInSoundsTest, EveryNameHasADistinctShortSound) {
  Engine engine;
  std::set<std::vector<float>> seen;
  for (std::string_view name : MusicName::All) {
    auto clip = AudioResources::Load("Sounds/" + std::string(name));
    ASSERT_NE(clip, nullptr) << name;
    EXPECT_GT(clip->samples(), 0) << name;
    EXPECT_LE(clip->length(), name == MusicName::bgm ? 10.0 : 1.5) << name;
    // Insertion fails only when every sample equals an earlier clip's, so this catches exact
    // copies, not sounds that are merely similar.
    EXPECT_TRUE(seen.insert(clip->pcm()).second) << name << " sounds like another one";
  }
  EXPECT_EQ(seen.size(), MusicName::All.size());
}

}  // namespace
