/*
 * Loads pictures and audio clips from local files and from a loopback HTTP server, using small WAV
 * and PNG bodies built in memory. The loading calls return before their callbacks run, so each
 * test starts its requests, steps engine frames and then checks what the callbacks captured. Local
 * files are answered within one frame; remote ones need many frames with real time between them.
 * Pictures and clips report failure differently: a failed picture request stays silent, while a
 * failed clip request calls back with null.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <stb_image_write.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ContentFixture.h"
#include "LoopbackContent.h"
#include "content/FileTool.h"
#include "engine/audio/AudioClip.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

namespace {

using VorniskTools::FileTool;

// A 16-bit mono WAV of `frames` samples.
std::string WavBytes(int frequency, int frames) {
  std::string wav;
  // Both helpers append the value's bytes as they lie in memory, which gives the little-endian
  // fields WAV needs only on a little-endian machine.
  const auto u32 = [&](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
  wav += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4000 frames make 8000 data bytes, so this
  // field is 8036 and the whole string is 8044 bytes long.
  u32(36 + frames * 2);
  wav += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(frequency);
  u32(frequency * 2);
  u16(2);
  u16(16);
  wav += "data";
  u32(frames * 2);
  // A ramp from 0 to 14700 that restarts every 50 samples, so the values stay inside the signed
  // 16-bit range.
  for (int i = 0; i < frames; ++i) u16(static_cast<uint16_t>((i % 50) * 300));
  return wav;
}

std::string PngBytes(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 200);
  std::string out;
  // A C callback cannot capture, so the output string travels through the context pointer. The
  // last argument is the row stride in bytes, with no padding between rows.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
      },
      &out, width, height, 4, pixels.data(), width * 4);
  return out;
}

class MediaLoadTest : public ContentFixture {
 protected:
  // Steps frames (1 ms of real time apart, for the network) until `done`, at most about 3 s.
  bool StepUntil(const std::function<bool()>& done) {
    // The frame runs before the check, so even a condition that already holds costs one frame.
    // False means the condition never held.
    for (int i = 0; i < 3000; ++i) {
      engine().Frame(0.016);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};


TEST_F(MediaLoadTest, PictureFileBecomesASpriteOfTheWholePicture) {
  const std::string png = (dataDir() / "avatar" / "p.png").string();
  // The folder has to exist first, because the PNG writer only opens the file and creates no
  // directories.
  engine::FileSystem::CreateDirectories(dataDir() / "avatar");
  std::vector<uint8_t> pixels(3 * 2 * 4, 255);
  pixels[0] = 10;  // first pixel's red
  ASSERT_NE(stbi_write_png(png.c_str(), 3, 2, 4, pixels.data(), 3 * 4), 0);

  auto sprite = FileTool::GetSprite2dFromFile(png);
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->texture->width(), 3);
  EXPECT_EQ(sprite->texture->height(), 2);
  EXPECT_FLOAT_EQ(sprite->size.x, 3.0f);
  // Only the first stored pixel has red 10; the others have 255. A vertically flipped load would
  // read 1.0 here instead of about 0.039.
  EXPECT_NEAR(sprite->texture->GetPixel(0, 0).r, 10.0f / 255.0f, 1e-3);

  // An empty path, a missing file and a file that is no picture all give a null sprite.
  EXPECT_FALSE(FileTool::GetSprite2dFromFile(""));
  EXPECT_FALSE(FileTool::GetSprite2dFromFile(png + ".missing"));
  WriteFile(dataDir() / "avatar" / "broken.png", "not a picture");
  EXPECT_FALSE(FileTool::GetSprite2dFromFile((dataDir() / "avatar" / "broken.png").string()));

  // The task form calls back on a later frame, and not at all for a missing file.
  int calls = 0;
  std::shared_ptr<engine::Sprite> got;
  FileTool::IEGetSprite2dFromUrl(png, [&](std::shared_ptr<engine::Sprite> s) { ++calls, got = s; });
  FileTool::IEGetSprite2dFromUrl("file://" + png, [&](std::shared_ptr<engine::Sprite>) { ++calls; });
  FileTool::IEGetSprite2dFromUrl(png + ".missing", [&](std::shared_ptr<engine::Sprite>) { ++calls; });
  FileTool::IEGetSprite2dFromUrl("", [&](std::shared_ptr<engine::Sprite>) { ++calls; });
  // Nothing may call back from inside the request itself, even though the file is already on disk.
  EXPECT_EQ(calls, 0);
  engine().Frame(0.016);
  EXPECT_EQ(calls, 2);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->texture->height(), 2);
}

TEST_F(MediaLoadTest, AudioClipFromALocalFileAndNoneForAMissingOne) {
  const std::string wav = (dataDir() / "Song.wav").string();
  WriteFile(wav, WavBytes(8000, 4000));
  std::vector<std::shared_ptr<engine::AudioClip>> results;
  int calls = 0;
  const auto keep = [&](std::shared_ptr<engine::AudioClip> clip) {
    ++calls;
    results.push_back(clip);
  };
  // Unlike the picture form, the clip form also answers for a missing file, so a caller waiting
  // for it is always released in this test.
  FileTool::GetAudioClipFromPatch(wav, keep);
  FileTool::GetAudioClipFromPatch(wav + ".missing", keep);
  EXPECT_EQ(calls, 0);
  engine().Frame(0.016);
  // Asserted rather than expected, because the lines below index both results.
  ASSERT_EQ(calls, 2);
  ASSERT_TRUE(results[0]);
  EXPECT_EQ(results[0]->frequency(), 8000);
  EXPECT_EQ(results[0]->samples(), 4000);
  EXPECT_FALSE(results[1]);
}

TEST_F(MediaLoadTest, RemotePictureAndClipArriveThroughTheHttpLayer) {
  LoopbackContent content;
  content.server.Get("/music/avatar/a.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(PngBytes(5, 4), "image/png");
  });
  content.server.Get("/music/s.wav", [](const httplib::Request&, httplib::Response& res) {
    // 2205 samples at 11025 Hz last 0.2 s. The odd rate shows that the frequency comes from the
    // file's header.
    res.set_content(WavBytes(11025, 2205), "audio/wav");
  });
  content.Start();
  std::shared_ptr<engine::Sprite> sprite;
  int spriteCalls = 0;
  FileTool::IEGetSprite2dFromUrl(content.Url("/music/avatar/a.png"), [&](std::shared_ptr<engine::Sprite> s) {
    ++spriteCalls;
    sprite = s;
  });
  FileTool::IEGetSprite2dFromUrl(content.Url("/music/avatar/none.png"),
                                 [&](std::shared_ptr<engine::Sprite>) { ++spriteCalls; });
  std::vector<std::shared_ptr<engine::AudioClip>> clips;
  FileTool::GetAudioClipFromPatch(content.Url("/music/s.wav"), [&](auto clip) { clips.push_back(clip); });
  FileTool::GetAudioClipFromPatch(content.Url("/music/none.mp3"), [&](auto clip) { clips.push_back(clip); });
  // The failed picture gives no signal to wait for, so only the good sprite and both clip answers
  // are awaited.
  ASSERT_TRUE(StepUntil([&] { return sprite && clips.size() == 2; }));
  EXPECT_EQ(sprite->texture->width(), 5);
  EXPECT_EQ(sprite->texture->height(), 4);
  // The clips arrive in the order the requests ended; the missing one is null.
  const auto found = clips[0] ? clips[0] : clips[1];
  ASSERT_TRUE(found);
  EXPECT_EQ(found->frequency(), 11025);
  // With the check on found above, this means that exactly one of the two clips is null.
  EXPECT_TRUE(!clips[0] || !clips[1]);
  // A failed picture request never calls back; the fetched bodies leave no file behind.
  for (int i = 0; i < 20; ++i) engine().Frame(0.016);
  EXPECT_EQ(spriteCalls, 1);
  EXPECT_TRUE(VorniskTools::FileTool::GetAllFileNamesByPath((dataDir() / "Temp").string()).empty());
}

}  // namespace
