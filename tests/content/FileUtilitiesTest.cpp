/*
 * Checks the file, Base64 and gzip helpers by calling them directly on files in the data directory
 * and on strings. Two styles of failure are pinned down: the file helpers answer with an empty
 * result or false, while the decoders throw. Packed text is Base64 around gzip, so the tests use
 * Base64::Decode to reach the raw bytes and Base64::Encode to wrap damaged ones again.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ContentFixture.h"
#include "content/Base64.h"
#include "content/FileTool.h"
#include "content/ResourceIOTool.h"
#include "content/ZipUtils.h"

namespace {

using VorniskTools::Base64;
using VorniskTools::FileTool;
using VorniskTools::ResourceIOTool;
using VorniskTools::ZipUtils;

class FileUtilitiesTest : public ContentFixture {
 protected:
  std::string dir() const { return dataDir().string(); }
};

TEST_F(FileUtilitiesTest, RemoveExpandNameDropsOnlyTheLastExtension) {
  EXPECT_EQ(FileTool::RemoveExpandName("Windfall-normal.json"), "Windfall-normal");
  EXPECT_EQ(FileTool::RemoveExpandName("a.b.json"), "a.b");
  EXPECT_EQ(FileTool::RemoveExpandName("README"), "README");
}

TEST_F(FileUtilitiesTest, FileListingFiltersByExtensionAndWalksFilesBeforeSubfolders) {
  const std::string root = dir() + "/list";
  for (const char* f : {"/b.json", "/a.json", "/noext", "/c.json.bak", "/sub/d.json", "/sub/deeper/e.json",
                        "/sub/f.txt", "/a-sub/g.json"}) {
    WriteFile(root + f, "x");
  }
  // A folder's own files come first, sorted by name, then its subfolders in name order. A plain
  // sort of the paths would put a-sub/g.json before a.json.
  EXPECT_EQ(FileTool::GetAllFileNamesByPath(root, std::vector<std::string>{"json"}),
            (std::vector<std::string>{root + "/a.json", root + "/b.json", root + "/a-sub/g.json",
                                      root + "/sub/d.json", root + "/sub/deeper/e.json"}));
  // An empty list asks for files without an extension; leaving the argument out, as below, gives
  // all 8 files.
  EXPECT_EQ(FileTool::GetAllFileNamesByPath(root, std::vector<std::string>{}),
            (std::vector<std::string>{root + "/noext"}));
  // The order comes from the walk and not from the filter: the bak file is first although txt is
  // named first.
  EXPECT_EQ(FileTool::GetAllFileNamesByPath(root, std::vector<std::string>{"txt", "bak"}),
            (std::vector<std::string>{root + "/c.json.bak", root + "/sub/f.txt"}));
  EXPECT_EQ(FileTool::GetAllFileNamesByPath(root).size(), 8u);
  EXPECT_TRUE(FileTool::GetAllFileNamesByPath(dir() + "/missing").empty());
}

TEST_F(FileUtilitiesTest, FileListingDoesNotFollowLinkedFolders) {
  const std::string root = dir() + "/looped";
  WriteFile(root + "/a.json", "x");
  std::filesystem::create_directory_symlink(root, root + "/again");  // a loop back to itself
  // Following the link would add again/a.json, then again/again/a.json and so on.
  EXPECT_EQ(FileTool::GetAllFileNamesByPath(root, std::vector<std::string>{"json"}),
            (std::vector<std::string>{root + "/a.json"}));
}

TEST_F(FileUtilitiesTest, FolderCreationAndByteReads) {
  const std::string file = dir() + "/x/y/z.bin";
  FileTool::CreatFilePath(file);
  EXPECT_TRUE(engine::FileSystem::IsDirectory(dir() + "/x/y"));
  EXPECT_TRUE(FileTool::GetBytesFromFile(file).empty());
  // The length is given because the text starts with a NUL, where the plain constructor would
  // stop.
  WriteFile(file, std::string("\x00\x01\xFF", 3));
  EXPECT_EQ(FileTool::GetBytesFromFile(file), (std::vector<uint8_t>{0, 1, 255}));
}

// Writing makes the missing folders and replaces the old content. An empty answer from
// ReadStringByFile can mean a missing file as well as an empty one.
TEST_F(FileUtilitiesTest, TextFilesRoundTripAndAMissingFileReadsEmpty) {
  const std::string file = dir() + "/new/folder/save.json";
  EXPECT_EQ(ResourceIOTool::ReadStringByFile(file), "");
  EXPECT_TRUE(ResourceIOTool::WriteStringByFile(file, "{\"name\":\"Zoë 🎵\"}"));
  EXPECT_EQ(ResourceIOTool::ReadStringByFile(file), "{\"name\":\"Zoë 🎵\"}");
  EXPECT_TRUE(ResourceIOTool::WriteStringByFile(file, "short"));
  EXPECT_EQ(ResourceIOTool::ReadStringByFile(file), "short");
  EXPECT_TRUE(ResourceIOTool::WriteStringByFile(file, ""));
  EXPECT_EQ(ResourceIOTool::ReadStringByFile(file), "");
  // A folder in the way: logged, not raised, and the folder is untouched.
  EXPECT_FALSE(ResourceIOTool::WriteStringByFile(dir() + "/new", "x"));
  EXPECT_TRUE(engine::FileSystem::IsDirectory(dir() + "/new"));
}

TEST_F(FileUtilitiesTest, CompressedTextRoundTripsAsOneLineOfGzipBase64) {
  for (const std::string& text : {std::string(""), std::string("{\"coins\":120}"),
                                 std::string("Zoë — 日本語 🎵"), std::string(200000, 'a')}) {
    const std::string packed = ZipUtils::CompressString(text);
    EXPECT_EQ(packed.find('\n'), std::string::npos);
    const std::string raw = Base64::Decode(packed);
    // A gzip header takes 10 bytes and the trailer 8, so even empty text reaches 18.
    ASSERT_GE(raw.size(), 18u);
    EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0x1f);  // GZIP magic
    EXPECT_EQ(static_cast<unsigned char>(raw[1]), 0x8b);
    EXPECT_EQ(ZipUtils::DecompressString(packed), text);
  }
}

TEST_F(FileUtilitiesTest, MalformedOrOversizedPackedTextRaises) {
  const std::string packed = ZipUtils::CompressString(std::string(5000, 'q') + "tail");
  const std::string raw = Base64::Decode(packed);
  struct Case {
    const char* what;
    std::string text;
  };
  std::string flipped = raw;
  // XOR with a mask that is not zero is certain to change the byte.
  flipped[raw.size() / 2] ^= 0x55;
  // The cut of 10 bytes removes the 8-byte trailer and the last 2 bytes of the data before it.
  const Case cases[] = {
      {"not Base64", "%%%%"},
      {"not GZIP", Base64::Encode("plain text, not compressed")},
      {"cut short", Base64::Encode(raw.substr(0, raw.size() - 10))},
      {"damaged body", Base64::Encode(flipped)},
      {"trailing data", Base64::Encode(raw + "junk")},
      {"empty", ""},
  };
  for (const Case& c : cases) EXPECT_ANY_THROW(ZipUtils::DecompressString(c.text)) << c.what;

  // A gzip bomb: 64 MiB of zeros packs into about 64 KiB; a 1 MiB limit stops it early.
  const std::string bomb = ZipUtils::CompressString(std::string(64u << 20, '\0'));
  // Base64 adds a third, so 64 KiB becomes about 87 KB, well under the bound.
  EXPECT_LT(bomb.size(), 200000u);
  // The limit counts unpacked bytes: 1u << 20 is 1048576, a 64th of the text.
  EXPECT_THROW(ZipUtils::DecompressString(bomb, 1u << 20), std::runtime_error);
}

TEST_F(FileUtilitiesTest, Base64IsStrictAboutItsAlphabetAndPadding) {
  EXPECT_EQ(Base64::Encode("f"), "Zg==");
  EXPECT_EQ(Base64::Encode("fo"), "Zm8=");
  EXPECT_EQ(Base64::Encode("foo"), "Zm9v");
  EXPECT_EQ(Base64::Decode("Zg=="), "f");
  EXPECT_EQ(Base64::Decode("Zm8="), "fo");
  EXPECT_EQ(Base64::Decode("Zm9v\n"), "foo");
  // In order: too little padding, a lone digit that holds just 6 bits, padding after a full group,
  // a character of the URL-safe alphabet, data after padding, and padding in front.
  for (const char* bad : {"Zg=", "Z===", "Zm9v=", "Zm-v", "Zg==Zg==", "=Zm9"}) {
    EXPECT_THROW(Base64::Decode(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
