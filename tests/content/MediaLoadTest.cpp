#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ContentFixture.h"
#include "content/FileTool.h"
#include "engine/audio/AudioClip.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

namespace {

using VorniskTools::FileTool;

// A 16-bit mono WAV of `frames` samples.
std::string WavBytes(int frequency, int frames) {
  std::string wav;
  const auto u32 = [&](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
  wav += "RIFF";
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
  for (int i = 0; i < frames; ++i) u16(static_cast<uint16_t>((i % 50) * 300));
  return wav;
}

class MediaLoadTest : public ContentFixture {};

TEST_F(MediaLoadTest, PictureFileBecomesASpriteOfTheWholePicture) {
  const std::string png = (dataDir() / "avatar" / "p.png").string();
  engine::FileSystem::CreateDirectories(dataDir() / "avatar");
  std::vector<uint8_t> pixels(3 * 2 * 4, 255);
  pixels[0] = 10;  // first pixel's red
  ASSERT_NE(stbi_write_png(png.c_str(), 3, 2, 4, pixels.data(), 3 * 4), 0);

  auto sprite = FileTool::GetSprite2dFromFile(png);
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->texture->width(), 3);
  EXPECT_EQ(sprite->texture->height(), 2);
  EXPECT_FLOAT_EQ(sprite->size.x, 3.0f);
  EXPECT_NEAR(sprite->texture->GetPixel(0, 0).r, 10.0f / 255.0f, 1e-3);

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
  FileTool::GetAudioClipFromPatch(wav, keep);
  FileTool::GetAudioClipFromPatch(wav + ".missing", keep);
  EXPECT_EQ(calls, 0);
  engine().Frame(0.016);
  ASSERT_EQ(calls, 2);
  ASSERT_TRUE(results[0]);
  EXPECT_EQ(results[0]->frequency(), 8000);
  EXPECT_EQ(results[0]->samples(), 4000);
  EXPECT_FALSE(results[1]);
}

}  // namespace
