#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "gameplay/SoundManager.h"
#include "content/SongData.h"
#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioResources.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioDevice.h"
#include "engine/core/GameObject.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/NoteManager.h"
#include "gameplay/NoteObject.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"

using namespace engine;

namespace {

// Mono at 44100 Hz, so the sample count is the length times the rate: 20 s gives 882000 samples.
std::shared_ptr<AudioClip> Song(double seconds) {
  return AudioClip::Create("song", 44100, 1, std::vector<float>(static_cast<size_t>(seconds * 44100), 0.1f));
}

// The bool is part of the manager's type, so GameStart and GamePause go out through two different
// instantiations. The same GameStart post serves for the first start and for going on after a
// pause.
void PostStart() { EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::GameStart, nullptr, false); }
void PostPause() { EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::GamePause, nullptr); }

class SongPlayerTest : public ::testing::Test {
 protected:
  // Scene and player data are in place before the SoundManager is added, so that its set-up can
  // rely on both.
  void SetUp() override {
    engine.scenes().CreateEmptyScene("Game");
    PlayerLocalData::InitData();
    sound = GameObject::Create("SoundManager")->AddComponent<SoundManager>();
  }
  // The cast is unchecked: it holds as long as the device in use is a NullAudioDevice or derives
  // from it, as DriftingDevice does.
  NullAudioDevice& device() { return static_cast<NullAudioDevice&>(AudioSystem::Get().device()); }
  // Filters the play log by clip name and keeps its order, so unrelated sounds do not upset the
  // counts. The records are copied and stay valid after ClearPlayLog.
  std::vector<NullAudioDevice::PlayRecord> PlaysOf(const std::vector<std::string>& clips) {
    std::vector<NullAudioDevice::PlayRecord> out;
    for (const auto& p : device().playLog()) {
      if (std::find(clips.begin(), clips.end(), p.clip) != clips.end()) out.push_back(p);
    }
    return out;
  }
  NoteObject* MakeNote(NoteType type, int length = 0) {
    auto* note = GameObject::Create("Note")->AddComponent<NoteObject>();
    note->Type = type;
    note->Length = length;
    return note;
  }
  // What the spawner tells the sound player once a note took a hit.
  void Hit(NoteObject* note) { sound->OnNoteHit(note->Type, note->Length); }
  // Declared before the runner, which is constructed with a reference to it; members are built in
  // this order and destroyed in reverse.
  Engine engine;
  HeadlessRunner runner{engine, 200};  // 5 ms frames: the gun time can be seen to the frame
  SoundManager* sound = nullptr;
};

TEST_F(SongPlayerTest, GunIntervalIsOneBeatPlusFivePercent) {
  // 60 / 120 is 0.5 s a beat, times 1.05 gives 0.525 s; at 100 BPM 0.6 s becomes 0.63 s.
  sound->SetGunInterval(120.0f);
  EXPECT_FLOAT_EQ(sound->gunInterval, 0.525f);
  sound->SetGunInterval(100.0f);
  EXPECT_FLOAT_EQ(sound->gunInterval, 0.63f);
}

// Two hits 0.2 s apart at 120 BPM: the first hit's gun sound is cancelled by the second, and one
// gun sound comes 0.525 s after the second.
TEST_F(SongPlayerTest, OneGunSoundOneBeatAfterTheLastOfTwoHits) {
  sound->SetGunInterval(120.0f);
  const std::vector<std::string> guns = {"btn1", "btn2", "btn3"};
  NoteObject* note = MakeNote(NoteType::Normal);
  Hit(note);
  runner.RunFor(0.2);
  const double secondHit = engine.time().unscaledTime();
  Hit(note);
  // This reaches 0.5 s after the second hit, just short of 0.525 s. The first hit's own shot would
  // have been due 0.325 s after the second hit, so a failed cancellation shows up here.
  runner.RunFor(0.5);
  EXPECT_TRUE(PlaysOf(guns).empty()) << "no gun sound before a beat has passed";
  runner.RunFor(1.5);
  const auto shots = PlaysOf(guns);
  // Fatal on failure, because the next line indexes the first shot.
  ASSERT_EQ(shots.size(), 1u);
  // The shot can only fall on a frame, so the tolerance is one 5 ms frame and a little for
  // rounding.
  EXPECT_NEAR(shots[0].time - secondHit, 0.525, 0.0051);
}

TEST_F(SongPlayerTest, HitSoundFollowsTheNoteType) {
  struct Case {
    NoteType type;
    int length;
    const char* sound;  // null: nothing here (a Normal note sounds with its judgement)
  };
  // MoreHit appears twice because its sound also depends on the length: 2 gives passGold4, 0 gives
  // passGold4_2.
  const std::vector<Case> cases = {
      {NoteType::Normal, 0, nullptr},        {NoteType::Star, 0, "star"},
      {NoteType::Slider, 0, "passGold3"},    {NoteType::MoreHit, 2, "passGold4"},
      {NoteType::MoreHit, 0, "passGold4_2"}, {NoteType::Boom, 0, "passCool"},
      {NoteType::Coin, 0, "brokeCoin"},
  };
  // passGold is expected by no case; listing it means that a Normal note sounding it here would be
  // caught.
  const std::vector<std::string> hitSounds = {"passGold", "star", "passGold3", "passGold4", "passGold4_2",
                                              "passCool", "brokeCoin"};
  for (const Case& c : cases) {
    // Without this the plays of earlier cases would be counted again and the size check would
    // fail.
    device().ClearPlayLog();
    Hit(MakeNote(c.type, c.length));
    const auto plays = PlaysOf(hitSounds);
    if (!c.sound) {
      EXPECT_TRUE(plays.empty()) << static_cast<int>(c.type);
      continue;
    }
    ASSERT_EQ(plays.size(), 1u) << c.sound;
    EXPECT_EQ(plays[0].clip, c.sound);
  }
}

class SongPlayerClockTest : public SongPlayerTest {
 protected:
  void SetUp() override {
    SongPlayerTest::SetUp();
    notes = GameObject::Create("NoteManager")->AddComponent<NoteManager>();
    notes->SongSpeed = 1.0f;
  }
  // Integer arithmetic that multiplies before dividing, so 88200 samples give 2000 ms and
  // fractions are dropped. It fits only clips of 44100 Hz.
  int64_t MusicMs() { return sound->backgourndMusic->timeSamples() * 1000 / 44100; }
  NoteManager* notes = nullptr;
};

// After a pause of 3 s the music goes on exactly where the track clock stands, not 3 s later.
TEST_F(SongPlayerClockTest, MusicResumesWhereTheClockStandsAfterAThreeSecondPause) {
  // The second pass begins while the music of the first is still playing, so a new clip and a new
  // start must bring the clock back to zero. At speed 1.5 the expected readings are 3000 at the
  // pause and 4500 at the end.
  for (float speed : {1.0f, 1.5f}) {
    notes->SongSpeed = speed;
    sound->SetBackMusic(Song(20.0));
    // Pitch and SongSpeed must be equal, or music and track clock would advance at different
    // rates.
    sound->SetMusicPitch(speed);
    PostStart();
    runner.RunFor(2.0);
    PostPause();
    const int paused = GlobalColck::GetTrackTime();
    EXPECT_EQ(paused, static_cast<int>(2000 * speed));
    runner.RunFor(3.0);
    EXPECT_EQ(GlobalColck::GetTrackTime(), paused);
    EXPECT_FALSE(sound->backgourndMusic->isPlaying());
    // No frame runs between this post and the checks, so the music has to be restarted and aligned
    // within the notification itself.
    PostStart();
    EXPECT_TRUE(sound->backgourndMusic->isPlaying());
    EXPECT_EQ(MusicMs(), paused);
    runner.RunFor(1.0);
    EXPECT_EQ(GlobalColck::GetTrackTime(), static_cast<int>(3000 * speed));
    EXPECT_EQ(MusicMs(), GlobalColck::GetTrackTime());
  }
}

TEST_F(SongPlayerClockTest, SetTrackTimeMovesTheMusicBySamplePosition) {
  // Two channels for 10 s: the vector holds interleaved samples, while the positions below count
  // frames, that is one step for both channels.
  sound->SetBackMusic(AudioClip::Create("song22k", 22050, 2, std::vector<float>(22050 * 2 * 10, 0.0f)));
  sound->SetTrackTime(1234);
  EXPECT_EQ(sound->backgourndMusic->timeSamples(), 27209);  // 1234 * 0.001 * 22050, truncated
  sound->SetTrackTime(0);
  EXPECT_EQ(sound->backgourndMusic->timeSamples(), 0);
}

TEST_F(SongPlayerClockTest, ARunWithoutMusicIsSilentButTheClockRuns) {
  // A null clip is a valid choice: the start must still run the clock without a clip to play.
  sound->SetBackMusic(nullptr);
  PostStart();
  runner.RunFor(1.0);
  EXPECT_EQ(GlobalColck::GetTrackTime(), 1000);
  EXPECT_FALSE(sound->backgourndMusic->isPlaying());
  EXPECT_EQ(sound->GetBackMusic(), nullptr);
}

// On the silent device the reading is the bare stopwatch formula, to the millisecond.
TEST_F(SongPlayerClockTest, SilentDeviceKeepsTheBareClockExactly) {
  notes->SongSpeed = 1.3f;
  sound->SetBackMusic(Song(30.0));
  sound->SetMusicPitch(1.3f);
  PostStart();
  for (int i = 0; i < 2000; ++i) {
    // One 5 ms frame at a time, 10 s in all, so a single wrong reading cannot hide between
    // samples.
    runner.Step(1);
    const int64_t ms = GlobalColck::stopwatch().ElapsedMilliseconds();
    // The product must be taken in float as here. At 1000 ms it rounds to 1300, while the same
    // factor widened to double gives 1299.99995, which truncates to 1299.
    ASSERT_EQ(GlobalColck::GetTrackTime(), static_cast<int>(static_cast<float>(ms) * 1.3f)) << i;
  }
}

TEST_F(SongPlayerClockTest, RecycleReleasesTheClip) {
  sound->SetBackMusic(Song(5.0));
  PostStart();
  // A few frames let the music be under way, so recycling has to stop a playing source as well as
  // drop its clip.
  runner.Step(3);
  sound->RecycleAudio();
  EXPECT_EQ(sound->GetBackMusic(), nullptr);
  EXPECT_EQ(sound->backgourndMusic->clip(), nullptr);
  EXPECT_FALSE(sound->backgourndMusic->isPlaying());
}

// A device with a crystal of its own: it runs 0.1 % fast and is heard 20 ms after it is started,
// like OpenAL's outputs here. The track clock must follow it, never step back and keep the
// music and the clock together through a pause.
class DriftingDevice : public NullAudioDevice {
 public:
  // Marks the output as running on its own time; on the plain null device the track time is the
  // bare stopwatch value.
  bool FollowsEngineClock() const override { return false; }
  // Sets a new anchor: the position at the start and the moment it began. The base version is
  // called by name because the override below would answer from the old anchor.
  void Play(VoiceId voice) override {
    NullAudioDevice::Play(voice);
    start_ = NullAudioDevice::GetHeardPosition(voice);
    startedAt_ = Time::Get().unscaledTime();
  }
  // A seek sets a new anchor too, so the 20 ms delay is counted again from here.
  void SetSampleOffset(VoiceId voice, int64_t frames) override {
    NullAudioDevice::SetSampleOffset(voice, frames);
    start_ = static_cast<double>(frames);
    startedAt_ = Time::Get().unscaledTime();
  }
  // Extrapolates from the anchor. At pitch 1 and 1.020 s after the start, 1.0 s has been heard,
  // which is 44144.1 frames instead of 44100. During the delay, or when the voice is not playing,
  // the anchor itself is returned.
  double GetHeardPosition(VoiceId voice) override {
    const double since = Time::Get().unscaledTime() - startedAt_ - 0.020;
    if (!IsPlaying(voice) || since <= 0.0) return start_;
    return start_ + since * 1.001 * 44100.0 * pitch_;
  }
  // The pitch is applied to the whole stretch since the anchor, so it has to be set before that
  // stretch begins.
  void SetPitch(VoiceId voice, float pitch) override {
    NullAudioDevice::SetPitch(voice, pitch);
    pitch_ = pitch;
  }

 private:
  // One anchor serves the whole device, not one per voice, so the readings make sense only while
  // the music is the one voice being started.
  double start_ = 0.0;
  double startedAt_ = 0.0;
  double pitch_ = 1.0;
};

TEST_F(SongPlayerClockTest, TrackTimeFollowsAnOutputWithItsOwnClock) {
  HeadlessRunner runner60(engine, 60);
  // Swapped in before the clip is set and started, so the music plays on the drifting device from
  // its first frame.
  AudioSystem::Get().UseDevice(std::make_unique<DriftingDevice>());
  sound->SetBackMusic(Song(200.0));
  PostStart();
  int last = 0;
  double worst = 0.0;
  for (int second = 0; second < 120; ++second) {
    if (second == 40 || second == 80) {
      PostPause();
      runner60.RunFor(1.0);
      const int paused = GlobalColck::GetTrackTime();
      PostStart();
      EXPECT_EQ(MusicMs(), paused);
      // The next reading is compared with the value at which the clock stood, so a step back at
      // the resume is caught as well.
      last = paused;
    }
    for (int f = 0; f < 60; ++f) {
      runner60.Step(1);
      const int track = GlobalColck::GetTrackTime();
      ASSERT_GE(track, last) << "the track clock went back";
      last = track;
      // The first 11 frames of each second are left out, about 0.18 s, which covers the 20 ms in
      // which a fresh start is not yet heard.
      if (f > 10) worst = std::max(worst, std::fabs(track - sound->backgourndMusic->heardTime() * 1000.0));
    }
  }
  // Left alone the stopwatch would fall behind by about 1 ms a second (less the waits at starts).
  EXPECT_LT(worst, 1.01);
  // With steering off the same moment reads as the plain stopwatch, so the difference is the total
  // correction. Three stretches of 40 s gain 40 ms each and lose 20 ms to the start delay, about
  // 60 ms in all. Steering is switched on again because the setting is static.
  GlobalColck::SetSteering(false);
  const int bare = GlobalColck::GetTrackTime();
  GlobalColck::SetSteering(true);
  EXPECT_GT(last - bare, 40);
}

// The player's music setting reaches the run's music: at the run's set-up, and at once when it
// changes mid-run (the pause form's strip), while the menu music follows it too.
TEST_F(SongPlayerClockTest, TheMusicSettingSetsTheRunsMusicVolumeAtOnce) {
  AudioManager* audio = AudioManager::Instance();
  audio->PlayBGM();
  for (float setting : {0.2f, 0.0f, 1.0f}) {
    PlayerLocalData::SetBgmVolume(setting);
    device().ClearPlayLog();
    sound->SetBackMusic(Song(20.0));
    PostStart();
    const auto plays = PlaysOf({"song"});
    ASSERT_EQ(plays.size(), 1u) << setting;
    EXPECT_FLOAT_EQ(plays[0].volume, setting) << "the music started at the setting";
    runner.RunFor(1.0);

    const float changed = 1.0f - setting * 0.5f;
    audio->SetBgmVolume(changed);
    EXPECT_FLOAT_EQ(device().VolumeOf(sound->backgourndMusic->voiceId()), changed) << "heard at once";
    EXPECT_FLOAT_EQ(audio->BGM->volume(), changed);
    EXPECT_TRUE(sound->backgourndMusic->isPlaying()) << "the music plays on";
    PostPause();
  }
}

}  // namespace
