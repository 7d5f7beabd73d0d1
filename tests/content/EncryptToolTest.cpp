/*
 * Drives the built content tool as a child process and compares what it prints and leaves on disk
 * with the openssl program and with AESUtils called in process. The tests lay out their source
 * files under root(), run the tool through RunChild, then judge the exit code and the captured
 * text. OpenSslDecrypt is the shared independent check, so a mistake made alike in the tool's
 * encrypt and decrypt would still show. An openssl program must be installed, and the last test
 * also needs setpriv when it runs as root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ChildProcess.h"
#include "ContentFixture.h"
#include "content/AESUtils.h"
#include "content/GameConfig.h"

// The content tool against the openssl command line: a file the tool writes decrypts with
//   openssl enc -d -aes-256-cbc -K <hex key> -iv <hex iv> -a -A
// and a file openssl writes with the same key and vector decrypts with the tool.
namespace {

using VorniskTools::AESUtils;

const std::string kTool = TEMPOSIGHT_BINARY_DIR "/tools/content/temposight-content";
const std::string kLevelText = R"([[1000,"3",1],[1250,"",4,5,"",120,""]])";
// Holds multi-byte UTF-8 characters, so the round trips also cover text whose byte count differs
// from its character count.
const std::string kSongListText =
    R"([["1001","Überschall","Ärtist ♪","normal","star","","u","3","i","P","120","0","9000","","","",""]])";

class EncryptToolTest : public ContentFixture {
 protected:
  // The parent of the data directory, so the sources and outputs of the tool lie beside the game's
  // data folder and not in it.
  std::string root() const { return dataDir().parent_path().string(); }
  // Key and vector are turned into hex because -K and -iv take raw bytes in that form. A failing
  // openssl is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
  // value; the caller then goes on with whatever output there was.
  std::string OpenSslDecrypt(const std::string& file, const std::string& key) {
    const ChildResult r =
        RunChild({"openssl", "enc", "-d", "-aes-256-cbc", "-K", Hex(AESUtils::KeyBytes(key)), "-iv",
                  Hex(AESUtils::VectorBytes(AESUtils::DefaultVector())), "-a", "-A", "-in", file});
    EXPECT_EQ(r.exitCode, 0) << "openssl failed on " << file;
    return r.out;
  }
};

TEST_F(EncryptToolTest, ToolOutputDecryptsWithOpenSsl) {
  WriteFile(root() + "/src/Level/Windfall-normal.json", kLevelText);
  WriteFile(root() + "/src/Level/more/Windfall-hard.json", "[]");
  // The last extension is .bak, so the tool has to skip this file; the level count of 2 below
  // rests on that.
  WriteFile(root() + "/src/Level/notes.json.bak", "not encrypted");
  WriteFile(root() + "/src/GameData/SongList_v2.json", kSongListText);
  const std::string out = root() + "/out";
  const ChildResult run = RunChild({kTool, "encrypt", "--level", root() + "/src/Level", "--gamedata",
                                    root() + "/src/GameData", "--out", out},
                                   {}, true);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("保存的路径:" + out + "/Level/"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("文件数量:2"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("文件数量:1"), std::string::npos) << run.out;
  EXPECT_FALSE(engine::FileSystem::Exists(out + "/Level/notes.json.bak"));

  // The command above passes no key, so the tool must arrive by itself at the key GameConfig gives
  // this process.
  const std::string key = GameConfig::aesKey();
  EXPECT_EQ(OpenSslDecrypt(out + "/Level/Windfall-normal.json", key), kLevelText);
  // The source lay in the subfolder more, yet the output sits directly in Level: the tool flattens
  // the tree.
  EXPECT_EQ(OpenSslDecrypt(out + "/Level/Windfall-hard.json", key), "[]");
  EXPECT_EQ(OpenSslDecrypt(out + "/GameData/SongList_v2.json", key), kSongListText);
  // The envelope is one line without a trailing line break.
  const auto envelope = engine::FileSystem::ReadText(out + "/GameData/SongList_v2.json");
  // Stops the test when the file is missing, because the next line dereferences the optional.
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->find('\n'), std::string::npos);
}

TEST_F(EncryptToolTest, OpenSslOutputDecryptsWithTheTool) {
  const std::string plain = root() + "/plain.json";
  const std::string encrypted = root() + "/encrypted.json";
  WriteFile(plain, kSongListText);
  const ChildResult enc = RunChild(
      {"openssl", "enc", "-aes-256-cbc", "-K", Hex(AESUtils::KeyBytes(GameConfig::aesKey())), "-iv",
       Hex(AESUtils::VectorBytes(AESUtils::DefaultVector())), "-a", "-A", "-in", plain, "-out", encrypted});
  ASSERT_EQ(enc.exitCode, 0);
  const ChildResult dec = RunChild({kTool, "decrypt", encrypted});
  EXPECT_EQ(dec.exitCode, 0);
  // An exact match also means that decrypt adds no line break or log text to the plain text it
  // prints.
  EXPECT_EQ(dec.out, kSongListText);
  EXPECT_EQ(AESUtils::AESDecrypt(*engine::FileSystem::ReadText(encrypted), GameConfig::aesKey()),
            kSongListText);
}

TEST_F(EncryptToolTest, KeyFromTheEnvironmentIsUsedByTheTool) {
  // 32 characters, the byte length of an AES-256 key.
  const std::string key = "k3y-from-the-environment-0123456";
  WriteFile(root() + "/src/Level/a.json", kLevelText);
  const std::string out = root() + "/out";
  const ChildResult run = RunChild({kTool, "encrypt", "--level", root() + "/src/Level", "--out", out},
                                   {"TEMPOSIGHT_AES_KEY=" + key}, true);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.find(key), std::string::npos) << "the key must never be logged";
  // Decrypting outside the tool with this key proves that the variable took the place of the
  // default key.
  EXPECT_EQ(OpenSslDecrypt(out + "/Level/a.json", key), kLevelText);
  // Without the same key the tool refuses to print anything.
  const ChildResult wrong = RunChild({kTool, "decrypt", out + "/Level/a.json"});
  EXPECT_NE(wrong.exitCode, 0);
  EXPECT_EQ(wrong.out, "");
}

// The Level step fails because no folder can be made where a file stands. The run still goes on to
// GameData, and exit code 1 tells of the partial failure.
TEST_F(EncryptToolTest, UnwritableOutputIsReportedAndTheOtherFilesStillWritten) {
  WriteFile(root() + "/src/Level/a.json", "[1]");
  WriteFile(root() + "/src/GameData/b.json", "[2]");
  // A plain file where the Level folder should be.
  WriteFile(root() + "/out/Level", "in the way");
  const ChildResult run = RunChild({kTool, "encrypt", "--level", root() + "/src/Level", "--gamedata",
                                    root() + "/src/GameData", "--out", root() + "/out"},
                                   {}, true);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("File Create Fail!"), std::string::npos) << run.out;
  EXPECT_EQ(OpenSslDecrypt(root() + "/out/GameData/b.json", GameConfig::aesKey()), "[2]");
}

// The spellings are empty or lead to the root folder: "/." stays there and "/tmp/.." climbs back
// to it. The refusal has exit code 2, apart from the 1 of a run that fails while working.
TEST_F(EncryptToolTest, AnOutputAtTheTopOfTheFileSystemIsRefused) {
  WriteFile(root() + "/src/Level/a.json", "[1]");
  for (const char* out : {"", "/", "//", "/.", "/tmp/.."}) {
    SCOPED_TRACE(std::string("--out \"") + out + "\"");
    const ChildResult run = RunChild({kTool, "encrypt", "--level", root() + "/src/Level", "--out", out}, {}, true);
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_NE(run.out.find("--out must name a folder"), std::string::npos) << run.out;
  }
  // An accepted empty or root folder would have put the encrypted level here.
  EXPECT_FALSE(std::filesystem::exists("/Level/a.json"));
}

TEST_F(EncryptToolTest, AnUnreadableLevelFolderIsAnError) {
  namespace fs = std::filesystem;
  const std::string source = root() + "/locked";
  WriteFile(source + "/a.json", "[1]");
  // Made beforehand, so that the locked source is what the run trips over and not a missing output
  // folder.
  fs::create_directories(root() + "/out");
  // As root, permissions bind only a process that gave up root: run the tool as nobody then.
  fs::permissions(root(), fs::perms::all, fs::perm_options::add);
  fs::permissions(root() + "/out", fs::perms::all, fs::perm_options::add);
  ::chmod(source.c_str(), 0);
  std::vector<std::string> command = {kTool, "encrypt", "--level", source, "--out", root() + "/out"};
  // The ids are dropped before the tool starts, and --clear-groups removes supplementary groups
  // that could still grant access.
  if (::geteuid() == 0) command.insert(command.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  const ChildResult run = RunChild(command, {}, true);
  ::chmod(source.c_str(), 0755);
  // The mode is back at 0755 before the checks, so a failed one still leaves a folder that can be
  // cleaned up.
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.out.find("cannot read the folder"), std::string::npos) << run.out;
}

}  // namespace
