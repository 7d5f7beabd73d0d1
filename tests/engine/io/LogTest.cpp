/*
 * Tests the log from both ends: what reaches the file and what reaches the console. The file tests
 * go through the static engine::Log, reading its output back from disk or from a child process
 * that logs while it exits. The console tests drive OncePerCauseSink directly, first the function
 * that reduces a line to its cause, then the filtering built on it, with a string stream standing
 * in for the console.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "content/ChildProcess.h"
#include "engine/io/Log.h"
#include "engine/io/OncePerCauseSink.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

namespace {

namespace fs = std::filesystem;

TEST(LogTest, ALineQuotingHugeOutsideTextStaysShortAndWholeCharacters) {
  const fs::path dir = fs::temp_directory_path() / ("temposight-logtest-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  engine::Log::ToFile(dir);
  // Ten megabytes of two-byte characters, as a hostile lane text would carry into a warning.
  std::string huge;
  for (int i = 0; i < 5 * 1024 * 1024; ++i) huge += "\xC3\xBC";
  engine::Log::Warn("Test", "lane '" + huge + "' is no number");
  // The file is read through a second handle, so a line still buffered in the logger would be
  // missing from it.
  engine::Log::Flush();
  std::ifstream in(dir / "temposight.log", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  // The bound is on the whole file, so the line's prefix and the note about the dropped bytes
  // count too.
  EXPECT_LT(log.size(), 2048u);
  EXPECT_NE(log.find("bytes more"), std::string::npos) << log.substr(0, 200);
  // Asserted before use, because the check below indexes the byte just before this position.
  const size_t cut = log.find("... (");
  ASSERT_NE(cut, std::string::npos);
  // Each character is 0xC3 followed by 0xBC, so a kept part ending in 0xC3 would have lost its
  // second byte.
  EXPECT_NE(static_cast<unsigned char>(log[cut - 1]), 0xC3) << "no character cut in half";
  fs::remove_all(dir);
}

TEST(LogTest, AnUnwritableFolderCostsTheLogFileNotTheProgram) {
  // /proc takes no new directories, even from root, so this fails whoever runs the test.
  EXPECT_NO_THROW(engine::Log::ToFile("/proc/no-such-folder-for-a-log"));
  EXPECT_NO_THROW(engine::Log::Info("Test", "still logging"));
}

// Download workers still running when the process ends log from their threads; a destructor of a
// static may log too. Neither may find the logger gone (a crash on exit, seen on loaded machines).
TEST(LogTest, LinesLoggedWhileTheProcessExitsStillArrive) {
  const ChildResult r = RunChild({std::string(TEMPOSIGHT_BINARY_DIR) + "/log_at_exit"}, {}, true);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("first line"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("still logging while the process exits"), std::string::npos) << r.out;
}

TEST(LogTest, TheCauseOfALineIsItsTextWithEveryRunOfDigitsAsOneMark) {
  // Digits inside a word count too (mp3 becomes mp#), and the bytes of other scripts pass
  // unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"no digits", "no digits"},
      {"attempt 12 of 100", "attempt # of #"},
      {"http://127.0.0.1:8080/music/mp3/Sunspire.mp3", "http://#.#.#.#:#/music/mp#/Sunspire.mp#"},
      {"7", "#"},
      {"获取文件长度出错 7 次", "获取文件长度出错 # 次"},
  };
  for (const auto& [text, cause] : cases) EXPECT_EQ(engine::OncePerCauseSink::CauseOf(text), cause) << text;
}

TEST(LogTest, TheConsoleShowsEachWarningOrErrorOncePerCauseAndEveryOtherLine) {
  std::ostringstream shown;
  auto console = std::make_shared<engine::OncePerCauseSink>(std::make_shared<spdlog::sinks::ostream_sink_st>(shown));
  spdlog::logger logger("once", console);
  // Without a timestamp the lines can be compared exactly. The logger hands the pattern to the
  // wrapper, which must pass it on to the stream sink.
  logger.set_pattern("%l %v");
  logger.set_level(spdlog::level::debug);
  // All five warnings reduce to "attempt #", so only attempt 1 is expected, while the info lines
  // share a cause and still all appear.
  for (int attempt = 1; attempt <= 5; ++attempt) {
    logger.warn("size of http://127.0.0.1:8080/a.mp3 failed, attempt {}: Couldn't connect to server", attempt);
    logger.info("attempt {}", attempt);
  }
  logger.warn("size of http://127.0.0.1:8080/b.mp3 failed, attempt 1: Couldn't connect to server");
  // The same cause as the warnings above but at another level, so it is shown; attempt 10 then
  // repeats it and is dropped.
  logger.error("size of http://127.0.0.1:8080/a.mp3 failed, attempt 9: Couldn't connect to server");
  logger.error("size of http://127.0.0.1:8080/a.mp3 failed, attempt 10: Couldn't connect to server");
  logger.flush();
  std::istringstream lines(shown.str());
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  const std::vector<std::string> expected{
      "warning size of http://127.0.0.1:8080/a.mp3 failed, attempt 1: Couldn't connect to server",
      "info attempt 1", "info attempt 2", "info attempt 3", "info attempt 4", "info attempt 5",
      "warning size of http://127.0.0.1:8080/b.mp3 failed, attempt 1: Couldn't connect to server",
      "error size of http://127.0.0.1:8080/a.mp3 failed, attempt 9: Couldn't connect to server",
  };
  EXPECT_EQ(got, expected);
}

}  // namespace
