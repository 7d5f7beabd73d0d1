/*
 * Compares the MD5 helpers with published digests and with the system's md5sum, then checks how
 * missing and unreadable paths are told apart.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "content/DownloadTestSupport.h"
#include "content/MD5Utils.h"

namespace {

TEST(DownloadMd5Test, KnownDigestsOfTexts) {
  EXPECT_EQ(MD5Utils::GetMD5HashFromString(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(MD5Utils::GetMD5HashFromString("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(MD5Utils::GetMD5HashFromString("The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(DownloadMd5Test, FileAcrossBlocksMatchesTheSystemTool) {
  ScratchDir dir;
  const std::string path = dir.File("blocks.bin");
  // Three full read blocks and 123 bytes, so the file loop must carry its state across blocks and
  // handle a short last one.
  const std::string body = PatternBytes(MD5Utils::Md5ReadLen * 3 + 123, 42);
  WriteWhole(path, body);
  std::string tool;
  if (FILE* pipe = ::popen(("md5sum '" + path + "'").c_str(), "r")) {
    char line[128] = {};
    // md5sum prints 32 hex digits and then the file name; only the digits are kept. If the tool
    // gives nothing, the size check below stops the test.
    if (std::fgets(line, sizeof line, pipe)) tool.assign(line, 32);
    ::pclose(pipe);
  }
  ASSERT_EQ(tool.size(), 32u);
  EXPECT_EQ(MD5Utils::GetMD5HashFromFile(path), tool);
  EXPECT_EQ(MD5Utils::GetMD5HashFromString(body), tool);
}

TEST(DownloadMd5Test, MissingFileIsEmptyAndUnreadableFileThrows) {
  ScratchDir dir;
  // A missing file is an ordinary answer, an empty digest, while a failed read throws.
  EXPECT_EQ(MD5Utils::GetMD5HashFromFile(dir.File("none.bin")), "");
  try {
    MD5Utils::GetMD5HashFromFile(dir.path().string());  // a folder cannot be read as a file
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("GetMD5HashFromFile() fail,error:", 0), 0u) << e.what();
  }
}

}  // namespace
