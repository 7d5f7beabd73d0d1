/*
 * Runs small system programs through ProcessOutput::Run and checks one table row per way a run can
 * end: normal exit, failing exit, failed start, output over the limit and a cancelled wait. A
 * second test checks the path of the running executable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/device/ProcessOutput.h"

using engine::ProcessOutput;

namespace {

struct Case {
  const char* what;
  std::vector<std::string> argv;
  size_t maxBytes;
  bool cancelled;
  bool started, killed;
  int exitCode;
  std::string out;  // "*" for any
};

TEST(ProcessOutputTest, ChildrenAreRunWithoutAShellTheirOutputCollectedAndStoppedWhenTheyOverstep) {
  const size_t kAll = size_t{1} << 20;
  // In the echo row the double space and $HOME; come back unchanged, as each argument reaches the
  // program as it is.
  const std::vector<Case> cases = {
      {"output and exit status", {"/bin/echo", "a  b", "$HOME;"}, kAll, false, true, false, 0, "a  b $HOME;\n"},
      {"a failing program", {"/bin/false"}, kAll, false, true, false, 1, ""},
      {"no such program", {"/nonexistent/program"}, kAll, false, false, false, -1, ""},
      {"endless output is cut and the child killed", {"/usr/bin/yes"}, 4096, false, true, true, -1, "*"},
      {"a cancelled wait kills the child", {"/bin/sleep", "30"}, kAll, true, true, true, -1, ""},
  };
  for (const Case& c : cases) {
    // Set before Run is called, so the cancelled row ends without waiting out its 30 second sleep.
    std::atomic<bool> cancel{c.cancelled};
    const auto r = ProcessOutput::Run(c.argv, 60.0, &cancel, c.maxBytes);
    EXPECT_EQ(r.started, c.started) << c.what;
    EXPECT_EQ(r.killed, c.killed) << c.what;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
    if (std::string(c.out) == "*") {
      EXPECT_EQ(r.out.size(), c.maxBytes) << c.what;
      EXPECT_EQ(r.out.substr(0, 4), "y\ny\n") << c.what;
    } else {
      EXPECT_EQ(r.out, c.out) << c.what;
    }
  }
}

TEST(ProcessOutputTest, TheRunningProgramKnowsItsOwnFile) {
  const auto self = ProcessOutput::SelfExecutable();
  ASSERT_FALSE(self.empty());
  EXPECT_TRUE(self.is_absolute());
  // Tied to the name of the test binary, so renaming that target means changing this.
  EXPECT_EQ(self.filename(), "temposight_tests");
}

}  // namespace
